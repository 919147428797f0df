// The standalone program's entry point: JUCE's own, after two checks. Without a display
// JUCE's window code crashes: the program ends at once, saying so. JUCE's standalone
// application reads its settings file, and the XML inside its values, with JUCE's
// parser, which a crafted file crashes at every start; the file is checked, and set
// aside or rid of its unsafe values, before the application object that reads it exists.
#include "DisplayCheck.h"
#include "QuitSignals.h"
#include "services/StandaloneSettings.h"
#include "services/StandaloneSettingsLink.h"

#include <juce_events/juce_events.h>

#include <iostream>

// Defined with the program's application (StandaloneApp.cpp).
juce::JUCEApplicationBase* juce_CreateApplication();

extern "C" int main (int argc, char* argv[])
{
    if (const auto why = DisplayCheck::whyNoDisplay (JucePlugin_Name); ! why.empty())
    {
        std::cerr << why << std::endl;
        return 1;
    }

    const juce::String name (juce::CharPointer_UTF8 (JucePlugin_Name));
    // From here on a quit signal never ends the program half way through writing a file.
    const auto createApplication = QuitSignals::quitOnSignals (&juce_CreateApplication);

    if (const auto done = StandaloneSettings::setAsideIfUnsafe (StandaloneSettings::file (name)); done.isNotEmpty())
        std::cerr << name << ": " << done << std::endl;

    const StandaloneSettings::LinkKeeper keepLink (StandaloneSettings::file (name));   // JUCE's saves replace a link
    juce::JUCEApplicationBase::createInstance = createApplication;
    return juce::JUCEApplicationBase::main (argc, const_cast<const char**> (argv));
}
