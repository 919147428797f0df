#pragma once

// What the settings overlay and backdrop tests share: an editor opened over a settings
// file of the test's choice (no update check, no splash unless asked), a count of the
// times the settings file is written, and the gear's opening steps.

#include "GuiHarness.h"
#include "PluginEditor.h"
#include "kit/QWUI.h"

#include <sys/inotify.h>
#include <unistd.h>

namespace overlays
{
// Counts the writes of the settings file since it was created. A save renames a finished
// temporary file over the settings file, so each one is a single "moved to" event, queued
// by the kernel before the rename returns: counting needs no waiting.
class SaveCounter
{
public:
    SaveCounter()
    {
        const auto folder = EditorSettings::settingsFilePath().getParentDirectory();
        (void) folder.createDirectory();
        fd = inotify_init1 (IN_NONBLOCK | IN_CLOEXEC);
        if (fd >= 0)
            inotify_add_watch (fd, folder.getFullPathName().toRawUTF8(), IN_MOVED_TO | IN_CLOSE_WRITE);
    }

    ~SaveCounter()
    {
        if (fd >= 0)
            ::close (fd);
    }

    // Saves seen since the last call.
    int take()
    {
        int saves = 0;
        alignas (inotify_event) char buffer[4096];
        for (;;)
        {
            const auto n = ::read (fd, buffer, sizeof (buffer));
            if (n <= 0)
                break;
            for (char* p = buffer; p < buffer + n;)
            {
                const auto* e = reinterpret_cast<const inotify_event*> (p);
                if ((e->mask & IN_MOVED_TO) != 0 && e->len > 0 && juce::String (e->name) == EditorSettings::fileName)
                    ++saves;
                p += sizeof (inotify_event) + e->len;
            }
        }
        return saves;
    }

    bool watching() const { return fd >= 0; }

private:
    int fd = -1;
};

// The settings as the file holds them now.
inline EditorSettings savedSettings()
{
    EditorSettings s;
    s.loadSettings();
    return s;
}

// The file's value of one key, as written.
inline juce::String savedValue (const char* key)
{
    const auto xml = juce::XmlDocument::parse (EditorSettings::settingsFilePath().loadFileAsString());
    return xml != nullptr ? xml->getStringAttribute (key) : juce::String();
}

// A quiet start: the tests ask for splash and update checks where they need them.
inline EditorSettings quietSettings()
{
    EditorSettings s;
    s.splashEnabled = false;
    s.checkUpdatesOnStartup = false;
    return s;
}

class EditorFixture : public gui::GuiTest
{
protected:
    void TearDown() override
    {
        EditorSettings::settingsFilePath().deleteFile();
        QWUI::setDimensions (1280, 960);
        gui::GuiTest::TearDown();
    }

    // An editor opened over exactly these settings.
    std::unique_ptr<CGAPE> open (const EditorSettings& settings)
    {
        settings.saveSettingsTo (EditorSettings::settingsFilePath());
        auto editor = std::make_unique<CGAPE> (processor);
        editor->setVisible (true);
        return editor;
    }

    // Opens the settings overlay through the gear's own handler (which toggles).
    static void showSettings (CGAPE& editor)
    {
        editor.settingsOpen = false;
        editor.settingsButton.onClick();
    }

    // The middle of a child of the overlay, in editor coordinates (the overlay covers the
    // editor).
    static juce::Point<float> centreOf (juce::Component& c) { return c.getBounds().getCentre().toFloat(); }

    CGAP processor;
};
}   // namespace overlays
