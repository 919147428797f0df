#pragma once

#include <juce_core/juce_core.h>

// The editor's thirteen user-interface preferences and their file,
// "Cindergate.qwset" in the maker's folder beside the preset library. They belong
// to the user, not to a project or a preset, and every editor shares them: each
// editor reads the file once when it is created and rewrites it whole after every
// change, so the last writer wins. Every failure is quiet and keeps the values
// in memory.
//
// The members carry the editor's own names so that the editor can take them over
// as they are (by deriving from this record).
struct EditorSettings
{
    bool navScope = false;
    int themeMode = 0;
    bool bgEnabled = true;
    bool canEnabled = true;
    bool canAnimEnabled = true;
    bool bgAnimEnabled = false;
    bool shownBgAnimWarning = false;
    bool blurEnabled = true;
    bool splashEnabled = true;
    bool checkUpdatesOnStartup = true;
    bool tooltipsEnabled = true;
    int savedWidth = 1280;
    int savedHeight = 960;

    static constexpr const char* rootTag = "QuernworksSettings";
    static constexpr const char* fileName = "Cindergate.qwset";

    // The settings file; touches nothing on disk.
    static juce::File settingsFilePath();

    // Reads the file into the members. Values the file does not give keep their
    // current ones (the defaults, when called on a fresh record); a missing,
    // unreadable or foreign file changes nothing.
    void loadSettings();
    void loadSettingsFrom (const juce::File& file);

    // Writes all thirteen values through a temporary file renamed over the target,
    // so a failed write leaves the old file whole. True when the file was replaced.
    bool saveSettings() const;
    bool saveSettingsTo (const juce::File& file) const;

    std::unique_ptr<juce::XmlElement> toXml() const;

    bool operator== (const EditorSettings&) const = default;
};
