/*
 * Tests the editor's preset controls: init, the dice, previous and next, the name field and the
 * library scan. Under PresetDialogs it also tests the save, load and delete dialogs and the
 * message boxes they raise. Every test starts from a fresh settings file and an empty patch
 * folder, writes preset files there through preset() and builds an editor on a processor the
 * fixture owns. It then checks parameter values, the name on screen and the files on disk. Presses
 * go through click(), which waits on the message loop until the handler has run. The dialog tests
 * need an X display and check that the default look-and-feel hands out the dialog typeface while a
 * dialog is open and the interface typeface otherwise.
 */
#include "GuiHarness.h"
#include "../services/ScopedWalkLimit.h"
#include "PluginEditor.h"
#include "kit/QWUI.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <dlfcn.h>
#include <functional>

namespace
{
// Wraps PARAM lines in the XML document a preset file holds, with CRLF line ends; the refused-file
// test reuses it with the root tag renamed.
juce::String presetText (const juce::String& params)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Parameters>\r\n" + params + "</Parameters>\r\n";
}

// Values are written plain, not 0 to 1: a file with grind_algo 3 later leaves algorithm button 3
// toggled.
juce::String param (const char* id, float value)
{
    return juce::String ("  <PARAM id=\"") + id + "\" value=\"" + juce::String (value) + "\"/>\r\n";
}

// Depth-first from root, root itself first; returns the first TextButton whose text matches
// exactly, or nullptr. Dialog buttons are found by their labels this way because the tests hold no
// pointers to them.
juce::TextButton* findButton (juce::Component& root, const juce::String& text)
{
    if (auto* b = dynamic_cast<juce::TextButton*> (&root); b != nullptr && b->getButtonText() == text)
        return b;
    for (auto* child : root.getChildren())
        if (auto* found = findButton (*child, text))
            return found;
    return nullptr;
}

bool usesDialogFace()
{
    // True while the default look-and-feel gives the dialog typeface for a plain 12-point font,
    // which the tests expect while a dialog is open.
    return juce::LookAndFeel::getDefaultLookAndFeel().getTypefaceForFont (juce::Font (12.0f)) == getDialogTypeface();
}

bool usesInterfaceFace()
{
    // The counterpart: the interface typeface, expected whenever no dialog is open.
    return juce::LookAndFeel::getDefaultLookAndFeel().getTypefaceForFont (juce::Font (12.0f)) == getTypeface();
}

// A press as the dice's right-click watcher sees it.
juce::MouseEvent pressOn (juce::Component& c, juce::ModifierKeys mods)
{
    const juce::Point<float> at (5.0f, 5.0f);
    const auto now = juce::Time::getCurrentTime();
    // A single, undragged press at (5, 5) inside c with the given buttons, c being both event
    // component and originator, so a watcher's mouseDown can be fed without a real mouse.
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                             &c, &c, now, at, now, 1, false);
}

class PresetUi : public gui::GuiTest
{
protected:
    // Settings with the splash and the update check off are written before the editor is built, so
    // no notice covers the window; resetRequested is cleared after construction so each test sees
    // only the resets its own actions cause.
    void SetUp() override
    {
        gui::GuiTest::SetUp();
        root.deleteRecursively();
        EditorSettings s;
        s.splashEnabled = false;
        s.checkUpdatesOnStartup = false;
        s.saveSettingsTo (EditorSettings::settingsFilePath());
        editor = std::make_unique<CGAPE> (processor);
        processor.resetRequested = false;
    }

    void TearDown() override
    {
        // The editor goes first and pending messages are pumped, so callbacks it posted run while
        // the processor still exists; then the settings file and the patch folder are removed and
        // the dimensions reset to 1280 x 960 for the next test.
        editor.reset();
        gui::pumpPending();
        EditorSettings::settingsFilePath().deleteFile();
        root.deleteRecursively();
        QWUI::setDimensions (1280, 960);
        gui::GuiTest::TearDown();
    }

    // Writes a preset under the patch folder, creating its parent folders, and returns the file;
    // the helper itself tells the editor nothing, so tests rescan or let the editor find the file.
    juce::File preset (const juce::String& relativePath, const juce::String& params)
    {
        const auto file = root.getChildFile (relativePath);
        file.getParentDirectory().createDirectory();
        file.replaceWithText (presetText (params));
        return file;
    }

    juce::RangedAudioParameter& p (const char* id) { return *processor.parameters.getParameter (id); }
    float plain (const char* id) { return processor.parameters.getRawParameterValue (id)->load(); }
    // Converts a plain value through the parameter's own range to 0..1 and sets it with host
    // notification, the same path automation takes.
    void setPlain (const char* id, float v) { p (id).setValueNotifyingHost (p (id).convertTo0to1 (v)); }

    // Normalised values of every parameter in processor order, so whole states can be compared
    // before and after an action.
    std::vector<float> values()
    {
        std::vector<float> out;
        for (auto* x : processor.getParameters())
            out.push_back (x->getValue());
        return out;
    }

    // triggerClick posts the click rather than running it, so the handler is wrapped to note that
    // it ran and the loop is pumped until it has; without the wait the checks would run before the
    // handler. The previous handler is put back afterwards, and an ASSERT failure here returns
    // only from this helper.
    void click (juce::Button& b)
    {
        bool clicked = false;
        auto previous = b.onClick;
        b.onClick = [&]
        {
            clicked = true;
            if (previous)
                previous();
        };
        b.triggerClick();
        ASSERT_TRUE (gui::pumpUntil ([&] { return clicked; }));
        b.onClick = previous;
    }

    // Index of the first of the eight algorithm buttons that is on, or -1 if none is; tests
    // compare it with grind_algo to see the buttons follow the parameter.
    int toggledAlgo()
    {
        for (int i = 0; i < 8; ++i)
            if (editor->algoButtons[i].getToggleState())
                return i;
        return -1;
    }

    CGAP processor;
    juce::File root = CGAPE::patchDir();
    // Declared after processor, so destroyed before it; TearDown also resets it early so its
    // posted callbacks can be pumped.
    std::unique_ptr<CGAPE> editor;
};
}   // namespace

//==============================================================================
TEST_F (PresetUi, InitBringsBackDefaultsTheUntitledNameAndThePlainControls)
{
    auto& e = *editor;
    // Loaded from a sub-folder so there is a name and a current folder for init to clear.
    e.loadPatchFile (preset ("sub/Warm.cndr", param ("grind_algo", 5) + param ("slot0", 9)));
    ASSERT_EQ (e.patchNameEditor.getText(), "Warm");
    ASSERT_EQ (e.currentPatchFolder, root.getChildFile ("sub"));
    // Moves every parameter half its range from its default, wrapping round, so each must change
    // back: a default of 0.75 becomes 0.25.
    for (auto* x : processor.getParameters())
        x->setValueNotifyingHost (std::fmod (x->getDefaultValue() + 0.5f, 1.0f));

    // Edit modes on everywhere and the two bars taken over, as the LFO controls leave them.
    for (auto* b :
         { &e.lpfLfoEditButton, &e.splitLfoEditButton, &e.tremoloEditButton, &e.grindLfoEditButton, &e.grindLfoButton })
    {
        b->setToggleState (true, juce::dontSendNotification);
        b->setButtonText ("s");
    }
    e.lowPassView.shapeEditMode = e.phaserView.phaseEditMode = e.tremoloView.phaseEditMode = true;
    // As the LFO controls leave them: the gate and wow-speed attachments dropped and the gate and
    // speed sliders attached to the Grind LFO's rate and depth, with the gate label reading RATE.
    e.gateAttachment.reset();
    e.wowSpeedAttachment.reset();
    e.grindRateAttachment =
        std::make_unique<CGAPE::SliderAttachment> (processor.parameters, "grind_lfo_rate", e.gateSlider);
    e.grindDepthAttachment =
        std::make_unique<CGAPE::SliderAttachment> (processor.parameters, "grind_lfo_depth", e.speedSlider);
    e.gateLabel.setText ("RATE", juce::dontSendNotification);
    // Cleared here so the check after init sees only init's own request.
    processor.resetRequested = false;

    click (e.initButton);

    for (auto* x : processor.getParameters())
        EXPECT_NEAR (x->getValue(), x->getDefaultValue(), 1e-6f) << x->getName (64);
    // The parameter count is fixed at 163; a parameter added or removed fails here.
    EXPECT_EQ (processor.getParameters().size(), 163);
    EXPECT_EQ (processor.patchName, "UNTITLED PATCH");
    EXPECT_EQ (e.patchNameEditor.getText(), "UNTITLED PATCH");
    EXPECT_EQ (e.currentPatchFolder, juce::File());
    EXPECT_TRUE (processor.resetRequested.load());
    // The algorithm buttons follow grind_algo's default after init, not the 5 loaded earlier.
    EXPECT_EQ (toggledAlgo(), (int) plain ("grind_algo"));
    EXPECT_EQ (e.wfModeButton.getButtonText(), "1");

    for (auto* b : { &e.lpfLfoEditButton, &e.hpfLfoEditButton, &e.splitLfoEditButton, &e.satLfoEditButton,
                     &e.wfLfoEditButton, &e.wowLfoEditButton, &e.phaserLfoEditButton, &e.noiseLfoEditButton,
                     &e.reverbLfoEditButton, &e.flangerLfoEditButton, &e.combLfoEditButton, &e.tremoloEditButton,
                     &e.grindLfoEditButton, &e.grindLfoButton })
    {
        EXPECT_FALSE (b->getToggleState());
        // The Grind LFO button's text is not checked, only its toggle.
        if (b != &e.grindLfoButton)
        {
            EXPECT_EQ (b->getButtonText(), "");
        }
    }
    for (LfoOverlayComponent* v : { (LfoOverlayComponent*) &e.lowPassView, (LfoOverlayComponent*) &e.highPassView,
                                    (LfoOverlayComponent*) &e.saturationView, (LfoOverlayComponent*) &e.waveFoldView,
                                    (LfoOverlayComponent*) &e.wowChorusView, (LfoOverlayComponent*) &e.phaserView,
                                    (LfoOverlayComponent*) &e.stereoView, (LfoOverlayComponent*) &e.reverbView,
                                    (LfoOverlayComponent*) &e.flangerView, (LfoOverlayComponent*) &e.combView })
        EXPECT_FALSE (v->phaseEditMode || v->shapeEditMode);
    EXPECT_FALSE (e.tremoloView.phaseEditMode);

    // The bars move their own parameters again, and nothing of the Grind LFO.
    EXPECT_EQ (e.gateLabel.getText(), "GATE");
    EXPECT_EQ (e.speedLabel.getText(), "wow + chorus speed");
    EXPECT_EQ (e.grindRateAttachment, nullptr);
    EXPECT_EQ (e.grindDepthAttachment, nullptr);
    // Moving the two sliders after init must reach gate and wow_speed and leave grind_lfo_rate
    // where it was, showing the bars are attached to their own parameters again.
    const float grindRate = plain ("grind_lfo_rate");
    e.gateSlider.setValue (0.75);
    e.speedSlider.setValue (0.125);
    EXPECT_TRUE (gui::pumpUntil ([&] { return plain ("gate") == 0.75f && plain ("wow_speed") == 0.125f; }));
    EXPECT_EQ (plain ("grind_lfo_rate"), grindRate);
}

TEST_F (PresetUi, MutationThroughTheEditorNeverMovesTheOrderOrTheProtectedOnes)
{
    auto& e = *editor;
    // Output, freeze and the fifteen slots are set away from their defaults, the slots in reverse
    // order 14 down to 0, so a mutation that moved or reordered them would show.
    setPlain ("output", 1.5f);
    setPlain ("freeze", 1.0f);
    for (int slot = 0; slot < 15; ++slot)
        setPlain (("slot" + juce::String (slot)).toRawUTF8(), (float) (14 - slot));
    e.patchNameEditor.setText ("Kept", true);
    ASSERT_TRUE (gui::pumpUntil ([&] { return processor.patchName == "Kept"; }));

    const auto& params = processor.getParameters();
    const auto initial = values();
    // A thousand rounds: protected parameters and slots must end each round exactly as set, and
    // every other parameter may move at most a quarter of its normalised range per round, plus the
    // rounding allowed below.
    for (int round = 0; round < 1000; ++round)
    {
        const auto before = values();
        e.mutateParameters();
        const auto after = values();
        for (int i = 0; i < params.size(); ++i)
        {
            auto* x = dynamic_cast<juce::RangedAudioParameter*> (params[i]);
            const auto& id = x->getParameterID();
            const bool fixed =
                id.startsWith ("slot")
                || std::find (PresetLibrary::protectedParams.begin(), PresetLibrary::protectedParams.end(), id)
                       != PresetLibrary::protectedParams.end();
            if (fixed)
            {
                ASSERT_EQ (after[(size_t) i], initial[(size_t) i]) << id;
                continue;
            }
            const auto& range = x->getNormalisableRange();
            // A value lands on its parameter's step: half a step, measured where it landed
            // (on a skewed range a step near the low end is wider than elsewhere).
            float halfStep = 0.0f;
            // On a linear 0 to 10 range with interval 1, a value landed at 4 has neighbours 3.5
            // and 4.5, that is 0.35 and 0.45 against 0.4, so halfStep is 0.05.
            if (range.interval > 0)
            {
                const float landed = range.convertFrom0to1 (after[(size_t) i]);
                for (const float side : { -0.5f, 0.5f })
                    halfStep =
                        std::max (halfStep, std::abs (range.convertTo0to1 (juce::jlimit (
                                                          range.start, range.end, landed + side * range.interval))
                                                      - after[(size_t) i]));
            }
            // A mutation that switches a free button off also puts its rate or delay time on
            // a whole division, as a click on that button does: half a division more.
            if (id.endsWith ("_lfo_rate") || id.startsWith ("delay_time"))
                halfStep += 0.5f / (range.end - range.start);
            // The 1e-6 covers float error in the normalised values.
            ASSERT_LE (std::abs (after[(size_t) i] - before[(size_t) i]), 0.25f + halfStep + 1e-6f) << id;
        }
        // Each round also checks the algorithm buttons followed grind_algo.
        ASSERT_EQ (toggledAlgo(), (int) plain ("grind_algo"));
    }
    // The typed name survives every round, and mutation never requests a reset.
    EXPECT_EQ (e.patchNameEditor.getText(), "Kept");
    EXPECT_EQ (processor.patchName, "Kept");
    EXPECT_FALSE (processor.resetRequested.load());
}

TEST_F (PresetUi, DiceLoadsARandomPresetAndMutatesAfterARightPress)
{
    auto& e = *editor;
    // A single preset in the library, so the random pick is known in advance.
    preset ("Only.cndr", param ("grind", 0.6f));
    e.scanPatchFiles();
    ASSERT_EQ (e.patchFiles.size(), 1u);

    setPlain ("grind", 0.1f);
    click (e.diceButton);
    EXPECT_NEAR (plain ("grind"), 0.6f, 1e-6f);
    EXPECT_EQ (e.patchNameEditor.getText(), "Only");
    // exchange reads and clears the flag, so the check after the mutation sees only its own
    // requests.
    EXPECT_TRUE (processor.resetRequested.exchange (false));

    // A right press and its click: the click mutates and keeps the name.
    e.patchNameEditor.setText ("Mine", true);
    ASSERT_TRUE (gui::pumpUntil ([&] { return processor.patchName == "Mine"; }));
    // The right press is fed to the dice's watcher, so the click that follows mutates instead of
    // loading.
    e.randomizeRightClickHandler.mouseDown (pressOn (e.diceButton, juce::ModifierKeys::rightButtonModifier));
    const auto before = values();
    click (e.diceButton);
    // The click consumes the pending right press.
    EXPECT_FALSE (e.rightClickPending);
    EXPECT_NE (values(), before);
    EXPECT_EQ (e.patchNameEditor.getText(), "Mine");
    EXPECT_FALSE (processor.resetRequested.load());
}

// A left click on the dice never mutates, whatever right press came before it: the press
// that begins the click decides. The library is empty, so a left click changes nothing.
TEST_F (PresetUi, OnlyTheDicesOwnRightPressMakesItsClickMutate)
{
    auto& e = *editor;
    ASSERT_TRUE (e.patchFiles.empty());
    const auto right = juce::ModifierKeys::rightButtonModifier;
    const auto left = juce::ModifierKeys::leftButtonModifier;

    struct Case
    {
        const char* what;
        std::function<void()> before;   // presses before the dice's own
        juce::ModifierKeys dicePress;
        bool mutates;
    };
    // Each case makes a press elsewhere, then a press on the dice with the given button, then a
    // click; only the cases whose press on the dice itself is a right press expect a mutation.
    const Case cases[] = {
        { "right press on DLY L, then a left click on the dice",
          [&] { e.delayRightClickHandler.mouseDown (pressOn (e.delayMixLKnob, right)); }, left, false },
        { "right press on a tap released elsewhere, then a left click on the dice",
          [&] { e.delayRightClickHandler.mouseDown (pressOn (e.delayTapRButtons[3], right)); }, left, false },
        { "right press on the dice released elsewhere, then a left click on it",
          [&] { e.randomizeRightClickHandler.mouseDown (pressOn (e.diceButton, right)); }, left, false },
        { "right click on the dice", [] {}, right, true },
        { "left press on DLY L, then a right click on the dice",
          [&] { e.delayRightClickHandler.mouseDown (pressOn (e.delayMixLKnob, left)); }, right, true },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        c.before();
        e.randomizeRightClickHandler.mouseDown (pressOn (e.diceButton, c.dicePress));
        const auto before = values();
        click (e.diceButton);
        // values() compares every parameter, so any change from a mutation shows.
        EXPECT_EQ (values() != before, c.mutates);
        // No case may leave a right press pending for the next one.
        EXPECT_FALSE (e.rightClickPending);
    }
}

TEST_F (PresetUi, PreviousAndNextShowTheNameOfWhatTheyLoad)
{
    auto& e = *editor;
    preset ("a.cndr", param ("grind_algo", 1));
    preset ("b.cndr", param ("grind_algo", 2));
    preset ("c/c.cndr", param ("grind_algo", 3));

    struct Step
    {
        juce::Button* button;
        const char* name;
        int algo;
    };
    // Next from nothing loaded goes to the first file, a; the file in c/ follows b in the same
    // list; next past the end wraps to a, and previous from a wraps to c.
    const Step steps[] = { { &e.nextPatchButton, "a", 1 },
                           { &e.nextPatchButton, "b", 2 },
                           { &e.nextPatchButton, "c", 3 },
                           { &e.nextPatchButton, "a", 1 },
                           { &e.prevPatchButton, "c", 3 } };
    for (const auto& step : steps)
    {
        click (*step.button);
        EXPECT_EQ (e.patchNameEditor.getText(), step.name);
        EXPECT_EQ (processor.patchName, step.name);
        EXPECT_EQ (toggledAlgo(), step.algo);
    }
    // The last load came from c/, so the current folder follows it.
    EXPECT_EQ (e.currentPatchFolder, root.getChildFile ("c"));
}

// A name longer than the field shows its beginning, whichever way the editor put it
// there, and keeps showing it when the window changes size.
TEST_F (PresetUi, ALongNameShowsItsBeginningInTheField)
{
    auto& e = *editor;
    auto& field = e.patchNameEditor;
    const juce::String longName ("Warm analog pad with slow tape wobble and crushed shimmer");
    // The name shown is the file name without its extension.
    const auto file = preset (longName + ".cndr", param ("grind", 0.2f));

    // The first character under the field's left edge, in the middle of its height.
    const auto firstShown = [&field]
    { return field.getTextIndexAt (field.getLeftIndent() + 2, field.getHeight() / 2); };

    // Four ways the name can reach the field, run in order on the same editor; each leaves the
    // long name in place for the next.
    const std::pair<const char*, std::function<void()>> ways[] = {
        { "load", [&] { e.loadPatchFile (file); } },
        { "next", [&] { click (e.nextPatchButton); } },
        { "restored state",
          [&]
          {
              juce::MemoryBlock state;
              processor.getStateInformation (state);
              // A short name is put in the processor and on screen before restoring, so the long
              // name can only come back from the saved state.
              processor.patchName = "short";
              e.patchNameEditor.setText ("short", false);
              processor.setStateInformation (state.getData(), (int) state.getSize());
          } },
        { "resize", [&] { e.setSize (1600, 1200); } },
    };
    for (const auto& [way, act] : ways)
    {
        act();
        // Pumps posted updates so the field shows its final text and scroll position.
        gui::pumpPending();
        ASSERT_TRUE (field.getText().startsWith (longName)) << way;
        // The text is wider than the field, so a first shown character of 0 means it scrolled to
        // the beginning, not that everything fits.
        ASSERT_GT (field.getFont().getStringWidthFloat (field.getText()), (float) field.getWidth()) << way;
        EXPECT_EQ (firstShown(), 0) << way;
    }
}

TEST_F (PresetUi, ARefusedFileChangesNothingInTheEditor)
{
    auto& e = *editor;
    e.loadPatchFile (preset ("good/Good.cndr", param ("grind_algo", 4)));
    processor.resetRequested = false;
    const auto before = values();

    root.getChildFile ("bad").createDirectory();
    const auto cut = root.getChildFile ("bad/Cut.cndr");
    // Cut off inside an attribute, so the XML is not well-formed.
    cut.replaceWithText ("<?xml version=\"1.0\"?>\r\n<Parameters>\r\n  <PARAM id=\"grind_algo\" val");
    const auto other = root.getChildFile ("bad/Other.cndr");
    // Well-formed, but with a different root element.
    other.replaceWithText (presetText (param ("grind_algo", 6)).replace ("Parameters", "Settings"));
    // Never created.
    const auto missing = root.getChildFile ("bad/Missing.cndr");

    // Each must leave values, name, folder, algorithm buttons and the reset flag as the good load
    // left them.
    for (const auto& file : { cut, other, missing })
    {
        e.loadPatchFile (file);
        EXPECT_EQ (values(), before) << file.getFileName();
        EXPECT_EQ (e.patchNameEditor.getText(), "Good");
        EXPECT_EQ (processor.patchName, "Good");
        EXPECT_EQ (e.currentPatchFolder, root.getChildFile ("good"));
        EXPECT_EQ (toggledAlgo(), 4);
        EXPECT_FALSE (processor.resetRequested.load());
    }
}

TEST_F (PresetUi, ALibraryCutByTheWalksGuardIsSaidWhereItIsUsed)
{
    // The guard cuts what links lead to outside the library, never the library itself.
    const servicetest::ScopedWalkLimit limit (3);
    const auto outside = gui::temporaryHome().getChildFile ("linked presets");
    outside.deleteRecursively();
    outside.createDirectory();
    for (int i = 0; i < 5; ++i)
        outside.getChildFile (juce::String (i) + ".cndr").replaceWithText (presetText (param ("grind", 0.1f)));
    preset ("own.cndr", param ("grind", 0.2f));
    // A symbolic link inside the patch folder leads to the outside folder.
    outside.createSymbolicLink (root.getChildFile ("linked"), true);

    // The editor's first scan comes before its buttons have their tooltips.
    editor = std::make_unique<CGAPE> (processor);
    auto& e = *editor;
    const auto note = e.patchNameEditor.getTooltip();
    EXPECT_TRUE (note.contains ("3")) << note;
    // Each button's plain tooltip gets the same note appended in parentheses.
    EXPECT_EQ (e.prevPatchButton.getTooltip(), "Previous patch (" + note + ")");
    EXPECT_EQ (e.nextPatchButton.getTooltip(), "Next patch (" + note + ")");
    EXPECT_EQ (e.diceButton.getTooltip(), "Random patch (right-click: mutate) (" + note + ")");

    // Once the library fits, the plain tooltips return.
    for (int i = 0; i < 4; ++i)
        outside.getChildFile (juce::String (i) + ".cndr").deleteFile();
    e.scanPatchFiles();
    EXPECT_EQ (e.patchNameEditor.getTooltip(), "");
    EXPECT_EQ (e.prevPatchButton.getTooltip(), "Previous patch");
    EXPECT_EQ (e.nextPatchButton.getTooltip(), "Next patch");
    EXPECT_EQ (e.diceButton.getTooltip(), "Random patch (right-click: mutate)");
    outside.deleteRecursively();
}

// A library too long to walk on the message thread: the editor opens and the buttons
// answer without waiting for the walk; its result reaches the editor's list, and a press
// made before it is taken when it is ready.
TEST_F (PresetUi, ALongWalkRunsBesideTheWindowAndItsResultReachesIt)
{
    // Keeps maxEntries as it is and lowers the second limit to 5, while the twelve .wav files and
    // two presets give the walk more than that to cover.
    const servicetest::ScopedWalkLimit quick (PresetLibrary::WalkLimits().maxEntries, 5);
    for (int i = 0; i < 12; ++i)
        root.getChildFile ("samples/take" + juce::String (i) + ".wav").create();
    preset ("a.cndr", param ("grind_algo", 1));
    preset ("b.cndr", param ("grind_algo", 2));

    editor = std::make_unique<CGAPE> (processor);
    auto& e = *editor;
    // Pressed straight after construction, before the walk can have finished; the press must not
    // be lost.
    click (e.nextPatchButton);
    // Waits until the probe reports no walk pending in the editor's library.
    ASSERT_TRUE (gui::pumpUntil ([&] { return ! PresetLibraryProbe::walkPending (e.presetLibrary); }));
    // The .wav files are not listed, only the two presets.
    EXPECT_EQ (e.patchFiles.size(), 2u);
    // The early press took effect once the list arrived, loading a, the first in order.
    EXPECT_EQ (e.patchNameEditor.getText(), "a");
    EXPECT_EQ (toggledAlgo(), 1);
    EXPECT_EQ (e.currentPatchFolder, root);

    click (e.nextPatchButton);
    EXPECT_EQ (e.patchNameEditor.getText(), "b");
}

TEST_F (PresetUi, TypingANameRenamesThePresetOnlyInMemory)
{
    auto& e = *editor;
    const auto file = preset ("Old.cndr", param ("grind", 0.3f));
    e.loadPatchFile (file);
    // The load's own refresh of the field is posted: let it land before typing.
    gui::pumpPending();
    e.patchNameEditor.setText ("New name", true);
    ASSERT_TRUE (gui::pumpUntil ([&] { return processor.patchName == "New name"; }));
    EXPECT_TRUE (file.existsAsFile());
    // The old file stays and none appears for the new name.
    EXPECT_FALSE (root.getChildFile ("New name.cndr").exists());
}

//==============================================================================
// The dialogs are windows of their own, which JUCE cannot make without a display: these
// run under a private virtual display (the "preset_dialogs" test) and skip elsewhere.
namespace
{
class PresetDialogs : public PresetUi
{
protected:
    void SetUp() override
    {
        // Skips when DISPLAY is unset; X errors are silenced before the editor is built, so an
        // error during setup cannot end the process.
        if (std::getenv ("DISPLAY") == nullptr)
            GTEST_SKIP() << "needs a display";
        ignoreXErrors();
        PresetUi::SetUp();
    }

    // Types a name into the save dialog's file box (none: keeps the proposal) and saves.
    void saveAs (const juce::String& typed)
    {
        // Once saved, the dialog must close; a refusal or question raised after that is left for
        // the caller to handle.
        click (editor->saveButton);
        ASSERT_TRUE (editor->saveDialog.isOpen());
        if (typed.isNotEmpty())
            editor->saveDialog.browser->setFileName (typed);
        // The save button is found by the browser's action verb rather than a fixed label.
        auto* save = findButton (*editor->saveDialog.dialog, editor->saveDialog.browser->getActionVerb());
        ASSERT_NE (save, nullptr);
        save->triggerClick();
        ASSERT_TRUE (gui::pumpUntil ([&] { return ! editor->saveDialog.isOpen(); }));
    }

    // The message box or question with this title, once it is the modal window.
    static juce::AlertWindow* waitForAlert (const juce::String& title)
    {
        // Polls the currently modal component until it is an AlertWindow with this title; returns
        // nullptr if the pump gives up first.
        juce::AlertWindow* found = nullptr;
        const bool shown = gui::pumpUntil (
            [&]
            {
                found = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
                return found != nullptr && found->getName() == title;
            });
        return shown ? found : nullptr;
    }

    static juce::String messageOf (const juce::AlertWindow& alert)
    {
        // The description begins with the title, a full stop and a space, and the message is what
        // follows: "Save Failed. Could not save..." gives "Could not save...". Without that prefix
        // the result is empty.
        return alert.getDescription().fromFirstOccurrenceOf (alert.getName() + ". ", false, false);
    }

    static void answer (juce::AlertWindow& alert, const juce::String& button)
    {
        // Tracks the window, so the wait ends when the alert deletes itself after the click.
        juce::Component::SafePointer<juce::Component> window (&alert);
        auto* b = findButton (alert, button);
        ASSERT_NE (b, nullptr) << button;
        b->triggerClick();
        ASSERT_TRUE (gui::pumpUntil ([&] { return window == nullptr; }));
    }

    // Outside a JUCE application nobody installs an X error handler, and Xlib's own ends
    // the program on the first harmless error (an unknown atom on a bare server).
    static void ignoreXErrors()
    {
        // Installed once per process through the static; XSetErrorHandler is looked up in libX11
        // at run time, so no link against X is needed, and the handler returns 0 for every error.
        // The ASSERT fails the test when the library or the symbol is not found.
        static const bool installed = []
        {
            using Handler = int (*) (void*, void*);
            auto* x11 = dlopen ("libX11.so.6", RTLD_LAZY);
            auto* set =
                x11 != nullptr ? reinterpret_cast<Handler (*) (Handler)> (dlsym (x11, "XSetErrorHandler")) : nullptr;
            if (set != nullptr)
                set ([] (void*, void*) { return 0; });
            return set != nullptr;
        }();
        ASSERT_TRUE (installed);
    }
};
}   // namespace

TEST_F (PresetDialogs, SaveDialogProposesTheNameAndCancelWritesNothing)
{
    auto& e = *editor;
    // A name with a dot inside, which must be proposed with .cndr added rather than taken as an
    // extension.
    e.patchNameEditor.setText ("Pad 2.0", true);
    ASSERT_TRUE (gui::pumpUntil ([&] { return processor.patchName == "Pad 2.0"; }));
    // Interface face before opening, dialog face while open, interface face again after closing.
    ASSERT_TRUE (usesInterfaceFace());

    click (e.saveButton);
    ASSERT_TRUE (e.saveDialog.isOpen());
    ASSERT_NE (e.saveDialog.browser, nullptr);
    EXPECT_EQ (e.saveDialog.browser->getSelectedFile (0), root.getChildFile ("Pad 2.0.cndr"));
    EXPECT_EQ (e.saveDialog.browser->getRoot(), root);
    EXPECT_TRUE (usesDialogFace());
    // The view button is moved into the dialog's content while it is open and taken out again when
    // it closes.
    EXPECT_EQ (e.viewButton.getParentComponent(), e.saveDialog.dialog->getContentComponent());
    EXPECT_EQ (&e.saveDialog.dialog->getLookAndFeel(), e.fileDialogLaf.get());
    gui::toGallery (gui::render (*e.saveDialog.dialog), "preset-save-dialog");

    auto* cancel = findButton (*e.saveDialog.dialog, "Cancel");
    ASSERT_NE (cancel, nullptr);
    cancel->triggerClick();
    ASSERT_TRUE (gui::pumpUntil ([&] { return ! e.saveDialog.isOpen(); }));
    // Cancel releases the browser, writes no file and keeps the name typed.
    EXPECT_EQ (e.saveDialog.browser, nullptr);
    EXPECT_EQ (e.viewButton.getParentComponent(), nullptr);
    EXPECT_TRUE (usesInterfaceFace());
    EXPECT_FALSE (root.getChildFile ("Pad 2.0.cndr").exists());
    EXPECT_EQ (processor.patchName, "Pad 2.0");
}

// Whatever name is typed, the file is one the library lists again; a name no file can
// have is refused, saying why, and writes nothing.
TEST_F (PresetDialogs, ATypedNameIsSavedAsAListedPresetOrRefusedSayingWhy)
{
    auto& e = *editor;
    // 250 characters plus .cndr is accepted; one more is refused as too long.
    const auto longest = juce::String::repeatedString ("n", 250);
    struct Case
    {
        juce::String typed, file, failure;
    };
    const Case cases[] = {
        { "My new sound", "My new sound.cndr", {} },
        { "Bass 1.5", "Bass 1.5.cndr", {} },
        { "Bass 1.7", "Bass 1.7.cndr", {} },   // beside "Bass 1.5", not over it
        { longest, longest + ".cndr", {} },
        { longest + "n", {}, "Could not save the patch file: the name is too long." },
        { "   ", {}, "Could not save the patch file: the name is blank." },
        { ".hidden", {}, "Could not save the patch file: a name beginning with a dot would be hidden." },
        // The browser takes such a name as a path, out of the folder on view.
        { "../Outside", {}, "Could not save the patch file: a name cannot contain \"/\"." },
        { "Sub/Deep", {}, "Could not save the patch file: a name cannot contain \"/\"." },
        { "~Outside", {}, "Could not save the patch file: a name cannot begin with \"~\"." },
    };
    // Entries are counted in the patch folder's parent too, so a name that escaped the folder,
    // such as ../Outside, would show up there.
    const auto makerFolder = root.getParentDirectory();
    const auto makerEntries = makerFolder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*");
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        const auto entriesBefore = root.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*");
        saveAs (c.typed);
        if (c.failure.isEmpty())
        {
            const auto file = root.getChildFile (c.file);
            EXPECT_TRUE (file.existsAsFile());
            EXPECT_EQ (e.patchNameEditor.getText(), c.typed);
            // The saved file is in the editor's list without a separate rescan.
            EXPECT_NE (std::find (e.patchFiles.begin(), e.patchFiles.end(), file), e.patchFiles.end());
            // A successful save leaves no alert up.
            EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr);
        }
        else
        {
            auto* failure = waitForAlert ("Save Failed");
            ASSERT_NE (failure, nullptr);
            EXPECT_EQ (messageOf (*failure), c.failure);
            answer (*failure, "OK");
            EXPECT_EQ (root.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), entriesBefore);
            EXPECT_EQ (makerFolder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), makerEntries);
        }
    }
    // Saving Bass 1.7 did not replace Bass 1.5, so a decimal name is not cut at its dot.
    EXPECT_TRUE (root.getChildFile ("Bass 1.5.cndr").existsAsFile());
    EXPECT_FALSE (makerFolder.getChildFile ("Outside.cndr").exists());
    // The ~ name was not written into the working directory either.
    EXPECT_FALSE (juce::File::getCurrentWorkingDirectory().getChildFile ("~Outside.cndr").exists());
}

TEST_F (PresetDialogs, SavingOverAnotherPresetAsksFirstButOverTheOneOnScreenDoesNot)
{
    auto& e = *editor;
    const auto other = preset ("Other.cndr", param ("grind", 0.3f));
    const auto original = other.loadFileAsString();
    // Rescanned so the library knows Other before the save.
    e.scanPatchFiles();
    setPlain ("grind", 0.8f);

    // Cancel first, then Replace: Cancel leaves the file and the untitled name, Replace writes the
    // file and takes its name.
    for (const char* reply : { "Cancel", "Replace" })
    {
        SCOPED_TRACE (reply);
        saveAs ("Other");
        auto* question = waitForAlert ("Replace patch?");
        ASSERT_NE (question, nullptr);
        EXPECT_EQ (messageOf (*question), "Replace \"Other.cndr\"?");
        gui::toGallery (gui::render (*question), "preset-replace-question");
        EXPECT_EQ (other.loadFileAsString(), original);
        answer (*question, reply);
        EXPECT_EQ (other.loadFileAsString() == original, juce::String (reply) == "Cancel");
        EXPECT_EQ (e.patchNameEditor.getText(), juce::String (reply) == "Cancel" ? "UNTITLED PATCH" : "Other");
    }

    // Now the preset on screen: kept without a word.
    const auto replaced = other.loadFileAsString();
    setPlain ("grind", 0.1f);
    saveAs ({});
    EXPECT_NE (other.loadFileAsString(), replaced);
    EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr);
    e.loadPatchFile (other);
    EXPECT_NEAR (plain ("grind"), 0.1f, 1e-6f);

    // A state loaded outside the preset flow (the standalone's own loader, a host's
    // project) leaves the name on screen, but not the preset: saving over it asks.
    const auto text = preset ("Elsewhere.cndr", param ("grind", 0.6f)).loadFileAsString();
    // The Elsewhere file's text is loaded as state, which keeps the name Other on screen.
    processor.setStateInformation (text.toRawUTF8(), (int) text.getNumBytesAsUTF8());
    EXPECT_EQ (processor.patchName, "Other");
    const auto kept = other.loadFileAsString();
    saveAs ({});
    auto* question = waitForAlert ("Replace patch?");
    ASSERT_NE (question, nullptr);
    answer (*question, "Cancel");
    EXPECT_EQ (other.loadFileAsString(), kept);
}

// A name in the field that the save refuses is proposed as it is, and saving says why,
// rather than turning into "Untitled.cndr".
TEST_F (PresetDialogs, ARefusedNameInTheFieldIsProposedAndSaidWhy)
{
    auto& e = *editor;
    const auto tooLong = juce::String::repeatedString ("n", 251);
    e.patchNameEditor.setText (tooLong, true);
    ASSERT_TRUE (gui::pumpUntil ([&] { return processor.patchName == tooLong; }));

    click (e.saveButton);
    ASSERT_TRUE (e.saveDialog.isOpen());
    // The 251-character name is proposed unchanged.
    EXPECT_EQ (e.saveDialog.browser->getSelectedFile (0), root.getChildFile (tooLong + ".cndr"));
    auto* save = findButton (*e.saveDialog.dialog, e.saveDialog.browser->getActionVerb());
    ASSERT_NE (save, nullptr);
    save->triggerClick();
    auto* failure = waitForAlert ("Save Failed");
    ASSERT_NE (failure, nullptr);
    EXPECT_EQ (messageOf (*failure), "Could not save the patch file: the name is too long.");
    answer (*failure, "OK");
    EXPECT_FALSE (root.getChildFile ("Untitled.cndr").exists());
}

TEST_F (PresetDialogs, SaveDialogWritesTheStateOfItsOpeningAndTakesTheName)
{
    auto& e = *editor;
    setPlain ("grind", 0.7f);
    e.patchNameEditor.setText ("Keeper", true);
    ASSERT_TRUE (gui::pumpUntil ([&] { return processor.patchName == "Keeper"; }));

    click (e.saveButton);
    ASSERT_TRUE (e.saveDialog.isOpen());
    setPlain ("grind", 0.2f);   // after the opening: not in the file
    auto* save = findButton (*e.saveDialog.dialog, e.saveDialog.browser->getActionVerb());
    ASSERT_NE (save, nullptr);
    save->triggerClick();
    ASSERT_TRUE (gui::pumpUntil ([&] { return ! e.saveDialog.isOpen(); }));

    const auto file = root.getChildFile ("Keeper.cndr");
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_EQ (e.patchNameEditor.getText(), "Keeper");
    // Saving into the patch folder makes it the current folder.
    EXPECT_EQ (e.currentPatchFolder, root);
    EXPECT_NE (std::find (e.patchFiles.begin(), e.patchFiles.end(), file), e.patchFiles.end());
    EXPECT_TRUE (usesInterfaceFace());

    // Loading the file back gives 0.7, the value at opening, not the 0.2 set afterwards.
    e.loadPatchFile (file);
    EXPECT_NEAR (plain ("grind"), 0.7f, 1e-6f);
}

TEST_F (PresetDialogs, LoadDialogLoadsTheChosenFileOrOnlyRescansWhenCancelled)
{
    auto& e = *editor;
    preset ("Pick.cndr", param ("grind", 0.4f));
    e.scanPatchFiles();

    // First pass cancels, second opens; each adds a late preset while the dialog is open.
    for (const bool open : { false, true })
    {
        SCOPED_TRACE (open);
        click (e.loadButton);
        ASSERT_TRUE (e.loadDialog.isOpen());
        // Opening the load dialog leaves a user folder in the patch folder.
        EXPECT_TRUE (root.getChildFile ("user").isDirectory());
        EXPECT_EQ (e.loadDialog.browser->getRoot(), root);
        EXPECT_TRUE (usesDialogFace());
        auto* content = e.loadDialog.dialog->getContentComponent();
        EXPECT_EQ (e.deleteButton.getParentComponent(), content);
        EXPECT_EQ (e.viewButton.getParentComponent(), content);
        if (open)
            gui::toGallery (gui::render (*e.loadDialog.dialog), "preset-load-dialog");

        // Another program adds a preset while the dialog is open.
        preset ("Late" + juce::String ((int) open) + ".cndr", param ("grind", 0.9f));
        // grind is set to 0.1 just before the button, so the load's 0.4 can be told apart from
        // what was there.
        e.loadDialog.browser->setFileName ("Pick.cndr");
        auto* button = findButton (*e.loadDialog.dialog, open ? e.loadDialog.browser->getActionVerb() : "Cancel");
        ASSERT_NE (button, nullptr);
        setPlain ("grind", 0.1f);
        button->triggerClick();
        ASSERT_TRUE (gui::pumpUntil ([&] { return ! e.loadDialog.isOpen(); }));

        EXPECT_TRUE (usesInterfaceFace());
        EXPECT_EQ (e.deleteButton.getParentComponent(), nullptr);
        // Cancelled, the rescan finds Pick and Late0, two; opened, Late1 as well, three.
        EXPECT_EQ (e.patchFiles.size(), open ? 3u : 2u);
        EXPECT_NEAR (plain ("grind"), open ? 0.4f : 0.1f, 1e-6f);
        EXPECT_EQ (e.patchNameEditor.getText(), open ? "Pick" : "UNTITLED PATCH");
    }
}

TEST_F (PresetDialogs, AFileThatCannotBeLoadedIsNamedInAMessageAndChangesNothing)
{
    auto& e = *editor;
    e.loadPatchFile (preset ("Good.cndr", param ("grind_algo", 4)));
    root.getChildFile ("Broken.cndr").replaceWithText ("not a patch");
    processor.resetRequested = false;
    const auto before = values();

    // Two ways to reach the broken file; each must raise a Load Failed alert naming it and leave
    // the Good state as it was.
    const std::pair<const char*, std::function<void()>> ways[] = {
        { "load dialog",
          [&]
          {
              click (e.loadButton);
              ASSERT_TRUE (e.loadDialog.isOpen());
              e.loadDialog.browser->setFileName ("Broken.cndr");
              auto* open = findButton (*e.loadDialog.dialog, e.loadDialog.browser->getActionVerb());
              ASSERT_NE (open, nullptr);
              open->triggerClick();
              ASSERT_TRUE (gui::pumpUntil ([&] { return ! e.loadDialog.isOpen(); }));
          } },
        { "next", [&] { click (e.nextPatchButton); } },   // from "Good" round to "Broken"
    };
    for (const auto& [way, act] : ways)
    {
        SCOPED_TRACE (way);
        act();
        auto* failure = waitForAlert ("Load Failed");
        ASSERT_NE (failure, nullptr);
        EXPECT_EQ (messageOf (*failure), "Could not load the patch file \"Broken.cndr\".");
        gui::toGallery (gui::render (*failure), "preset-load-failed");
        answer (*failure, "OK");
        EXPECT_EQ (values(), before);
        EXPECT_EQ (e.patchNameEditor.getText(), "Good");
        EXPECT_EQ (toggledAlgo(), 4);
        EXPECT_FALSE (processor.resetRequested.load());
    }
}

TEST_F (PresetDialogs, DeleteAsksThenRemovesOnlyInsideThePresetFolder)
{
    auto& e = *editor;
    const auto doomed = preset ("Doomed.cndr", param ("grind", 0.4f));
    preset ("Kept.cndr", param ("grind", 0.5f));
    e.scanPatchFiles();
    ASSERT_EQ (e.patchFiles.size(), 2u);

    click (e.loadButton);
    ASSERT_TRUE (e.loadDialog.isOpen());

    struct Case
    {
        const char* typed;
        const char* answer;
        const char* title;
        bool doomedLeft;
    };
    // Cancel leaves Doomed and Delete removes it; the load dialog stays open after both.
    const Case cases[] = {
        { "Doomed.cndr", "Cancel", "Delete patch?", true },
        { "Doomed.cndr", "Delete", "Delete patch?", false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.typed) + " " + c.answer);
        e.loadDialog.browser->setFileName (c.typed);
        click (e.deleteButton);
        ASSERT_NE (e.deleteQuestion, nullptr);
        EXPECT_EQ (e.deleteQuestion->getName(), c.title);
        EXPECT_TRUE (e.deleteQuestion->isCurrentlyModal());
        if (juce::String (c.typed).isNotEmpty())
            gui::toGallery (gui::render (*e.deleteQuestion), "preset-delete-question");
        auto* answer = findButton (*e.deleteQuestion, c.answer);
        ASSERT_NE (answer, nullptr);
        answer->triggerClick();
        ASSERT_TRUE (gui::pumpUntil ([&] { return e.deleteQuestion == nullptr; }));
        EXPECT_EQ (doomed.exists(), c.doomedLeft);
        EXPECT_TRUE (root.isDirectory());
        EXPECT_TRUE (e.loadDialog.isOpen());
    }
    // The editor's list drops the deleted file.
    EXPECT_EQ (e.patchFiles.size(), 1u);

    // A file box naming a preset outside the preset folder: refused at once, naming it.
    e.loadDialog.browser->setFileName ("../Elsewhere.cndr");
    click (e.deleteButton);
    EXPECT_EQ (e.deleteQuestion, nullptr);
    auto* refusal = waitForAlert ("Delete Refused");
    ASSERT_NE (refusal, nullptr);
    EXPECT_EQ (messageOf (*refusal),
               "\"Elsewhere.cndr\" cannot be deleted. Only entries inside the patch folder can be deleted.");
    answer (*refusal, "OK");
    EXPECT_TRUE (root.isDirectory());

    // A highlighted sub-folder is what Delete names and removes, whatever the file box
    // still says.
    preset ("Sub/In.cndr", param ("grind", 0.2f));
    auto& browser = *e.loadDialog.browser;
    browser.refresh();
    browser.setFileName ("Kept.cndr");
    // The box's file is highlighted once the list has been read again, and not before:
    // a highlight made earlier would be taken away by it.
    ASSERT_TRUE (gui::pumpUntil ([&] { return browser.getHighlightedFile() == root.getChildFile ("Kept.cndr"); }));
    auto* list = dynamic_cast<juce::ListBox*> (browser.getDisplayComponent());
    ASSERT_NE (list, nullptr);
    // Selects rows one by one until the highlighted entry is the Sub folder, retrying while the
    // list is still being read.
    ASSERT_TRUE (gui::pumpUntil (
        [&]
        {
            for (int r = 0; r < list->getModel()->getNumRows(); ++r)
            {
                list->selectRow (r);
                if (browser.getHighlightedFile() == root.getChildFile ("Sub"))
                    return true;
            }
            return false;
        }));
    // The file box still names Kept.cndr even though Sub is highlighted.
    EXPECT_EQ (browser.getSelectedFile (0), root.getChildFile ("Kept.cndr"));
    click (e.deleteButton);
    ASSERT_NE (e.deleteQuestion, nullptr);
    EXPECT_EQ (e.deleteQuestion->getName(), "Delete directory?");
    // The question counts the presets inside the folder.
    EXPECT_EQ (messageOf (*e.deleteQuestion), "Delete \"Sub\"? It holds 1 patch.");
    answer (*e.deleteQuestion, "Delete");
    EXPECT_FALSE (root.getChildFile ("Sub").exists());
    EXPECT_TRUE (root.getChildFile ("Kept.cndr").existsAsFile());
    // Exit code 0 closes the dialog without choosing anything.
    e.loadDialog.dialog->exitModalState (0);
    ASSERT_TRUE (gui::pumpUntil ([&] { return ! e.loadDialog.isOpen(); }));
}

// The file box is what Delete and Open act on: after a delete it names the row that
// took the deleted one's place, or nothing, never the entry that is gone.
TEST_F (PresetDialogs, AfterADeleteTheFileBoxNamesTheHighlightedRow)
{
    auto& e = *editor;
    for (auto* name : { "A.cndr", "B.cndr", "C.cndr", "D.cndr" })
        preset (name, param ("grind", 0.4f));
    click (e.loadButton);
    ASSERT_TRUE (e.loadDialog.isOpen());
    auto& browser = *e.loadDialog.browser;
    // True once the highlight is on the named file and the file box names it; for nullptr, no
    // highlight and the box names the folder on view.
    const auto showing = [&] (const char* name)
    {
        const auto file = name != nullptr ? root.getChildFile (name) : juce::File();
        return gui::pumpUntil ([&] { return browser.getHighlightedFile() == file; })
               && (name != nullptr ? browser.getSelectedFile (0) == file : browser.getSelectedFile (0) == root);
    };
    browser.setFileName ("B.cndr");
    ASSERT_TRUE (showing ("B.cndr"));

    // The rows are A, B, C, D and the folder "user", which the box never names.
    struct Step
    {
        const char* deleted;
        const char* shown;
        bool goneMeanwhile;   // removed by another program while the question is open
    };
    const Step steps[] = {
        { "B.cndr", "C.cndr", false },   // the next row
        { "C.cndr", "D.cndr", false },
        { "D.cndr", "A.cndr", false },   // past the end of the files: the row before
        { "A.cndr", nullptr, true },   // no file left
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.deleted);
        click (e.deleteButton);
        ASSERT_NE (e.deleteQuestion, nullptr);
        EXPECT_EQ (messageOf (*e.deleteQuestion), juce::String ("Delete \"") + step.deleted + "\"?");
        // Deleted behind the question's back, so the answer finds the file gone.
        if (step.goneMeanwhile)
            root.getChildFile (step.deleted).deleteFile();
        answer (*e.deleteQuestion, "Delete");
        EXPECT_FALSE (root.getChildFile (step.deleted).exists());
        EXPECT_TRUE (showing (step.shown));
        if (step.goneMeanwhile)
        {
            auto* failure = waitForAlert ("Delete Failed");
            ASSERT_NE (failure, nullptr);
            EXPECT_EQ (messageOf (*failure), juce::String ("\"") + step.deleted + "\" does not exist.");
            answer (*failure, "OK");
        }
    }

    // A Delete that has nothing to act on says why, without asking first.
    browser.setFileName ("Gone.cndr");
    click (e.deleteButton);
    EXPECT_EQ (e.deleteQuestion, nullptr);
    auto* failure = waitForAlert ("Delete Failed");
    ASSERT_NE (failure, nullptr);
    EXPECT_EQ (messageOf (*failure), "\"Gone.cndr\" does not exist.");
    answer (*failure, "OK");
    EXPECT_TRUE (e.loadDialog.isOpen());
    e.loadDialog.dialog->exitModalState (0);
    ASSERT_TRUE (gui::pumpUntil ([&] { return ! e.loadDialog.isOpen(); }));
}

// Delete with nothing chosen (the file box empty) asked to delete the folder on view, the
// "user" folder with every preset in it, with Delete the answer to Return; afterwards the
// dialog went on showing the folder that was gone. Chosen by its row, a folder or a file
// was deleted by Return, which went to Delete, the button with the keyboard focus.
TEST_F (PresetDialogs, DeleteRemovesAFolderOnlyWhenItWasChosenAndAsksWithCancelFirst)
{
    auto& e = *editor;
    preset ("Top.cndr", param ("grind", 0.4f));
    const auto user = root.getChildFile ("user");
    preset ("user/A.cndr", param ("grind", 0.4f));
    preset ("user/Deeper/B.cndr", param ("grind", 0.4f));
    click (e.loadButton);
    ASSERT_TRUE (e.loadDialog.isOpen());
    auto& browser = *e.loadDialog.browser;
    auto* list = dynamic_cast<juce::ListBox*> (browser.getDisplayComponent());
    ASSERT_NE (list, nullptr);

    // Nothing chosen, in the folder itself and above it: no question, nothing deleted.
    for (const auto& folder : { user, root })
    {
        SCOPED_TRACE (folder.getFileName());
        browser.setRoot (folder);
        browser.setFileName ({});
        ASSERT_TRUE (gui::pumpUntil ([&] { return list->getModel()->getNumRows() > 0; }));
        click (e.deleteButton);
        gui::pumpPending();
        EXPECT_EQ (e.deleteQuestion, nullptr);
        // The load dialog stays the modal window: no question was opened.
        EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), e.loadDialog.dialog.get());
        EXPECT_TRUE (user.getChildFile ("A.cndr").existsAsFile());
    }

    // A folder or a file chosen by its row: the question says what goes, and Return and
    // Space, sent as the window system sends a key (to the button with the keyboard
    // focus first), answer Cancel. The question once opened with the focus on Delete.
    const auto choose = [&] (const juce::File& entry)
    {
        return gui::pumpUntil (
            [&]
            {
                for (int r = 0; r < list->getModel()->getNumRows(); ++r)
                {
                    list->selectRow (r);
                    if (browser.getHighlightedFile() == entry)
                        return true;
                }
                return false;
            });
    };
    const auto chooseUser = [&] { return choose (user); };
    const auto top = root.getChildFile ("Top.cndr");
    const juce::KeyPress returnKey (juce::KeyPress::returnKey), spaceKey (juce::KeyPress::spaceKey);
    const struct
    {
        juce::File entry;
        const char* title;
        const char* message;
    } chosen[] = { { user, "Delete directory?", "Delete \"user\"? It holds 2 patches." },
                   { top, "Delete patch?", "Delete \"Top.cndr\"?" } };

    for (const auto& c : chosen)
        for (const auto& key : { returnKey, spaceKey })
        {
            SCOPED_TRACE (c.entry.getFileName() + " " + key.getTextDescription());
            ASSERT_TRUE (choose (c.entry));
            click (e.deleteButton);
            ASSERT_NE (e.deleteQuestion, nullptr);
            EXPECT_EQ (e.deleteQuestion->getName(), c.title);
            EXPECT_EQ (messageOf (*e.deleteQuestion), c.message);
            juce::Component::SafePointer<juce::Component> question (e.deleteQuestion.get());
            // Waits until the question holds the keyboard focus, or is gone.
            ASSERT_TRUE (gui::pumpUntil ([&] { return question == nullptr || question->hasKeyboardFocus (true); }));
            ASSERT_NE (question, nullptr);
            EXPECT_EQ (juce::Component::getCurrentlyFocusedComponent(), findButton (*question, "Cancel"));
            ASSERT_NE (question->getPeer(), nullptr);
            // Sent through the peer, as a real key is, so the focused component gets it first;
            // both keys must answer Cancel.
            EXPECT_TRUE (question->getPeer()->handleKeyPress (key));
            ASSERT_TRUE (gui::pumpUntil ([&] { return question == nullptr; }));
            // Nothing was deleted by either key, inside the folder or at the top.
            EXPECT_TRUE (user.getChildFile ("Deeper/B.cndr").existsAsFile());
            EXPECT_TRUE (top.existsAsFile());
        }

    ASSERT_TRUE (chooseUser());
    click (e.deleteButton);
    ASSERT_NE (e.deleteQuestion, nullptr);
    answer (*e.deleteQuestion, "Delete");
    EXPECT_FALSE (user.exists());
    EXPECT_TRUE (root.getChildFile ("Top.cndr").existsAsFile());

    // The folder on view removed by another program while a question about a preset in
    // it is open: the dialog shows the nearest folder still there.
    preset ("user/C.cndr", param ("grind", 0.4f));
    browser.setRoot (user);
    browser.setFileName ("C.cndr");
    click (e.deleteButton);
    ASSERT_NE (e.deleteQuestion, nullptr);
    EXPECT_EQ (e.deleteQuestion->getName(), "Delete patch?");
    // The folder on view is removed outside the editor while the question about C is open, so the
    // answer fails and the browser moves up to the patch folder.
    ASSERT_TRUE (user.deleteRecursively());
    answer (*e.deleteQuestion, "Delete");
    auto* failure = waitForAlert ("Delete Failed");
    ASSERT_NE (failure, nullptr);
    answer (*failure, "OK");
    EXPECT_EQ (browser.getRoot(), root);

    e.loadDialog.dialog->exitModalState (0);
    ASSERT_TRUE (gui::pumpUntil ([&] { return ! e.loadDialog.isOpen(); }));
}

TEST_F (PresetDialogs, ViewShowsTheFolderOfTheOpenDialogThroughTheLauncher)
{
    // A stand-in for xdg-open, first on PATH, that writes down its arguments.
    const auto bin = gui::temporaryHome().getChildFile ("bin");
    const auto record = gui::temporaryHome().getChildFile ("opened.txt");
    ASSERT_TRUE (bin.createDirectory());
    const auto stub = bin.getChildFile ("xdg-open");
    // The script writes its arguments, one per line, to a .part file and renames it, so the wait
    // below never reads a half-written record.
    ASSERT_TRUE (stub.replaceWithText ("#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" + record.getFullPathName()
                                           + ".part\"\n"
                                             "mv \""
                                           + record.getFullPathName() + ".part\" \"" + record.getFullPathName()
                                           + "\"\n",
                                       false, false, "\n"));
    ASSERT_TRUE (stub.setExecutePermission (true));
    // old is a member initializer, so PATH is read before the constructor body replaces it, and
    // the destructor puts it back.
    struct ScopedPath
    {
        explicit ScopedPath (const juce::String& path) { setenv ("PATH", path.toRawUTF8(), 1); }
        ~ScopedPath() { setenv ("PATH", old.toRawUTF8(), 1); }
        const juce::String old { std::getenv ("PATH") };
    } path (bin.getFullPathName() + ":/usr/bin:/bin");

    auto& e = *editor;
    // A folder name a shell would take apart arrives whole.
    const auto elsewhere = gui::temporaryHome().getChildFile ("elsewhere $(touch canary) \"`x`");
    ASSERT_TRUE (elsewhere.createDirectory());
    for (const bool load : { false, true })
    {
        SCOPED_TRACE (load);
        record.deleteFile();
        if (load)
        {
            click (e.loadButton);
            e.loadDialog.browser->setRoot (elsewhere);
        }
        else
        {
            click (e.saveButton);
        }
        click (e.viewButton);
        ASSERT_TRUE (gui::pumpUntil ([&] { return record.existsAsFile(); }));
        // The path arrives as a single argument, so the record is that path and one newline.
        EXPECT_EQ (record.loadFileAsString(), (load ? elsewhere : root).getFullPathName() + "\n");

        auto& handle = load ? e.loadDialog : e.saveDialog;
        // Cancel closes whichever dialog was opened before the next pass.
        findButton (*handle.dialog, "Cancel")->triggerClick();
        ASSERT_TRUE (gui::pumpUntil ([&] { return ! handle.isOpen(); }));
    }
}

TEST_F (PresetDialogs, AReplacedDialogsLateAnswerLeavesItsSuccessorAlone)
{
    auto& e = *editor;
    for (auto* handle : { &e.saveDialog, &e.loadDialog })
    {
        // Opens the save or the load dialog, whichever handle is under test.
        const auto open = [&] { handle == &e.saveDialog ? e.openSaveDialog() : e.openLoadDialog(); };
        open();
        juce::Component::SafePointer<juce::Component> first (handle->dialog.get());
        open();   // the first dialog goes, and its callback runs later with "cancelled"
        ASSERT_TRUE (handle->isOpen());
        ASSERT_EQ (first, nullptr);
        // The first dialog's late callback runs here and must leave the second open, with the
        // dialog face in place.
        gui::pumpPending();
        EXPECT_TRUE (handle->isOpen());
        EXPECT_TRUE (usesDialogFace());
        handle->dialog->exitModalState (0);
        ASSERT_TRUE (gui::pumpUntil ([&] { return ! handle->isOpen(); }));
        EXPECT_TRUE (usesInterfaceFace());
    }

    preset ("Doomed.cndr", param ("grind", 0.4f));
    e.openLoadDialog();
    e.loadDialog.browser->setFileName ("Doomed.cndr");
    // The same for the delete question: a second ask replaces the first, and exiting the second
    // with 0 leaves Doomed on disk.
    e.askToDeleteSelectedEntry();
    juce::Component::SafePointer<juce::Component> firstQuestion (e.deleteQuestion.get());
    e.askToDeleteSelectedEntry();
    ASSERT_EQ (firstQuestion, nullptr);
    gui::pumpPending();
    ASSERT_NE (e.deleteQuestion, nullptr);
    e.deleteQuestion->exitModalState (0);
    ASSERT_TRUE (gui::pumpUntil ([&] { return e.deleteQuestion == nullptr; }));
    EXPECT_TRUE (root.getChildFile ("Doomed.cndr").existsAsFile());
    e.loadDialog.dialog->exitModalState (0);
    ASSERT_TRUE (gui::pumpUntil ([&] { return ! e.loadDialog.isOpen(); }));
}

// Texts keep the face they were drawn in until painted again, so every window of the
// process is repainted when the face changes: a button hovered while a dialog was open
// went on showing the dialog face after it closed.
TEST_F (PresetDialogs, OpeningAndClosingADialogRepaintsTheWindowsInTheNewFace)
{
    // Counts whole-component invalidations on the editor without drawing anything.
    struct WholeRepaints : juce::CachedComponentImage
    {
        void paint (juce::Graphics&) override {}
        bool invalidateAll() override
        {
            ++count;
            return false;
        }
        bool invalidate (const juce::Rectangle<int>&) override { return false; }
        void releaseResources() override {}
        int count = 0;
    };

    auto& e = *editor;
    // The timer is stopped so the editor's own ticks add no repaints, and it is put on the desktop
    // as a window of the process.
    e.stopTimer();
    e.addToDesktop (0);
    e.setVisible (true);
    auto* marks = new WholeRepaints();
    // The component takes ownership of marks; passing nullptr at the end deletes it.
    e.setCachedComponentImage (marks);

    const std::pair<const char*, std::function<void()>> cases[] = {
        { "save", [&] { e.openSaveDialog(); } },
        { "load", [&] { e.openLoadDialog(); } },
    };
    for (const auto& [what, open] : cases)
    {
        SCOPED_TRACE (what);
        marks->count = 0;
        open();
        ASSERT_TRUE (usesDialogFace());
        const int afterOpening = marks->count;
        EXPECT_GE (afterOpening, 1);

        auto& slot = e.saveDialog.isOpen() ? e.saveDialog : e.loadDialog;
        slot.dialog->exitModalState (0);
        ASSERT_TRUE (gui::pumpUntil ([&] { return ! slot.isOpen(); }));
        EXPECT_TRUE (usesInterfaceFace());
        // Closing must cause at least one more whole repaint than opening did.
        EXPECT_GT (marks->count, afterOpening);
    }
    e.setCachedComponentImage (nullptr);
}

// The labels of the window behind a dialog take the dialog face while it is open, and
// after it closed draw exactly as before it opened, even when the window was laid out
// anew in the meantime (its labels then got new fonts, first drawn in the dialog face).
TEST_F (PresetDialogs, AfterADialogTheLabelsDrawAsBefore)
{
    auto& e = *editor;
    e.stopTimer();
    e.addToDesktop (0);
    e.setVisible (true);
    gui::pumpPending();
    const auto size = e.getBounds();

    std::vector<juce::Label*> labels;
    // Gathers showing labels with text in the default sans-serif face, the ones the face switch
    // changes.
    const std::function<void (juce::Component&)> collect = [&] (juce::Component& c)
    {
        if (auto* label = dynamic_cast<juce::Label*> (&c);
            label != nullptr && label->isShowing() && label->getText().isNotEmpty()
            && label->getFont().getTypefaceName() == juce::Font::getDefaultSansSerifFontName())
            labels.push_back (label);
        for (auto* child : c.getChildren())
            collect (*child);
    };
    collect (e);
    ASSERT_FALSE (labels.empty());
    std::vector<juce::Image> before;
    // Reference images taken before any dialog opens.
    for (auto* label : labels)
        before.push_back (gui::render (*label));

    const std::pair<const char*, std::function<void()>> cases[] = {
        { "save", [&] { e.openSaveDialog(); } },
        { "load", [&] { e.openLoadDialog(); } },
    };
    for (const auto& [what, open] : cases)
    {
        SCOPED_TRACE (what);
        open();
        ASSERT_TRUE (usesDialogFace());
        for (size_t i = 0; i < labels.size(); ++i)
            EXPECT_FALSE (gui::samePixels (gui::render (*labels[i]), before[i])) << labels[i]->getText();
        // A shrink and restore lays the window out anew with the dialog open, and rendering the
        // labels then draws their new fonts first in the dialog face.
        e.setSize (size.getWidth() * 3 / 4, size.getHeight() * 3 / 4);
        e.setSize (size.getWidth(), size.getHeight());
        for (auto* label : labels)
            gui::render (*label);

        auto& slot = e.saveDialog.isOpen() ? e.saveDialog : e.loadDialog;
        slot.dialog->exitModalState (0);
        ASSERT_TRUE (gui::pumpUntil ([&] { return ! slot.isOpen(); }));
        ASSERT_TRUE (usesInterfaceFace());
        for (size_t i = 0; i < labels.size(); ++i)
            EXPECT_TRUE (gui::samePixels (gui::render (*labels[i]), before[i])) << labels[i]->getText();
    }
}

TEST_F (PresetDialogs, ClosingTheEditorWithADialogOpenRestoresTheFace)
{
    struct Case
    {
        const char* what;
        std::function<void (CGAPE&)> open;
    };
    const Case cases[] = {
        { "save", [] (CGAPE& e) { e.openSaveDialog(); } },
        { "load", [] (CGAPE& e) { e.openLoadDialog(); } },
        { "delete question",
          [] (CGAPE& e)
          {
              e.openLoadDialog();
              e.loadDialog.browser->setFileName ("Doomed.cndr");
              e.askToDeleteSelectedEntry();
          } },
    };
    // The delete case needs a file to ask about.
    preset ("Doomed.cndr", param ("grind", 0.4f));
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Each case ends with the editor destroyed, so the next one builds a new editor.
        if (editor == nullptr)
            editor = std::make_unique<CGAPE> (processor);
        c.open (*editor);
        ASSERT_TRUE (usesDialogFace());
        ASSERT_GE (juce::Component::getNumCurrentlyModalComponents(), 1);
        // Set while the dialogs are open, so the final check shows their callbacks, run without an
        // editor, left the processor's name alone.
        processor.patchName = "Before";

        // Destroying the editor must put the interface face back at once, before any callback has
        // run.
        editor.reset();
        EXPECT_TRUE (usesInterfaceFace());
        // The dialogs' callbacks now run and find no editor.
        ASSERT_TRUE (gui::pumpUntil ([] { return juce::Component::getNumCurrentlyModalComponents() == 0; }));
        gui::pumpPending();
        EXPECT_TRUE (usesInterfaceFace());
        EXPECT_EQ (processor.patchName, "Before");
    }
}
