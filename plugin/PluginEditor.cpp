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
    setUpDelayTapsAndMixes();
    setUpViews();
    listenToParameters();
    finishOpening();
}

CGAPE::~CGAPE()
{
    // Cancels a check in flight; no result reaches this editor afterwards.
    updateChecker.reset();
    stopTimer();
    auto& params = processorRef.parameters;
    params.state.removeListener (this);
    const std::pair<std::unique_ptr<juce::AudioProcessorValueTreeState::Listener>*, int> listeners[] = {
        { &bitcrushAlgoListener, "grind_algo"_p },
        { &linkListener, "link"_p },
        { &delayTimeLListener, "delay_time_l"_p },
        { &delayTimeRListener, "delay_time_r"_p },
        { &grindLfoEnableListener, "grind_lfo_enable"_p }
    };
    for (auto& [listener, id] : listeners)
        if (*listener != nullptr)
            params.removeParameterListener (EditorParameters::id (id), listener->get());
}

//==============================================================================
void CGAPE::paint (juce::Graphics& g) { g.fillAll (juce::Colours::black); }

void CGAPE::updateBitcrushAlgoButton()
{
    const int selected = (int) rawParam ("grind_algo"_p);
    for (int i = 0; i < 8; ++i)
        algoButtons[i].setToggleState (i == selected, juce::dontSendNotification);
}

void CGAPE::updateLinkButton()
{
    static const char* const labels[4] = { "LNK", "LNK1", "LNK2", "LNK3" };
    const int m = juce::jlimit (0, 3, juce::roundToInt (parameter ("link"_p).getValue() * 3.0f));
    linkButton.setButtonText (labels[m]);
    linkButton.setToggleState (m > 0, juce::dontSendNotification);
}

void CGAPE::updateDelayButtonStates()
{
    const std::pair<int, juce::TextButton*> rows[] = { { "delay_time_l"_p, delayTapLButtons },
                                                       { "delay_time_r"_p, delayTapRButtons } };
    for (auto [id, taps] : rows)
    {
        // A free time between two taps lights the nearer one.
        const int idx = (int) (parameter (id).getValue() * 7.0f + 0.5f);
        for (int j = 0; j < 8; ++j)
            taps[j].setToggleState (j == idx, juce::dontSendNotification);
    }
}

void cgeditor::RandomizeRightClickHandler::mouseDown (const juce::MouseEvent& e)
{
    // Every press on the dice decides for its own click: a right press left over from a
    // delay control, or from a press on the dice released elsewhere, must not turn a left
    // click into a mutation of the whole sound.
    owner.rightClickPending = e.mods.isRightButtonDown();
}
