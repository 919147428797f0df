// The standalone program's entry point: JUCE's own, after one check. JUCE's standalone
// application reads its settings file, and the XML inside its values, with JUCE's
// parser, which a crafted file crashes at every start; the file is checked, and set
// aside or rid of its unsafe values, before the application object that reads it exists.
#include "services/StandaloneSettings.h"
#include "services/StandaloneSettingsLink.h"

#include <juce_events/juce_events.h>

#include <iostream>

// Defined by JUCE's standalone application (its JUCE_CREATE_APPLICATION_DEFINE).
juce::JUCEApplicationBase* juce_CreateApplication();

extern "C" int main (int argc, char* argv[])
{
    const juce::String name (juce::CharPointer_UTF8 (JucePlugin_Name));

    if (const auto done = StandaloneSettings::setAsideIfUnsafe (StandaloneSettings::file (name)); done.isNotEmpty())
        std::cerr << name << ": " << done << std::endl;

    const StandaloneSettings::LinkKeeper keepLink (StandaloneSettings::file (name));   // JUCE's saves replace a link
    juce::JUCEApplicationBase::createInstance = &juce_CreateApplication;
    return juce::JUCEApplicationBase::main (argc, const_cast<const char**> (argv));
}
