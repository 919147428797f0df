#include "EditorSettings.h"

#include "SafeXml.h"
#include "UserFolders.h"

juce::File EditorSettings::settingsFilePath()
{
    return UserFolders::presetFolder().getParentDirectory().getChildFile (fileName);
}

void EditorSettings::loadSettings()
{
    loadSettingsFrom (settingsFilePath());
}

void EditorSettings::loadSettingsFrom (const juce::File& file)
{
    const auto xml = SafeXml::readFile (file);

    if (xml == nullptr || ! SafeXml::hasTagNameIgnoringCase (*xml, rootTag))
        return;

    // A switch is on when its value starts with 1, t, T, y or Y; a number is the
    // value's leading decimal integer, 0 when there is none. Nothing is limited
    // here: the editor's layout snaps the window size and saves the result.
    navScope = xml->getBoolAttribute ("navScope", navScope);
    themeMode = xml->getIntAttribute ("themeMode", themeMode);
    bgEnabled = xml->getBoolAttribute ("bgEnabled", bgEnabled);
    canEnabled = xml->getBoolAttribute ("canEnabled", canEnabled);
    canAnimEnabled = xml->getBoolAttribute ("canAnimEnabled", canAnimEnabled);
    bgAnimEnabled = xml->getBoolAttribute ("bgAnimEnabled", bgAnimEnabled);
    shownBgAnimWarning = xml->getBoolAttribute ("shownBgAnimWarning", shownBgAnimWarning);
    blurEnabled = xml->getBoolAttribute ("blurEnabled", blurEnabled);
    splashEnabled = xml->getBoolAttribute ("splashEnabled", splashEnabled);
    checkUpdatesOnStartup = xml->getBoolAttribute ("checkUpdatesOnStartup", checkUpdatesOnStartup);
    tooltipsEnabled = xml->getBoolAttribute ("tooltipsEnabled", tooltipsEnabled);
    savedWidth = xml->getIntAttribute ("windowWidth", savedWidth);
    savedHeight = xml->getIntAttribute ("windowHeight", savedHeight);
}

std::unique_ptr<juce::XmlElement> EditorSettings::toXml() const
{
    auto xml = std::make_unique<juce::XmlElement> (rootTag);
    const auto flag = [] (bool on) { return on ? 1 : 0; };

    xml->setAttribute ("navScope", flag (navScope));
    xml->setAttribute ("themeMode", themeMode);
    xml->setAttribute ("bgEnabled", flag (bgEnabled));
    xml->setAttribute ("canEnabled", flag (canEnabled));
    xml->setAttribute ("canAnimEnabled", flag (canAnimEnabled));
    xml->setAttribute ("bgAnimEnabled", flag (bgAnimEnabled));
    xml->setAttribute ("shownBgAnimWarning", flag (shownBgAnimWarning));
    xml->setAttribute ("blurEnabled", flag (blurEnabled));
    xml->setAttribute ("splashEnabled", flag (splashEnabled));
    xml->setAttribute ("checkUpdatesOnStartup", flag (checkUpdatesOnStartup));
    xml->setAttribute ("tooltipsEnabled", flag (tooltipsEnabled));
    xml->setAttribute ("windowWidth", savedWidth);
    xml->setAttribute ("windowHeight", savedHeight);
    return xml;
}

bool EditorSettings::saveSettings() const
{
    return saveSettingsTo (settingsFilePath());
}

bool EditorSettings::saveSettingsTo (const juce::File& file) const
{
    // A folder that cannot be made shows up as a failed write below.
    (void) file.getParentDirectory().createDirectory();

    return SafeXml::writeFile (*toXml(), file);
}
