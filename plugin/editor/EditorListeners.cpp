// Keeping the displays that no attachment drives (link caption, algorithm toggles, delay
// taps, the Grind LFO's bars, name field and transfer curves) in step with parameter
// changes and state replacements from outside the editor.
//
// Parameters change on any thread: the audio thread during automation, a host thread
// during a state restore, the message thread when the editor writes them itself. Only on
// the message thread is a refresh posted; posting allocates and takes the message queue's
// lock, which the audio thread must never do, so any other thread only marks the refresh
// in an atomic set of bits that the next tick (at most a frame later) takes up.
#include "PluginEditor.h"

namespace
{
// Holds the editor and nothing else; the editor removes it before it dies, and JUCE
// removes it under the same lock it calls it with, so the pointer is good for every call.
template <unsigned Kind>
struct PostingListener : juce::AudioProcessorValueTreeState::Listener
{
    explicit PostingListener (CGAPE* e) : editor (e) {}
    void parameterChanged (const juce::String&, float) override { editor->noteRefresh (Kind); }
    CGAPE* editor;
};

using LinkListener = PostingListener<CGAPE::refreshLink>;
using BitcrushAlgoListener = PostingListener<CGAPE::refreshAlgo>;
using DelayTimeListener = PostingListener<CGAPE::refreshDelay>;
using GrindLfoEnableListener = PostingListener<CGAPE::refreshGrindLfo>;
}   // namespace

std::unique_ptr<juce::AudioProcessorValueTreeState::Listener> CGAPE::makeParameterListener (RefreshKind kind)
{
    switch (kind)
    {
        case refreshLink: return std::make_unique<LinkListener> (this);
        case refreshAlgo: return std::make_unique<BitcrushAlgoListener> (this);
        case refreshDelay: return std::make_unique<DelayTimeListener> (this);
        case refreshGrindLfo: return std::make_unique<GrindLfoEnableListener> (this);
        case refreshState: break;
    }
    jassertfalse;
    return {};
}

void CGAPE::noteRefresh (unsigned kinds)
{
    if (auto* mm = juce::MessageManager::getInstanceWithoutCreating(); mm != nullptr && mm->isThisTheMessageThread())
    {
        juce::Component::SafePointer<CGAPE> safeThis (this);
        const bool posted = juce::MessageManager::callAsync (
            [safeThis, kinds]
            {
                if (auto* editor = safeThis.getComponent())
                    editor->runRefresh (kinds);
            });
        if (posted)
            return;
    }
    pendingRefresh.fetch_or (kinds, std::memory_order_release);
}

void CGAPE::takePendingRefreshes()
{
    if (const auto kinds = pendingRefresh.exchange (0, std::memory_order_acquire); kinds != 0)
        runRefresh (kinds);
}

// Reads the parameters as they are when it runs, not as they were when the change was
// reported, so a late refresh shows the latest state.
void CGAPE::runRefresh (unsigned kinds)
{
    if ((kinds & refreshLink) != 0)
        updateLinkButton();

    if ((kinds & refreshAlgo) != 0)
        updateBitcrushAlgoButton();

    if ((kinds & refreshDelay) != 0)
        updateDelayButtonStates();

    if ((kinds & refreshGrindLfo) != 0)
    {
        if (applyGrindLfoView)
            applyGrindLfoView (rawParam ("grind_lfo_enable"_p) > 0.5f, (int) rawParam ("grind_lfo_edit"_p));
    }

    if ((kinds & refreshState) != 0)
    {
        // Without a notification, so the name is not written back to the processor.
        presetBar.showPatchName();
        routeButton.setButtonText ("route");
        updateBitcrushAlgoButton();
        updateDelayButtonStates();
        updateSaturationPlot (-1.0f);
        updateWaveFoldPlot (-1.0f, -1.0f);
    }
}

void CGAPE::valueTreeRedirected (juce::ValueTree&) { noteRefresh (refreshState); }

void CGAPE::focusGained (FocusChangeType)
{
    updateDelayButtonStates();
    updateBitcrushAlgoButton();
    routeButton.setButtonText ("route");
}
