#include "../PluginProcessor.h"

#include <atomic>
#include <cmath>
#include <limits>

// The audio thread takes a pending resync with one compare-and-swap, never a lock.
static_assert (std::atomic<double>::is_always_lock_free);

namespace
{
// Equal within a relative float tolerance: a value that only differs by rounding
// (a host's normalised round trip, for one) must not restart a running ramp.
bool closeEnough (float a, float b) noexcept
{
    if (! (std::isfinite (a) && std::isfinite (b)))
        return a == b;
    const float diff = std::abs (a - b);
    return diff <= std::numeric_limits<float>::min()
           || diff <= std::numeric_limits<float>::epsilon() * std::max (std::abs (a), std::abs (b));
}

}

void CGAP::setSmoothedTarget (Smoother& s, float target) noexcept
{
    if (closeEnough (s.getTargetValue(), target))
        return;
    s.setTargetValue (target);
}

void CGAP::advanceSmoothers (int numSamples)
{
    const auto bound = boundSmoothers();
    for (const auto& b : bound)
        setSmoothedTarget (*b.smoother, raw (b.param));

    // The per-sample stages take two steps per host sample while oversampling, so the
    // block-rate ramps skip as many to keep pace with them.
    const int steps = raw ("oversample"_p) > 0.5f ? 2 * numSamples : numSamples;
    for (const auto& b : bound)
        if (b.perBlock)
            b.smoother->skip (steps);
}

PlayState CGAP::readPlayHead()
{
    PlayState state;
    if (auto* head = getPlayHead())
    {
        if (const auto position = head->getPosition())
        {
            // A tempo of zero, below zero or not a number would turn every LFO rate
            // into a division by zero, and one far beyond any music (a host's garbage)
            // drives the modulation engines' oscillators so fast that they never finish
            // wrapping their phase: such a host counts as giving no tempo.
            constexpr double fastestTempo = 100000.0;
            if (const auto bpm = position->getBpm();
                bpm.hasValue() && std::isfinite (*bpm) && *bpm > 0.0 && *bpm <= fastestTempo)
                state.bpm = (float) *bpm;
            state.playing = position->getIsPlaying();
        }
    }
    return state;
}

PlayState CGAP::followTransport()
{
    const auto play = readPlayHead();
    if (! wasPlaying && play.playing)
    {
        beatPosition.store (0.0, std::memory_order_relaxed);
        for (auto* lfo : allLfos())
            lfo->phase.store (0.0f, std::memory_order_relaxed);
    }
    wasPlaying = play.playing;
    currentBpm = play.bpm;
    return play;
}

void CGAP::advanceSmoothersAndTransport (int numSamples)
{
    advanceSmoothers (numSamples);

    const auto play = followTransport();

    const double sampleRate = getSampleRate();
    if (sampleRate > 0.0)
        beatPosition.store (beatPosition.load (std::memory_order_relaxed)
                                + (double) numSamples / sampleRate * (double) play.bpm / 60.0,
                            std::memory_order_relaxed);
}

void CGAP::updateLfosForBlock (int numSamples)
{
    for (const auto& row : lfoTable)
    {
        auto& lfo = this->*(row.lfo);
        lfo.free = raw (row.free) > 0.5f;
        lfo.phaseOffset = raw (row.phase);
        if (row.shape >= 0)
            lfo.shape = (int) raw (row.shape);
    }

    const auto play = followTransport();

    const double startBeat = beatPosition.load (std::memory_order_relaxed);
    // Takes the request only if it is still the one read: one the editor makes meanwhile
    // (always for a later beat, or merged when for the same one) stays pending. NaN, no
    // request, is never due.
    if (double target = resyncTargetBeat.load (std::memory_order_acquire);
        target <= startBeat
        && resyncTargetBeat.compare_exchange_strong (target, std::numeric_limits<double>::quiet_NaN(),
                                                     std::memory_order_acq_rel))
        resyncLFOs();

    for (const auto& row : lfoTable)
    {
        auto& lfo = this->*(row.lfo);
        if (row.tremoloSteps)
            LfoUtils::updateTremoloRate (lfo, raw (row.rate), play.bpm, startBeat);
        else
            LfoUtils::updateRate (lfo, raw (row.rate), play.bpm, startBeat);
        if (row.blockValue != nullptr)
            lfoBlockValues.*(row.blockValue) = LfoUtils::blockValue (lfo);
    }

    const double sampleRate = getSampleRate();
    if (sampleRate <= 0.0)
        return;

    for (auto* lfo : allLfos())
    {
        float phase = lfo->phase.load (std::memory_order_relaxed)
                      + lfo->rateHz.load (std::memory_order_relaxed) * (float) numSamples / (float) sampleRate;
        if (phase >= 1.0f)
            phase -= std::floor (phase);
        lfo->phase.store (phase, std::memory_order_relaxed);
    }

    beatPosition.store (startBeat + (double) numSamples / sampleRate * (double) play.bpm / 60.0,
                        std::memory_order_relaxed);
}

void CGAP::requestResync()
{
    resyncTargetBeat.store (std::ceil (beatPosition.load (std::memory_order_relaxed) + 0.000001),
                            std::memory_order_release);
}

void CGAP::resyncLFOs()
{
    for (auto* lfo : allLfos())
        lfo->phase.store (lfo->phaseOffset, std::memory_order_relaxed);
}
