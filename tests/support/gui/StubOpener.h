#pragma once

// Stands in for the desktop's "xdg-open" while it lives: a script first on PATH that
// writes each address it is given as one line of a log, so a test sees what the editor
// opened without a browser starting.

#include "GuiHarness.h"

#include <cstdlib>
#include <string>

namespace gui
{
class StubOpener
{
public:
    StubOpener()
    {
        folder = temporaryHome().getChildFile ("stub-opener").getNonexistentSibling();
        folder.createDirectory();
        log = folder.getChildFile ("opened.log");
        const auto script = folder.getChildFile ("xdg-open");
        script.replaceWithText ("#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + log.getFullPathName() + "'\n", false, false,
                                "\n");
        script.setExecutePermission (true);

        if (const char* path = std::getenv ("PATH"))
            previousPath = path;
        setenv ("PATH", (folder.getFullPathName().toStdString() + ":" + previousPath).c_str(), 1);
    }

    ~StubOpener()
    {
        setenv ("PATH", previousPath.c_str(), 1);
        folder.deleteRecursively();
    }

    // The addresses opened so far, once at least `count` have arrived (the opener runs
    // detached, so its line comes some time after the click).
    juce::StringArray waitForOpened (int count) const
    {
        juce::StringArray lines;
        pumpUntil (
            [&]
            {
                lines.clear();
                if (log.existsAsFile())
                    lines.addLines (log.loadFileAsString().trimEnd());
                return lines.size() >= count;
            });
        return lines;
    }

private:
    juce::File folder, log;
    std::string previousPath;
};
}   // namespace gui
