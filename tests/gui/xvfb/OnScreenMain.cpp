// The on-screen editor tests: the GUI harness with a real (virtual) display. Without a
// display every test here skips itself.

#include "GuiHarness.h"

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <mutex>

// Xlib's one call used here, declared by hand: its header's macros clash with JUCE's names.
extern "C"
{
using XErrorHandlerFunction = int (*) (void* display, void* event);
XErrorHandlerFunction XSetErrorHandler (XErrorHandlerFunction);
}

namespace gui::detail
{
extern std::atomic<int> assertions;
extern std::mutex assertionLock;
extern juce::StringArray assertionLog;
extern juce::File home;
} // namespace gui::detail

namespace
{
class CountingLogger final : public juce::Logger
{
    void logMessage (const juce::String& message) override
    {
        if (message.startsWith ("JUCE Assertion failure"))
        {
            std::lock_guard<std::mutex> lock (gui::detail::assertionLock);
            gui::detail::assertionLog.add (message);
            ++gui::detail::assertions;
        }
        std::cerr << message << std::endl;
    }
};

class GuiEnvironment final : public ::testing::Environment
{
public:
    void SetUp() override { juce = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }
    void TearDown() override
    {
        gui::pumpPending();
        juce.reset();
    }

private:
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juce;
};

// JUCE installs an X error handler only in its own applications; without one, the first
// harmless X error (a window property the bare server does not know) ends the process.
int ignoreXError (void*, void*) { return 0; }
} // namespace

int main (int argc, char** argv)
{
    auto tmpl = (std::filesystem::temp_directory_path() / "cg-screen-home-XXXXXX").string();
    if (mkdtemp (tmpl.data()) == nullptr)
        return 2;
    setenv ("HOME", tmpl.c_str(), 1);
    unsetenv ("XDG_CONFIG_HOME");
    gui::detail::home = juce::File (tmpl);

    XSetErrorHandler (ignoreXError);

    CountingLogger logger;
    juce::Logger::setCurrentLogger (&logger);

    ::testing::InitGoogleTest (&argc, argv);
    ::testing::AddGlobalTestEnvironment (new GuiEnvironment);
    const int result = RUN_ALL_TESTS();

    juce::Logger::setCurrentLogger (nullptr);
    gui::detail::home.deleteRecursively();
    return result;
}
