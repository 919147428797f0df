#pragma once

#include <functional>

// The one clock the animated views read. By default JUCE's high-resolution millisecond
// counter; a test puts its own source in so that a picture that moves with time is the
// same on every run. Message thread only.
namespace QWClock
{
// Milliseconds on a steady counter (not the time of day).
double milliseconds();

// Makes milliseconds() return what the source returns; an empty function brings JUCE's
// counter back.
void setSource (std::function<double()> source);

// Puts a source in for the lifetime of the object and JUCE's counter back afterwards.
struct ScopedSource
{
    explicit ScopedSource (std::function<double()> source) { setSource (std::move (source)); }
    ~ScopedSource() { setSource ({}); }

    ScopedSource (const ScopedSource&) = delete;
    ScopedSource& operator= (const ScopedSource&) = delete;
};
}   // namespace QWClock
