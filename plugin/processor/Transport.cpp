#include "../PluginProcessor.h"

#include <atomic>
#include <cmath>
#include <limits>

namespace
{
// The editor's resync button writes these from the message thread while blocks run.
template <typename T>
T sharedLoad (T& v, std::memory_order order = std::memory_order_relaxed) noexcept
{
    return std::atomic_ref<T> (v).load (order);
}

template <typename T>
void sharedStore (T& v, T value, std::memory_order order = std::memory_order_relaxed) noexcept
{
    std::atomic_ref<T> (v).store (value, order);
}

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
    if (sharedLoad (resyncPending, std::memory_order_acquire) && sharedLoad (resyncTargetBeat) <= startBeat)
    {
        sharedStore (resyncPending, false);
        resyncLFOs();
    }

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
    // Target first, then the flag: the audio thread reads the flag with acquire.
    sharedStore (resyncTargetBeat, std::ceil (beatPosition.load (std::memory_order_relaxed) + 0.000001));
    sharedStore (resyncPending, true, std::memory_order_release);
}

void CGAP::resyncLFOs()
{
    for (auto* lfo : allLfos())
        lfo->phase.store (lfo->phaseOffset, std::memory_order_relaxed);
}
