/*
 * Checks the processor's parameter set as a host sees it: the count, order and kind of each
 * parameter, their names, ranges, steps and defaults, the plain-to-normalised mappings, snapping
 * and clamping, and what `raw` hands back for values outside the range. Most checks walk
 * `cgparams::table` and compare each row with the parameter found under its id in the processor's
 * `parameters` tree. A few hand-written rows and mapping figures pin the table itself down, so a
 * change to the table also shows up here.
 */
#include "PluginProcessor.h"

#include <gtest/gtest.h>

#include <limits>
#include <map>

namespace
{
struct Counts
{
    // One counter per parameter class; the three add up to the total only when every parameter is
    // one of these classes.
    int floats = 0, ints = 0, switches = 0;
};

Counts countKinds (CGAP& p)
{
    Counts c;
    for (auto* param : p.getParameters())
    {
        // The first cast that succeeds decides the kind, so each parameter is counted at most
        // once; a parameter of any other class is counted in none.
        if (dynamic_cast<juce::AudioParameterFloat*> (param))
            ++c.floats;
        else if (dynamic_cast<juce::AudioParameterInt*> (param))
            ++c.ints;
        else if (dynamic_cast<juce::AudioParameterBool*> (param))
            ++c.switches;
    }
    return c;
}

juce::RangedAudioParameter& param (CGAP& p, const char* id)
{
    // Looked up by id through the tree rather than by position. A missing id throws with the id in
    // the message, so a misspelt id fails the test by name.
    auto* r = p.parameters.getParameter (id);
    if (r == nullptr)
        throw std::runtime_error (std::string ("no parameter ") + id);
    return *r;
}
}

TEST (ParameterSet, HostSeesTheParametersInTableOrder)
{
    CGAP p;
    const auto& params = p.getParameters();
    // ASSERT rather than EXPECT, so that `idAt` below never indexes past a shorter list.
    ASSERT_EQ (params.size(), 163);

    const auto idAt = [&] (int i) { return dynamic_cast<juce::RangedAudioParameter*> (params[i])->getParameterID(); };
    EXPECT_EQ (idAt (0), "grind");
    // `slot0` at 78 and `slot14` at 92 put the fifteen slot parameters in one consecutive run.
    EXPECT_EQ (idAt (78), "slot0");
    EXPECT_EQ (idAt (92), "slot14");
    EXPECT_EQ (idAt (162), "split_mode");

    const auto c = countKinds (p);
    EXPECT_EQ (c.floats, 74);
    EXPECT_EQ (c.ints, 41);
    EXPECT_EQ (c.switches, 48);

    // Position by position, the host's list must follow the table's order, not only hold the same
    // ids.
    for (int i = 0; i < 163; ++i)
        EXPECT_EQ (idAt (i), cgparams::table[(size_t) i].id) << i;
}

// Every parameter's id, display name, range, step and default, as the host sees it.
TEST (ParameterSet, EveryParameterMatchesItsRow)
{
    struct Row
    {
        const char* id;
        const char* name;
        // All four values are in plain units; a step of 0 is a continuous range.
        float lo, hi, step, def;
    };
    // A sample of rows of each kind and mapping; the loop below checks the whole table
    // against the built parameters.
    const Row rows[] = {
        { "grind", "Grind", 0, 1, 0, 0 },
        { "grind_algo", "Grind Algo", 0, 7, 1, 0 },
        { "hp_cut", "HP Cut", 20, 1200, 0, 20 },
        { "lp_cut", "LP Cut", 20, 20000, 0, 20000 },
        { "split_cut", "Split Cut", 20, 20000, 0, 20000 },
        { "sat_lfo_rate", "Sat LFO Rate", 0, 16, 0.01f, 8 },
        { "wf_lfo_mode", "WF LFO Mode", 0, 3, 1, 0 },
        { "grind_lfo_edit", "Grind LFO Edit Mode", 0, 2, 1, 0 },
        { "flanger_rate", "Flanger Rate", 0.01f, 20, 0.001f, 0.5f },
        { "output", "Output", 0, 2, 0, 1 },
        { "delay_time_l", "Delay Time L", 0, 7, 0.001f, 0 },
        { "tremolo_rate", "Tremolo Rate", 0, 10, 0.01f, 5 },
        { "slot6", "Slot 6", 0, 14, 1, 7 },
        { "slot14", "Slot 14", 0, 14, 1, 6 },
        { "comb_lfo_shape", "Comb LFO Shape", 0, 4, 1, 0 },
        { "wow_speed", "Wow speed", 0, 1, 0, 0.5f },
        { "bypass_split", "Bypass Split", 0, 1, 1, 1 },
    };

    CGAP p;
    for (const auto& r : rows)
    {
        auto& prm = param (p, r.id);
        const auto& range = prm.getNormalisableRange();
        EXPECT_EQ (prm.getName (100), r.name) << r.id;
        EXPECT_FLOAT_EQ (range.start, r.lo) << r.id;
        EXPECT_FLOAT_EQ (range.end, r.hi) << r.id;
        EXPECT_FLOAT_EQ (range.interval, r.step) << r.id;
        // `getDefaultValue` is normalised, so it is mapped back to plain units before it is
        // compared with the row.
        EXPECT_FLOAT_EQ (range.convertFrom0to1 (prm.getDefaultValue()), r.def) << r.id;
    }

    for (const auto& s : cgparams::table)
    {
        auto& prm = param (p, s.id);
        EXPECT_EQ (prm.getName (100), s.name);
        // `raw` is indexed through `indexOf`, so this also checks that the table index and the id
        // agree for every row.
        EXPECT_NEAR (p.raw (cgparams::indexOf (s.id)), s.defaultValue, 1e-6f) << s.id;
        EXPECT_EQ (prm.getLabel(), "") << s.id;
        EXPECT_TRUE (prm.isAutomatable()) << s.id;
        EXPECT_FALSE (prm.isMetaParameter()) << s.id;
    }
}

TEST (ParameterSet, DefaultsOfAFreshProcessor)
{
    CGAP p;
    // Entry `slot` is the module index that slot holds by default.
    const int defaultOrder[] { 2, 3, 10, 1, 0, 4, 7, 9, 11, 5, 14, 13, 12, 8, 6 };
    for (size_t slot = 0; slot < std::size (defaultOrder); ++slot)
        EXPECT_EQ (CGAP::defaultChainOrder[slot], defaultOrder[slot]) << slot;
    const std::map<std::string, float> nonZero {
        { "lp_cut", 20000 },
        { "split_cut", 20000 },
        { "hp_cut", 20 },
        { "hp_res", 0.7f },
        { "lp_res", 0.7f },
        { "split_res", 0.7f },
        { "mix", 1 },
        { "output", 1 },
        { "width", 0.5f },
        { "reverb_size", 0.5f },
        { "wow_speed", 0.5f },
        { "delay_width", 0.5f },
        { "sat_tone", 0.5f },
        { "tremolo_shape", 0.5f },
        { "flanger_rate", 0.5f },
        { "phaser_rate", 0.5f },
        { "tremolo_rate", 5 },
        { "autogain_sat", 1 },
        { "autogain_wavefold", 1 },
        { "bypass_split", 1 },
        { "anti_alias", 1 },
        { "limiter", 1 },
    };

    int switchesOn = 0;
    for (const auto& s : cgparams::table)
    {
        const std::string id = s.id;
        float expected = 0.0f;
        // The map is checked first, then any `_lfo_rate` id defaults to 8, then slots take their
        // value from the order. For example, "slot6" gives `substr(4)` = "6", so `defaultOrder[6]`
        // = 7, as in the row above.
        if (auto it = nonZero.find (id); it != nonZero.end())
            expected = it->second;
        else if (id.ends_with ("_lfo_rate"))
            expected = 8;
        else if (id.starts_with ("slot"))
            expected = (float) defaultOrder[(size_t) std::stoi (id.substr (4))];

        EXPECT_NEAR (p.parameters.getRawParameterValue (s.id)->load(), expected, 1e-5f) << id;
        if (s.kind == cgparams::Kind::Switch && expected > 0.5f)
            ++switchesOn;
    }
    // A switch counts as on when its expected default is past 0.5; exactly five switches must
    // start on.
    EXPECT_EQ (switchesOn, 5);
}

TEST (ParameterSet, MappingFigures)
{
    CGAP p;
    struct Case
    {
        const char* id;
        float normalised;
        float plain;
        float tolerance;
    };
    // The midpoints equal the geometric mean of the ends: sqrt(20·1200) ≈ 154.919 and
    // sqrt(20·20000) ≈ 632.456. A quarter of the way up `lp_cut`, the value is 20·1000^0.25 ≈
    // 112.468.
    const Case cases[] = {
        { "hp_cut", 0.0f, 20.0f, 1e-3f },        { "hp_cut", 0.5f, 154.919f, 1e-2f },
        { "hp_cut", 1.0f, 1200.0f, 1e-2f },      { "lp_cut", 0.5f, 632.456f, 1e-2f },
        { "lp_cut", 0.25f, 112.468f, 1e-2f },    { "split_cut", 0.5f, 632.456f, 1e-2f },
        { "flanger_rate", 0.5f, 8.415f, 1e-4f }, { "phaser_rate", 0.5f, 8.415f, 1e-4f },
        { "sat_lfo_rate", 0.5f, 8.0f, 1e-6f },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (param (p, c.id).convertFrom0to1 (c.normalised), c.plain, c.tolerance)
            << c.id << " @ " << c.normalised;

    // The inverse of the same mapping: log(100/20) / log(1200/20) ≈ 0.3931.
    EXPECT_NEAR (param (p, "hp_cut").convertTo0to1 (100.0f), 0.3931f, 1e-4f);
    EXPECT_NEAR (param (p, "lp_cut").convertTo0to1 (1000.0f), 0.5663f, 1e-4f);
    EXPECT_NEAR (param (p, "flanger_rate").convertTo0to1 (0.5f), 0.0515f, 1e-4f);
}

TEST (ParameterSet, SnappingAndLimits)
{
    CGAP p;
    struct Case
    {
        const char* id;
        float plainIn;
        float expected;
    };
    const Case cases[] = {
        { "delay_time_l", 1.23456f, 1.235f }, { "tremolo_rate", 3.14159f, 3.14f }, { "comb_lfo_rate", 7.777f, 7.78f },
        { "hp_cut", 123.456f, 123.456f },     { "hp_res", 0.12345f, 0.12345f },    { "grind", 0.123456f, 0.123456f },
        { "grind_algo", 9.0f, 7.0f },         { "grind_lfo_edit", 5.0f, 2.0f },    { "link", 4.0f, 3.0f },
        { "noise_lfo_mode", 7.0f, 3.0f },     { "sat_lfo_shape", 6.0f, 4.0f },
    };
    for (const auto& c : cases)
    {
        auto& prm = param (p, c.id);
        // The plain value goes in through its normalised form, so the range does both the snapping
        // and the clamping. `delay_time_l` with a step of 0.001 turns 1.23456 into 1.235, and
        // `grind_algo` at 9 is held at its maximum of 7.
        prm.setValueNotifyingHost (prm.convertTo0to1 (c.plainIn));
        EXPECT_NEAR (p.parameters.getRawParameterValue (c.id)->load(), c.expected, 1e-3f) << c.id;
    }
}

// Whatever a host leaves in a parameter, the audio thread reads a value it can use:
// finite, inside the range, and the default where there is no number at all.
TEST (ParameterSet, RawReadsAreFiniteAndInsideTheRange)
{
    CGAP p;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (int i = 0; i < cgparams::count; ++i)
    {
        const auto& s = cgparams::table[(size_t) i];
        SCOPED_TRACE (s.id);
        struct Case
        {
            float stored, read;
        };
        const Case cases[] {
            { nan, s.defaultValue }, { -nan, s.defaultValue }, { inf, s.max },   { -inf, s.min },
            { s.max + 1.0f, s.max }, { s.min - 1.0f, s.min },  { s.max, s.max }, { s.min, s.min },
        };
        for (const auto& c : cases)
        {
            // Written straight into the stored atomic, past the range, to stand for any value a
            // host might leave there.
            p.rawParams[(size_t) i]->store (c.stored);
            // Compared exactly: `raw` must return the very bound or the default, not a value near
            // it.
            EXPECT_EQ (p.raw (i), c.read) << "stored " << c.stored;
        }
    }
}
