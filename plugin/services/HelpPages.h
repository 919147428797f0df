#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

// The help pages, made ready on a worker thread at the size they are shown. Each page is
// a large compressed picture: decoded and scaled on the message thread it froze the
// window for about a second, and kept at full size it held 70 MB. Here the worker decodes
// a page, draws it at the asked size exactly as the window would draw it, and keeps only
// that; the full picture is freed at once.
//
// Message thread only, except the worker. Destroying the object never waits for a page
// being decoded: the worker finishes it alone, throws it away and ends (see
// AbandonedWorkers).
class HelpPages
{
public:
    static constexpr int count = 3;

    struct Source
    {
        const void* data;
        int size;
    };

    explicit HelpPages (std::array<Source, count> sources);
    ~HelpPages();

    // Pages 1..count that should be ready at this size (in pixels); the earlier of them
    // are prepared first. A page already ready at this size is kept; a page asked for at
    // another size is prepared again. An empty size asks for nothing. Until a page after
    // the first is asked for, the work starts only once the size has stood for a second.
    void prepare (int upToPage, juce::Rectangle<int> size);

    // The page has been made at the size last asked for (blank when it does not decode).
    bool isReady (int page) const;

    // The page as last made, at whatever size that was (after a resize it stands in until
    // the page is ready again); invalid before the first or when it does not decode.
    juce::Image image (int page) const;

    // Called on the message thread each time a page has become ready; the argument is
    // its number.
    std::function<void (int page)> onReady;

private:
    // Lets the tests wait for the pages. Defined only by the tests.
    friend struct HelpPagesProbe;

    struct Shared;
    static void run (std::shared_ptr<Shared> shared);

    std::shared_ptr<Shared> shared;
    std::thread worker;

    JUCE_DECLARE_NON_COPYABLE (HelpPages)
};
