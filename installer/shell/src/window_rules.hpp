#pragma once
// When the installer's window may close and what its web view may load. Kept
// apart from GTK so that the rules are tested without a display.

#include <string_view>

namespace installer::shell {

// Closing mid-copy would leave a half-installed product behind, so a close
// asked for while an install runs (by the page or the window manager) is
// refused and kept, and carried out as soon as the install ends. When the copy
// fails after the close was asked, the window stays to show the error that the
// user has not seen yet, and the program ends with a failure status.
class CloseGate {
public:
    void installStarted() { installing_ = true; }

    // An error of the running install: a source that could not be copied, or its failure.
    void installFailed() {
        if (installing_ && pending_) failedAfterClose_ = true;
    }

    // True when a close was asked for during the install and nothing failed
    // since: the window closes now.
    bool installEnded() {
        installing_ = false;
        const bool close = pending_ && !failedAfterClose_;
        pending_ = false;
        return close;
    }

    // True when the window may close now; otherwise the request is kept.
    bool requestClose() {
        if (!installing_) return true;
        pending_ = true;
        return false;
    }

    bool installing() const { return installing_; }

    // Whether the program ends with a failure status: a copy failed after a close was asked.
    bool failedAfterClose() const { return failedAfterClose_; }

private:
    bool installing_ = false;
    bool pending_ = false;
    bool failedAfterClose_ = false;
};

// The window's inner height on a screen whose work area (the screen less the desktop's panels)
// is `workAreaHeight` pixels tall, 0 when unknown: the page's 700, or on a screen too short for
// that and a title bar, as much as fits, so that the buttons at the page's foot stay on the
// screen. The page's boxes and lists take up the difference; below 400 it would not work.
int innerHeightFor(int workAreaHeight);

// The page is loaded once. Everything after that first load is refused: a
// reload, or a link back to the entry document, would bring back the welcome
// screen while an install may still be running.
class NavigationGate {
public:
    bool allow(std::string_view target);

private:
    bool loaded_ = false;
};

}  // namespace installer::shell
