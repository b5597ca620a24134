#!/usr/bin/env python3
"""Writes sounds/FactorySounds.inc, the factory content of the plug-in.

A sound is built in three layers:
  1. its family template (FAMILY_TEMPLATES): the amp, cabinet and effect
     settings every sound of the family shares;
  2. its character: keywords in its name (CHARACTER_KEYWORDS) and an explicit
     entry in SOUND_CHARACTER, plus a small deterministic variation of the tone
     stack derived from the name, so that no two sounds of a family are alike;
  3. its level: the designed trims plus the correction measured with the test
     riff (level_corrections.txt), so that sounds switch without jumps.

The record holds the family template; the override list holds the settings the
character refines (tone stack, cabinet, effect mixes, and more where the
character needs it). A handful of sounds carry fixed values (FIXED_*): those
are part of the plug-in's saved-sound compatibility and must not change.

Run:  python3 tools/sounds/generate_sounds.py   (rewrites the file)
      python3 tools/sounds/generate_sounds.py --out PATH   (writes elsewhere, to compare)
"""
import hashlib
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
OUT = os.path.join(ROOT, "sounds", "FactorySounds.inc")
CORRECTIONS = os.path.join(HERE, "level_corrections.txt")

# ----------------------------------------------------------------------------
# Settings, in table order.
NAMES = ["Drive", "Harm Mix", "Amp Voice", "Dly+Rev", "Out Vol", "Bass", "Mid", "Treble", "Up Treb", "Comp",
         "Cab", "Mic Pos", "Low Cut", "High Cut", "Room", "Key", "Voice", "Scale", "Spread", "Vox Bal",
         "Dly Mix", "Rev Mix", "Div", "Repeats", "Decay", "LoMid", "Freq", "2.5k", "Shelf", "Trim",
         "Cho Mix", "Rate", "Depth", "Width", "Fade In", "Rpt Low", "PingPong", "Pre", "Tail Hi", "Oct Mix",
         "Hi Gain", "LowTight", "Gate", "Attack", "Blend", "Piezo", "Early", "Dark", "IR", "IR Mix",
         "IR Lvl", "IR Lo", "IR Hi",
         "Profile", "Family", "Shift 1", "Shift 2", "Body", "Degree 1", "Degree 2"]
IX = {n: i for i, n in enumerate(NAMES)}
INITIAL = [0.24, 0.0, 0.5, 0.85, 0.58, 0.43, 0.42, 0.6, 0.55, 0.47,
           0.5, 0.47, 0.27, 0.72, 0.12, 0.0, 0.0, 0.0, 0.68, 0.5,
           0.09, 0.2, 0.4, 0.29, 0.37, 0.3, 0.4, 0.61, 0.62, 0.5,
           0.0, 0.35, 0.45, 0.65, 0.0, 0.25, 0.77, 0.14, 0.44, 0.0,
           0.46, 0.62, 0.33, 0.55, 0.0, 0.5, 0.24, 0.19, 0.0, 0.72,
           0.5, 0.4, 0.71,
           0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0]

FAMILIES = ["Acoustic", "Clean", "Chorus", "Echo", "Swells", "Harmony", "Synth", "Breakup",
            "Brit Rock", "Drive", "Heavy", "Chug", "Lead", "Wide Lead"]
GRID = [
    [3, 1, 0, 2, 83, 58, 148, 65, 73, 133, 169, 171],
    [8, 5, 6, 7, 117, 60, 145, 124, 126, 79, 149, 163],
    [27, 25, 26, 28, 154, 61, 141, 71, 168, 174, 147, 122],
    [66, 92, 146, 62, 86, 85, 77, 135, 80, 106, 100, 153],
    [48, 47, 49, 45, 46, 89, 67, 132, 99, 125, 72, 111],
    [21, 23, 22, 20, 84, 138, 139, 157, 158, 140, 64, 94],
    [150, 63, 155, 116, 115, 119, 175, 121, 172, 108, 118, 128],
    [82, 101, 114, 156, 142, 88, 87, 105, 56, 134, 164, 112],
    [10, 12, 13, 11, 137, 75, 76, 74, 50, 93, 170, 104],
    [31, 32, 30, 33, 52, 151, 69, 102, 59, 152, 81, 136],
    [129, 165, 130, 53, 131, 109, 78, 159, 162, 107, 143, 173],
    [37, 35, 38, 36, 39, 113, 68, 54, 55, 127, 160, 123],
    [17, 18, 16, 15, 57, 98, 110, 103, 161, 95, 96, 97],
    [40, 41, 42, 43, 90, 91, 166, 167, 70, 51, 144, 120],
]
EMPTY = [4, 9, 14, 19, 24, 29, 34, 44]
# Sounds whose record is complete: no override list.
NO_OVERRIDES = EMPTY + [39, 49]
SOUND_NAMES = (
    "SilkNyl Piezo WarmNyl NylHalo - GlassTap SnapCln WideCln 4thStrat - "
    "Breakup TightRhy BritRiff RockRiff - VelvLead Sear DarkLead Imperial - "
    "Glass7 DreamAm Float5 DreamDm - EchoComp Heavenly CoilDream StratFunk - "
    "EtherCr BeefRhy DottedCr Hangar9 - Modern QuickMtl DropDRff PolyMtl SteelCut "
    "Arch80s Brinstar DblLead VintLead - Shimmr1 Shimmr2 DmSwell BubbleAm GlassSky "
    "LiveChor MorpLeadG KoroVendA BlasShriA CleaWeDon ILlMakeIt SingMalt 80SGnas Acoustic AgreSingC "
    "BoumSSpli ChorRiff DottDela FunSyntFm SeleHarmF Arp WerdLead BeGentNow ChomChomC DarkSingC "
    "DarkSing2 FakeStriL FakeStriS IAmMirn IWannRock IWannRoc2 IWannRoc3 LofiLead Lowlosis NeckPupPi "
    "OnlySust SimpChorG 13 AcouClea BadNeig ItSNiceCo ItSNice LowFi Pranked AmbiChor "
    "BigChorAm BigFusiCh Blusion MainRiffD QuarSAnim VelkIsh UnleTheFu UseYourDy DarkRusk DistSwel "
    "TeleSlap CeleSoun HairHumb LegaNeckS PopThatPu RoidBlueA Sunshadow TappTheCo TubuBell Discostan "
    "JustSitAn SatuSpac TeleFlavJ Candyamp EverWantT GlitEm Glitch RainLove VocoLoveE InTheClou "
    "Smoo80SLe SpriCrunM SwarOfBee Vool CrysClea Dreamspac MainClea MainDist Voicewave Anarchy "
    "BladOfDaw BrigLigh DeepSpacS PoraVesk SoulSpeaD TheBlacGa WormGodSF CleaRiffC ClusAm ClusMonoA "
    "Drop3GM Quindel LostInThe Radboy Sadboy CompCleaI DonTForgY Haunter OldManOnA SpliCoilC "
    "Autotuned Cryborg MyGuitNee QoTuneDM Aerials FutuSynt HolyMoun ClusSyntA DMinPentD Meat "
    "Potatoes MeatLead Meat2 SquiSqua SwimCric Anthem DeadPole EdmAm FxMyDi NewTris "
    "OneStriRi PassThePo SteePanDr TheThirTe GOAT RichKidsM").split()
assert len(SOUND_NAMES) == 176
NAME = [None if n == "-" else n for n in SOUND_NAMES]
FAMILY_OF = {}
for row, sounds in enumerate(GRID):
    for s in sounds:
        FAMILY_OF[s] = row

# ----------------------------------------------------------------------------
# Units of the stepped settings, so the tables read as music, not fractions.
def key(k):        # 0 C, 1 Db, 2 D, ... 9 A, 10 Bb, 11 B
    return k / 11.0
def scale(s):      # 0 major, 1 minor, 2 Dorian, 3 harmonic minor, 4 chromatic
    return s / 4.0
def voice(v):      # 0 3+5, 1 3+7, 2 5+8, 3 Oct, 4 4+6, 5 Drop7
    return v / 5.0
def div(d):        # 0 1/16, 1 1/8, 2 1/8D, 3 1/4, 4 1/4D, 5 1/2
    return d / 5.0
def semis(n):      # fixed harmony interval, -25..+24 semitones
    return (n + 25) / 49.0
def degree(d):     # scale-degree offset, -15..+14
    return (d + 15) / 29.0
def ir(slot):      # 0 Bog57, 1 Bog421, 2 Mesa57, 3 ENGL57, 4 Fram414, 5 Brit75, 6 Orange57, 7 User
    return slot / 7.0
def profile(p):    # 0 built-in, 1 JC120, 2 Deluxe, 3 AC10, 4 JCM800, 5 5153
    return p / 5.0

# ----------------------------------------------------------------------------
# Family templates: the shared voicing of each family.
COMMON = {"Dly+Rev": 0.85, "Family": 1.0, "Trim": 0.5, "IR Lvl": 0.5, "Early": 0.24}
FAMILY_TEMPLATES = {
    "Acoustic": {"Profile": 0, "Amp Voice": 0.0, "Drive": 0.1, "Comp": 0.55, "Hi Gain": 0.3, "LowTight": 0.4,
                 "Gate": 0.25, "Attack": 0.5, "Bass": 0.46, "Mid": 0.48, "Treble": 0.54, "Up Treb": 0.55,
                 "LoMid": 0.42, "Freq": 0.35, "2.5k": 0.46, "Shelf": 0.45, "Cab": 0.0, "Mic Pos": 0.45,
                 "Room": 0.18, "Low Cut": 0.3, "High Cut": 0.78, "Piezo": 0.3, "Early": 0.32,
                 "Dly Mix": 0.05, "Div": div(3), "Repeats": 0.22, "Rev Mix": 0.26, "Decay": 0.3,
                 "Tail Hi": 0.5, "Pre": 0.14, "IR": ir(6), "IR Mix": 0.0, "Out Vol": 0.6,
                 # The body path plays the guitar at its own level, well below the
                 # driven families: the output trim lifts it toward them.
                 "Trim": 1.0},
    "Clean": {"Profile": 0, "Amp Voice": 0.0, "Drive": 0.15, "Comp": 0.5, "Hi Gain": 0.35, "LowTight": 0.45,
              "Gate": 0.25, "Bass": 0.47, "Mid": 0.45, "Treble": 0.6, "Up Treb": 0.58, "LoMid": 0.4,
              "Freq": 0.4, "2.5k": 0.55, "Shelf": 0.58, "Cab": 0.5, "Mic Pos": 0.42, "Room": 0.14,
              "Low Cut": 0.27, "High Cut": 0.74, "Piezo": 0.55, "Dly Mix": 0.08, "Div": div(3),
              "Repeats": 0.25, "Rev Mix": 0.24, "Decay": 0.36, "Tail Hi": 0.5, "IR": ir(0), "IR Mix": 0.62,
              "IR Lo": 0.42, "IR Hi": 0.74, "Out Vol": 0.52},
    "Chorus": {"Profile": 0, "Amp Voice": 0.0, "Drive": 0.18, "Comp": 0.5, "Gate": 0.26, "Bass": 0.46,
               "Mid": 0.46, "Treble": 0.6, "Up Treb": 0.58, "LoMid": 0.38, "2.5k": 0.56, "Shelf": 0.58,
               "Cab": 0.5, "Mic Pos": 0.42, "Room": 0.16, "Cho Mix": 0.5, "Rate": 0.32, "Depth": 0.55,
               "Width": 0.8, "Dly Mix": 0.12, "Div": div(3), "Repeats": 0.28, "Rev Mix": 0.3, "Decay": 0.42,
               "IR": ir(1), "IR Mix": 0.6, "Out Vol": 0.55},
    "Echo": {"Profile": 0, "Amp Voice": 0.5, "Drive": 0.3, "Comp": 0.45, "Gate": 0.3, "Bass": 0.46,
             "Mid": 0.5, "Treble": 0.56, "Up Treb": 0.54, "LoMid": 0.36, "2.5k": 0.55, "Shelf": 0.56,
             "Cab": 0.5, "Mic Pos": 0.45, "Room": 0.12, "Dly Mix": 0.4, "Div": div(2), "Repeats": 0.45,
             "PingPong": 0.75, "Dark": 0.32, "Rpt Low": 0.3, "Rev Mix": 0.22, "Decay": 0.4,
             "IR": ir(2), "IR Mix": 0.66, "Out Vol": 0.52},
    "Swells": {"Profile": 0, "Amp Voice": 0.0, "Drive": 0.22, "Comp": 0.55, "Gate": 0.27, "Bass": 0.44,
               "Mid": 0.46, "Treble": 0.55, "Up Treb": 0.55, "LoMid": 0.36, "2.5k": 0.52, "Shelf": 0.55,
               "Cab": 0.5, "Mic Pos": 0.45, "Room": 0.2, "Fade In": 0.42, "Dly Mix": 0.3, "Div": div(4),
               "Repeats": 0.5, "PingPong": 0.85, "Dark": 0.3, "Rev Mix": 0.5, "Decay": 0.62, "Pre": 0.3,
               "Tail Hi": 0.5, "IR": ir(1), "IR Mix": 0.55, "Out Vol": 0.58},
    "Harmony": {"Profile": 0, "Amp Voice": 0.5, "Drive": 0.38, "Comp": 0.55, "Hi Gain": 0.5, "Gate": 0.32,
                "Bass": 0.45, "Mid": 0.55, "Treble": 0.56, "Up Treb": 0.52, "LoMid": 0.36, "2.5k": 0.55,
                "Shelf": 0.54, "Cab": 0.5, "Mic Pos": 0.48, "Room": 0.12, "Harm Mix": 0.5, "Key": key(9),
                "Scale": scale(1), "Voice": voice(0), "Spread": 0.62, "Vox Bal": 0.5, "Dly Mix": 0.22,
                "Div": div(3), "Repeats": 0.35, "Rev Mix": 0.26, "Decay": 0.45, "IR": ir(2), "IR Mix": 0.7,
                "Out Vol": 0.5},
    "Synth": {"Profile": 0, "Amp Voice": 0.5, "Drive": 0.45, "Comp": 0.6, "Hi Gain": 0.55, "Gate": 0.34,
              "Bass": 0.48, "Mid": 0.5, "Treble": 0.55, "Up Treb": 0.52, "LoMid": 0.36, "2.5k": 0.52,
              "Shelf": 0.52, "Cab": 0.5, "Mic Pos": 0.5, "Room": 0.14, "Oct Mix": 0.45, "Harm Mix": 0.4,
              "Shift 1": semis(12), "Shift 2": semis(-12), "Spread": 0.75, "Cho Mix": 0.3, "Rate": 0.45,
              "Depth": 0.6, "Width": 0.85, "Dly Mix": 0.2, "Div": div(1), "Repeats": 0.35, "Rev Mix": 0.36,
              "Decay": 0.55, "IR": ir(3), "IR Mix": 0.6, "Out Vol": 0.5},
    "Breakup": {"Profile": profile(2), "Blend": 0.7, "Amp Voice": 0.5, "Drive": 0.34, "Comp": 0.38,
                "Hi Gain": 0.45, "Gate": 0.3, "Bass": 0.46, "Mid": 0.52, "Treble": 0.58, "Up Treb": 0.55,
                "LoMid": 0.32, "2.5k": 0.58, "Shelf": 0.58, "Cab": 0.5, "Mic Pos": 0.45, "Room": 0.1,
                "Dly Mix": 0.1, "Div": div(3), "Repeats": 0.25, "Rev Mix": 0.2, "Decay": 0.36,
                "IR": ir(5), "IR Mix": 0.72, "Out Vol": 0.5},
    "Brit Rock": {"Profile": profile(4), "Blend": 0.9, "Amp Voice": 0.5, "Drive": 0.43, "Comp": 0.2,
                  "Hi Gain": 0.56, "LowTight": 0.56, "Gate": 0.37, "Attack": 0.52, "Bass": 0.5, "Mid": 0.56,
                  "Treble": 0.55, "Up Treb": 0.52, "LoMid": 0.28, "2.5k": 0.6, "Shelf": 0.6, "Cab": 0.5,
                  "Mic Pos": 0.3, "Room": 0.07, "Low Cut": 0.28, "High Cut": 0.78, "Dly Mix": 0.05,
                  "Div": div(3), "Repeats": 0.25, "Rev Mix": 0.2, "Decay": 0.4, "Tail Hi": 0.6,
                  "IR": ir(5), "IR Mix": 1.0, "IR Lo": 0.05, "IR Hi": 0.4, "Out Vol": 0.5},
    "Drive": {"Profile": profile(3), "Blend": 0.6, "Amp Voice": 0.5, "Drive": 0.55, "Comp": 0.6,
              "Hi Gain": 0.6, "LowTight": 0.6, "Gate": 0.38, "Bass": 0.5, "Mid": 0.56, "Treble": 0.55,
              "Up Treb": 0.52, "LoMid": 0.3, "2.5k": 0.58, "Shelf": 0.56, "Cab": 0.5, "Mic Pos": 0.4,
              "Room": 0.08, "Dly Mix": 0.1, "Div": div(3), "Repeats": 0.28, "Rev Mix": 0.18, "Decay": 0.4,
              "IR": ir(3), "IR Mix": 1.0, "IR Lo": 0.05, "IR Hi": 0.4, "Out Vol": 0.46},
    "Heavy": {"Profile": profile(5), "Blend": 0.42, "Amp Voice": 1.0, "Drive": 0.72, "Comp": 0.85,
              "Hi Gain": 0.74, "LowTight": 0.55, "Gate": 0.5, "Attack": 0.6, "Bass": 0.56, "Mid": 0.44,
              "Treble": 0.56, "Up Treb": 0.55, "LoMid": 0.4, "2.5k": 0.58, "Shelf": 0.55, "Cab": 1.0,
              "Mic Pos": 0.35, "Room": 0.05, "Low Cut": 0.32, "High Cut": 0.7, "Dly Mix": 0.03,
              "Rev Mix": 0.1, "Decay": 0.3, "IR": ir(3), "IR Mix": 1.0, "IR Lo": 0.05, "IR Hi": 0.35,
              "Out Vol": 0.42},
    "Chug": {"Profile": profile(5), "Blend": 0.36, "Amp Voice": 1.0, "Drive": 0.66, "Comp": 0.9,
             "Hi Gain": 0.8, "LowTight": 0.6, "Gate": 0.56, "Attack": 0.64, "Bass": 0.54, "Mid": 0.46,
             "Treble": 0.58, "Up Treb": 0.56, "LoMid": 0.4, "2.5k": 0.6, "Shelf": 0.55, "Cab": 1.0,
             "Mic Pos": 0.32, "Room": 0.04, "Low Cut": 0.35, "High Cut": 0.7, "Dly Mix": 0.0,
             "Rev Mix": 0.06, "Decay": 0.25, "IR": ir(3), "IR Mix": 1.0, "IR Lo": 0.05, "IR Hi": 0.35,
             "Out Vol": 0.42},
    "Lead": {"Profile": profile(4), "Blend": 0.4, "Amp Voice": 1.0, "Drive": 0.62, "Comp": 0.9,
             "Hi Gain": 0.64, "LowTight": 0.6, "Gate": 0.36, "Attack": 0.55, "Bass": 0.48, "Mid": 0.6,
             "Treble": 0.55, "Up Treb": 0.5, "LoMid": 0.3, "2.5k": 0.6, "Shelf": 0.54, "Cab": 1.0,
             "Mic Pos": 0.42, "Room": 0.1, "Dly Mix": 0.3, "Div": div(3), "Repeats": 0.38, "PingPong": 0.6,
             "Dark": 0.3, "Rev Mix": 0.28, "Decay": 0.5, "IR": ir(5), "IR Mix": 1.0, "IR Lo": 0.05,
             "IR Hi": 0.35, "Out Vol": 0.44},
    "Wide Lead": {"Profile": profile(4), "Blend": 0.4, "Amp Voice": 1.0, "Drive": 0.6, "Comp": 0.9,
                  "Hi Gain": 0.62, "LowTight": 0.6, "Gate": 0.36, "Bass": 0.48, "Mid": 0.58, "Treble": 0.56,
                  "Up Treb": 0.52, "LoMid": 0.3, "2.5k": 0.6, "Shelf": 0.55, "Cab": 1.0, "Mic Pos": 0.42,
                  "Room": 0.14, "Cho Mix": 0.26, "Rate": 0.25, "Depth": 0.5, "Width": 0.96,
                  "Spread": 0.92, "Dly Mix": 0.32, "Div": div(2), "Repeats": 0.4, "PingPong": 0.95,
                  "Dark": 0.35, "Rev Mix": 0.3, "Decay": 0.55, "IR": ir(5), "IR Mix": 1.0, "IR Lo": 0.05,
                  "IR Hi": 0.35, "Out Vol": 0.44},
}

# Acoustic voicings by family for the acoustic-table sounds (0 to 49): profile,
# drive, lowTight, blend, irSlot, irMix, irLo, irHi, loMid, levelOffset (dB).
VOICING_TEMPLATES = {
    "Acoustic": (0, 0.12, 0.22, 0.0, 6, 0.5, 0.42, 0.8, 0.26, -3.0),
    "Clean": (1, 0.26, 0.4, 0.94, 0, 0.84, 0.45, 0.82, 0.27, 2.5),
    "Brit Rock": (4, 0.46, 0.56, 0.92, 5, 1.0, 0.05, 0.4, 0.28, 0.0),
    "Lead": (4, 0.62, 0.6, 0.4, 5, 1.0, 0.05, 0.35, 0.3, -0.5),
    "Harmony": (2, 0.4, 0.45, 0.85, 2, 0.75, 0.44, 0.74, 0.32, 0.5),
    "Chorus": (1, 0.2, 0.38, 0.9, 1, 0.66, 0.42, 0.8, 0.3, 2.0),
    "Drive": (3, 0.55, 0.58, 0.6, 3, 1.0, 0.05, 0.4, 0.3, 0.0),
    "Chug": (5, 0.6, 0.6, 0.36, 3, 1.0, 0.05, 0.35, 0.4, 0.5),
    "Wide Lead": (4, 0.6, 0.6, 0.4, 5, 1.0, 0.05, 0.35, 0.3, -0.5),
    "Swells": (2, 0.24, 0.4, 0.8, 1, 0.6, 0.42, 0.78, 0.3, 1.0),
}

# Name keywords: what a word in a sound's name does to its voicing. Values are
# added (+) to the settings, or set (=) them.
CHARACTER_KEYWORDS = [
    ("Dark", {"Treble": -0.08, "Up Treb": -0.1, "High Cut": -0.12, "Shelf": -0.06, "Dark": -0.12}),
    ("Glass", {"Treble": 0.07, "Up Treb": 0.08, "Shelf": 0.05}),
    ("Crys", {"Treble": 0.07, "Up Treb": 0.08, "Shelf": 0.05}),
    ("Brig", {"Treble": 0.06, "Up Treb": 0.08, "Shelf": 0.06}),
    ("Heaven", {"Rev Mix": 0.15, "Decay": 0.2, "Up Treb": 0.05}),
    ("Warm", {"Treble": -0.06, "Bass": 0.04, "High Cut": -0.06, "Shelf": -0.04}),
    ("Velv", {"Treble": -0.06, "Up Treb": -0.06, "Mid": 0.04}),
    ("Smoo", {"Treble": -0.05, "Up Treb": -0.07, "Comp": 0.1}),
    ("Nyl", {"Treble": -0.05, "Up Treb": -0.05, "Bass": 0.03}),
    ("Wide", {"Width": 0.15, "PingPong": 0.15, "Spread": 0.15}),
    ("Big", {"Width": 0.15, "PingPong": 0.1, "Rev Mix": 0.06}),
    ("Dbl", {"Width": 0.15, "Spread": 0.1}),
    ("Lofi", {"High Cut": -0.35, "Low Cut": 0.25, "Mid": 0.1, "Dark": -0.2}),
    ("LowFi", {"High Cut": -0.35, "Low Cut": 0.25, "Mid": 0.1, "Dark": -0.2}),
    ("Dott", {"Div": ("=", div(2)), "Dly Mix": 0.08}),
    ("Slap", {"Div": ("=", div(0)), "Repeats": ("=", 0.08), "Dly Mix": 0.12}),
    ("Tele", {"Treble": 0.05, "Up Treb": 0.06}),
    ("Funk", {"Comp": 0.2, "Mid": -0.04, "Treble": 0.05}),
    ("Comp", {"Comp": 0.22}),
    ("Echo", {"Dly Mix": 0.12, "Repeats": 0.06}),
    ("Dream", {"Rev Mix": 0.14, "Decay": 0.18}),
    ("Spac", {"Rev Mix": 0.16, "Decay": 0.22, "Pre": 0.1}),
    ("Sky", {"Rev Mix": 0.14, "Decay": 0.2}),
    ("Clou", {"Rev Mix": 0.14, "Decay": 0.2}),
    ("Ambi", {"Rev Mix": 0.14, "Decay": 0.2}),
    ("Ether", {"Rev Mix": 0.12, "Decay": 0.15, "Dly Mix": 0.08}),
    ("Sing", {"Comp": 0.12, "Mid": 0.05, "Dly Mix": 0.06}),
    ("Sust", {"Comp": 0.2}),
    ("Chor", {"Cho Mix": ("=", 0.36)}),
    ("Cho", {"Cho Mix": ("=", 0.36)}),
    ("Tight", {"LowTight": 0.06, "Gate": 0.04}),
    ("Mtl", {"LowTight": 0.05, "Gate": 0.04, "Mid": -0.04}),
    ("Drop", {"Bass": 0.04, "LowTight": 0.04}),
    ("Beef", {"Bass": 0.05, "Mid": 0.03}),
    ("Meat", {"Bass": 0.06, "Mid": 0.02}),
    ("Riff", {"Gate": 0.02, "Mid": 0.02}),
    ("Piezo", {"Piezo": ("=", 0.9)}),
    ("Strat", {"Treble": 0.04, "Mid": -0.03}),
    ("Coil", {"Mid": 0.03}),
    ("Neck", {"Treble": -0.05, "Bass": 0.03}),
    ("80S", {"Cho Mix": ("=", 0.2), "Mid": -0.03}),
    ("Arch80", {"Cho Mix": ("=", 0.18)}),
    ("Snap", {"Comp": 0.12, "Treble": 0.04}),
    ("Halo", {"Rev Mix": 0.1, "Decay": 0.15}),
    ("Hair", {"Mid": 0.04, "Treble": 0.04}),
    ("Saturate", {}),
]

# Explicit per-sound character (set). Overrides the template and keywords.
SOUND_CHARACTER = {
    # Acoustic
    1: {"Piezo": 0.9, "Mid": 0.5},
    2: {"Room": 0.22},
    3: {"Rev Mix": 0.36, "Decay": 0.45},
    83: {"Comp": 0.6},
    65: {"Dly Mix": 0.24, "Div": div(1), "Repeats": 0.36},
    169: {"Cho Mix": 0.18, "Rate": 0.2},
    # Clean
    5: {"Comp": 0.52},
    6: {"Comp": 0.62},
    7: {"Cho Mix": 0.2, "Width": 0.9},
    8: {"Mid": 0.4, "Cho Mix": 0.12},
    117: {"Rev Mix": 0.34, "Cho Mix": 0.14},
    145: {"Comp": 0.78},
    126: {"Dly Mix": 0.1},
    79: {"Amp Voice": 0.0, "Piezo": 0.75, "Trim": 0.9, "Body": 0.3},  # its trims leave "Out Vol" little headroom
    149: {"Mid": 0.5, "Body": 0.2},
    163: {"Comp": 0.7, "Treble": 0.66},
    # Chorus
    25: {"Dly Mix": 0.25, "Repeats": 0.36, "Comp": 0.68},
    27: {"Cho Mix": 0.55, "Rate": 0.25},
    28: {"Cho Mix": 0.42, "Rate": 0.42, "Comp": 0.66},
    154: {"Rev Mix": 0.44, "Decay": 0.6, "Oct Mix": 0.3},
    141: {"Div": div(4), "Dly Mix": 0.2},
    71: {"Cho Mix": 0.6, "Rate": 0.2, "Depth": 0.72, "Fade In": 0.12},
    168: {"Rate": 0.62, "Depth": 0.7},
    174: {"Drive": 0.3, "Amp Voice": 0.5},
    147: {"Rev Mix": 0.42, "Decay": 0.65, "Dark": 0.2},
    122: {"Rate": 0.8, "Depth": 0.35},
    # Echo
    66: {"Drive": 0.5, "Amp Voice": 1.0, "Div": div(3)},
    92: {"Div": div(1), "Repeats": 0.38},
    146: {"Div": div(4), "Repeats": 0.5},
    62: {"Div": div(2)},
    86: {"Div": div(3)},
    85: {"Div": div(3), "Comp": 0.6},
    77: {"Drive": 0.546, "Gate": 0.31, "Amp Voice": 1.0, "Div": div(3), "Repeats": 0.42,
         "Trim": 0.13},  # its fixed "Out Vol" sits hot against the other sounds
    135: {"Drive": 0.45, "Div": div(4)},
    80: {"Comp": 0.75, "Repeats": 0.55, "Div": div(5)},
    106: {"Div": div(2), "Rev Mix": 0.3},
    100: {"Div": div(0), "Repeats": 0.1, "Dly Mix": 0.34, "Amp Voice": 0.0},
    153: {"Div": div(1), "Repeats": 0.52},
    # Swells
    48: {"Fade In": 0.36},
    47: {"Key": key(2), "Fade In": 0.5},
    49: {"Fade In": 0.48, "Rev Mix": 0.6},
    45: {"Oct Mix": 0.53, "Decay": 0.7, "Rev Mix": 0.55},
    46: {"Oct Mix": 0.66, "Decay": 0.75, "Rev Mix": 0.55},
    89: {"Cho Mix": 0.35},
    67: {"Fade In": 0.55, "Drive": 0.15},
    132: {"Rev Mix": 0.64, "Decay": 0.8, "Oct Mix": 0.32},
    99: {"Drive": 0.55, "Amp Voice": 1.0},
    125: {"Rev Mix": 0.6, "Decay": 0.8},
    72: {"Cho Mix": 0.4, "Fade In": 0.5},
    111: {"Drive": 0.45, "Amp Voice": 0.5, "Rev Mix": 0.62},
    # Harmony: key, scale and voice, or fixed intervals
    21: {"Key": key(9), "Scale": scale(1), "Voice": voice(0), "Rev Mix": 0.36},             # A minor thirds+fifths
    23: {"Key": key(2), "Scale": scale(1), "Voice": voice(0), "Rev Mix": 0.36},             # D minor
    22: {"Shift 1": semis(7), "Shift 2": semis(12)},                                       # fifth + octave
    20: {"Key": key(4), "Scale": scale(0), "Voice": voice(1), "Treble": 0.62},             # E major, 3+7
    84: {"Shift 1": semis(-1), "Shift 2": semis(7), "Harm Mix": 0.38},                     # dissonant neighbour
    138: {"Key": key(9), "Scale": scale(1), "Voice": voice(4)},                            # A minor cluster 4+6
    139: {"Key": key(9), "Scale": scale(1), "Voice": voice(4), "Spread": 0.2},             # mono cluster
    157: {"Key": key(9), "Scale": scale(1), "Voice": voice(4), "Oct Mix": 0.3, "Cho Mix": 0.2},
    158: {"Key": key(2), "Scale": scale(1), "Voice": voice(2)},                            # D minor 5+8
    140: {"Key": key(7), "Scale": scale(1), "Voice": voice(5), "Drive": 0.55},             # G minor drop
    64: {"Key": key(5), "Scale": scale(0), "Voice": voice(0)},                             # F major
    94: {"Shift 1": semis(5), "Shift 2": semis(10)},                                       # stacked fourths
    # Synth
    150: {"Harm Mix": 0.45, "Shift 1": semis(12), "Shift 2": semis(0), "Cho Mix": 0.2},
    63: {"Rate": 0.6, "Oct Mix": 0.5},
    155: {"Oct Mix": 0.55, "Rev Mix": 0.42},
    116: {"Div": div(0), "Repeats": 0.55, "Dly Mix": 0.34},
    115: {"Div": div(0), "Repeats": 0.45, "Dly Mix": 0.3},
    119: {"Rev Mix": 0.5, "Decay": 0.72, "Fade In": 0.3},
    175: {"Shift 1": semis(7), "Shift 2": semis(-12)},
    121: {"Drive": 0.55, "Amp Voice": 1.0},
    172: {"Shift 1": semis(12), "Shift 2": semis(19), "Harm Mix": 0.45, "Comp": 0.75},
    108: {"Shift 1": semis(12), "Shift 2": semis(24), "Oct Mix": 0.5, "Drive": 0.2, "Amp Voice": 0.0},
    118: {"Shift 1": semis(-12), "Shift 2": semis(12), "Cho Mix": 0.45, "Rate": 0.7},
    128: {"Shift 1": semis(-5), "Shift 2": semis(7), "Cho Mix": 0.4},
    # Breakup
    82: {"Drive": 0.3},
    101: {"Rev Mix": 0.3, "Decay": 0.5},
    114: {"Drive": 0.38},
    156: {"Rev Mix": 0.34, "Decay": 0.6},
    164: {"Cho Mix": 0.24},
    112: {"Treble": 0.64},
    # Brit Rock
    10: {"Drive": 0.4},
    11: {"Comp": 0.3},
    104: {"Drive": 0.4, "Comp": 0.35},
    170: {"Dly Mix": 0.12},
    # Drive
    30: {"Dly Mix": 0.22, "Rev Mix": 0.3},
    32: {"Dly Mix": 0.24},
    33: {"Room": 0.2, "Rev Mix": 0.26},
    81: {"Cho Mix": 0.3},
    152: {"Drive": 0.6},
    # Heavy
    53: {"Drive": 0.81, "Gate": 0.47, "Trim": 0.27},  # its fixed "Out Vol" sits hot against the other sounds
    78: {"Drive": 0.68, "Bass": 0.6, "Gate": 0.52},
    107: {"Dly Mix": 0.12, "Div": div(1)},
    143: {"Drive": 0.66},
    165: {"Dly Mix": 0.14, "Rev Mix": 0.2},
    # Chug
    37: {"Bass": 0.58},
    39: {"Treble": 0.6},
    160: {"Drive": 0.7},
    # Lead
    17: {"Drive": 0.6},
    18: {"Mid": 0.62, "Dly Mix": 0.34},
    16: {"Drive": 0.68, "Treble": 0.6},
    57: {"Cho Mix": 0.2},
    98: {"Drive": 0.58},
    95: {"Dly Mix": 0.36, "Repeats": 0.45},
    96: {"Drive": 0.7},
    97: {"Comp": 0.95},
    # Wide Lead
    42: {"Harm Mix": 0.42, "Shift 1": semis(0), "Shift 2": semis(0), "Spread": 1.0},        # doubled lead
    43: {"Drive": 0.56},
    90: {"Cho Mix": 0.36},
    91: {"Cho Mix": 0.34},
    70: {"Dly Mix": 0.36},
    51: {"Harm Mix": 0.3, "Shift 1": semis(12), "Shift 2": semis(0)},
    120: {"Comp": 0.95},
}

# ----------------------------------------------------------------------------
# Fixed content: these values are part of saved-sound compatibility.
FIXED_VOICINGS = {
    0: (0, 0.13, 0.2, 0.0, 6, 0.48, 0.42, 0.81, 0.25, -4.3),
    5: (1, 0.28, 0.38, 0.96, 0, 0.86, 0.46, 0.83, 0.26, 3.4),
    35: (5, 0.5, 0.58, 1.0, 2, 0.97, 0.52, 0.73, 0.3, 0.4),
}
FIXED_TRIMS = {0: (2.36, -0.72), 50: (0.6, 3.75), 53: (1.42, -0.06), 77: (-1.29, 1.87),
               79: (8.0, -8.91), 172: (-1.75, 13.0)}
FIXED_RECORD_50 = [
    0.4306, 0.49, 0.5, 1, 0.52463, 0.5, 0.5, 0.5, 0.5, 0, 0.5, 0.3, 0.28, 0.78, 0.07, 0, 0.2, 0.25, 0.68,
    0.62, 0, 0.4752, 0.6, 0.25, 0.40518, 0.24, 0.39, 0.59, 0.6, 0.5, 0.22032, 0.38, 0.54, 0.66, 0, 0.44421,
    0.88, 0.24, 0.63632, 0, 0.5642, 0.54, 0.37, 0.52, 0.97, 0, 0.24, 0.23529, 0.71429, 0.93, 0.56, 0.46,
    0.69, 0.8, 1, 0, 0, 0, 0, 0]
FIXED_OVERRIDES_50 = [(5, 0.5), (6, 0.5), (7, 0.5), (8, 0.5), (25, 0.32), (27, 0.52), (28, 0.53), (11, 0.3),
                      (14, 0.025), (48, 0.2857), (49, 0.89), (51, 0.42), (52, 0.701), (0, 0.3972),
                      (40, 0.5272), (9, 0.0), (20, 0.0), (21, 0.5076), (30, 0.2495), (24, 0.4052),
                      (38, 0.6363), (39, 0.0), (1, 0.0), (55, 0.0), (56, 0.0), (58, 0.0), (59, 0.0)]
# Record values a few sounds must hold (before refinement).
FIXED_RECORD_VALUES = {
    0: {"Out Vol": 0.6782, "Piezo": 0.3},
    53: {"Profile": 1.0, "Drive": 0.81, "Gate": 0.47, "Out Vol": 0.33363},
    # "Out Vol" ends at 0.3889 after its trims of -1.29 and +1.87 dB.
    77: {"Drive": 0.546, "Gate": 0.31, "Out Vol": 0.36957, "Profile": profile(0)},
}
FIXED_OVERRIDE_VALUES = {0: {"Piezo": 0.09}, 45: {"Oct Mix": 0.53}}
ACOUSTIC_BODY = {0: 0.88, 1: 0.73, 2: 0.93, 3: 0.97}
TOTAL_OVERRIDES = 4800
MAX_TRIM_B = 8.0  # dB; a larger measured correction moves into "Trim"

# ----------------------------------------------------------------------------
def jitter(name, setting, amount):
    """A deterministic value in [-amount, amount] from the sound and setting names."""
    h = hashlib.sha256((name + "/" + setting).encode()).digest()
    return (int.from_bytes(h[:4], "little") / 0xFFFFFFFF * 2.0 - 1.0) * amount

def clamp01(x):
    return min(max(x, 0.0), 1.0)

def r5(x):
    return round(x + 0.0, 5)

TONE = ["Bass", "Mid", "Treble", "Up Treb", "LoMid", "2.5k", "Shelf", "Mic Pos", "Room"]
IR_GROUP = ["IR", "IR Mix", "IR Lo", "IR Hi"]
MIX_GROUP = ["Comp", "Dly Mix", "Rev Mix", "Cho Mix", "Oct Mix", "Harm Mix", "Shift 1", "Shift 2",
             "Degree 1", "Degree 2"]
# Canonical order of an override list.
ORDER = (TONE + IR_GROUP + ["Drive", "Hi Gain", "Amp Voice", "Profile", "Blend", "Piezo", "Body",
                            "LowTight", "Attack", "Low Cut", "Comp", "Dly Mix", "PingPong", "Repeats",
                            "Dark", "Rpt Low", "Rev Mix", "Cho Mix", "Decay", "Tail Hi", "Pre", "Oct Mix",
                            "Harm Mix", "Spread", "Vox Bal", "Key", "Scale", "Shift 1", "Shift 2",
                            "Degree 1", "Degree 2"])
OPTIONAL_BY_FAMILY = {
    # Which refinements each family's lists carry besides the common groups.
    "Acoustic": ["Piezo", "Decay", "Tail Hi"],
    "Clean": ["Drive", "Decay", "Tail Hi", "Piezo"],
    "Chorus": ["Drive", "Decay", "Tail Hi"],
    "Echo": ["Drive", "PingPong", "Repeats", "Dark", "Rpt Low", "Decay"],
    "Swells": ["Decay", "Tail Hi", "PingPong", "Repeats", "Dark", "Rpt Low"],
    "Harmony": ["Drive", "Spread", "Vox Bal", "Key", "Scale", "Decay"],
    "Synth": ["Drive", "Hi Gain", "Decay", "Tail Hi", "Spread", "Vox Bal"],
    "Breakup": ["Drive", "Hi Gain", "Amp Voice", "Profile", "Blend", "Decay"],
    "Brit Rock": ["Drive", "Hi Gain", "Amp Voice", "Profile", "Blend", "Decay", "Tail Hi"],
    "Drive": ["Drive", "Hi Gain", "Amp Voice", "Profile", "Blend", "Decay"],
    "Heavy": ["Drive", "Hi Gain", "Amp Voice", "Profile", "Blend", "Decay"],
    "Chug": ["Drive", "Hi Gain", "Amp Voice", "Profile", "Blend"],
    "Lead": ["Drive", "Hi Gain", "PingPong", "Repeats", "Dark", "Decay", "Tail Hi"],
    "Wide Lead": ["Drive", "Hi Gain", "PingPong", "Repeats", "Spread", "Vox Bal", "Decay", "Tail Hi"],
}
# The rare refinements: one or two lists each.
RARE = {"LowTight": [37], "Attack": [131], "Low Cut": [77], "Pre": [49, 132],
        "Body": [79, 149],  # neck and split-coil cleans blend in some piezo body
        # Modern's voicing row plays the capture alone; its list blends in
        # the built-in strip like the rest of its family, for the compression.
        "Blend": [35]}
FILL_ORDER = ["Decay", "Tail Hi", "Drive", "Hi Gain", "PingPong", "Repeats", "Dark", "Rpt Low", "Spread",
              "Vox Bal", "Amp Voice", "Blend"]

def load_corrections():
    corr = {}
    if os.path.exists(CORRECTIONS):
        for line in open(CORRECTIONS):
            line = line.split("#")[0].strip()
            if line:
                s, db = line.split()
                corr[int(s)] = float(db)
    return corr

def apply_changes(values, changes, name):
    for setting, change in changes.items():
        i = IX[setting]
        if isinstance(change, tuple):
            values[i] = change[1]
        else:
            values[i] = values[i] + change

def designed_values(s):
    """The sound's final designed values (template, keywords, character)."""
    fam = FAMILIES[FAMILY_OF[s]]
    base = list(INITIAL)
    for k, v in COMMON.items():
        base[IX[k]] = v
    for k, v in FAMILY_TEMPLATES[fam].items():
        base[IX[k]] = v
    final = list(base)
    name = NAME[s]
    for word, changes in CHARACTER_KEYWORDS:
        if word in name:
            apply_changes(final, changes, name)
    for setting in TONE + ["Drive", "Treble"]:
        amount = 0.03 if setting in TONE else 0.02
        final[IX[setting]] += jitter(name, setting, amount)
    for k, v in SOUND_CHARACTER.get(s, {}).items():
        final[IX[k]] = v
    final = [clamp01(v) for v in final]
    base = [clamp01(v) for v in base]
    return base, final

def override_settings(s):
    fam = FAMILIES[FAMILY_OF[s]]
    names = list(TONE) + list(MIX_GROUP)
    if fam != "Acoustic" and not (s < 50 and FAMILY_OF[s] in (4,)):
        names += IR_GROUP
    opts = [o for o in OPTIONAL_BY_FAMILY[fam]]
    if s < 50:  # the voicing already sets drive, profile and blend
        opts = [o for o in opts if o not in ("Drive", "Profile", "Blend")]
    for setting, sounds in RARE.items():
        if s in sounds:
            names.append(setting)
    if fam == "Acoustic" and s != 0:
        opts = [o for o in opts if o != "Piezo"] + (["Piezo"] if s in (1, 58, 83) else [])
    if s == 0:
        names, opts = names + ["Piezo"], []
    return names, opts

def build():
    corr = load_corrections()
    records, voicings, overrides, trims_a, trims_b = {}, {}, {}, {}, {}
    plans = {}
    for s in range(176):
        if s in NO_OVERRIDES:
            continue
        names, opts = override_settings(s)
        if s == 50:
            names, opts = [NAMES[i] for i, _ in FIXED_OVERRIDES_50], []
        plans[s] = [names, opts, 0]
    # Distribute the optional refinements so the lists hold 4800 entries in all.
    total = sum(len(p[0]) for p in plans.values())
    order = sorted(plans)
    added = True
    while total < TOTAL_OVERRIDES and added:
        added = False
        for s in order:
            names, opts, n = plans[s]
            if total >= TOTAL_OVERRIDES:
                break
            if s in (0, 50) or n >= len(opts) or len(names) >= 38:
                continue
            names.append(opts[n])
            plans[s][2] = n + 1
            total += 1
            added = True
    fill = 0
    while total < TOTAL_OVERRIDES:  # families with short option lists take the common fill
        s = order[fill % len(order)]
        fill += 1
        names = plans[s][0]
        if s in (0, 50) or len(names) >= 38 or FAMILY_OF[s] == 0:
            continue
        for extra in FILL_ORDER:
            if extra not in names and not (s < 50 and extra in ("Drive", "Blend")):
                names.append(extra)
                total += 1
                break
    assert total == TOTAL_OVERRIDES, total
    lengths = [len(p[0]) for p in plans.values()]
    assert len(plans) == 166 and min(lengths) >= 19 and max(lengths) <= 38, (len(plans), min(lengths), max(lengths))

    for s in range(176):
        if NAME[s] is None:
            records[s] = [0.0] * 60
            voicings[s] = (0, 0, 0, 0, 0, 0, 0, 0, 0, 0)
            trims_a[s] = trims_b[s] = 0.0
            overrides[s] = []
            continue
        fam = FAMILIES[FAMILY_OF[s]]
        base, final = designed_values(s)
        names = plans[s][0] if s in plans else []
        # Record: final values, but the refined settings keep the template's.
        rec = list(final)
        for n in names:
            rec[IX[n]] = base[IX[n]]
        rec[IX["Family"]] = 1.0
        rec[IX["Body"]] = 0.0
        if s < 50:
            rec[IX["Profile"]] = 0.0
            rec[IX["Family"]] = 0.0
        for k, v in FIXED_RECORD_VALUES.get(s, {}).items():
            rec[IX[k]] = v
            if k not in names:
                final[IX[k]] = v
        ov = [(IX[n], final[IX[n]]) for n in sorted(names, key=ORDER.index)]
        fixed_ov = FIXED_OVERRIDE_VALUES.get(s, {})
        ov = [(i, fixed_ov.get(NAMES[i], v)) for i, v in ov]
        if s == 50:
            rec, ov = list(FIXED_RECORD_50), list(FIXED_OVERRIDES_50)
        records[s] = rec
        overrides[s] = ov
        if s < 50:
            if s in FIXED_VOICINGS:
                voicings[s] = FIXED_VOICINGS[s]
            else:
                t = list(VOICING_TEMPLATES[fam])
                t[1] = final[IX["Drive"]] if fam == "Acoustic" else clamp01(t[1] + jitter(NAME[s], "vdrive", 0.03))
                t[2] = final[IX["LowTight"]] if fam in ("Chug",) else t[2]
                t[5] = clamp01(t[5] + jitter(NAME[s], "virmix", 0.03))
                t[8] = final[IX["LoMid"]]
                voicings[s] = tuple(t)
        if s in FIXED_TRIMS:
            a, b = FIXED_TRIMS[s]
        else:
            a, b = round(jitter(NAME[s], "trimA", 1.5), 2), round(corr.get(s, 0.0), 2)
            if b > MAX_TRIM_B:
                # A quiet design (a slow swell, a clean voice) takes the rest of
                # its lift from the output trim, which nothing refines later.
                rec[IX["Trim"]] = r5(clamp01(rec[IX["Trim"]] + (b - MAX_TRIM_B) / 18.0))
                b = MAX_TRIM_B
        trims_a[s], trims_b[s] = a, b
        if s in (79, 172):
            # Fixed trims: the record's level balances them, and the measured
            # correction moves the record's level.
            o = rec[IX["Out Vol"]] - (a + b) / 30.0 + corr.get(s, 0.0) / 30.0
            rec[IX["Out Vol"]] = r5(clamp01(o))
    return records, voicings, overrides, trims_a, trims_b

def fmt(x):
    s = ("%.5f" % x).rstrip("0").rstrip(".")
    if s in ("-0", ""):
        s = "0"
    return s + ("f" if "." in s else ".0f")

def write(path):
    records, voicings, overrides, ta, tb = build()
    lines = []
    w = lines.append
    w("// Factory sounds. Generated by tools/sounds/generate_sounds.py; edit the generator, not this file.")
    w("// Included once, by sounds/FactorySounds.cpp.")
    w("")
    w("// Acoustic table, sounds 0 to 49: name, then the 60 values in setting order.")
    w("const std::array<FactorySound, kAcousticSoundCount> kAcousticSounds = {{")
    for s in range(50):
        nm = '"%s"' % NAME[s] if NAME[s] else "nullptr"
        w("    /* %3d */ {%s, {%s}}," % (s, nm, ", ".join(fmt(v) for v in records[s])))
    w("}};")
    w("")
    w("// Main table, sounds 50 to 175.")
    w("const std::array<FactorySound, kMainSoundCount> kMainSounds = {{")
    for s in range(50, 176):
        w("    /* %3d */ {\"%s\", {%s}}," % (s, NAME[s], ", ".join(fmt(v) for v in records[s])))
    w("}};")
    w("")
    w("// Acoustic voicings, sounds 0 to 49: profile, drive, lowTight, blend, irSlot, irMix, irLo, irHi,")
    w("// loMid, levelOffset (dB).")
    w("const std::array<AcousticVoicing, kAcousticSoundCount> kAcousticVoicings = {{")
    for s in range(50):
        v = voicings[s]
        w("    /* %3d %-9s */ {%d, %s, %s, %s, %d, %s, %s, %s, %s, %s}," % (
            s, NAME[s] or "-", v[0], fmt(v[1]), fmt(v[2]), fmt(v[3]), v[4], fmt(v[5]), fmt(v[6]), fmt(v[7]),
            fmt(v[8]), fmt(v[9])))
    w("}};")
    w("")
    w("// Override lists, applied after the record in list order: {setting, value}.")
    for s in range(176):
        if overrides[s]:
            w("constexpr SoundOverride kOverrides%d[] = {%s};  // %s" % (
                s, ", ".join("{%d, %s}" % (i, fmt(v)) for i, v in overrides[s]), NAME[s]))
    w("")
    w("const std::array<OverrideList, kSoundCount> kOverrideLists = {{")
    for s in range(176):
        if overrides[s]:
            w("    /* %3d */ {kOverrides%d, %d}," % (s, s, len(overrides[s])))
        else:
            w("    /* %3d */ {nullptr, 0}," % s)
    w("}};")
    w("")
    w("// Level trims in dB, by sound: A is the designed level, B the correction measured with the")
    w("// test riff.")
    for label, table in (("A", ta), ("B", tb)):
        w("const std::array<float, kSoundCount> kLevelTrim%s = {{" % label)
        for row in range(0, 176, 8):
            w("    " + ", ".join(fmt(table[s]) for s in range(row, row + 8)) + ",  // %d-%d" % (row, row + 7))
        w("}};")
    w("")
    w("// Body amount of the Acoustic family: sounds 0 to 3, then every other member.")
    w("constexpr std::array<float, 4> kAcousticBodyFirst = {%s};" % ", ".join(fmt(ACOUSTIC_BODY[i]) for i in range(4)))
    w("constexpr float kAcousticBodyOther = 0.87f;")
    w("")
    w("const std::array<const char*, kFamilyCount> kFamilyNames = {")
    w("    " + ", ".join('"%s"' % f for f in FAMILIES) + "};")
    w("")
    w("const std::array<std::array<int, kGridColumns>, kFamilyCount> kSoundGrid = {{")
    for row, sounds in enumerate(GRID):
        w("    {%s},  // %s" % (", ".join("%d" % s for s in sounds), FAMILIES[row]))
    w("}};")
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")

if __name__ == "__main__":
    write(sys.argv[2] if len(sys.argv) > 2 and sys.argv[1] == "--out" else OUT)
