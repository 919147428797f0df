// JUCE's standalone application, with the one change the program needs at a quit: the
// sound (the plug-in's state) and the settings are written before the audio device is
// closed, and a quit that cannot write them says so. JUCE's own application writes its
// settings file only after the device is closed, so whatever happens in the close (a
// device that does not stop) could lose them, and it never says when the write fails.
#include "services/StandaloneSettings.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_plugin_client/juce_audio_plugin_client.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>
#include <juce_audio_plugin_client/utility/juce_CreatePluginFilter.h>
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include <iostream>
#include <memory>
#include <utility>

namespace
{
// Everything a quit keeps, written now: the plug-in's state, the audio setup, the
// window's place, then the settings file, when any of it changed since it was last
// written (a failed write leaves it to be written). Returns what failed, for the user,
// or nothing; a failure goes to the terminal once, whoever asked for the quit.
juce::String saveEverything (juce::StandaloneFilterWindow& window, juce::PropertiesFile& settings)
{
    static bool failureReported = false;
    auto& holder = *window.pluginHolder;
    holder.savePluginState();
    holder.saveAudioDeviceState();
    settings.setValue ("windowX", window.getX());
    settings.setValue ("windowY", window.getY());

    if (! settings.needsToBeSaved())
        return {};

    const auto failure = StandaloneSettings::save (settings);

    if (failure.isNotEmpty() && ! std::exchange (failureReported, true))
        std::cerr << failure << std::endl;

    return failure;
}

class Window final : public juce::StandaloneFilterWindow
{
public:
    Window (const juce::String& title, juce::PropertiesFile& settingsToUse)
        : StandaloneFilterWindow (
            title, juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
            &settingsToUse, false),
          settings (settingsToUse)
    {}

    // A failed save is shown, as a preset's is, and the window stays until the user has
    // read it; the quit follows the answer.
    void closeButtonPressed() override
    {
        if (const auto failure = saveEverything (*this, settings); failure.isNotEmpty())
        {
            juce::AlertWindow::showMessageBoxAsync (
                juce::MessageBoxIconType::WarningIcon, "Settings Not Saved", failure, "Quit", nullptr,
                juce::ModalCallbackFunction::create ([] (int) { juce::JUCEApplicationBase::quit(); }));
            return;
        }

        juce::JUCEApplicationBase::quit();
    }

private:
    juce::PropertiesFile& settings;
};

class StandaloneApp final : public juce::JUCEApplication
{
public:
    StandaloneApp()
    {
        // The options JUCE's own standalone application gives its settings file
        // (StandaloneSettings::file finds the same file).
        juce::PropertiesFile::Options options;
        options.applicationName = getApplicationName();
        options.filenameSuffix = ".settings";
        options.osxLibrarySubFolder = "Application Support";
        options.folderName = "~/.config";
        appProperties.setStorageParameters (options);
    }

    const juce::String getApplicationName() override { return juce::CharPointer_UTF8 (JucePlugin_Name); }
    const juce::String getApplicationVersion() override { return JucePlugin_VersionString; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted (const juce::String&) override {}

    void initialise (const juce::String&) override
    {
        mainWindow = std::make_unique<Window> (getApplicationName(), *appProperties.getUserSettings());
        mainWindow->setVisible (true);
    }

    void shutdown() override
    {
        // Written before the window, and with it the audio device, goes (a quit by the
        // close button or a signal has written already, and then nothing has changed).
        if (mainWindow != nullptr)
            saveEverything (*mainWindow, *appProperties.getUserSettings());

        mainWindow = nullptr;
        appProperties.saveIfNeeded();
    }

    // A signal or the system asks: the answer is on the terminal, as nobody may be at the
    // screen to read it. Open dialogs are closed first, as JUCE's application does.
    void systemRequestedQuit() override
    {
        if (mainWindow != nullptr)
            saveEverything (*mainWindow, *appProperties.getUserSettings());

        if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
        {
            juce::Timer::callAfterDelay (100,
                                         []
                                         {
                                             if (auto* app = juce::JUCEApplicationBase::getInstance())
                                                 app->systemRequestedQuit();
                                         });
        }
        else
        {
            quit();
        }
    }

private:
    juce::ApplicationProperties appProperties;
    std::unique_ptr<Window> mainWindow;
};
}   // namespace

// What JUCE's standalone entry point creates the application with (juce_CreateApplication,
// named by JUCE_USE_CUSTOM_PLUGIN_STANDALONE_APP).
juce::JUCEApplicationBase* juce_CreateApplication() { return new StandaloneApp(); }
