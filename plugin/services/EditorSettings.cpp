#include "EditorSettings.h"

#include "SafeXml.h"
#include "UserFolders.h"

juce::File EditorSettings::settingsFilePath()
{
    return UserFolders::presetFolder().getParentDirectory().getChildFile (fileName);
}

void EditorSettings::loadSettings() { loadSettingsFrom (settingsFilePath()); }

namespace
{
// The file's keys in the order they are written, each bound to its member: a switch or
// a number.
struct Field
{
    const char* key;
    bool EditorSettings::*flag;
    int EditorSettings::*number;
};

const Field fields[] = {
    { "navScope", &EditorSettings::navScope, nullptr },
    { "themeMode", nullptr, &EditorSettings::themeMode },
    { "bgEnabled", &EditorSettings::bgEnabled, nullptr },
    { "canEnabled", &EditorSettings::canEnabled, nullptr },
    { "canAnimEnabled", &EditorSettings::canAnimEnabled, nullptr },
    { "bgAnimEnabled", &EditorSettings::bgAnimEnabled, nullptr },
    { "shownBgAnimWarning", &EditorSettings::shownBgAnimWarning, nullptr },
    { "blurEnabled", &EditorSettings::blurEnabled, nullptr },
    { "splashEnabled", &EditorSettings::splashEnabled, nullptr },
    { "checkUpdatesOnStartup", &EditorSettings::checkUpdatesOnStartup, nullptr },
    { "tooltipsEnabled", &EditorSettings::tooltipsEnabled, nullptr },
    { "windowWidth", nullptr, &EditorSettings::savedWidth },
    { "windowHeight", nullptr, &EditorSettings::savedHeight },
};
}   // namespace

void EditorSettings::loadSettingsFrom (const juce::File& file)
{
    const auto xml = SafeXml::readFile (file);

    if (xml == nullptr || ! SafeXml::hasTagNameIgnoringCase (*xml, rootTag))
        return;

    // A switch is on when its value starts with 1, t, T, y or Y; a number is the
    // value's leading decimal integer, 0 when there is none. Nothing is limited
    // here: the editor's layout snaps the window size and saves the result.
    for (const auto& f : fields)
    {
        if (f.flag != nullptr)
            this->*f.flag = xml->getBoolAttribute (f.key, this->*f.flag);
        else
            this->*f.number = xml->getIntAttribute (f.key, this->*f.number);
    }
}

std::unique_ptr<juce::XmlElement> EditorSettings::toXml() const
{
    auto xml = std::make_unique<juce::XmlElement> (rootTag);

    for (const auto& f : fields)
        xml->setAttribute (f.key, f.flag != nullptr ? (this->*f.flag ? 1 : 0) : this->*f.number);

    return xml;
}

bool EditorSettings::saveSettings() const { return saveSettingsTo (settingsFilePath()); }

bool EditorSettings::saveSettingsTo (const juce::File& file) const
{
    // A folder that cannot be made shows up as a failed write below.
    (void) file.getParentDirectory().createDirectory();

    return SafeXml::writeFile (*toXml(), file);
}
