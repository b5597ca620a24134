"""The five capture profiles, in the plug-in's order (profiles 1 to 5).

volts:  volts at the circuit's input for 1.0 at the network's input.
gain:   the plug-in's fixed output gain of the profile.
level:  dB by which the capture's output is raised at export, so that the
        factory sounds of the profile play about as loud as with the built-in
        amplifier (measured with the sound loudness test); the reference is
        first scaled so that it peaks at 0.8 after the output gain.
polarity: the sign folded into the head scale at export with the level. The
        built-in strip blends the capture in before the cabinet ("Blend"), so
        the capture plays in the strip's polarity: a circuit with an odd
        number of inverting stages (the 5153's three) is turned back, or a
        blend of the two cancels instead of mixing.
"""
PROFILES = {
    "jc": {"volts": 0.2, "gain": 4.8, "level": 17.0},
    "deluxe": {"volts": 0.5, "gain": 0.76, "level": 26.6},
    "ac10": {"volts": 0.5, "gain": 1.82, "level": 19.5},
    "jcm": {"volts": 1.5, "gain": 3.72, "level": 13.5},
    "5153": {"volts": 0.2, "gain": 5.77, "level": 8.0, "polarity": -1},
}
