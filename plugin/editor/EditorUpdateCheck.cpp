// The editor's update checks: the start-up check and the one the settings overlay asks
// for run on one checker per editor, which the editor drops first when it closes.
#include "PluginEditor.h"

// The definition a program uses when it gives none of its own (weak: a test program's
// replaces it when linked).
[[gnu::weak]] juce::String CGAPE::updateServerBase() { return UpdateChecker::defaultBaseAddress(); }

void CGAPE::performUpdateCheck (std::function<void (bool connected, bool updateAvailable, juce::String url)> callback)
{
    if (updateServerBase().isEmpty())
    {
        juce::Component::SafePointer<CGAPE> safeThis (this);
        juce::MessageManager::callAsync (
            [safeThis, callback = std::move (callback)]
            {
                if (safeThis != nullptr)
                    callback (false, false, {});
            });
        return;
    }

    if (updateChecker == nullptr)
        updateChecker = std::make_unique<UpdateChecker> (updateServerBase());

    updateChecker->performUpdateCheck (std::move (callback));
}

std::function<void (bool, bool, juce::String)> CGAPE::startupUpdateCallback()
{
    return [safeThis = juce::Component::SafePointer<CGAPE> (this)] (bool connected, bool updateAvailable,
                                                                    juce::String downloadUrl)
    {
        if (safeThis != nullptr)
            safeThis->showUpdateNotice (connected, updateAvailable, downloadUrl);
    };
}

void CGAPE::showUpdateNotice (bool connected, bool updateAvailable, const juce::String& downloadUrl)
{
    if (! (connected && updateAvailable))
        return;   // no answer, or up to date: nothing to tell at start-up

    refreshBlurredBg();
    updateOverlay.downloadUrl = downloadUrl;
    updateOverlay.getUpdateButton.setVisible (true);
    updateOverlay.setBounds (getLocalBounds());
    addAndMakeVisible (updateOverlay);
    updateOverlay.toFront (true);
    updateOverlay.setVisible (true);
}
