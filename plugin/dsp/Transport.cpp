/*
 * Keeps per-block time. Parameter targets go to the smoothers, and the host transport is read so
 * that the beat and every LFO phase go back to zero when playback starts. LFO rates and phases
 * advance by the block's length. A resync asked for on the message thread runs at the next whole
 * beat. beatPosition and the LFO phases are atomics. resyncPending and resyncTargetBeat are plain
 * fields, reached only through atomic_ref.
 */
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
    // atomic_ref makes each access to the plain field atomic; concurrent accesses must all go
    // through these helpers, or the read is a data race.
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
    // Here exact comparison decides: equal infinities count as close, while a NaN never does, so a
    // NaN target is always handed on.
    if (! (std::isfinite (a) && std::isfinite (b)))
        return a == b;
    const float diff = std::abs (a - b);
    // A gap below the smallest normal float counts as none. Otherwise the test is relative: 1000
    // and the next float up, 1000.000061, differ by 6.1e-5, which is under epsilon times 1000
    // (1.19e-4), so they count as close.
    return diff <= std::numeric_limits<float>::min()
        || diff <= std::numeric_limits<float>::epsilon() * std::max (std::abs (a), std::abs (b));
}

// Parameter ids of one LFO's controls; -1 where the LFO has none.
struct LfoParams
{
    // A pointer to member, so one table can reach every LFO of the processor through `this->*`.
    LfoState CGAP::*lfo;
    int rate, free, phase, shape, mode;
};

// Rate updates run in this order; the tremolo (second) has its own table.
constexpr LfoParams lfoParams[] {
    { &CGAP::grindLfo, "grind_lfo_rate"_p, "grind_lfo_free"_p, "grind_lfo_phase"_p, "grind_lfo_shape"_p, -1 },
    { &CGAP::tremoloLfo, "tremolo_rate"_p, "tremolo_free"_p, "tremolo_phase"_p, -1, -1 },
    { &CGAP::lpfLfo, "lpf_lfo_rate"_p, "lpf_lfo_free"_p, "lpf_lfo_phase"_p, "lpf_lfo_shape"_p, "lpf_lfo_mode"_p },
    { &CGAP::hpfLfo, "hpf_lfo_rate"_p, "hpf_lfo_free"_p, "hpf_lfo_phase"_p, "hpf_lfo_shape"_p, "hpf_lfo_mode"_p },
    { &CGAP::splitLfo, "split_lfo_rate"_p, "split_lfo_free"_p, "split_lfo_phase"_p, "split_lfo_shape"_p, "split_lfo_mode"_p },
    { &CGAP::reverbLfo, "reverb_lfo_rate"_p, "reverb_lfo_free"_p, "reverb_lfo_phase"_p, "reverb_lfo_shape"_p, "reverb_lfo_mode"_p },
    { &CGAP::flangerLfo, "flanger_lfo_rate"_p, "flanger_lfo_free"_p, "flanger_lfo_phase"_p, "flanger_lfo_shape"_p, "flanger_lfo_mode"_p },
    { &CGAP::phaserLfo, "phaser_lfo_rate"_p, "phaser_lfo_free"_p, "phaser_lfo_phase"_p, "phaser_lfo_shape"_p, "phaser_lfo_mode"_p },
    { &CGAP::noiseLfo, "noise_lfo_rate"_p, "noise_lfo_free"_p, "noise_lfo_phase"_p, "noise_lfo_shape"_p, "noise_lfo_mode"_p },
    { &CGAP::satLfo, "sat_lfo_rate"_p, "sat_lfo_free"_p, "sat_lfo_phase"_p, "sat_lfo_shape"_p, "sat_lfo_mode"_p },
    { &CGAP::wfLfo, "wf_lfo_rate"_p, "wf_lfo_free"_p, "wf_lfo_phase"_p, "wf_lfo_shape"_p, "wf_lfo_mode"_p },
    { &CGAP::wowLfo, "wow_lfo_rate"_p, "wow_lfo_free"_p, "wow_lfo_phase"_p, "wow_lfo_shape"_p, "wow_lfo_mode"_p },
    { &CGAP::combLfo, "comb_lfo_rate"_p, "comb_lfo_free"_p, "comb_lfo_phase"_p, "comb_lfo_shape"_p, "comb_lfo_mode"_p },
};
}

// Leaving a near-equal target alone keeps a running ramp going rather than starting its length
// over from the current value.
void CGAP::setSmoothedTarget (Smoother& s, float target) noexcept
{
    if (closeEnough (s.getTargetValue(), target))
        return;
    s.setTargetValue (target);
}

void CGAP::advanceSmoothers (int numSamples)
{
    struct Row { Smoother* smoother; int param; bool perBlock; };
    const Row rows[] {
        { &grindSmoother, "grind"_p, true },
        { &hpCutSmoother, "hp_cut"_p, false },
        { &hpResSmoother, "hp_res"_p, false },
        { &lpCutSmoother, "lp_cut"_p, false },
        { &lpResSmoother, "lp_res"_p, false },
        { &splitCutSmoother, "split_cut"_p, false },
        { &splitResSmoother, "split_res"_p, false },
        { &satDriveSmoother, "sat_drive"_p, false },
        { &satToneSmoother, "sat_tone"_p, false },
        { &wfFoldSmoother, "wf_fold"_p, false },
        { &wfSymmetrySmoother, "wf_symmetry"_p, false },
        { &reverbSizeSmoother, "reverb_size"_p, true },
        { &reverbMixSmoother, "reverb_mix"_p, true },
        { &mixSmoother, "mix"_p, false },
        { &noiseSmoother, "noise"_p, true },
        { &widthSmoother, "width"_p, false },
        { &wowFlutterSmoother, "wow_flutter"_p, true },
        { &chorusSmoother, "chorus"_p, true },
        { &tremoloDepthSmoother, "tremolo_depth"_p, true },
        { &vibratoDepthSmoother, "vibrato_depth"_p, true },
        { &lpfLfo.depth, "lpf_lfo_depth"_p, false },
        { &hpfLfo.depth, "hpf_lfo_depth"_p, false },
        { &splitLfo.depth, "split_lfo_depth"_p, false },
        { &reverbLfo.depth, "reverb_lfo_depth"_p, true },
        { &flangerLfo.depth, "flanger_lfo_depth"_p, true },
        { &noiseLfo.depth, "noise_lfo_depth"_p, true },
        { &satLfo.depth, "sat_lfo_depth"_p, false },
        { &wfLfo.depth, "wf_lfo_depth"_p, true },
        { &wowLfo.depth, "wow_lfo_depth"_p, true },
        { &grindLfo.depth, "grind_lfo_depth"_p, true },
        { &phaserLfo.depth, "phaser_lfo_depth"_p, true },
        { &combLfo.depth, "comb_lfo_depth"_p, true },
        { &delayMixLSmoother, "delay_mix_l"_p, true },
        { &delayMixRSmoother, "delay_mix_r"_p, true },
        { &outputSmoother, "output"_p, true },
        { &combFreqSmoother, "comb_freq"_p, false },
        { &combFeedbackSmoother, "comb_feedback"_p, false },
    };

    // Every target is set before any ramp is skipped.
    for (const auto& r : rows)
        setSmoothedTarget (*r.smoother, raw (r.param));

    // The per-sample stages take two steps per host sample while oversampling, so the
    // block-rate ramps skip as many to keep pace with them.
    const int steps = raw ("oversample"_p) > 0.5f ? 2 * numSamples : numSamples;
    // Only the block-rate rows are moved on here. For example, a 512-sample block with
    // oversampling on skips 1024 steps.
    for (const auto& r : rows)
        if (r.perBlock)
            r.smoother->skip (steps);
}

CGAP::PlayState CGAP::readPlayHead()
{
    PlayState state;
    if (auto* head = getPlayHead())
    {
        if (const auto position = head->getPosition())
        {
            // A tempo of zero, below zero or not a number would turn every LFO rate
            // into a division by zero; such a host counts as giving no tempo.
            if (const auto bpm = position->getBpm(); bpm.hasValue() && std::isfinite (*bpm) && *bpm > 0.0)
                state.bpm = (float) *bpm;
            state.playing = position->getIsPlaying();
        }
    }
    return state;
}

CGAP::PlayState CGAP::followTransport()
{
    const auto play = readPlayHead();
    // Only on the edge from stopped to playing: the beat count and every phase restart from zero.
    if (! wasPlaying && play.playing)
    {
        beatPosition.store (0.0, std::memory_order_relaxed);
        for (auto* lfo : allLfos())
            lfo->phase.store (0.0f, std::memory_order_relaxed);
    }
    // Updated on every call, so the edge is seen only once.
    wasPlaying = play.playing;
    currentBpm = play.bpm;
    return play;
}

void CGAP::advanceSmoothersAndTransport (int numSamples)
{
    advanceSmoothers (numSamples);

    const auto play = followTransport();

    const double sampleRate = getSampleRate();
    // Before preparation the rate can be 0. The beat is then left alone rather than divided by
    // zero. At 48 kHz and 120 bpm, a 512-sample block adds 512 / 48000 × 2 ≈ 0.0213 beats.
    if (sampleRate > 0.0)
        beatPosition.store (beatPosition.load (std::memory_order_relaxed) + (double) numSamples / sampleRate * (double) play.bpm / 60.0,
                           std::memory_order_relaxed);
}

void CGAP::updateLfosForBlock (int numSamples)
{
    for (const auto& p : lfoParams)
    {
        auto& lfo = this->*(p.lfo);
        lfo.free = raw (p.free) > 0.5f;
        lfo.phaseOffset = raw (p.phase);
        // The tremolo's shape id is -1, so its shape is not read from a parameter. The float is
        // truncated, so 2.9 gives shape 2.
        if (p.shape >= 0)
            lfo.shape = (int) raw (p.shape);
    }

    const auto play = followTransport();

    const double startBeat = beatPosition.load (std::memory_order_relaxed);
    // The acquire load pairs with the release store in requestResync, so the target read next is
    // the one written before the flag. The resync runs in the first block that starts at or past
    // that beat.
    if (sharedLoad (resyncPending, std::memory_order_acquire) && sharedLoad (resyncTargetBeat) <= startBeat)
    {
        sharedStore (resyncPending, false);
        resyncLFOs();
    }

    for (const auto& p : lfoParams)
    {
        auto& lfo = this->*(p.lfo);
        // The tremolo is found by address and gets its own rate update.
        if (&lfo == &tremoloLfo)
            LfoUtils::updateTremoloRate (lfo, raw (p.rate), play.bpm, startBeat);
        else
            LfoUtils::updateRate (lfo, raw (p.rate), play.bpm, startBeat);
    }

    // These are taken after the rate update and before the phases advance below.
    lfoBlockValues.reverb = LfoUtils::blockValue (reverbLfo);
    lfoBlockValues.flanger = LfoUtils::blockValue (flangerLfo);
    lfoBlockValues.phaser = LfoUtils::blockValue (phaserLfo);
    lfoBlockValues.noise = LfoUtils::blockValue (noiseLfo);
    lfoBlockValues.wow = LfoUtils::blockValue (wowLfo);

    const double sampleRate = getSampleRate();
    if (sampleRate <= 0.0)
        return;

    for (auto* lfo : allLfos())
    {
        // The phase moves by rate times block length in seconds. At 2 Hz, 512 samples at 48 kHz
        // add 0.0213 of a cycle.
        float phase = lfo->phase.load (std::memory_order_relaxed)
                    + lfo->rateHz.load (std::memory_order_relaxed) * (float) numSamples / (float) sampleRate;
        // Subtracting the floor wraps the phase back into [0, 1), even after a jump of more than
        // one cycle.
        if (phase >= 1.0f)
            phase -= std::floor (phase);
        lfo->phase.store (phase, std::memory_order_relaxed);
    }

    beatPosition.store (startBeat + (double) numSamples / sampleRate * (double) play.bpm / 60.0, std::memory_order_relaxed);
}

void CGAP::requestResync()
{
    // Target first, then the flag: the audio thread reads the flag with acquire.
    sharedStore (resyncTargetBeat, std::ceil (beatPosition.load (std::memory_order_relaxed) + 0.000001));
    sharedStore (resyncPending, true, std::memory_order_release);
}

void CGAP::resyncLFOs()
{
    // Every LFO jumps to its own phase offset rather than to zero.
    for (auto* lfo : allLfos())
        lfo->phase.store (lfo->phaseOffset, std::memory_order_relaxed);
}
