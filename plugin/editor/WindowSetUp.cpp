// Opening the window: looks, settings, the back-to-front order of the backdrop, views,
// top bar and overlays, the frames, the window itself, the views' first state, the
// listeners and the splash.
#include "PluginEditor.h"

#include "kit/QWReduce.h"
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
    useDefaultTypeface (getTypeface());
    auto& defaultLook = juce::LookAndFeel::getDefaultLookAndFeel();

    presetBar.setUpDialogLook();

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
    presetBar.addButtons();
    for (juce::Component* b : { (juce::Component*) &resyncButton, (juce::Component*) &routeButton,
                                (juce::Component*) &helpButton, (juce::Component*) &settingsButton })
        addAndMakeVisible (b);
    addChildComponent (settingsOverlay);
    addChildComponent (helpOverlay);
    addChildComponent (bgAnimWarningOverlay);
    addChildComponent (chainOverlay);
    grind.addAlgorithmRow();
    addAndMakeVisible (logoButton);
    logoImage = embedded (BinaryData::logo_png, BinaryData::logo_pngSize);
    backgroundLogo.setImage (logoImage, juce::RectanglePlacement::centred);
    backgroundLogo.setInterceptsMouseClicks (false, false);
    addChildComponent (backgroundLogo);
    backgroundLogo.setVisible (! bgEnabled);
}

// The saturation icons and the animation frames. The help pages are made ready in the
// background; the one asked for shows as soon as it is ready.
void CGAPE::loadImagesAndFrames()
{
    helpPages.onReady = [this] (int page)
    {
        if (page == helpPage)
            repaint();
    };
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
    setUpTopButton (resyncButton, "Resync LFOs to host tempo");
    setUpTopButton (routeButton, "Configure signal chain routing");
    setUpTopButton (helpButton, "Help / about Cindergate");
    helpButton.setButtonText ("?");
    resyncButton.onClick = [this] { processorRef.requestResync(); };

    settingsButton.setColour (juce::TextButton::buttonColourId, bgLight);
    settingsButton.setTooltip ("Settings");
    settingsButton.iconImage = recoloured (embedded (BinaryData::gear_png, BinaryData::gear_pngSize), text);
    settingsButton.repaint();

    fitLogoToButton();
    logoButton.setTooltip (juce::String ("Visit ") + ProductInfo::makerSiteDomain);
    setUpTopBar();
}

// The wide logo is five to fifteen times larger than the button shows it: handed over
// already shrunk to the button's size, every stroke of the lettering stays whole (drawn
// straight from the full picture the letters came out broken at small window sizes).
void CGAPE::fitLogoToButton()
{
    using namespace QWPalette;
    const auto full = embedded (BinaryData::logo_alpha_clipped_png, BinaryData::logo_alpha_clipped_pngSize);
    const auto size = QWReduce::fittedSize (full, logoButton.getLocalBounds());
    // A layout that leaves the button's size keeps the logo already made for it.
    if (const auto shown = logoButton.getNormalImage();
        shown.isValid() && ! size.isEmpty() && shown.getBounds() == size)
        return;
    const auto logo = size.isEmpty() ? full : QWReduce::to (full, size.getWidth(), size.getHeight());
    logoButton.setImages (false, true, true, logo, 1.0f, text.withAlpha (0.85f), logo, 1.0f, text.withAlpha (0.65f),
                          logo, 1.0f, text.withAlpha (0.85f));
}

// The window: its saved size, resizing and the refresh timer (which the display's
// refresh relieves once the window is on a display).
void CGAPE::openWindow()
{
    // The editor fills all of itself, so nothing behind it is ever painted. The settings
    // file may hold any size at all: nothing is sized or drawn from it before it is snapped
    // (the layout then saves the snapped size).
    setOpaque (true);
    const auto openingSize = EditorLayout::snappedSize (savedWidth);
    setSize (openingSize.width, openingSize.height);
    setResizable (true, true);
    setConstrainer (&aspectConstrainer);
    startTimerHz (60);
}

// The name field and the preset stepping buttons, and what the preset library's
// results redo on screen.
void CGAPE::setUpNameField()
{
    presetBar.addNameField();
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

// The parameters whose changes move unbound controls, and state replacements.
void CGAPE::listenToParameters()
{
    grind.listenToParameters();
    processorRef.parameters.state.addListener (this);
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
        // The backdrop is taken before the timer has run: refresh once first, or it shows
        // both modules of every row over each other and the curves not yet coloured.
        timerCallback();
        refreshBlurredBg();
        addAndMakeVisible (splashOverlay);
        splashOverlay.toFront (true);
    }
}
