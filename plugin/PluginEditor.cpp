#include "PluginEditor.h"


const std::array<const char*, modules::count> CGAPE::chainNames = modules::column (&modules::Row::name);
const std::array<const char*, modules::count> CGAPE::chainLabels = modules::column (&modules::Row::label);

const char* CGAPE::bypassParamFor (int moduleId)
{
    return modules::isModule (moduleId) ? modules::table[(size_t) moduleId].bypass : nullptr;
}

//==============================================================================
CGAPE::CGAPE (CGAP& p) : juce::AudioProcessorEditor (p), processorRef (p)
{
    setUpLooks();
    applySettings();
    addBackdropViewsAndOverlays();
    loadImagesAndFrames();
    setUpTopBarButtons();
    openWindow();
    setUpNameField();
    setUpKnobs();
    setUpSwitchesAndDelayBars();
    setUpModuleGroups();
    setUpGrindBars();
    delay.addTapsAndMixes();
    setUpViews();
    listenToParameters();
    finishOpening();
}

CGAPE::~CGAPE()
{
    // Cancels a check in flight; no result reaches this editor afterwards.
    updateChecker.reset();
    stopTimer();
    processorRef.parameters.state.removeListener (this);
    grind.stopListening();
    delay.stopListening();
}

//==============================================================================
void CGAPE::paint (juce::Graphics& g)
{
    // Under a backdrop frame that sets every pixel of the editor, the black would never show.
    if (bgAnimator.getBounds() == getLocalBounds() && bgAnimator.coversItsBounds (g))
        return;
    g.fillAll (juce::Colours::black);
}

void CGAPE::updateBitcrushAlgoButton() { grind.updateAlgorithmRow(); }

void CGAPE::updateLinkButton() { delay.updateLinkButton(); }

void CGAPE::updateDelayButtonStates() { delay.updateTaps(); }

void cgeditor::RandomizeRightClickHandler::mouseDown (const juce::MouseEvent& e)
{
    // Every press on the dice decides for its own click: a right press left over from a
    // delay control, or from a press on the dice released elsewhere, must not turn a left
    // click into a mutation of the whole sound.
    owner.rightClickPending = e.mods.isRightButtonDown();
}
