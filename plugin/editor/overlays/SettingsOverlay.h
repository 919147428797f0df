#pragma once

#include "OverlayBase.h"

#include <functional>

class CGAPE;

// The editor's own widgets and overlays.
namespace cgeditor
{
// The preferences screen over the whole editor: every option takes effect and is
// saved the moment it is clicked; a press on the veil between the buttons closes it.
class SettingsOverlay : public OverlayBase
{
public:
    explicit SettingsOverlay (CGAPE& editor);
    ~SettingsOverlay() override;

    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    // Brings every control back in line with the editor's settings and clears what
    // the overlay shows of its own (update result, copied version, lit panic button).
    void refreshButtonStates();

    // What an update check answered, shown on the update button.
    void showUpdateResult (bool connected, bool updateAvailable, const juce::String& url);

    juce::Label styleLabel, windowSizeLabel, navLabel, splashLabel, tooltipsLabel;
    juce::TextButton bgButton, canButton, darkButton, lightButton, pinkBlueButton, canAnimButton, bgAnimButton,
        blurButton, splashEnableButton, splashViewButton, navFolderButton, navAllButton;
    juce::Label filesLabel;
    juce::TextButton patchesButton, makerFolderButton;
    juce::Label updatesLabel;
    juce::TextButton checkUpdatesButton, versionButton, startupCheckButton, size50Button, size100Button, size150Button,
        size200Button, tooltipsButton, panicButton, makerLinkButton, communityLinkButton, personalLinkButton;
    juce::String downloadUrl;   // of the last positive update answer, else empty

    // How the overlay reaches the desktop; tests put recorders in their place.
    std::function<void (const juce::String&)> copyText;
    std::function<void (const juce::String&)> openAddress;
    std::function<void (const juce::File&)> openFolder;

private:
    void startUpdateCheck();
    void themeClicked (int theme);
    void bgAnimClicked();

    int panicPresses = 0;   // only the latest press puts the colour back

    JUCE_DECLARE_NON_COPYABLE (SettingsOverlay)
};
}   // namespace cgeditor
