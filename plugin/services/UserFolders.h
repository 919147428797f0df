#pragma once

#include <juce_core/juce_core.h>

// Where the editor keeps its files. Every editor of the plug-in (standalone program
// and VST3 module alike) shares them.
namespace UserFolders
{
// $XDG_CONFIG_HOME when it is set to an absolute path, else ~/.config (JUCE's
// own application-data lookup ignores the variable).
juce::File configRoot();

// The maker's folder in the configuration area: configRoot()/Quernworks.
juce::File makerFolder();

// The preset library: makerFolder()/Cindergate.
juce::File presetFolder();
}
