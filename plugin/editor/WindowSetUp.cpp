// Opening the window: looks, settings, the back-to-front order of the backdrop, views,
// top bar and overlays, the frames, the window itself, the views' first state, the
// listeners and the splash.
#include "PluginEditor.h"

#include "kit/QWUI.h"
#include "services/ProductInfo.h"

#include "BinaryData.h"

namespace
{
using QWUI::recoloured;

juce::Image embedded (const void* data, int size) { return juce::ImageCache::getFromMemory (data, size); }
}   // namespace

// The looks, the default look's colours and the preset dialogs' look.
void CGAPE::setUpLooks()
{
    using namespace QWPalette;
    phaseLookAndFeel.icon = recoloured (embedded (BinaryData::edit_png, BinaryData::edit_pngSize), text);

    aspectConstrainer.setSizeLimits (EditorLayout::minWidth, EditorLayout::minHeight, EditorLayout::maxWidth,
                                     EditorLayout::maxHeight);


    // The display face and the colours every component of the process starts from.
    auto& defaultLook = juce::LookAndFeel::getDefaultLookAndFeel();
    defaultLook.setDefaultSansSerifTypeface (getTypeface());

    fileDialogLaf = std::make_unique<FileDialogLookAndFeel>();
    {
        auto& l = *fileDialogLaf;
        l.setColour (juce::DirectoryContentsDisplayComponent::highlightColourId, accent1);
        l.setColour (juce::DirectoryContentsDisplayComponent::textColourId, text);
        l.setColour (juce::DirectoryContentsDisplayComponent::highlightedTextColourId, text);
        l.setColour (juce::FileBrowserComponent::currentPathBoxBackgroundColourId, bgLighter);
        l.setColour (juce::FileBrowserComponent::currentPathBoxTextColourId, text);
        l.setColour (juce::FileBrowserComponent::currentPathBoxArrowColourId, accent1);
        l.setColour (juce::FileBrowserComponent::filenameBoxBackgroundColourId, bgLighter);
        l.setColour (juce::FileBrowserComponent::filenameBoxTextColourId, text);
        l.setColour (juce::FileChooserDialogBox::titleTextColourId, text);
        l.setColour (juce::ListBox::backgroundColourId, bg);
        l.setColour (juce::ListBox::outlineColourId, bgLight);
        l.setColour (juce::ListBox::textColourId, text);
        l.setColour (juce::TextButton::buttonColourId, bgLight);
        l.setColour (juce::TextButton::buttonOnColourId, bgLight);
        l.setColour (juce::TextButton::textColourOffId, text);
        l.setColour (juce::TextButton::textColourOnId, text);
        l.setColour (juce::TextEditor::outlineColourId, accent2);
        l.setColour (juce::TextEditor::focusedOutlineColourId, accent1);
        l.setColour (juce::TextEditor::highlightColourId, accent1);
        l.setColour (juce::ComboBox::outlineColourId, accent2);
        l.setColour (juce::ComboBox::focusedOutlineColourId, accent1);
        l.setColour (juce::ComboBox::buttonColourId, bgLight);
        l.setColour (juce::ScrollBar::thumbColourId, accent2);
        l.setColour (juce::ScrollBar::trackColourId, bgLighter);
        l.setColour (juce::ScrollBar::backgroundColourId, bg);
        l.setColour (juce::PopupMenu::backgroundColourId, bg);
        l.setColour (juce::PopupMenu::textColourId, text);
        l.setColour (juce::PopupMenu::highlightedBackgroundColourId, accent1);
        l.setColour (juce::PopupMenu::highlightedTextColourId, text);
        l.setColour (juce::AlertWindow::backgroundColourId, bg);
        l.setColour (juce::AlertWindow::textColourId, text);
        l.setColour (juce::AlertWindow::outlineColourId, accent2);
        l.setColour (juce::DocumentWindow::textColourId, text);
    }

    defaultLook.setColour (juce::AlertWindow::backgroundColourId, bg);
    defaultLook.setColour (juce::AlertWindow::textColourId, text);
    defaultLook.setColour (juce::AlertWindow::outlineColourId, accent2);
    defaultLook.setColour (juce::TextEditor::backgroundColourId, bgLighter);
    defaultLook.setColour (juce::TextEditor::textColourId, text);
    defaultLook.setColour (juce::TextEditor::outlineColourId, accent2);
    defaultLook.setColour (juce::TextEditor::focusedOutlineColourId, accent1);
    defaultLook.setColour (juce::TextButton::buttonColourId, bgLight);
    defaultLook.setColour (juce::TextButton::textColourOffId, text);
}

// The preset list and the saved settings.
void CGAPE::applySettings()
{
    scanPatchFiles();
    loadSettings();
    tooltipWindow.setVisible (tooltipsEnabled);
    settingsOverlay.refreshButtonStates();
    setWantsKeyboardFocus (true);
}

// Back to front: backdrop, views, canvas, top bar, the hidden overlays, the algorithm row and the logos.
void CGAPE::addBackdropViewsAndOverlays()
{
    addChildComponent (bgAnimator);
    bgAnimator.setVisible (bgEnabled);
    for (juce::Component* view :
         { (juce::Component*) &highPassView, (juce::Component*) &lowPassView, (juce::Component*) &saturationView,
           (juce::Component*) &waveFoldView, (juce::Component*) &scopeView, (juce::Component*) &reverbView,
           (juce::Component*) &flangerView, (juce::Component*) &phaserView, (juce::Component*) &combView,
           (juce::Component*) &wowChorusView, (juce::Component*) &stereoView, (juce::Component*) &tremoloView })
        addAndMakeVisible (view);
    addChildComponent (canvasAnimator);
    canvasAnimator.setVisible (canEnabled);
    for (juce::Component* b :
         { (juce::Component*) &saveButton, (juce::Component*) &loadButton, (juce::Component*) &initButton,
           (juce::Component*) &diceButton, (juce::Component*) &resyncButton, (juce::Component*) &routeButton,
           (juce::Component*) &helpButton, (juce::Component*) &settingsButton })
        addAndMakeVisible (b);
    addChildComponent (settingsOverlay);
    addChildComponent (helpOverlay);
    addChildComponent (bgAnimWarningOverlay);
    addChildComponent (chainOverlay);
    for (auto& b : algoButtons)
        addAndMakeVisible (b);
    addAndMakeVisible (logoButton);
    logoImage = embedded (BinaryData::logo_png, BinaryData::logo_pngSize);
    backgroundLogo.setImage (logoImage, juce::RectanglePlacement::centred);
    backgroundLogo.setInterceptsMouseClicks (false, false);
    addChildComponent (backgroundLogo);
    backgroundLogo.setVisible (! bgEnabled);
}

// The saturation icons and the animation frames; the help pages are large, so the help overlay decodes them when first shown.
void CGAPE::loadImagesAndFrames()
{
    sunImage = embedded (BinaryData::sun_png, BinaryData::sun_pngSize);
    moonImage = embedded (BinaryData::moon_png, BinaryData::moon_pngSize);
    saturationView.sunIcon = sunImage.createCopy();
    saturationView.moonIcon = moonImage.createCopy();


    if (canEnabled)
        loadCanvasFrames();
    if (! canvasFrames.empty())
    {
        canvasAnimator.setFrames (canvasFrames);
        canvasAnimator.setCaching (true);
        canvasAnimator.setCurvePower (0.5f);
    }
    if (bgEnabled)
    {
        loadBgThemeFrames (themeMode);
        bgAnimator.setFrames (themeFrames (themeMode));
        bgAnimator.setCaching (true);
    }
}

// The top bar, the algorithm buttons and the logo.
void CGAPE::setUpTopBarButtons()
{
    using namespace QWPalette;
    setUpTopButton (saveButton, "Save current patch");
    setUpTopButton (loadButton, "Load a patch");
    setUpTopButton (initButton, "Initialize default values");
    setUpTopButton (resyncButton, "Resync LFOs to host tempo");
    setUpTopButton (routeButton, "Configure signal chain routing");
    setUpTopButton (helpButton, "Help / about Cindergate");
    helpButton.setButtonText ("?");
    resyncButton.onClick = [this] { processorRef.requestResync(); };

    diceButton.setColour (juce::TextButton::buttonColourId, bgLight);
    diceButton.setTooltip ("Random patch (right-click: mutate)");
    diceButton.iconImage = recoloured (embedded (BinaryData::dice_png, BinaryData::dice_pngSize), text);
    diceButton.addMouseListener (&randomizeRightClickHandler, false);
    diceButton.repaint();
    settingsButton.setColour (juce::TextButton::buttonColourId, bgLight);
    settingsButton.setTooltip ("Settings");
    settingsButton.iconImage = recoloured (embedded (BinaryData::gear_png, BinaryData::gear_pngSize), text);
    settingsButton.repaint();

    for (int i = 0; i < 8; ++i)
    {
        auto& b = algoButtons[i];
        QWButton::styleToggle (b, bgLighter, accent1, text);
        b.setButtonText (CGAP::bitcrushAlgoNames[(size_t) i]);
        b.setTooltip (juce::String ("Bitcrush algorithm: ") + CGAP::bitcrushAlgoNames[(size_t) i]);
        // One of eight, even when the lit button is clicked again and its click switched it off.
        b.onClick = [this, i]
        {
            parameter ("grind_algo"_p).setValueNotifyingHost ((float) i / 7.0f);
            updateBitcrushAlgoButton();
        };
    }

    {
        auto logo = embedded (BinaryData::logo_alpha_clipped_png, BinaryData::logo_alpha_clipped_pngSize);
        logoButton.setImages (false, true, true, logo, 1.0f, text.withAlpha (0.85f), logo, 1.0f, text.withAlpha (0.65f),
                              logo, 1.0f, text.withAlpha (0.85f));
        logoButton.setTooltip (juce::String ("Visit ") + ProductInfo::makerSiteDomain);
    }
    setUpTopBar();
}

// The window: its saved size, resizing and the refresh timer.
void CGAPE::openWindow()
{
    // The settings file may hold any size at all: nothing is sized or drawn from it before
    // it is snapped (the layout then saves the snapped size).
    const auto openingSize = EditorLayout::snappedSize (savedWidth);
    setSize (openingSize.width, openingSize.height);
    setResizable (true, true);
    setConstrainer (&aspectConstrainer);
    startTimerHz (60);
}

// The name field and the preset stepping buttons.
void CGAPE::setUpNameField()
{
    using namespace QWPalette;
    patchNameEditor.setTextToShowWhenEmpty ("Patch Name", text);
    patchNameEditor.setText (processorRef.patchName, false);
    patchNameEditor.setColour (juce::TextEditor::backgroundColourId, bgLight);
    patchNameEditor.setColour (juce::TextEditor::textColourId, text);
    patchNameEditor.setColour (juce::TextEditor::highlightColourId, accent1);
    patchNameEditor.setColour (juce::TextEditor::outlineColourId, bgLighter);
    patchNameEditor.setColour (juce::TextEditor::focusedOutlineColourId, accent1);
    patchNameEditor.setFont (juce::Font (16.0f));
    patchNameEditor.setJustification (juce::Justification::centred);
    addAndMakeVisible (patchNameEditor);
    setUpTopButton (prevPatchButton, "Previous patch");
    setUpTopButton (nextPatchButton, "Next patch");
    addAndMakeVisible (prevPatchButton);
    addAndMakeVisible (nextPatchButton);
    setUpPresetControls();
}

// What the views show before the first tick.
void CGAPE::setUpViews()
{
    using namespace QWPalette;
    wowChorusView.lfoLabel = "wow+chorus";
    saturationView.lfoLabel = "sat";
    waveFoldView.lfoLabel = "wf";
    reverbView.lfoLabel = "reverb";
    flangerView.lfoLabel = "flanger";
    phaserView.lfoLabel = "phaser";
    combView.lfoLabel = "comb";
    stereoView.lfoLabel = "width";
    lowPassView.lfoLabel = "cutoff";
    highPassView.lfoLabel = "hp";
    for (auto* v : { &saturationView, &waveFoldView, &wowChorusView })
        v->showFilter = false;
    reverbView.markerColour = accent1;
    stereoView.markerColour = accent1;
    updateSaturationPlot (-1.0f);
    saturationView.curveColours.resize (1);
    saturationView.curveColours[0] = accent1.interpolatedWith (accent2, (float) satToneKnob.getValue());
    highPassView.cutoff = (float) hpCutKnob.getValue();
    highPassView.resonance = (float) hpResKnob.getValue();
    lowPassView.cutoff = (float) lpCutKnob.getValue();
    lowPassView.resonance = (float) lpResKnob.getValue();
    combView.frequency = juce::jlimit (0.0f, 1.0f, (float) combFreqKnob.getValue());
    combView.feedback = juce::jlimit (0.0f, 1.0f, (float) combFeedbackKnob.getValue());
}

// The parameters whose changes move unbound controls.
void CGAPE::listenToParameters()
{
    auto& params = processorRef.parameters;
    {
        bitcrushAlgoListener = makeParameterListener (refreshAlgo);
        params.addParameterListener (EditorParameters::id ("grind_algo"_p), bitcrushAlgoListener.get());
        grindLfoEnableListener = makeParameterListener (refreshGrindLfo);
        params.addParameterListener (EditorParameters::id ("grind_lfo_enable"_p), grindLfoEnableListener.get());
    }


    params.state.addListener (this);
    updateRoutingButton();
    updateBitcrushAlgoButton();
}

// The start-up update check, the first layout and the splash.
void CGAPE::finishOpening()
{
    if (checkUpdatesOnStartup && updateServerBase().isNotEmpty())
        performUpdateCheck (startupUpdateCallback());


    resized();
    if (splashEnabled)
    {
        refreshBlurredBg();
        addAndMakeVisible (splashOverlay);
        splashOverlay.toFront (true);
    }
}
