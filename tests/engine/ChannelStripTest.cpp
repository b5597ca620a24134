/*
 * Checks the channel strip from its filter designs up to whole left and right pairs. Settings
 * become StripCoefficients, these are loaded into a ChannelStrip, and the pair functions then
 * process frames, keeping the paired filters' memories in StripPairState and envelopes, gains and
 * the convolver in the strips themselves. Coefficients therefore have to be computed and loaded
 * before the first frame, and a reset has to cover both state holders. Designs are measured
 * through their transfer function, while the registered kernel forms are held to bit equality with
 * one another.
 */
#include "engine/ChannelStrip.h"
#include "engine/Filters.h"
#include "engine/StripKernel.h"
#include "framework/FlushToZero.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include <cmath>
#include <complex>
#include <random>

namespace gnasher {
namespace {

// Evaluates the transfer function on the unit circle at z^-1 = exp(-j 2 pi f / rate), with the
// leading denominator coefficient taken as 1. At 0 Hz both powers are 1, so the result is simply
// the ratio of the coefficient sums; at half the rate z^-1 is -1. The sums run in double so that
// the measurement adds little error to the float coefficients.
double magnitudeDb(const BiquadCoefficients& c, double frequency, double rate) {
    const std::complex<double> z1 = std::polar(1.0, -2.0 * M_PI * frequency / rate);
    const std::complex<double> z2 = z1 * z1;
    const std::complex<double> h = (double(c.b0) + double(c.b1) * z1 + double(c.b2) * z2) /
                                   (1.0 + double(c.a1) * z1 + double(c.a2) * z2);
    return 20.0 * std::log10(std::abs(h));
}

// Compares exactly, without a tolerance: it is meant for two designs that should come from the
// same arguments. Going field by field makes a failure name the coefficient that differs.
void expectSame(const BiquadCoefficients& a, const BiquadCoefficients& b) {
    EXPECT_EQ(a.b0, b.b0);
    EXPECT_EQ(a.b1, b.b1);
    EXPECT_EQ(a.b2, b.b2);
    EXPECT_EQ(a.a1, b.a1);
    EXPECT_EQ(a.a2, b.a2);
}

TEST(CookbookDesigns, ResponsesMatchTheirGains) {
    const float rate = 48000.0f;
    EXPECT_NEAR(magnitudeDb(designPeak(1000.0f, 1.5f, 6.0f, rate), 1000.0, rate), 6.0, 1e-4);
    EXPECT_NEAR(magnitudeDb(designPeak(1000.0f, 1.5f, -9.0f, rate), 1000.0, rate), -9.0, 1e-4);
    EXPECT_NEAR(magnitudeDb(designPeak(1000.0f, 1.5f, 6.0f, rate), 10.0, rate), 0.0, 0.01);
    // This variant takes an amplitude whose square is the centre gain, not decibels: 10^0.1
    // squared is 10^0.2, and 20 * log10 of that is 4 dB.
    EXPECT_NEAR(magnitudeDb(designPeakAmplitude(145.0f, 1.68f, std::pow(10.0, 0.1), rate), 145.0, rate), 4.0, 1e-4);
    const BiquadCoefficients lp = designLowPass(5000.0f, 1.38f, rate);
    EXPECT_NEAR(magnitudeDb(lp, 0.0, rate), 0.0, 1e-4);
    EXPECT_LT(magnitudeDb(lp, 20000.0, rate), -25.0);
    const BiquadCoefficients shelf = designHighShelf(6700.0f, 2.16f, rate);
    EXPECT_NEAR(magnitudeDb(shelf, 0.0, rate), 0.0, 1e-4);
    // 24000 Hz is half the rate, the far end of the shelf, where the full 2.16 dB should be
    // reached.
    EXPECT_NEAR(magnitudeDb(shelf, 24000.0, rate), 2.16, 0.05);
    // A peak asked for above the limit sits at 0.46 of the rate.
    expectSame(designPeak(30000.0f, 1.5f, 3.0f, rate), designPeak(0.46f * rate, 1.5f, 3.0f, rate));
}

// One strip on x; a second strip runs beside it on the same input. `states`
// holds the pair's filter states.
template <int Voice>
float runStrip(ChannelStrip& s, StripPairState& states, const StripCoefficients& c, float x) {
    // The twin is static, one for each voice instantiation, so it keeps its state between calls
    // and between tests. Its coefficients are reloaded on every call because the caller's may have
    // changed. The caller loads those of `s` itself, and just the left output, the one of `s`, is
    // returned.
    static ChannelStrip twin;
    loadStripCoefficients(twin, c);
    StripFrame frame{x, x, 0.0f};
    processStripPair<Voice>(s, twin, states, c, frame);
    return frame.outLeft;
}

// The tone controls are centred at 0.5, which means 0 dB: UpTreb, for instance, gives (0.5 - 0.5)
// * 15. The remaining settings keep their initial values, so a test can tell what the voice adds
// by itself.
PatchSettings neutralTone(float ampVoice) {
    PatchSettings p = kInitialSettings;
    p[setting::AmpVoice] = ampVoice;
    for (int k : {setting::Bass, setting::Mid, setting::Treble, setting::UpTreb, setting::LoMid, setting::Mid25k,
                  setting::Shelf}) {
        p[static_cast<size_t>(k)] = 0.5f;
    }
    return p;
}

// A steady high tone through filters centred low: the state's rounding comes
// back through 1 / A(z), near a 145 Hz centre about 70 dB up. In single
// precision that left slow errors of about 1e-5 on a 0.3 sine (inharmonic
// lines below 200 Hz at -90 dBc); the output must stay within the rounding
// of the output sample of a long-double run of the same coefficients.
TEST(CookbookDesigns, LowCentredFiltersAddNoSlowRoundingErrorUnderAHighTone) {
    struct Case {
        const char* name;
        BiquadCoefficients c;
        float rate;
    };
    const Case cases[] = {
        {"145 Hz peak, 48 kHz", designPeak(145.0f, 1.6f, -1.2f, 48000.0f), 48000.0f},
        {"145 Hz peak, 44.1 kHz", designPeak(145.0f, 1.6f, 4.0f, 44100.0f), 44100.0f},
        {"100 Hz peak, 96 kHz", designPeak(100.0f, 1.52f, 6.0f, 96000.0f), 96000.0f},
        {"155 Hz peak, 48 kHz", designPeak(155.0f, 1.68f, -5.0f, 48000.0f), 48000.0f},
    };
    for (const Case& k : cases) {
        Biquad single;
        applyCoefficients(single, k.c);
        PairedBiquadState pairStates;
        // State of the reference filter, a transposed direct form II in long double. It uses the
        // same float coefficients as the filters under test, so a difference comes from their
        // arithmetic and not from the design.
        long double s1 = 0.0L, s2 = 0.0L;
        double worst = 0.0, worstPair = 0.0;
        const int count = static_cast<int>(1.5f * k.rate);
        for (int n = 0; n < count; ++n) {
            const float x = static_cast<float>(0.3 * std::sin(2.0 * M_PI * 5000.0 * n / k.rate));
            const long double y = k.c.b0 * static_cast<long double>(x) + s1;
            s1 = s2 + k.c.b1 * static_cast<long double>(x) - k.c.a1 * y;
            s2 = k.c.b2 * static_cast<long double>(x) - k.c.a2 * y;
            const float out = processBiquad(single, x);
            using Lanes = strip::ScalarLanes;
            // The second lane gets the negated input and so must return the negated output, which
            // is why its error below is `+ y`. Opposite signals also reveal lanes that have been
            // mixed up.
            const Lanes::Pair pair = Lanes::biquad(pairStates, widen(k.c), Lanes::pair(x, -x));
            // The comparison starts after the first third, 0.5 s, when the onset has passed. At 48
            // kHz that skips 24000 of 72000 samples and leaves a full second in which slow errors
            // can show.
            if (n < count / 3) continue;
            worst = std::max(worst, static_cast<double>(std::fabs(out - y)));
            worstPair = std::max(worstPair, static_cast<double>(std::fabs(pair.v[0] - y)));
            worstPair = std::max(worstPair, static_cast<double>(std::fabs(pair.v[1] + y)));
        }
        // Half a unit in the last place of a 0.4 output is 3e-8.
        EXPECT_LT(worst, 4e-8) << k.name;
        EXPECT_LT(worstPair, 4e-8) << k.name;
    }
}

TEST(ChannelStrip, CentredToneControlsAreExactIdentitiesOnTheMiddleVoice) {
    StripCoefficients c;
    computeStripCoefficients(c, neutralTone(0.5f), {1, 1, 48000.0f, false, 0.0f, 0.0f});
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    // A gain of 0 dB makes numerator and denominator equal, so the response is exactly 1 whatever
    // the corner and width are.
    for (const BiquadCoefficients* f : {&c.bass, &c.mid, &c.treble, &c.upperTreble, &c.lowMid, &c.mid25k, &c.shelf}) {
        EXPECT_EQ(f->b0, 1.0f);
        EXPECT_EQ(f->b1, f->a1);
        EXPECT_EQ(f->b2, f->a2);
        Biquad b;
        applyCoefficients(b, *f);
        for (int i = 0; i < 2000; ++i) {
            const float x = u(rng);
            // Equal coefficients are not enough by themselves: the arithmetic also has to cancel
            // without a rounding residue, so random samples must come back bit for bit.
            ASSERT_EQ(processBiquad(b, x), x);
        }
    }
    // On voice 0 the treble peak still lifts 1.5 dB at its centre.
    computeStripCoefficients(c, neutralTone(0.0f), {0, 1, 48000.0f, false, 0.0f, 0.0f});
    EXPECT_NEAR(magnitudeDb(c.treble, 2500.0, 48000.0), 1.5, 1e-4);
}

TEST(ChannelStrip, CornersFollowTheRateLimits) {
    StripCoefficients c;
    const PatchSettings p = kInitialSettings;
    // At 8 kHz the nominal corners of 4300 and 6700 Hz lie above half the rate. The upper treble
    // is held at 0.46 * 8000 = 3680 Hz and the shelf at 0.45 * 8000 = 3600 Hz. At 48 kHz these
    // limits are 22080 and 21600 Hz, and the nominal corners apply.
    computeStripCoefficients(c, p, {1, 1, 8000.0f, false, 0.0f, 0.0f});
    expectSame(c.upperTreble, designPeak(3680.0f, 1.7f, (p[setting::UpTreb] - 0.5f) * 15.0f, 8000.0f));
    expectSame(c.shelf, designHighShelf(3600.0f, (p[setting::Shelf] - 0.5f) * 18.0f, 8000.0f));
    computeStripCoefficients(c, p, {1, 1, 48000.0f, false, 0.0f, 0.0f});
    expectSame(c.upperTreble, designPeak(4300.0f, 1.7f, (p[setting::UpTreb] - 0.5f) * 15.0f, 48000.0f));
    expectSame(c.shelf, designHighShelf(6700.0f, (p[setting::Shelf] - 0.5f) * 18.0f, 48000.0f));
}

TEST(ChannelStrip, SilenceStaysExactlySilentOnEveryVoice) {
    for (int voice = 0; voice < 3; ++voice) {
        SCOPED_TRACE(voice);
        PatchSettings p = kInitialSettings;
        // Full drive is the strictest setting here: an offset left by the shaping stage would be
        // amplified and appear as a non-zero output on silence.
        p[setting::Drive] = 1.0f;
        StripCoefficients c;
        computeStripCoefficients(c, p, {voice, voice, 48000.0f, false, 0.0f, 0.0f});
        ChannelStrip s;
        StripPairState states;
        loadStripCoefficients(s, c);
        for (int i = 0; i < 512; ++i) {
            // The voice is a template argument, so the loop's run-time index has to select one of
            // three instantiations.
            const float y = voice == 0   ? runStrip<0>(s, states, c, 0.0f)
                            : voice == 1 ? runStrip<1>(s, states, c, 0.0f)
                                         : runStrip<2>(s, states, c, 0.0f);
            ASSERT_EQ(y, 0.0f);
        }
    }
}

TEST(ChannelStrip, CompressorIsOffAtZeroAndPullsLevelDownOtherwise) {
    struct Case {
        float comp;
        bool unity;
    };
    for (const Case& k : {Case{0.0f, true}, Case{0.8f, false}}) {
        PatchSettings p = kInitialSettings;
        p[setting::Comp] = k.comp;
        StripCoefficients c;
        computeStripCoefficients(c, p, {1, 1, 48000.0f, false, 0.0f, 0.0f});
        ChannelStrip s;
        StripPairState states;
        loadStripCoefficients(s, c);
        float minGain = 1.0f;
        for (int i = 0; i < 4800; ++i) {
            // A square wave that changes sign every 24 samples, a 1 kHz tone at 0.9 held for 100
            // ms. Its constant magnitude gives the compressor a steady level to act on.
            runStrip<1>(s, states, c, (i / 24) % 2 ? 0.9f : -0.9f);
            // The smallest gain over the whole run is kept, so with Comp at zero even a single
            // sample of reduction fails the exact comparison with 1.
            minGain = std::min(minGain, s.compressorGain);
        }
        if (k.unity) {
            EXPECT_EQ(minGain, 1.0f);
        } else {
            EXPECT_LT(minGain, 0.5f);
        }
    }
}

// Every registered form of the strip pair (stripVariants) gives the same bits
// on each voice with every path of the strips running: the compressor, a
// capture blend, the acoustic and body voicings and a cabinet response, on
// two different inputs, through a loud attack and silence (states near
// denormal) with the chain's flush-to-zero, as on the audio thread.
TEST(StripForms, EveryFormGivesTheSameBitsOnEveryVoiceAndPath) {
    const std::span<const StripVariant> forms = stripVariants();
    ASSERT_FALSE(forms.empty());
    // Repeated calls must return the same object, and the chosen kernels must be the first entry
    // of the list, which serves as the reference below.
    EXPECT_EQ(&stripKernels(), &stripKernels());
    EXPECT_STREQ(stripKernels().name, forms.front().name);
    auto tables = std::make_unique<FftTables>();
    buildFftTables(*tables);
    auto slot = std::make_unique<CabIrSlot>();
    std::vector<float> response(300);
    // A decaying cosine: its envelope falls to exp(-6), about 0.0025 of the start, by the last of
    // the 300 samples, so the cut at the end is small.
    for (size_t i = 0; i < response.size(); ++i) response[i] = std::exp(-0.02f * i) * std::cos(0.7f * i) * 0.3f;
    setCabIrResponse(*slot, response.data(), response.size(), *tables);
    struct Case {
        const char* name;
        bool voicings, ir;
        float captureBlend;
    };
    const Case cases[] = {{"plain", false, false, 0.0f}, {"voicings", true, false, 0.0f},
                          {"response and capture", false, true, 0.6f}, {"everything", true, true, 0.3f}};
    const qor::FlushToZeroScope flush;
    for (int voice = 0; voice < 3; ++voice) {
        for (const Case& k : cases) {
            PatchSettings p = kInitialSettings;
            p[setting::Comp] = 0.7f;
            p[setting::Drive] = 0.8f;
            p[setting::Piezo] = 0.6f;
            p[setting::Bass] = 0.8f;
            p[setting::Shelf] = 0.2f;
            StripCoefficients c;
            computeStripCoefficients(c, p, {voice, voice, 48000.0f, k.ir, 0.7f, k.captureBlend});
            // The slot and tables are attached as plain pointers in every case, even where `k.ir`
            // is false, so the flag passed above is what tells the response cases apart. Both
            // objects are owned outside the loops and outlive every render.
            c.cabSlot = slot.get();
            c.fftTables = tables.get();
            if (k.voicings) {
                c.acousticAmount = 0.6f;
                c.bodyAmount = 0.4f;
                computeAcousticCoefficients(c.acoustic, p, 48000.0f);
                computeBodyCoefficients(c.body, p, 48000.0f);
            }
            // Each form frame by frame (processStripPair) and in runs of
            // several lengths (processStripRun): the outputs, the larger
            // envelope of each frame, and the states, the filters' doubles
            // too, whose last bits reach the float outputs only now and then.
            struct Render {
                // Three values per frame: left, right and the larger envelope.
                std::vector<float> out;
                // Snapshots of the paired filter states, taken whenever the frame count passes a
                // multiple of 500 and at the end.
                std::vector<StripPairState> trail;
                // Nine values from each strip after the last frame, left strip first. They cover
                // the state that is held outside StripPairState.
                std::vector<float> strips;
            };
            // The signals depend on nothing but the frame number, so any division into runs sees
            // the same input. The left side has decayed to about 0.12 by frame 4000, where both
            // inputs stop at once; the capture goes on, so cases with a blend still have a signal
            // in the last 2000 frames.
            auto input = [](int n, float& x, float& xr, float& capture) {
                const float t = static_cast<float>(n);
                x = n < 4000 ? 0.9f * std::sin(0.031f * t) * std::exp(-0.0005f * t) : 0.0f;
                xr = n < 4000 ? 0.5f * std::sin(0.0071f * t + 1.0f) + 0.3f * std::sin(0.13f * t) : 0.0f;
                capture = 0.4f * std::sin(0.02f * t);
            };
            auto render = [&](const StripVariant& form, bool inRuns) {
                // Each render starts from new strips and states, since leftovers from an earlier
                // form would make equal kernels disagree.
                auto left = std::make_unique<ChannelStrip>();
                auto right = std::make_unique<ChannelStrip>();
                StripPairState states;
                for (ChannelStrip* s : {left.get(), right.get()}) {
                    loadStripCoefficients(*s, c);
                    loadAcousticCoefficients(s->acoustic, c.acoustic);
                    loadBodyCoefficients(s->body, c.body);
                }
                Render r;
                constexpr int kFrames = 6000;
                // The lengths add up to 335, so run boundaries drift against the 500-frame marks
                // and against power-of-two blocks. None may exceed 128, the size of the buffers
                // below. The final run is shortened to fit: after 5900 frames the next length is
                // 128, but 100 are left.
                constexpr int kLengths[] = {1, 7, 64, 100, 33, 128, 2};
                int n = 0;
                for (int run = 0; n < kFrames; ++run) {
                    const int length = inRuns ? std::min(kLengths[run % 7], kFrames - n) : 1;
                    float x[128], xr[128], capture[128], l[128], rr[128], level[128];
                    for (int i = 0; i < length; ++i) input(n + i, x[i], xr[i], capture[i]);
                    if (inRuns) {
                        // Without a blend the run form receives a null capture pointer, whereas
                        // the frame form below receives a zero sample; both must give the same
                        // result.
                        form.run[voice](*left, *right, states, c,
                                        {x, xr, k.captureBlend > 0.0f ? capture : nullptr, l, rr, level, length});
                    } else {
                        const float captureOut = k.captureBlend > 0.0f ? capture[0] : 0.0f;
                        StripFrame frame{x[0], xr[0], captureOut};
                        form.pair[voice](*left, *right, states, c, frame);
                        l[0] = frame.outLeft;
                        rr[0] = frame.outRight;
                        // The run form writes the larger envelope itself. Here it is formed from
                        // the two strips after the frame, so that both ways yield the same three
                        // values.
                        level[0] = std::max(left->level, right->level);
                    }
                    for (int i = 0; i < length; ++i) {
                        r.out.push_back(l[i]);
                        r.out.push_back(rr[i]);
                        r.out.push_back(level[i]);
                    }
                    const int before = n;
                    n += length;
                    // Integer division detects the crossing of a 500 mark even when a run jumps
                    // over it. Frame by frame this gives 12 snapshots, at 500, 1000 and so on to
                    // 6000, the last one not doubled because both conditions share one push.
                    if (before / 500 != n / 500 || n == kFrames) r.trail.push_back(states);
                }
                for (const ChannelStrip* s : {left.get(), right.get()}) {
                    r.strips.insert(r.strips.end(), {s->lowCutState, s->voiceLowPassState, s->irLowCutState, s->level,
                                                     s->compressorGain, s->previousDriven, s->acoustic.gate,
                                                     s->body.s6, static_cast<float>(s->cabConvolver.historyCount)});
                }
                return r;
            };
            const Render first = render(forms.front(), false);
            float peak = 0.0f;
            for (float v : first.out) peak = std::max(peak, std::fabs(v));
            // Guards against a hollow pass: outputs that are all zero would match in every form.
            EXPECT_GT(peak, 0.01f) << k.name;
            // The first form is included as well, so its runs are checked against its own single
            // frames.
            for (const StripVariant& form : forms) {
                for (bool inRuns : {false, true}) {
                    const Render other = render(form, inRuns);
                    const std::string what = std::string(forms.front().name) + " and " + form.name +
                                             (inRuns ? " in runs" : "") + ", voice " + std::to_string(voice) + ", " +
                                             k.name;
                    ASSERT_EQ(first.out.size(), other.out.size()) << what;
                    // A byte comparison is stricter than comparing floats, as it also tells 0 from
                    // -0.
                    EXPECT_EQ(std::memcmp(first.out.data(), other.out.data(), first.out.size() * sizeof(float)), 0)
                        << what;
                    // Frame by frame every 500 frames; in runs (which end
                    // elsewhere) the last.
                    const size_t count = inRuns ? 1 : first.trail.size();
                    ASSERT_EQ(inRuns ? 1 : other.trail.size(), count) << what;
                    // Compares the last `count` snapshots of both trails. In runs that is the
                    // final one alone, taken at frame 6000, the point which both ways of rendering
                    // are sure to share.
                    EXPECT_EQ(std::memcmp(first.trail.data() + (first.trail.size() - count),
                                          other.trail.data() + (other.trail.size() - count),
                                          count * sizeof(StripPairState)),
                              0)
                        << "filter states of " << what;
                    EXPECT_EQ(first.strips, other.strips) << "strip states of " << what;
                }
            }
        }
    }
}

TEST(ChannelStrip, ResetReturnsFiltersToIdentityAndStatesToZero) {
    StripCoefficients c;
    computeStripCoefficients(c, kInitialSettings, {2, 0, 48000.0f, true, 0.5f, 0.0f});
    auto tables = std::make_unique<FftTables>();
    buildFftTables(*tables);
    auto slot = std::make_unique<CabIrSlot>();
    const std::vector<float> response(200, 0.01f);
    setCabIrResponse(*slot, response.data(), response.size(), *tables);
    c.cabSlot = slot.get();
    c.fftTables = tables.get();
    ChannelStrip s;
    StripPairState states;
    // The line must have a size before anything can be written to it; 0.01 s is enough for the one
    // sample written below.
    sizeDelayLine(s.echo.echoLine, 48000.0f, 0.01f);
    loadStripCoefficients(s, c);
    // Leaves filters, envelopes and the convolver with non-zero contents. The later ASSERT_NE
    // confirms this for the bass filter, as a reset of untouched states would prove nothing.
    for (int i = 0; i < 300; ++i) runStrip<2>(s, states, c, std::sin(i * 0.05f));
    writeDelayLine(s.echo.echoLine, 1.0f);
    ASSERT_NE(states.bass.s1[0], 0.0);
    // The two resets go together: the first clears the strip, the second the pair's filter
    // memories, which the strip does not hold.
    resetChannelStrip(s);
    resetStripPairState(states);
    const ChannelStrip fresh;
    // Pointers to members let one loop check the eleven filters by name. A filter added to the
    // strip has to be entered here and in the list of pair states below, or its reset goes
    // unchecked.
    for (auto member : {&ChannelStrip::bass, &ChannelStrip::mid, &ChannelStrip::treble, &ChannelStrip::upperTreble,
                        &ChannelStrip::cabResonance, &ChannelStrip::mic, &ChannelStrip::cabLowPass,
                        &ChannelStrip::irLowPass, &ChannelStrip::lowMid, &ChannelStrip::mid25k, &ChannelStrip::shelf}) {
        const Biquad& b = s.*member;
        // A reset also drops the coefficients, leaving b0 = 1 and a1 = 0, so they have to be
        // loaded again before the strip shapes sound as set.
        EXPECT_EQ(b.b0, 1.0f);
        EXPECT_EQ(b.a1, 0.0f);
        EXPECT_EQ(b.s1, 0.0f);
        EXPECT_EQ(b.s2, 0.0f);
    }
    for (auto member : {&StripPairState::bass, &StripPairState::mid, &StripPairState::treble,
                        &StripPairState::upperTreble, &StripPairState::cabResonance, &StripPairState::mic,
                        &StripPairState::cabLowPass, &StripPairState::irLowPass, &StripPairState::lowMid,
                        &StripPairState::mid25k, &StripPairState::shelf}) {
        const PairedBiquadState& f = states.*member;
        for (int k = 0; k < 2; ++k) {
            EXPECT_EQ(f.s1[k], 0.0);
            EXPECT_EQ(f.s2[k], 0.0);
        }
    }
    EXPECT_EQ(s.level, 0.0f);
    EXPECT_EQ(s.lowCutState, 0.0f);
    EXPECT_EQ(s.voiceLowPassState, 0.0f);
    EXPECT_EQ(s.irLowCutState, 0.0f);
    EXPECT_EQ(s.previousDriven, 0.0f);
    EXPECT_EQ(s.echo.echoLine.writePosition, 0);
    EXPECT_EQ(s.echo.echoLine.line[0], 0.0f);
    // Counters and buffers of the convolver must be cleared together: stale samples in the ring or
    // the overlap would sound as the tail of the earlier signal.
    EXPECT_EQ(s.cabConvolver.blockIndex, 0u);
    EXPECT_EQ(s.cabConvolver.historyCount, 0u);
    for (float v : s.cabConvolver.headRing) EXPECT_EQ(v, 0.0f);
    for (float v : s.cabConvolver.overlapTail) EXPECT_EQ(v, 0.0f);
}

}  // namespace
}  // namespace gnasher
