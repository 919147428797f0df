// The plug-in's own window, opened, resized and closed by a host through the VST3
// interfaces. It needs a display: CTest runs it under a private virtual one, and it
// skips itself anywhere else.

#include "HostSupport.h"
#include "../support/MessagePump.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <thread>
#include <unistd.h>

// Xlib's one call used here, declared by hand: its header's macros clash with JUCE's names.
extern "C"
{
    using XErrorHandlerFunction = int (*) (void* display, void* event);
    XErrorHandlerFunction XSetErrorHandler (XErrorHandlerFunction);
}

namespace
{
// Host and plug-in messages both arrive here: the plug-in's event sources are registered
// with the host's run loop.
using messages::pumpPending;
using messages::pumpUntil;

// JUCE installs an X error handler only in its own applications; without one, the first
// harmless X error (a window property the bare server does not know) ends the process.
int ignoreXError (void*, void*) { return 0; }

// The plug-in carries its own copy of JUCE, whose assertion messages (logged in test
// builds) go to standard error: everything written there meanwhile is kept and shown.
class StderrCapture
{
public:
    StderrCapture()
    {
        std::fflush (stderr);
        std::cerr.flush();
        file = std::tmpfile();
        if (file == nullptr)
            return;
        saved = dup (STDERR_FILENO);
        dup2 (fileno (file), STDERR_FILENO);
    }

    ~StderrCapture() { finish(); }

    bool capturing() const { return file != nullptr; }

    juce::String finish()
    {
        if (file != nullptr)
        {
            std::cerr.flush();
            std::fflush (stderr);
            dup2 (saved, STDERR_FILENO);
            close (saved);

            std::rewind (file);
            juce::MemoryBlock block;
            char buffer[4096];
            for (size_t n; (n = std::fread (buffer, 1, sizeof (buffer), file)) > 0;)
                block.append (buffer, n);
            std::fclose (file);
            file = nullptr;

            text = block.toString();
            std::cerr << text;
        }
        return text;
    }

private:
    int saved = -1;
    std::FILE* file = nullptr;
    juce::String text;
};

// The editor's settings go below a throw-away home; the update check stays off, since
// nothing here answers it.
class ThrowAwayHome
{
public:
    ThrowAwayHome()
    {
        if (const char* h = std::getenv ("HOME"))
            oldHome = h;
        if (const char* x = std::getenv ("XDG_CONFIG_HOME"))
            oldConfig = x;

        home = juce::File::createTempFile ("cg-host-home");
        home.createDirectory();
        setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
        unsetenv ("XDG_CONFIG_HOME");

        settingsFile().getParentDirectory().createDirectory();
        settingsFile().replaceWithText ("<QuernworksSettings checkUpdatesOnStartup=\"0\"/>\n");
    }

    ~ThrowAwayHome()
    {
        home.deleteRecursively();
        setenv ("HOME", oldHome.toRawUTF8(), 1);
        if (oldConfig.isNotEmpty())
            setenv ("XDG_CONFIG_HOME", oldConfig.toRawUTF8(), 1);
    }

    juce::File settingsFile() const { return home.getChildFile (".config/Quernworks/Cindergate.qwset"); }

private:
    juce::File home;
    juce::String oldHome, oldConfig;
};

// A host's plug-in window: no title bar of the system's (there is no window manager).
struct HostWindow final : juce::DocumentWindow
{
    HostWindow() : juce::DocumentWindow ("Cindergate", juce::Colours::black, 0) { setUsingNativeTitleBar (false); }
    void closeButtonPressed() override {}
};

std::unique_ptr<juce::AudioProcessorEditor> openEditor (juce::AudioPluginInstance& plugin, HostWindow& window)
{
    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin.createEditorIfNeeded());
    if (editor != nullptr)
    {
        window.setContentNonOwned (editor.get(), true);
        window.setVisible (true);
    }
    return editor;
}

void closeEditor (std::unique_ptr<juce::AudioProcessorEditor>& editor, HostWindow& window)
{
    window.setVisible (false);
    window.clearContentComponent();
    editor.reset();
    pumpPending();
}

bool hasSize (juce::Component& c, int w, int h) { return c.getWidth() == w && c.getHeight() == h; }
}   // namespace

TEST (Vst3HostEditor, OpensResizesClosesAndReopensWithoutAssertions)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs a display";

    XSetErrorHandler (ignoreXError);
    ThrowAwayHome home;
    StderrCapture log;
    ASSERT_TRUE (log.capturing());

    {
        auto plugin = loadBuiltPlugin();
        ASSERT_NE (plugin, nullptr);
        plugin->prepareToPlay (48000.0, 512);

        HostWindow window;
        auto editor = openEditor (*plugin, window);
        ASSERT_NE (editor, nullptr);
        EXPECT_TRUE (pumpUntil ([&] { return hasSize (*editor, 1280, 960); })) << editor->getBounds().toString();

        // A size off the 4:3 rule goes to the plug-in, which answers with its snapped size.
        editor->setSize (1283, 700);
        EXPECT_TRUE (pumpUntil ([&] { return hasSize (*editor, 1280, 960); })) << editor->getBounds().toString();

        for (int width : { 640, 1280, 2560 })
        {
            SCOPED_TRACE (width);
            editor->setSize (width, width * 3 / 4);
            EXPECT_TRUE (pumpUntil ([&] { return hasSize (*editor, width, width * 3 / 4); }))
                << editor->getBounds().toString();
            EXPECT_EQ (window.getContentComponent(), editor.get());
        }

        // The plug-in keeps the last size in its settings, so it opens at it again.
        EXPECT_TRUE (
            pumpUntil ([&] { return home.settingsFile().loadFileAsString().contains ("windowWidth=\"2560\""); }));
        closeEditor (editor, window);
        EXPECT_EQ (plugin->getActiveEditor(), nullptr);

        editor = openEditor (*plugin, window);
        ASSERT_NE (editor, nullptr);
        EXPECT_TRUE (pumpUntil ([&] { return hasSize (*editor, 2560, 1920); })) << editor->getBounds().toString();
        editor->setSize (640, 480);
        EXPECT_TRUE (
            pumpUntil ([&] { return home.settingsFile().loadFileAsString().contains ("windowWidth=\"640\""); }));
        closeEditor (editor, window);

        EXPECT_FALSE (log.finish().contains ("JUCE Assertion failure")) << "the plug-in asserted";

        // Not counted: removing the last instance within a few seconds of closing its
        // window asserts inside JUCE 7.0.5 itself. Once the window is gone, the VST3
        // wrapper hands its message loop to a thread of its own, and the shutdown that
        // follows the last instance deletes the image cache, whose purge timer is still
        // running, on the host's thread.
        plugin->releaseResources();
        plugin.reset();
        pumpPending();
    }
}
