#include "GuiHarness.h"
#include "PluginEditor.h"

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <string>

namespace gui::detail
{
extern std::atomic<int> assertions;
extern std::mutex assertionLock;
extern juce::StringArray assertionLog;
extern juce::File home;
} // namespace gui::detail

namespace
{
// Counts JUCE's assertion lines and still shows every message on stderr.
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

// The JUCE GUI lives as long as the tests run, on the thread that runs them.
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
} // namespace

int main (int argc, char** argv)
{
    // Settings and preset folders go below HOME: keep them away from the real one.
    auto tmpl = (std::filesystem::temp_directory_path() / "cg-gui-home-XXXXXX").string();
    if (mkdtemp (tmpl.data()) == nullptr)
        return 2;
    setenv ("HOME", tmpl.c_str(), 1);
    unsetenv ("XDG_CONFIG_HOME");
    gui::detail::home = juce::File (tmpl);

    // Drawing goes to images only; no test may depend on the desk it runs on. Tests of
    // windows of their own run under a private virtual display, which CG_GUI_DISPLAY=1 keeps.
    if (const char* keep = getenv ("CG_GUI_DISPLAY"); keep == nullptr || std::string (keep) != "1")
        unsetenv ("DISPLAY");

    // No editor asks a real server for updates; the tests that want a check name their own.
    CGAPE::updateServerBase() = {};

    CountingLogger logger;
    juce::Logger::setCurrentLogger (&logger);

    ::testing::InitGoogleTest (&argc, argv);
    ::testing::AddGlobalTestEnvironment (new GuiEnvironment);
    const int result = RUN_ALL_TESTS();

    juce::Logger::setCurrentLogger (nullptr);
    gui::detail::home.deleteRecursively();
    return result;
}
