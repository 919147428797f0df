#pragma once

#include <juce_core/juce_core.h>

#include <mutex>
#include <ostream>

// A string that more than one thread reads and assigns: the editor on the message
// thread, the state functions on whatever thread the host calls them from. A
// juce::String shares its text by reference count, so an unguarded copy on one thread
// racing an assignment on another may touch text already freed. Every access here is
// a copy taken or given under a lock; the copies then share the text safely. Never
// used on the audio thread.
class LockedString
{
public:
    explicit LockedString (juce::String initial) : value (std::move (initial)) {}

    LockedString (const LockedString&) = delete;
    LockedString& operator= (const LockedString&) = delete;

    juce::String get() const
    {
        const std::scoped_lock lock (mutex);
        return value;
    }

    void set (juce::String text)
    {
        // The old text is released outside the lock.
        {
            const std::scoped_lock lock (mutex);
            std::swap (value, text);
        }
    }

    operator juce::String() const { return get(); }

    LockedString& operator= (juce::String text)
    {
        set (std::move (text));
        return *this;
    }

    // Compares a copy, so that the other side may be anything a juce::String compares with.
    template <typename Other>
    friend bool operator== (const LockedString& s, const Other& other)
    {
        return s.get() == other;
    }

    friend std::ostream& operator<< (std::ostream& out, const LockedString& s) { return out << s.get(); }

private:
    mutable std::mutex mutex;
    juce::String value;
};
