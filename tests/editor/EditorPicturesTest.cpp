/*
 * Pins whole-editor pictures to recorded hashes. states() lists named parameter settings, each
 * with an optional action. The fixture's picture() builds a processor with those settings and live
 * meter and LFO data, saves editor settings for the chosen width and opens the editor with its
 * timer stopped. It then runs the action and a fixed number of ticks, renders, and hashes the
 * image and the children's order. The parameterized test looks each state's hashes up by name in
 * expected at every width, checking order only at 1280; two more tests check that pictures repeat
 * and that a changed default face leaves no trace.
 */
#include "GuiHarness.h"
#include "HelpPagesProbe.h"
#include "PluginEditor.h"
#include "editor/EditorLooks.h"
#include "kit/QWClock.h"
#include "kit/QWUI.h"

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

// The whole window pinned to the exact pixels it drew when recorded, at the smallest,
// the usual and the largest size, in states that between them show every section, every
// page and every overlay. A change to the editor's code that is not meant to change
// what the musician sees must leave every hash as it was; one that is meant to re-records
// them (CG_PICTURES_PRINT=1 prints the new table) in a change of its own.
//
// Nothing moves while a picture is taken: the editor's timer is stopped and its tick run
// by hand a fixed number of times, the views' clock stands still, and no message is
// dispatched between opening the editor and rendering it (the views' own animation timers
// never fire).
namespace
{
// A parameter id and the plain, not normalised, value picture() gives it through convertTo0to1.
struct Setting
{
    const char* id;
    float value;
};

struct State
{
    const char* name;
    std::vector<Setting> settings;   // before the editor opens
    std::function<void (CGAPE&)> act = {};   // after it opened, before the ticks
    // Whether the saved editor settings enable the splash.
    bool splash = false;
};


// Live state a running processor would have: LFOs part-way through their cycles, levels
// on the meters and a stretch of scope trace.
void liven (CGAP& p)
{
    // Thirteen LFOs, each varied by its index k: phase fmod(0.13 + 0.29k, 1) (k = 4 gives 0.29),
    // offset 0.1 × (k mod 4), shape k mod 5, and rate 0.5 + 0.25k Hz, reaching 3.5 for the last.
    LfoState* lfos[] = { &p.tremoloLfo, &p.lpfLfo, &p.hpfLfo, &p.splitLfo, &p.reverbLfo, &p.flangerLfo, &p.noiseLfo,
                         &p.satLfo,     &p.wfLfo,  &p.wowLfo, &p.grindLfo, &p.combLfo,   &p.phaserLfo };
    int k = 0;
    for (auto* lfo : lfos)
    {
        lfo->phase.store (std::fmod (0.13f + 0.29f * (float) k, 1.0f));
        lfo->phaseOffset = 0.1f * (float) (k % 4);
        lfo->shape = k % 5;
        lfo->rateHz.store (0.5f + 0.25f * (float) k);
        ++k;
    }
    p.gateLevelDb = -12.0f;
    p.outputPeakL = 0.6f;
    p.outputPeakR = 0.3f;
    // 1024 stereo samples of two sines with different rates, amplitudes and phase, so the left and
    // right traces differ.
    for (int i = 0; i < 1024; ++i)
        p.scopeCollector.pushSample (0.7f * std::sin ((float) i * 0.05f), 0.5f * std::sin ((float) i * 0.031f + 1.0f));
}

std::vector<Setting> everyModuleOn()
{
    // Every module row with a bypass parameter is switched on by setting that parameter to 0;
    // fixed values for the rest follow.
    std::vector<Setting> s;
    for (const auto& row : modules::table)
        if (row.bypass != nullptr)
            s.push_back ({ row.bypass, 0.0f });
    s.insert (
        s.end(),
        { { "bypass_split", 0 },   { "grind", 0.55f },        { "grind_algo", 5 },       { "noise", 0.4f },
          { "width", 0.7f },       { "tremolo_depth", 0.6f }, { "vibrato_depth", 0.3f }, { "tremolo_shape", 0.4f },
          { "sat_drive", 0.6f },   { "sat_tone", 0.3f },      { "wf_fold", 0.5f },       { "wf_symmetry", 0.2f },
          { "hp_cut", 240 },       { "hp_res", 1.4f },        { "split_cut", 900 },      { "lp_cut", 4000 },
          { "lp_res", 1.6f },      { "comb_freq", 0.4f },     { "comb_feedback", 0.6f }, { "reverb_size", 0.7f },
          { "reverb_mix", 0.4f },  { "flanger_depth", 0.5f }, { "phaser_depth", 0.6f },  { "wow_flutter", 0.5f },
          { "chorus", 0.7f },      { "wow_speed", 0.4f },     { "gate", 0.3f },          { "delay_mix_l", 0.5f },
          { "delay_mix_r", 0.3f }, { "delay_time_l", 3 },     { "delay_time_r", 5 },     { "link", 2 },
          { "slew", 0.4f },        { "mix", 0.8f },           { "output", 1.3f },        { "freeze", 1 },
          { "autogain", 1 },       { "limiter", 1 },          { "oversample", 1 } });
    // Eleven prefixes with five suffixes each set 55 LFO parameters, varied by the prefix's index
    // k: phaser (k = 10) gets depth 0.8, mode 1, shape 0, rate 13 and phase 0.3.
    const char* prefixes[] = {
        "noise", "hpf", "split", "lpf", "comb", "sat", "wf", "wow", "reverb", "flanger", "phaser"
    };
    int k = 0;
    for (const char* prefix : prefixes)
    {
        const std::string p (prefix);
        for (auto suffix : { "_lfo_depth", "_lfo_mode", "_lfo_shape", "_lfo_rate", "_lfo_phase" })
        {
            const std::string id = p + suffix;
            const float value = std::string (suffix) == "_lfo_depth"   ? 0.3f + 0.05f * (float) k
                                : std::string (suffix) == "_lfo_mode"  ? (float) (k % 3)
                                : std::string (suffix) == "_lfo_shape" ? (float) (k % 5)
                                : std::string (suffix) == "_lfo_rate"  ? (float) (3 + k)
                                                                       : 0.1f * (float) (k % 7);
            // Setting keeps a raw pointer, so it takes the table's own id rather than id.c_str(),
            // which would dangle once id goes out of scope; every built id must be in the table.
            s.push_back ({ cgparams::table[(size_t) cgparams::indexOf (id.c_str())].id, value });
        }
        ++k;
    }
    // Tremolo and grind take names outside the prefix pattern above.
    s.insert (s.end(), { { "tremolo_rate", 4 }, { "tremolo_phase", 0.25f }, { "grind_lfo_depth", 0.4f } });
    return s;
}

std::vector<Setting> everyPageSwitched()
{
    return { { "tremolo_mode", 1 }, { "wf_mode", 1 },           { "split_mode", 1 },
             { "comb_mode", 1 },    { "flanger_mode", 1 },      { "phaser_wow_mode", 1 },
             { "bypass_split", 0 }, { "autogain_wavefold", 1 }, { "split_filter", 1 } };
}

// Taking a by value lets lists be chained with + without altering either input; picture() applies
// the entries in order, so a later entry for an id overrides an earlier one.
std::vector<Setting> operator+ (std::vector<Setting> a, const std::vector<Setting>& b)
{
    a.insert (a.end(), b.begin(), b.end());
    return a;
}

// Calls onClick directly, so no mouse event or message dispatch is involved and each click takes
// effect before the call returns.
void clickEdit (juce::Button& b, int times)
{
    for (int i = 0; i < times; ++i)
        b.onClick();
}

std::vector<State> states()
{
    // Every free-running flag set to 1.
    const std::vector<Setting> allFree { { "noise_lfo_free", 1 },   { "hpf_lfo_free", 1 },    { "split_lfo_free", 1 },
                                         { "lpf_lfo_free", 1 },     { "comb_lfo_free", 1 },   { "sat_lfo_free", 1 },
                                         { "wf_lfo_free", 1 },      { "wow_lfo_free", 1 },    { "reverb_lfo_free", 1 },
                                         { "flanger_lfo_free", 1 }, { "phaser_lfo_free", 1 }, { "tremolo_free", 1 },
                                         { "grind_lfo_free", 1 },   { "delay_free", 1 },      { "slow_delay", 1 } };
    // One click on each listed edit button, grind's included.
    const auto phaseEdits = [] (CGAPE& e)
    {
        for (auto* b : { &e.noiseLfoEditButton, &e.hpfLfoEditButton, &e.lpfLfoEditButton, &e.satLfoEditButton,
                         &e.wowLfoEditButton, &e.reverbLfoEditButton })
            clickEdit (*b, 1);
        clickEdit (e.grindLfoEditButton, 1);
    };
    // The tremolo button gets one click and every other listed button, grind's included, gets two,
    // so these panes differ from the phase state's.
    const auto shapeEdits = [] (CGAPE& e)
    {
        for (auto* b : { &e.tremoloEditButton, &e.splitLfoEditButton, &e.combLfoEditButton, &e.wfLfoEditButton,
                         &e.phaserLfoEditButton, &e.flangerLfoEditButton })
            clickEdit (*b, b == &e.tremoloEditButton ? 1 : 2);
        clickEdit (e.grindLfoEditButton, 2);
    };
    // Builds a help-page action: open the help, choose the page, then block until the page worker
    // is idle.
    const auto help = [] (int page)
    {
        return [page] (CGAPE& e)
        {
            e.helpButton.onClick();
            e.helpPage = page;
            // The pages are made on a worker: the picture is of the page, once it is ready.
            HelpPagesProbe::waitUntilIdle (e.helpPages);
        };
    };

    // Each name is the key of the state's rows in expected and, stripped down, its test name, so
    // renaming a state means renaming its rows.
    return {
        { "defaults", {} },
        { "pages switched", everyPageSwitched() },
        { "every module on", everyModuleOn() },
        { "every module on, pages switched", everyModuleOn() + everyPageSwitched() },
        { "phase edit panes", everyModuleOn() + std::vector<Setting> { { "grind_lfo_enable", 1 } }, phaseEdits },
        { "shape edit panes",
          everyModuleOn() + everyPageSwitched() + std::vector<Setting> { { "grind_lfo_enable", 1 } }, shapeEdits },
        { "free modes", everyModuleOn() + allFree + std::vector<Setting> { { "grind_lfo_enable", 1 } } },
        { "free modes, pages switched", everyModuleOn() + everyPageSwitched() + allFree },
        { "settings overlay", everyModuleOn(), [] (CGAPE& e) { e.settingsButton.onClick(); } },
        { "routing overlay", everyModuleOn(), [] (CGAPE& e) { e.routeButton.onClick(); } },
        { "help page 1", {}, help (1) },
        { "help page 2", {}, help (2) },
        { "help page 3", {}, help (3) },
        { "splash", {}, {}, true },
        { "update notice", {}, [] (CGAPE& e) { e.showUpdateNotice (true, true, "https://example.com/get"); } },
        { "background animation warning",
          {},
          [] (CGAPE& e)
          {
              // The warning is shown by hand over the whole editor and in front of the settings
              // overlay opened just before.
              e.settingsButton.onClick();
              e.bgAnimWarningOverlay.setBounds (e.getLocalBounds());
              e.bgAnimWarningOverlay.toFront (true);
              e.bgAnimWarningOverlay.setVisible (true);
          } },
    };
}

// picture() saves the height as three quarters of each width, giving 480, 960 and 1920.
constexpr int widths[] = { 640, 1280, 2560 };
// Timer ticks run by hand after the action; the same count for every picture.
constexpr int ticks = 3;

struct Expected
{
    const char* name;
    std::uint64_t hash;
};

// clang-format off
const Expected expected[] = {
    { "defaults @640", 0xd7a08cbaf1dac2cdull },
    { "defaults @1280", 0x9d9b20f076982a1eull },
    { "defaults @1280 order", 0x40b874fe62cc305eull },
    { "defaults @2560", 0x84bc923f8dd660f4ull },
    { "pages switched @640", 0x9d16dee90fdbb109ull },
    { "pages switched @1280", 0x393c9b3ede6aa7c2ull },
    { "pages switched @1280 order", 0x23bc99d13315c235ull },
    { "pages switched @2560", 0xce8cc8c10793e7c7ull },
    { "every module on @640", 0x588d6cf91b7e0a37ull },
    { "every module on @1280", 0xf5c1fefb5221c4dbull },
    { "every module on @1280 order", 0x8efa1373045a7994ull },
    { "every module on @2560", 0xda9a42bbdbed9afull },
    { "every module on, pages switched @640", 0xbb87ad93c793b5c2ull },
    { "every module on, pages switched @1280", 0x49c1107e3099da96ull },
    { "every module on, pages switched @1280 order", 0xfbcbde50374d507eull },
    { "every module on, pages switched @2560", 0x1660228d28949299ull },
    { "phase edit panes @640", 0x8596839202897e1aull },
    { "phase edit panes @1280", 0xa484907801188f5cull },
    { "phase edit panes @1280 order", 0xe1015ed119f7d8a5ull },
    { "phase edit panes @2560", 0xaa3964d2481f7db3ull },
    { "shape edit panes @640", 0xd441a41d9b3f3ff0ull },
    { "shape edit panes @1280", 0x95a0716549b89726ull },
    { "shape edit panes @1280 order", 0x970ba1638a231f60ull },
    { "shape edit panes @2560", 0x35c05419d3cf093bull },
    { "free modes @640", 0x9e83c3f9dd9982c2ull },
    { "free modes @1280", 0x62341327f3b7552dull },
    { "free modes @1280 order", 0xb4bfd70a86318502ull },
    { "free modes @2560", 0x4f72056859375e7aull },
    { "free modes, pages switched @640", 0x1f68eeb27d80a191ull },
    { "free modes, pages switched @1280", 0x5a928eab88fccf43ull },
    { "free modes, pages switched @1280 order", 0x944425d9e0d3e116ull },
    { "free modes, pages switched @2560", 0x48f65446ae1086caull },
    { "settings overlay @640", 0xc2c7f940a41411beull },
    { "settings overlay @1280", 0xf32d492162050e21ull },
    { "settings overlay @1280 order", 0x44793803fcfca263ull },
    { "settings overlay @2560", 0x44be324ce17c6e7bull },
    { "routing overlay @640", 0xaecf18ef7496d5faull },
    { "routing overlay @1280", 0x7b70d503fae68adull },
    { "routing overlay @1280 order", 0x44793803fcfca263ull },
    { "routing overlay @2560", 0x336b39c757d10e74ull },
    { "help page 1 @640", 0x323d7d1cb5735b2eull },
    { "help page 1 @1280", 0x2578878b21bb6b2aull },
    { "help page 1 @1280 order", 0x54ae4f562776deadull },
    { "help page 1 @2560", 0xfa1498caba78aebcull },
    { "help page 2 @640", 0x2b3fef79e35e0f8ull },
    { "help page 2 @1280", 0xe275857e8b938738ull },
    { "help page 2 @1280 order", 0x54ae4f562776deadull },
    { "help page 2 @2560", 0x38682b6964a2f95dull },
    { "help page 3 @640", 0xed6a6f8817235cull },
    { "help page 3 @1280", 0xee2c2cb5891612e5ull },
    { "help page 3 @1280 order", 0x54ae4f562776deadull },
    { "help page 3 @2560", 0xc54f026e363e2db0ull },
    { "splash @640", 0x2af7128a9edf7b89ull },
    { "splash @1280", 0xd0fbb57721e80479ull },
    { "splash @1280 order", 0x99b94643d6d4f653ull },
    { "splash @2560", 0x3b8f44a946d15ad4ull },
    { "update notice @640", 0x598d816b73543515ull },
    { "update notice @1280", 0xc69494368e548c5dull },
    { "update notice @1280 order", 0x99b94643d6d4f653ull },
    { "update notice @2560", 0x2ba8872b66cd5f7ull },
    { "background animation warning @640", 0xf6d6c816341f2bd4ull },
    { "background animation warning @1280", 0xd5c066286dfadee7ull },
    { "background animation warning @1280 order", 0x5201ded876d3563aull },
    { "background animation warning @2560", 0x45c8337c10ca0cb9ull },
};
// clang-format on

std::uint64_t hashOf (const juce::Image& image)
{
    // Xor-then-multiply mixing with the 64-bit FNV-1a constants, fed whole 32-bit words. Width and
    // height go first, so the same pixel stream at two sizes hashes differently, then every
    // pixel's ARGB row by row.
    std::uint64_t hash = 1469598103934665603ull;
    const auto mix = [&hash] (std::uint32_t v) { hash = (hash ^ v) * 1099511628211ull; };
    mix ((std::uint32_t) image.getWidth());
    mix ((std::uint32_t) image.getHeight());
    // getPixelColour gives ARGB whatever the image's pixel format.
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            mix (data.getPixelColour (x, y).getARGB());
    return hash;
}

// The editor's children back to front, each by what tells it from the others (its kind,
// place, visibility and caption), so that a change of order shows even where no pixel
// changes.
std::uint64_t childOrderOf (const CGAPE& editor)
{
    constexpr std::uint64_t prime = 1099511628211u;
    std::uint64_t hash = 1469598103934665603u;
    const auto mix = [&hash] (const juce::String& s)
    {
        for (auto c : s)
            hash = (hash ^ (std::uint64_t) c) * prime;
        // Closing each string with 0xff makes "ab" then "c" hash differently from "a" then "bc".
        hash = (hash ^ 0xffu) * prime;
    };
    for (auto* child : editor.getChildren())
    {
        juce::String kind = "component";
        juce::String text;
        // Only the first matching kind is used; any other component contributes just its bounds
        // and visibility.
        if (auto* b = dynamic_cast<juce::Button*> (child))
            kind = "button", text = b->getButtonText() + "|" + b->getTooltip();
        else if (auto* l = dynamic_cast<juce::Label*> (child))
            kind = "label", text = l->getText();
        else if (auto* s = dynamic_cast<juce::Slider*> (child))
            kind = "slider", text = juce::String (s->getValue());
        mix (kind + " " + child->getBounds().toString() + (child->isVisible() ? " shown " : " hidden ") + text);
    }
    return hash;
}

class EditorPictures : public gui::GuiTest
{
protected:
    // Deletes the settings file picture() wrote and resets QWUI's dimensions to 1280 × 960, so no
    // later test opens with a size or splash setting left by this one.
    void TearDown() override
    {
        EditorSettings::settingsFilePath().deleteFile();
        QWUI::setDimensions (1280, 960);
        gui::GuiTest::TearDown();
    }

    // The picture of one state at one width, written to the gallery as well.
    std::uint64_t picture (const State& state, int width, const juce::String& galleryName)
    {
        // Declared before the editor, so it outlives it; the editor is also reset explicitly
        // before returning.
        CGAP processor;
        for (const auto& s : state.settings)
        {
            auto* p = processor.parameters.getParameter (s.id);
            EXPECT_NE (p, nullptr) << s.id;
            if (p != nullptr)
                p->setValueNotifyingHost (p->convertTo0to1 (s.value));
        }
        liven (processor);

        EditorSettings settings;
        settings.splashEnabled = state.splash;
        settings.checkUpdatesOnStartup = false;
        settings.savedWidth = width;
        // Three quarters of the width: 640 gives 480.
        settings.savedHeight = width * 3 / 4;
        // Written before the editor is made; the check below confirms the editor opened at the
        // saved width.
        settings.saveSettingsTo (EditorSettings::settingsFilePath());

        auto editor = std::make_unique<CGAPE> (processor);
        // Stopped before the action, so only the hand-run ticks below advance it.
        editor->stopTimer();
        EXPECT_EQ (editor->getWidth(), width);
        if (state.act)
            state.act (*editor);
        for (int i = 0; i < ticks; ++i)
            editor->timerCallback();

        // Recorded at every width, though the caller compares it only at 1280.
        order = childOrderOf (*editor);
        const auto image = gui::render (*editor);
        // An empty name, as the other two tests pass, skips the gallery.
        if (galleryName.isNotEmpty())
            gui::toGallery (image, galleryName);
        const auto hash = hashOf (image);
        editor.reset();
        return hash;
    }

    // Set by each picture() call and read by the caller right after.
    std::uint64_t order = 0;   // of the last picture's editor
};

// One test per state, so that the states' pictures are taken side by side.
class EditorPictureStates : public EditorPictures, public ::testing::WithParamInterface<std::size_t>
{};

TEST_P (EditorPictureStates, AtEverySizeUnchangedPixelForPixel)
{
    // The views' clock returns one fixed time for the whole test.
    const QWClock::ScopedSource stillClock ([] { return 123456.0; });
    // Any value, even an empty one, turns printing on; the comparisons still run.
    const bool print = std::getenv ("CG_PICTURES_PRINT") != nullptr;
    const auto state = states()[GetParam()];
    for (int width : widths)
    {
        const auto name = juce::String (state.name) + " @" + juce::String (width);
        SCOPED_TRACE (name);
        // The gallery name drops commas and the "@", as in "editor every module on pages switched
        // 1280".
        const auto got = picture (state, width, "editor " + name.replace (",", "").replace (" @", " "));
        if (print)
            std::cout << "    { \"" << name << "\", 0x" << std::hex << got << std::dec << "ull },\n";
        if (print && width == 1280)
            std::cout << "    { \"" << name << " order\", 0x" << std::hex << order << std::dec << "ull },\n";

        const Expected* want = nullptr;
        for (const auto& e : expected)
            if (name == e.name)
                want = &e;
        // A state and width with no recorded row fails instead of passing unchecked.
        if (want == nullptr)
            ADD_FAILURE() << "no recorded picture";
        else
            EXPECT_EQ (got, want->hash);

        if (width != 1280)
            continue;
        const Expected* wantOrder = nullptr;
        for (const auto& e : expected)
            if (name + " order" == e.name)
                wantOrder = &e;
        if (wantOrder == nullptr)
            ADD_FAILURE() << "no recorded order";
        else
            EXPECT_EQ (order, wantOrder->hash) << "the editor's children are not in the recorded order";
    }
}

// One instance per state index. The name keeps letters and digits and turns each run of other
// characters into one underscore, never a leading one, so "every module on, pages switched"
// becomes every_module_on_pages_switched.
INSTANTIATE_TEST_SUITE_P (EveryState, EditorPictureStates, ::testing::Range<std::size_t> (0, states().size()),
                          [] (const ::testing::TestParamInfo<std::size_t>& instance)
                          {
                              // The state's name, as far as a test's name may hold it.
                              std::string name;
                              for (const char* c = states()[instance.param].name; *c != 0; ++c)
                                  if (std::isalnum ((unsigned char) *c))
                                      name += *c;
                                  else if (! name.empty() && name.back() != '_')
                                      name += '_';
                              return name;
                          });

TEST_F (EditorPictures, PicturesAreRepeatable)
{
    // Guards the recording itself: a picture that depended on the time, on a message
    // dispatched or not, or on what an earlier editor left behind could not be pinned.
    const QWClock::ScopedSource stillClock ([] { return 123456.0; });
    const auto all = states();
    // Each of three states is drawn twice in a row at 1280; the second picture is made after the
    // first editor and processor are gone.
    for (const auto* name : { "every module on, pages switched", "shape edit panes", "routing overlay" })
        for (const auto& state : all)
            if (juce::String (state.name) == name)
            {
                SCOPED_TRACE (name);
                EXPECT_EQ (picture (state, 1280, {}), picture (state, 1280, {}));
            }
}

TEST_F (EditorPictures, AnEditorDrawnInTheDialogFaceLeavesNothingInTheNextOne)
{
    // An editor drawn while a preset dialog held the default face, closed before the
    // dialog, and opened again once the dialog had given the face back: nothing the first
    // one drew may turn up in the second.
    const QWClock::ScopedSource stillClock ([] { return 123456.0; });
    const auto defaults = states().front();
    auto duringDialog = defaults;
    // The face is switched after the editor opened, before its ticks and render.
    duringDialog.act = [] (CGAPE&) { useDefaultTypeface (getDialogTypeface()); };
    // Only the two smaller widths are checked.
    for (int width : { 640, 1280 })
    {
        const auto name = "defaults @" + juce::String (width);
        SCOPED_TRACE (name);
        picture (duringDialog, width, {});
        // The face is given back before the next editor opens.
        useDefaultTypeface (getTypeface());
        for (const auto& e : expected)
            if (name == e.name)
            {
                // The editor opened afterwards must match the recorded defaults hash exactly.
                EXPECT_EQ (picture (defaults, width, {}), e.hash);
            }
    }
}
}   // namespace
