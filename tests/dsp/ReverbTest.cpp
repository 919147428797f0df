#include "PluginProcessor.h"
#include "ProcessorFixture.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
std::unique_ptr<CGAP> preparedProcessor (double rate = 48000.0, int block = 512)
{
    auto p = std::make_unique<CGAP>();
    p->prepareToPlay (rate, block);
    return p;
}

void fillNoise (juce::AudioBuffer<float>& b, juce::Random& rng)
{
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        for (int i = 0; i < b.getNumSamples(); ++i)
            b.setSample (ch, i, rng.nextFloat() - 0.5f);
}
}

TEST (Reverb, SizeSetsRoomAndDampingOfAFullyWetEngine)
{
    struct Case
    {
        float size, damping;
    };
    const Case cases[] = { { 0.0f, 0.3f }, { 0.5f, 0.525f }, { 1.0f, 0.75f } };

    auto p = preparedProcessor();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.size);
        juce::AudioBuffer<float> b (2, 64);
        b.clear();
        p->processReverb (b, c.size, 0.3f);
        const auto& params = p->reverb.engine.getParameters();
        EXPECT_FLOAT_EQ (params.roomSize, c.size);
        EXPECT_FLOAT_EQ (params.damping, c.damping);
        EXPECT_EQ (params.wetLevel, 1.0f);
        EXPECT_EQ (params.dryLevel, 0.0f);
        EXPECT_EQ (params.width, 1.0f);
        EXPECT_EQ (params.freezeMode, 0.0f);
    }
}

TEST (Reverb, MixCrossfadesOnASquaredScale)
{
    // A second engine with the same settings gives the wet signal the stage must blend
    // in with mix^2 (mix 0.5 is a quarter wet); mix 0 gives back the input exactly.
    for (float mix : { 0.0f, 0.5f, 1.0f })
    {
        SCOPED_TRACE (mix);
        auto p = preparedProcessor();
        juce::dsp::Reverb reference;
        reference.prepare ({ 48000.0, 512, 2 });
        juce::dsp::Reverb::Parameters params;
        params.roomSize = 0.7f;
        params.damping = 0.45f * 0.7f + 0.3f;
        params.wetLevel = 1.0f;
        params.dryLevel = 0.0f;
        reference.setParameters (params);
        reference.prepare ({ 48000.0, 512, 2 });   // start at those settings, as the stage does

        juce::Random rng (21);
        const float m = mix * mix;
        float worst = 0.0f;
        for (int k = 0; k < 20; ++k)
        {
            juce::AudioBuffer<float> b (2, 512);
            fillNoise (b, rng);
            juce::AudioBuffer<float> dry (b), wet (b);
            juce::dsp::AudioBlock<float> wetBlock (wet);
            reference.process (juce::dsp::ProcessContextReplacing<float> (wetBlock));

            p->processReverb (b, 0.7f, mix);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 512; ++i)
                {
                    const float want = dry.getSample (ch, i) * (1.0f - m) + wet.getSample (ch, i) * m;
                    if (mix == 0.0f)
                    {
                        ASSERT_EQ (b.getSample (ch, i), dry.getSample (ch, i));
                    }
                    worst = juce::jmax (worst, std::abs (b.getSample (ch, i) - want));
                }
        }
        EXPECT_LT (worst, 1e-5f);
        EXPECT_FLOAT_EQ (p->reverb.applied[1], m);
    }
}

TEST (Reverb, TailBuildsWhileMixIsZero)
{
    auto p = preparedProcessor();
    juce::AudioBuffer<float> b (2, 512);
    b.clear();
    b.setSample (0, 0, 1.0f);
    b.setSample (1, 0, 1.0f);
    p->processReverb (b, 0.8f, 0.0f);

    float tail = 0.0f;
    for (int k = 0; k < 8; ++k)
    {
        b.clear();
        p->processReverb (b, 0.8f, 1.0f);
        tail = juce::jmax (tail, b.getMagnitude (0, 512));
    }
    EXPECT_GT (tail, 1e-3f);
}

TEST (Reverb, EngineParametersAreHandedOverOnlyWhenTheSizeChanges)
{
    // Parameters changed behind the stage's back survive as long as the stage has no
    // new size to hand over: mix changes do not touch the engine, a reset does.
    auto p = preparedProcessor();
    juce::AudioBuffer<float> b (2, 128);
    b.clear();
    p->processReverb (b, 0.4f, 0.5f);

    juce::dsp::Reverb::Parameters stray;
    stray.roomSize = 0.9f;
    p->reverb.engine.setParameters (stray);

    p->processReverb (b, 0.4f, 0.9f);
    EXPECT_EQ (p->reverb.engine.getParameters().roomSize, 0.9f);

    p->processReverb (b, 0.41f, 0.9f);
    EXPECT_EQ (p->reverb.engine.getParameters().roomSize, 0.41f);

    p->reverb.engine.setParameters (stray);
    p->performResetDSP();
    p->processReverb (b, 0.41f, 0.9f);
    EXPECT_EQ (p->reverb.engine.getParameters().roomSize, 0.41f);
}

TEST (Reverb, FreshProcessorSoundsLikeOneThatHasRunAWhile)
{
    // Right after preparing (and after a reset) the whole chain with the reverb fully wet
    // must answer an impulse exactly as it does once everything has settled.
    const auto impulseResponse = [] (CGAP& p)
    {
        // Long enough for the room's first reflections (the engine's shortest line is
        // past a thousand samples at 48 kHz), so the wet part is compared as well.
        juce::AudioBuffer<float> b (2, 8192);
        b.clear();
        b.setSample (0, 0, 1.0f);
        b.setSample (1, 0, 1.0f);
        testutil::process (p, b);
        EXPECT_GT (b.getMagnitude (0, 2048, 8192 - 2048), 0.001f);
        return b;
    };
    const auto settled = [] (CGAP& p)
    {
        for (int k = 0; k < 100; ++k)
        {
            juce::AudioBuffer<float> silence (2, 512);
            silence.clear();
            testutil::process (p, silence);
        }
    };

    for (float mix : { 1.0f, 0.3f })
    {
        SCOPED_TRACE (mix);
        CGAP fresh, warm, reset;
        for (auto* p : { &fresh, &warm, &reset })
        {
            testutil::setParam (*p, "reverb_mix", mix);
            testutil::setParam (*p, "reverb_size", 0.8f);
            // The drive stages' auto-gains engage over their first half second after a
            // preparation or a reset, as they do whenever they are switched on; they
            // would make the first blocks differ by design.
            testutil::setParam (*p, "autogain_sat", 0.0f);
            testutil::setParam (*p, "autogain_wavefold", 0.0f);
            p->prepareToPlay (48000.0, 512);
        }
        settled (warm);

        // A reset after other settings must land on the present ones too.
        testutil::setParam (reset, "reverb_size", 0.2f);
        settled (reset);
        testutil::setParam (reset, "reverb_size", 0.8f);
        reset.resetDSP();
        testutil::runEmptyBlock (reset);

        const auto want = impulseResponse (warm);
        for (auto* p : { &fresh, &reset })
        {
            const auto got = impulseResponse (*p);
            float worst = 0.0f;
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < want.getNumSamples(); ++i)
                    worst = juce::jmax (worst, std::abs (got.getSample (ch, i) - want.getSample (ch, i)));
            EXPECT_EQ (worst, 0.0f) << (p == &fresh ? "fresh" : "reset");
        }
    }
}

// Twice the top host rates, while oversampling, is past what JUCE's engine can size its
// lines for: there it runs at half the processing rate. The room must sound as it does
// just below, where the engine runs at the full rate: as loud, and as long.
TEST (Reverb, RoomSoundsAlikeAboveTheRateTheEngineRunsAt)
{
    struct Room
    {
        double level = 0.0;   // RMS while a 1 kHz tone plays
        double decaySeconds = 0.0;   // from the tone's end to 40 dB below that level
    };
    const auto room = [] (double rate)
    {
        ReverbStage stage;
        const int block = 1024;
        stage.prepare ({ rate / 2.0, rate, block / 2, block, 2 });

        Room r;
        const int toneBlocks = (int) (0.3 * rate) / block;
        double sum = 0.0;
        int counted = 0;
        juce::AudioBuffer<float> b (2, block);
        for (int k = 0;; ++k)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < block; ++i)
                    b.setSample (ch, i,
                                 k < toneBlocks ? 0.5f
                                                      * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0
                                                                          * (double) (k * block + i) / rate)
                                                : 0.0f);
            stage.process (b, 0.5f, 1.0f);
            const double rms = b.getRMSLevel (0, 0, block);
            if (k >= toneBlocks / 2 && k < toneBlocks)
            {
                sum += rms * rms;
                ++counted;
            }
            if (k == toneBlocks)
                r.level = std::sqrt (sum / counted);
            if (k > toneBlocks && rms < r.level * 0.01)
            {
                r.decaySeconds = (double) ((k - toneBlocks) * block) / rate;
                return r;
            }
            if (k > 20 * toneBlocks)
                return r;
        }
    };

    const auto below = room (1.2e6);
    const auto above = room (2.0 * hostRates::highest);
    ASSERT_GT (below.level, 0.01);
    ASSERT_GT (below.decaySeconds, 0.1);
    EXPECT_NEAR (above.level / below.level, 1.0, 0.12);   // within 1 dB
    EXPECT_NEAR (above.decaySeconds / below.decaySeconds, 1.0, 0.1);
}
