/*
 * Returns milliseconds from an installed function when one is set, else from JUCE's
 * high-resolution counter; setSource replaces or clears it.
 */
#include "QWClock.h"

#include <juce_core/juce_core.h>

namespace QWClock
{
namespace
{
std::function<double()>& source()
{
    static std::function<double()> s;
    return s;
}
}   // namespace

double milliseconds()
{
    if (auto& s = source())
        return s();
    return juce::Time::getMillisecondCounterHiRes();
}

void setSource (std::function<double()> newSource) { source() = std::move (newSource); }
}   // namespace QWClock
