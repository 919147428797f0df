#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "PluginProcessor.h"
#include "editor/EditorLayout.h"
#include "editor/EditorLooks.h"
#include "editor/EditorParameters.h"
#include "editor/RefreshDriver.h"
#include "editor/overlays/ChainOverlay.h"
#include "editor/overlays/HelpOverlay.h"
#include "editor/overlays/NoticeOverlays.h"
#include "editor/overlays/SettingsOverlay.h"
#include "editor/sections/DelaySection.h"
#include "editor/sections/GrindSection.h"
#include "editor/sections/OutputSection.h"
#include "editor/sections/PresetBar.h"
#include "editor/sections/ModuleRows.h"
#include "editor/widgets/EditorWidgets.h"
#include "kit/QWButton.h"
#include "kit/QWImgAni.h"
#include "kit/QWPlotter.h"
#include "kit/QWSlider.h"
#include "services/EditorSettings.h"
#include "services/HelpPages.h"
#include "services/UpdateChecker.h"
#include "services/PresetLibrary.h"
#include "visualizers/CombFilterVisualizer.h"
#include "visualizers/FlangerVisualizer.h"
#include "visualizers/LfoFilterVisualizer.h"
#include "visualizers/PhaserVisualizer.h"
#include "visualizers/ReverbVisualizer.h"
#include "visualizers/StereoVisualizerComponent.h"
#include "visualizers/TremoloVisualizer.h"

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

// The plug-in window. It owns every widget of the interface; the small widget classes
// nested here only draw what the editor writes into them from its refresh timer, and
// never read the processor themselves.
class CGAPE : public juce::AudioProcessorEditor,
              public EditorSettings,
              public juce::Timer,
              public juce::ValueTree::Listener
{
public:
    explicit CGAPE (CGAP& p);
    ~CGAPE() override;

    // The editor's widgets and overlays are classes of their own; the names they had
    // inside the editor stay valid.
    using BorderedSlider = cgeditor::BorderedSlider;
    using GateSlider = cgeditor::GateSlider;
    using SpeedSlider = cgeditor::SpeedSlider;
    using DelayWidthSlider = cgeditor::DelayWidthSlider;
    using SlewSlider = cgeditor::SlewSlider;
    using VUMeter = cgeditor::VUMeter;
    using BorderedTextButton = cgeditor::BorderedTextButton;
    using BorderedImageButton = cgeditor::BorderedImageButton;
    using DelayRightClickHandler = cgeditor::DelayRightClickHandler;
    using RandomizeRightClickHandler = cgeditor::RandomizeRightClickHandler;
    using SwitchableTooltipWindow = cgeditor::SwitchableTooltipWindow;
    using AspectConstrainer = cgeditor::AspectConstrainer;
    using OverlayBase = cgeditor::OverlayBase;
    using SettingsOverlay = cgeditor::SettingsOverlay;
    using HelpOverlay = cgeditor::HelpOverlay;
    using SplashOverlay = cgeditor::SplashOverlay;
    using UpdateOverlay = cgeditor::UpdateOverlay;
    using BgAnimWarningOverlay = cgeditor::BgAnimWarningOverlay;
    using ChainOverlay = cgeditor::ChainOverlay;

    using FileDialogHandle = cgeditor::FileDialogHandle;

    //==========================================================================
    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    void focusGained (FocusChangeType cause) override;
    void resized() override;
    void timerCallback() override;
    void valueTreeRedirected (juce::ValueTree& tree) override;

    void updateLinkButton();
    void updateDelayButtonStates();
    void updateRoutingButton();
    void updateBitcrushAlgoButton();
    void updateSaturationPlot (float drive);
    void updateWaveFoldPlot (float fold, float symmetry);
    void performUpdateCheck (std::function<void (bool connected, bool updateAvailable, juce::String url)> callback);
    void scanPatchFiles();
    void loadBgThemeFrames (int theme);
    void loadCanvasFrames();
    void refreshBlurredBg();

    // Module tables indexed by module id 0..14.
    static const std::array<const char*, modules::count> chainNames;
    static const std::array<const char*, modules::count> chainLabels;

    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;
    using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;
    // Where a section keeps a binding or a listener, named as the editor names it.
    using SliderSlot = std::unique_ptr<SliderAttachment>;
    using ButtonSlot = std::unique_ptr<ButtonAttachment>;
    using ListenerSlot = std::unique_ptr<juce::AudioProcessorValueTreeState::Listener>;

    //==========================================================================
    std::vector<juce::File> patchFiles;
    juce::File currentPatchFolder;
    CGAP& processorRef;
    EditorParameters editorParams { processorRef.parameters };

    // The preset bar, and the names its controls and dialogs have always had on the editor.
    cgeditor::PresetBar presetBar { *this };
    juce::TextEditor& patchNameEditor = presetBar.patchNameEditor;
    juce::TextButton &prevPatchButton = presetBar.prevPatchButton, &nextPatchButton = presetBar.nextPatchButton,
                     &saveButton = presetBar.saveButton, &loadButton = presetBar.loadButton,
                     &deleteButton = presetBar.deleteButton, &viewButton = presetBar.viewButton,
                     &initButton = presetBar.initButton;
    BorderedImageButton& diceButton = presetBar.diceButton;
    std::unique_ptr<FileDialogLookAndFeel>& fileDialogLaf = presetBar.fileDialogLaf;
    FileDialogHandle &saveDialog = presetBar.saveDialog, &loadDialog = presetBar.loadDialog;
    std::unique_ptr<juce::AlertWindow>& deleteQuestion = presetBar.deleteQuestion;
    RandomizeRightClickHandler& randomizeRightClickHandler = presetBar.randomizeRightClickHandler;

    SwitchableTooltipWindow tooltipWindow { this, tooltipsEnabled };
    cgeditor::TooltipPolling tooltipPolling { *this, tooltipWindow };
    VisualizerComponent scopeView;
    LfoFilterVisualizer wowChorusView, saturationView, waveFoldView;
    ReverbVisualizer reverbView;
    FlangerVisualizer flangerView;
    PhaserVisualizer phaserView;
    CombFilterVisualizer combView;
    StereoVisualizerComponent stereoView;
    TremoloVisualizer tremoloView;
    LfoFilterVisualizer lowPassView, highPassView;
    QWImgAni canvasAnimator, bgAnimator;
    juce::TextButton resyncButton { "s" }, routeButton { "A" };
    juce::ImageButton logoButton;

    // Looks outlive the controls that use them: declared first, they die last.
    QWButton::PhaseButtonLookAndFeel phaseLookAndFeel;

    // The delay block, and the names its controls have always had on the editor.
    cgeditor::DelaySection delay { *this };
    QWButton::FreezeButtonLookAndFeel& freezeLookAndFeel = delay.freezeLookAndFeel;
    juce::TextButton &slowDelayButton = delay.slowDelayButton, &linkButton = delay.linkButton,
                     &freezeButton = delay.freezeButton, &delayFreeButton = delay.delayFreeButton;
    juce::TextButton (&delayTapLButtons)[8] = delay.delayTapLButtons;
    juce::TextButton (&delayTapRButtons)[8] = delay.delayTapRButtons;
    juce::Slider &delayTimeLSlider = delay.delayTimeLSlider, &delayTimeRSlider = delay.delayTimeRSlider;
    juce::Label &delayTimeLLabel = delay.delayTimeLLabel, &delayTimeRLabel = delay.delayTimeRLabel,
                &delayMixLLabel = delay.delayMixLLabel, &delayMixRLabel = delay.delayMixRLabel;
    DelayWidthSlider& delayWidthSlider = delay.delayWidthSlider;
    QWSlider &delayMixLKnob = delay.delayMixLKnob, &delayMixRKnob = delay.delayMixRKnob;
    ButtonSlot &slowDelayButtonAttachment = delay.slowDelayButtonAttachment,
               &freezeButtonAttachment = delay.freezeButtonAttachment,
               &delayFreeButtonAttachment = delay.delayFreeButtonAttachment;
    SliderSlot &delayTimeLSliderAttachment = delay.delayTimeLSliderAttachment,
               &delayTimeRSliderAttachment = delay.delayTimeRSliderAttachment,
               &delayWidthSliderAttachment = delay.delayWidthSliderAttachment,
               &delayMixLKnobAttachment = delay.delayMixLKnobAttachment,
               &delayMixRKnobAttachment = delay.delayMixRKnobAttachment;
    ListenerSlot &linkListener = delay.linkListener, &delayTimeLListener = delay.delayTimeLListener,
                 &delayTimeRListener = delay.delayTimeRListener;
    DelayRightClickHandler& delayRightClickHandler = delay.delayRightClickHandler;
    bool& linkSyncGuard = delay.linkSyncGuard;
    std::vector<const juce::Slider*>& delayControlsInHand = delay.delayControlsInHand;

    // The Grind block, and the names its controls have always had on the editor.
    cgeditor::GrindSection grind { *this };
    QWSlider& grindKnob = grind.grindKnob;
    juce::Label &grindLabel = grind.grindLabel, &gateLabel = grind.gateLabel, &speedLabel = grind.speedLabel,
                &grindLfoLabel = grind.grindLfoLabel;
    juce::TextButton (&algoButtons)[8] = grind.algoButtons;
    juce::TextButton &quantizeButton = grind.quantizeButton, &antiAliasButton = grind.antiAliasButton,
                     &grindLfoButton = grind.grindLfoButton, &grindLfoFreeButton = grind.grindLfoFreeButton,
                     &grindLfoEditButton = grind.grindLfoEditButton;
    SlewSlider& slewSlider = grind.slewSlider;
    GateSlider& gateSlider = grind.gateSlider;
    SpeedSlider& speedSlider = grind.speedSlider;
    SliderSlot &grindKnobAttachment = grind.grindKnobAttachment, &slewSliderAttachment = grind.slewSliderAttachment,
               &wowSpeedAttachment = grind.wowSpeedAttachment, &gateAttachment = grind.gateAttachment,
               &grindRateAttachment = grind.grindRateAttachment, &grindDepthAttachment = grind.grindDepthAttachment,
               &grindPhaseShapeAttachment = grind.grindPhaseShapeAttachment;
    ButtonSlot &quantizeButtonAttachment = grind.quantizeButtonAttachment,
               &antiAliasButtonAttachment = grind.antiAliasButtonAttachment;
    ListenerSlot &bitcrushAlgoListener = grind.bitcrushAlgoListener,
                 &grindLfoEnableListener = grind.grindLfoEnableListener;
    std::function<void (bool enabled, int editMode)>& applyGrindLfoView = grind.applyGrindLfoView;

    // The output block, and the names its controls have always had on the editor.
    cgeditor::OutputSection output { *this };
    QWSlider &mixKnob = output.mixKnob, &outputKnob = output.outputKnob;
    juce::Label &mixLabel = output.mixLabel, &outputLabel = output.outputLabel;
    juce::TextButton &limiterButton = output.limiterButton, &autogainButton = output.autogainButton,
                     &oversampleButton = output.oversampleButton, &bypassButton = output.bypassButton;
    VUMeter& vuMeter = output.vuMeter;
    SliderSlot &mixKnobAttachment = output.mixKnobAttachment, &outputKnobAttachment = output.outputKnobAttachment;
    ButtonSlot &limiterButtonAttachment = output.limiterButtonAttachment,
               &autogainButtonAttachment = output.autogainButtonAttachment,
               &oversampleButtonAttachment = output.oversampleButtonAttachment,
               &bypassButtonAttachment = output.bypassButtonAttachment;

    // The six rows of paired modules, each with its knobs, pills, switches and LFO buttons.
    cgeditor::ModulePairSection moduleRows[cgeditor::moduleRowCount] {
        { cgeditor::moduleRowDescription (cgeditor::noiseTremoloRow), stereoView, tremoloView },
        { cgeditor::moduleRowDescription (cgeditor::satFoldRow), saturationView, waveFoldView },
        { cgeditor::moduleRowDescription (cgeditor::hpSplitRow), highPassView, highPassView },
        { cgeditor::moduleRowDescription (cgeditor::lpCombRow), lowPassView, combView },
        { cgeditor::moduleRowDescription (cgeditor::reverbFlangerRow), reverbView, flangerView },
        { cgeditor::moduleRowDescription (cgeditor::wowPhaserRow), wowChorusView, phaserView }
    };
    // The rows' controls by the names they have always had.
    QWSlider &noiseKnob = moduleRows[0].modules[0].knobs[0], &widthKnob = moduleRows[0].modules[0].knobs[1],
             &vibratoDepthKnob = moduleRows[0].modules[1].knobs[0],
             &tremoloShapeKnob = moduleRows[0].modules[1].knobs[1], &satDriveKnob = moduleRows[1].modules[0].knobs[0],
             &satToneKnob = moduleRows[1].modules[0].knobs[1], &wfFoldKnob = moduleRows[1].modules[1].knobs[0],
             &wfSymmetryKnob = moduleRows[1].modules[1].knobs[1], &hpCutKnob = moduleRows[2].modules[0].knobs[0],
             &hpResKnob = moduleRows[2].modules[0].knobs[1], &splitCutKnob = moduleRows[2].modules[1].knobs[0],
             &splitResKnob = moduleRows[2].modules[1].knobs[1], &lpCutKnob = moduleRows[3].modules[0].knobs[0],
             &lpResKnob = moduleRows[3].modules[0].knobs[1], &combFreqKnob = moduleRows[3].modules[1].knobs[0],
             &combFeedbackKnob = moduleRows[3].modules[1].knobs[1], &reverbSizeKnob = moduleRows[4].modules[0].knobs[0],
             &reverbMixKnob = moduleRows[4].modules[0].knobs[1], &flangerDepthKnob = moduleRows[4].modules[1].knobs[0],
             &flangerRateKnob = moduleRows[4].modules[1].knobs[1], &wowFlutterKnob = moduleRows[5].modules[0].knobs[0],
             &chorusKnob = moduleRows[5].modules[0].knobs[1], &phaserDepthKnob = moduleRows[5].modules[1].knobs[0],
             &phaserRateKnob = moduleRows[5].modules[1].knobs[1];
    juce::Label &noiseLabel = moduleRows[0].modules[0].labels[0], &widthLabel = moduleRows[0].modules[0].labels[1],
                &vibratoDepthLabel = moduleRows[0].modules[1].labels[0],
                &tremoloShapeLabel = moduleRows[0].modules[1].labels[1],
                &satDriveLabel = moduleRows[1].modules[0].labels[0], &satToneLabel = moduleRows[1].modules[0].labels[1],
                &wfFoldLabel = moduleRows[1].modules[1].labels[0],
                &wfSymmetryLabel = moduleRows[1].modules[1].labels[1], &hpCutLabel = moduleRows[2].modules[0].labels[0],
                &hpResLabel = moduleRows[2].modules[0].labels[1], &splitCutLabel = moduleRows[2].modules[1].labels[0],
                &splitResLabel = moduleRows[2].modules[1].labels[1], &lpCutLabel = moduleRows[3].modules[0].labels[0],
                &lpResLabel = moduleRows[3].modules[0].labels[1], &combFreqLabel = moduleRows[3].modules[1].labels[0],
                &combFeedbackLabel = moduleRows[3].modules[1].labels[1],
                &reverbSizeLabel = moduleRows[4].modules[0].labels[0],
                &reverbMixLabel = moduleRows[4].modules[0].labels[1],
                &flangerDepthLabel = moduleRows[4].modules[1].labels[0],
                &flangerRateLabel = moduleRows[4].modules[1].labels[1],
                &wowFlutterLabel = moduleRows[5].modules[0].labels[0],
                &chorusLabel = moduleRows[5].modules[0].labels[1],
                &phaserDepthLabel = moduleRows[5].modules[1].labels[0],
                &phaserRateLabel = moduleRows[5].modules[1].labels[1];
    juce::TextButton &bypassNoiseWidthButton = moduleRows[0].modules[0].pill,
                     &bypassTremoloButton = moduleRows[0].modules[1].pill,
                     &bypassSatButton = moduleRows[1].modules[0].pill, &bypassWfButton = moduleRows[1].modules[1].pill,
                     &bypassHpButton = moduleRows[2].modules[0].pill,
                     &bypassSplitButton = moduleRows[2].modules[1].pill,
                     &bypassLpButton = moduleRows[3].modules[0].pill, &bypassCombButton = moduleRows[3].modules[1].pill,
                     &bypassReverbButton = moduleRows[4].modules[0].pill,
                     &bypassFlangerButton = moduleRows[4].modules[1].pill,
                     &bypassWowChorusButton = moduleRows[5].modules[0].pill,
                     &bypassPhaserButton = moduleRows[5].modules[1].pill;
    juce::TextButton &tremoloModeButton = moduleRows[0].pageSwitch, &wfModeButton = moduleRows[1].pageSwitch,
                     &splitModeButton = moduleRows[2].pageSwitch, &combModeButton = moduleRows[3].pageSwitch,
                     &flangerModeButton = moduleRows[4].pageSwitch, &phaserWowModeButton = moduleRows[5].pageSwitch;
    juce::TextButton &autogainSatButton = *moduleRows[1].modules[0].extra,
                     &autogainWavefoldButton = *moduleRows[1].modules[1].extra,
                     &splitFilterButton = *moduleRows[2].modules[1].extra;
    juce::TextButton &noiseLfoModeButton = *moduleRows[0].modules[0].lfo.mode,
                     &satLfoModeButton = *moduleRows[1].modules[0].lfo.mode,
                     &wfLfoModeButton = *moduleRows[1].modules[1].lfo.mode,
                     &hpfLfoModeButton = *moduleRows[2].modules[0].lfo.mode,
                     &splitLfoModeButton = *moduleRows[2].modules[1].lfo.mode,
                     &lpfLfoModeButton = *moduleRows[3].modules[0].lfo.mode,
                     &combLfoModeButton = *moduleRows[3].modules[1].lfo.mode,
                     &reverbLfoModeButton = *moduleRows[4].modules[0].lfo.mode,
                     &flangerLfoModeButton = *moduleRows[4].modules[1].lfo.mode,
                     &wowLfoModeButton = *moduleRows[5].modules[0].lfo.mode,
                     &phaserLfoModeButton = *moduleRows[5].modules[1].lfo.mode;
    juce::TextButton &noiseLfoFreeButton = moduleRows[0].modules[0].lfo.free,
                     &tremoloFreeButton = moduleRows[0].modules[1].lfo.free,
                     &satLfoFreeButton = moduleRows[1].modules[0].lfo.free,
                     &wfLfoFreeButton = moduleRows[1].modules[1].lfo.free,
                     &hpfLfoFreeButton = moduleRows[2].modules[0].lfo.free,
                     &splitLfoFreeButton = moduleRows[2].modules[1].lfo.free,
                     &lpfLfoFreeButton = moduleRows[3].modules[0].lfo.free,
                     &combLfoFreeButton = moduleRows[3].modules[1].lfo.free,
                     &reverbLfoFreeButton = moduleRows[4].modules[0].lfo.free,
                     &flangerLfoFreeButton = moduleRows[4].modules[1].lfo.free,
                     &wowLfoFreeButton = moduleRows[5].modules[0].lfo.free,
                     &phaserLfoFreeButton = moduleRows[5].modules[1].lfo.free;
    juce::TextButton &noiseLfoEditButton = moduleRows[0].modules[0].lfo.edit,
                     &tremoloEditButton = moduleRows[0].modules[1].lfo.edit,
                     &satLfoEditButton = moduleRows[1].modules[0].lfo.edit,
                     &wfLfoEditButton = moduleRows[1].modules[1].lfo.edit,
                     &hpfLfoEditButton = moduleRows[2].modules[0].lfo.edit,
                     &splitLfoEditButton = moduleRows[2].modules[1].lfo.edit,
                     &lpfLfoEditButton = moduleRows[3].modules[0].lfo.edit,
                     &combLfoEditButton = moduleRows[3].modules[1].lfo.edit,
                     &reverbLfoEditButton = moduleRows[4].modules[0].lfo.edit,
                     &flangerLfoEditButton = moduleRows[4].modules[1].lfo.edit,
                     &wowLfoEditButton = moduleRows[5].modules[0].lfo.edit,
                     &phaserLfoEditButton = moduleRows[5].modules[1].lfo.edit;
    BorderedTextButton helpButton;
    BorderedImageButton settingsButton;


    bool rightClickPending = false;   // the last press on a watched control was a right click
    float viewAnimPhase = 0.0f;
    float wowDrawPhase = 0.0f;
    // What the saturation and wave-fold curves were last built from: the same values build the same curve.
    float saturationPlotDrive = -1.0f, foldPlotFold = -1.0f, foldPlotSymmetry = -1.0f;
    juce::Image blurredBackground;
    juce::Image logoImage;
    juce::ImageComponent backgroundLogo;
    // Made ready off the message thread: the first page once the editor has stood at its
    // size for a moment, the other two when the help opens.
    HelpPages helpPages { helpPageSources() };
    juce::Image sunImage, moonImage;
    int helpPage = 0;
    std::vector<juce::Image> canvasFrames, darkFrames, lightFrames, pinkBlueFrames;
    bool settingsOpen = false;
    SettingsOverlay settingsOverlay { *this };
    HelpOverlay helpOverlay { *this };
    SplashOverlay splashOverlay { *this };
    UpdateOverlay updateOverlay { *this };
    BgAnimWarningOverlay bgAnimWarningOverlay { *this };
    std::array<int, modules::count> chainOrder = CGAP::defaultChainOrder;
    int chainDragSlot = -1;
    bool chainOrderDirty = false;
    ChainOverlay chainOverlay { *this };
    // Taken by an overlay that closes under a press at `at` (in the overlay's coordinates):
    // the rest of that click stays off the control beneath.
    cgeditor::ClickShield clickShield;
    void shieldRestOfClick (const juce::Component& overlay, juce::Point<int> at)
    {
        clickShield.cover (*this, getLocalPoint (&overlay, at));
    }
    // Likewise for an overlay's button that closes it on release.
    void shieldRestOfClick (const juce::Component& button)
    {
        clickShield.cover (
            *this,
            getLocalArea (button.getParentComponent(), button.getBounds()).expanded (cgeditor::ClickShield::tolerance));
    }
    AspectConstrainer aspectConstrainer;

    //==========================================================================
    // Top bar and notices
    void setUpTopBar();
    // What the start-up check's answer does: opens the update notice when there is a
    // newer version, nothing otherwise.
    void showUpdateNotice (bool connected, bool updateAvailable, const juce::String& downloadUrl);
    // The start-up check's callback; it does nothing once this editor is gone.
    std::function<void (bool, bool, juce::String)> startupUpdateCallback();
    static std::array<HelpPages::Source, HelpPages::count> helpPageSources();
    // Where this process's editors ask for updates: the product's update service. Empty:
    // no update service, so no check starts by itself and a requested one reports no
    // connection. Nothing in the product changes it; a test program, which links this
    // same code, gives a definition of its own that names its own server.
    static juce::String updateServerBase();
    std::unique_ptr<UpdateChecker> updateChecker;

    // Routing
    static const char* bypassParamFor (int moduleId);   // null for freeze and ids outside 0..14
    // Presets
    static juce::File patchDir();
    static juce::String displayName (const juce::File& file);
    void navigatePatch (int direction);
    void loadPatchFile (const juce::File& file);
    void initParameters();
    void mutateParameters();
    void openSaveDialog();
    void openLoadDialog();
    void askToDeleteSelectedEntry();
    void revealDialogFolder();
    void setUpPresetControls();
    // Runs a library operation with the editor's patchFiles and currentPatchFolder, which
    // the rest of the editor reads, brought in line before and after.
    void usePresetLibrary (const std::function<void (PresetLibrary&)>& operation);
    PresetLibrary presetLibrary { processorRef, *this };

    // LFO and delay controls
    void wireLfoControls();
    static double valueOnStepGrid (const juce::RangedAudioParameter& p);

    // Listeners and display refresh
    // What a parameter change (or a state replacement) asks the message thread to redo.
    enum RefreshKind : unsigned {
        refreshLink = 1u << 0,
        refreshAlgo = 1u << 1,
        refreshDelay = 1u << 2,
        refreshGrindLfo = 1u << 3,
        refreshState = 1u << 4
    };
    // Callable on any thread. On the message thread the refresh is posted (and does nothing
    // once the editor is gone); elsewhere, the audio thread above all, it only sets a bit
    // that the next tick takes up, so nothing is allocated or locked there.
    void noteRefresh (unsigned kinds);
    // Runs the refreshes named, on the message thread.
    void runRefresh (unsigned kinds);
    // Refreshes reported from other threads since the last tick, run now.
    void takePendingRefreshes();
    std::unique_ptr<juce::AudioProcessorValueTreeState::Listener> makeParameterListener (RefreshKind kind);
    std::atomic<unsigned> pendingRefresh { 0 };
    // The view and knob parts of the tick, in the order the tick runs them.
    void tickMetersAndAnimations();
    void tickViews();
    void tickPages();
    void tickLfoSettings();
    void tickMarkersAndFrames();
    // While the display drives the refresh, the phaser, flanger and comb views move with
    // its ticks instead of waking the message thread with timers of their own.
    void sweepViewsAnimatedByEditor (bool byEditor);
    void animateSweepViews (float seconds);
    // A parameter's live value in its own units, by its compile-checked index.
    float rawParam (int index) const noexcept { return editorParams.value (index); }
    juce::RangedAudioParameter& parameter (int index) const noexcept { return editorParams[index]; }
    // A control bound to its parameter for as long as the attachment lives.
    std::unique_ptr<SliderAttachment> attach (int index, juce::Slider& s) const
    {
        return std::make_unique<SliderAttachment> (processorRef.parameters, EditorParameters::id (index), s);
    }
    std::unique_ptr<ButtonAttachment> attach (int index, juce::Button& b) const
    {
        return std::make_unique<ButtonAttachment> (processorRef.parameters, EditorParameters::id (index), b);
    }
    // The processor's row of ids for one of its LFOs.
    static const LfoRow& lfoRow (LfoState CGAP::*lfo);
    using ReadoutKey = cgeditor::ReadoutKey;
    ReadoutKey& grindLfoShown = grind.grindLfoShown;
    ReadoutKey (&delayRateShown)[2] = delay.delayRateShown;

    // Backdrop
    // The frame list of a theme: 1 light, 2 pink-blue, any other number dark.
    std::vector<juce::Image>& themeFrames (int theme);
    // bgAnimator and canvasAnimator take the frames of the current theme or the canvas, at
    // the Grind knob's position while their animation is on, else at the first frame.
    void applyThemeFrames();
    void applyCanvasFrames();
    // An overlay's background: the blurred editor under a 35 % black veil while the blur is
    // on and a snapshot exists, else the overlay's own plain fill.
    void paintOverlayBackdrop (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour plainFill) const;
    int framesDecoded = 0;   // background and canvas frames decoded by this editor
    struct VeiledBackdrop
    {
        juce::Image source;   // the backdrop it was made from
        juce::Image image;
    };
    mutable VeiledBackdrop veiledBackdrop;   // the backdrop at overlay size, veil included
    juce::Image backdropSnapshot;   // the editor at full size, kept for the next backdrop

    // The refresh: ticked from the display's refresh while the editor is on a display,
    // by the editor's own timer otherwise. Declared last, so it stops before anything
    // it ticks is gone.
    cgeditor::RefreshDriver refreshDriver { *this,
                                            *this,
                                            { [this] { timerCallback(); },
                                              [this] (float seconds) { animateSweepViews (seconds); },
                                              [this] (bool byDisplay) { sweepViewsAnimatedByEditor (byDisplay); } } };

private:
    friend class cgeditor::DelaySection;
    friend class cgeditor::GrindSection;
    friend class cgeditor::OutputSection;
    friend class cgeditor::PresetBar;
    friend class cgeditor::ModulePairSection;
    friend class cgeditor::LfoControls;

    // The constructor's steps, in the order it takes them, and the set-up every control
    // of a kind shares.
    static void setUpTopButton (juce::TextButton& b, const char* tip);
    void setUpKnob (QWSlider& knob, juce::Label& label, std::unique_ptr<SliderAttachment>& attachment, int paramId,
                    const juce::String& caption);
    static void showPercent (QWSlider& knob);
    static void showHertz (QWSlider& knob, double upper);
    static void showRate (QWSlider& knob);
    void setUpBar (juce::Slider& s, std::unique_ptr<SliderAttachment>* attachment, int paramId, juce::Colour colour,
                   bool vertical);
    static void setUpCaption (juce::Label& label, const juce::String& caption, float height);
    void setUpToggle (juce::TextButton& b, std::unique_ptr<ButtonAttachment>& attachment, const char* caption,
                      int paramId, const char* tip);
    void setUpPill (juce::TextButton& b, std::unique_ptr<ButtonAttachment>& attachment, int paramId, const char* tip);
    void setUpViewSwitch (juce::TextButton& b, std::unique_ptr<ButtonAttachment>& attachment, const char* caption,
                          int paramId, juce::Colour on, const char* tip);
    void setUpModeButton (juce::TextButton& b, const char* tip);
    void setUpFreeButton (juce::TextButton& b);
    void setUpEditButton (juce::TextButton& b);
    void setUpLooks();
    void applySettings();
    void addBackdropViewsAndOverlays();
    void loadImagesAndFrames();
    void setUpTopBarButtons();
    void openWindow();
    void setUpNameField();
    void setUpKnobs();
    void setUpSwitchesAndDelayBars();
    void setUpModuleGroups();
    void setUpGrindBars();
    void setUpViews();
    void listenToParameters();
    void finishOpening();
    void fitLogoToButton();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CGAPE)
};
