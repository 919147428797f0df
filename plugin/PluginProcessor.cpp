#include "PluginProcessor.h"
#include "PluginEditor.h"

#include <algorithm>
#include <cmath>

//==============================================================================
namespace
{
juce::NormalisableRange<float> rangeFor (const cgparams::Spec& s)
{
    using cgparams::Mapping;
    if (s.mapping == Mapping::Log)
    {
        // Cutoffs are heard logarithmically; single precision on purpose so that
        // host automation lands on the same values everywhere.
        return juce::NormalisableRange<float> (
            s.min, s.max, [] (float start, float end, float x) { return start * std::pow (end / start, x); },
            [] (float start, float end, float v)
            { return juce::jlimit (0.0f, 1.0f, std::log (v / start) / std::log (end / start)); });
    }
    return juce::NormalisableRange<float> (s.min, s.max, s.step, s.skew);
}

std::unique_ptr<juce::AudioParameterFloat> makeFloatParam (const cgparams::Spec& s, const juce::String& id,
                                                           const juce::String& name)
{
    return std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, 0 }, name, rangeFor (s),
                                                        s.defaultValue);
}
}

//==============================================================================
namespace LfoUtils
{
std::unique_ptr<juce::AudioParameterFloat> makeRateParam (const juce::String& id, const juce::String& name)
{
    return makeFloatParam (cgparams::lfoRate, id, name);
}

std::unique_ptr<juce::AudioParameterFloat> makeDepthParam (const juce::String& id, const juce::String& name)
{
    return makeFloatParam (cgparams::lfoDepth, id, name);
}

std::unique_ptr<juce::AudioParameterFloat> makePhaseParam (const juce::String& id, const juce::String& name)
{
    return makeFloatParam (cgparams::lfoPhase, id, name);
}
}

juce::AudioProcessorValueTreeState::ParameterLayout CGAP::createParameterLayout()
{
    using cgparams::Kind;
    std::vector<std::unique_ptr<juce::RangedAudioParameter>> params;
    params.reserve (cgparams::count);

    for (const auto& s : cgparams::table)
    {
        const juce::String id (s.id), name (s.name);
        switch (s.kind)
        {
            case Kind::LfoRate: params.push_back (LfoUtils::makeRateParam (id, name)); break;
            case Kind::LfoDepth: params.push_back (LfoUtils::makeDepthParam (id, name)); break;
            case Kind::LfoPhase: params.push_back (LfoUtils::makePhaseParam (id, name)); break;
            case Kind::Float: params.push_back (makeFloatParam (s, id, name)); break;
            case Kind::Int:
                params.push_back (std::make_unique<juce::AudioParameterInt> (
                    juce::ParameterID { id, 0 }, name, int (s.min), int (s.max), int (s.defaultValue)));
                break;
            case Kind::Switch:
                params.push_back (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { id, 0 }, name,
                                                                              s.defaultValue > 0.5f));
                break;
        }
    }
    return { params.begin(), params.end() };
}

static_assert (cgparams::table[(size_t) "grind_algo"_p].max == (float) (grind::algorithmCount - 1),
               "grind_algo reaches exactly the last algorithm");

//==============================================================================
CGAP::CGAP()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, "Parameters", createParameterLayout())
{
    for (size_t i = 0; i < rawParams.size(); ++i)
        rawParams[i] = parameters.getRawParameterValue (cgparams::table[i].id);
}

CGAP::~CGAP() = default;

const juce::String CGAP::getName() const { return "Cindergate"; }
void CGAP::releaseResources() {}
double CGAP::getTailLengthSeconds() const { return 10.0; }
bool CGAP::acceptsMidi() const { return false; }
bool CGAP::producesMidi() const { return false; }
bool CGAP::isMidiEffect() const { return false; }
bool CGAP::hasEditor() const { return true; }
int CGAP::getNumPrograms() { return 1; }
int CGAP::getCurrentProgram() { return 0; }
void CGAP::setCurrentProgram (int) {}
// Hosts and validators reject an unnamed program.
const juce::String CGAP::getProgramName (int) { return "Default"; }
void CGAP::changeProgramName (int, const juce::String&) {}

juce::AudioProcessorEditor* CGAP::createEditor() { return new CGAPE (*this); }

bool CGAP::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto out = layouts.getMainOutputChannelSet();
    if (out != juce::AudioChannelSet::stereo())
        return false;
    return layouts.getMainInputChannelSet() == out;
}

//==============================================================================
const std::array<SmootherRow, smootherCount> CGAP::smootherTable { {
    { &CGAP::grindSmoother, "grind"_p, true },
    { &CGAP::hpCutSmoother, "hp_cut"_p, false },
    { &CGAP::hpResSmoother, "hp_res"_p, false },
    { &CGAP::lpCutSmoother, "lp_cut"_p, false },
    { &CGAP::lpResSmoother, "lp_res"_p, false },
    { &CGAP::splitCutSmoother, "split_cut"_p, false },
    { &CGAP::splitResSmoother, "split_res"_p, false },
    { &CGAP::satDriveSmoother, "sat_drive"_p, false },
    { &CGAP::satToneSmoother, "sat_tone"_p, false },
    { &CGAP::wfFoldSmoother, "wf_fold"_p, false },
    { &CGAP::wfSymmetrySmoother, "wf_symmetry"_p, false },
    { &CGAP::reverbSizeSmoother, "reverb_size"_p, true },
    { &CGAP::reverbMixSmoother, "reverb_mix"_p, true },
    { &CGAP::mixSmoother, "mix"_p, false, true },
    { &CGAP::noiseSmoother, "noise"_p, true },
    { &CGAP::widthSmoother, "width"_p, false },
    { &CGAP::wowFlutterSmoother, "wow_flutter"_p, true },
    { &CGAP::chorusSmoother, "chorus"_p, true },
    { &CGAP::tremoloDepthSmoother, "tremolo_depth"_p, true },
    { &CGAP::vibratoDepthSmoother, "vibrato_depth"_p, true },
    { &CGAP::delayMixLSmoother, "delay_mix_l"_p, true },
    { &CGAP::delayMixRSmoother, "delay_mix_r"_p, true },
    { &CGAP::outputSmoother, "output"_p, true },
    { &CGAP::combFreqSmoother, "comb_freq"_p, false },
    { &CGAP::combFeedbackSmoother, "comb_feedback"_p, false },
} };

#define CG_LFO_PARAMS(prefix) \
    prefix "_lfo_rate"_p, prefix "_lfo_free"_p, prefix "_lfo_phase"_p, prefix "_lfo_shape"_p, prefix "_lfo_mode"_p, \
        prefix "_lfo_depth"_p

const std::array<LfoRow, lfoCount> CGAP::lfoTable { {
    { &CGAP::tremoloLfo, "tremolo_rate"_p, "tremolo_free"_p, "tremolo_phase"_p, -1, -1, -1, false, nullptr, true },
    { &CGAP::lpfLfo, CG_LFO_PARAMS ("lpf"), false, nullptr },
    { &CGAP::hpfLfo, CG_LFO_PARAMS ("hpf"), false, nullptr },
    { &CGAP::splitLfo, CG_LFO_PARAMS ("split"), false, nullptr },
    { &CGAP::reverbLfo, CG_LFO_PARAMS ("reverb"), true, &LfoBlockValues::reverb },
    { &CGAP::flangerLfo, CG_LFO_PARAMS ("flanger"), true, &LfoBlockValues::flanger },
    { &CGAP::noiseLfo, CG_LFO_PARAMS ("noise"), true, &LfoBlockValues::noise },
    { &CGAP::satLfo, CG_LFO_PARAMS ("sat"), false, nullptr },
    { &CGAP::wfLfo, CG_LFO_PARAMS ("wf"), true, nullptr },
    { &CGAP::wowLfo, CG_LFO_PARAMS ("wow"), true, &LfoBlockValues::wow },
    // No target mode: it moves the Grind amount whenever it has depth (its enable
    // switch is the editor's).
    { &CGAP::grindLfo, "grind_lfo_rate"_p, "grind_lfo_free"_p, "grind_lfo_phase"_p, "grind_lfo_shape"_p, -1,
      "grind_lfo_depth"_p, true, nullptr },
    { &CGAP::combLfo, CG_LFO_PARAMS ("comb"), true, nullptr },
    { &CGAP::phaserLfo, CG_LFO_PARAMS ("phaser"), true, &LfoBlockValues::phaser },
} };

#undef CG_LFO_PARAMS

std::array<LfoState*, lfoCount> CGAP::allLfos() noexcept
{
    std::array<LfoState*, lfoCount> lfos {};
    for (size_t i = 0; i < lfoTable.size(); ++i)
        lfos[i] = &(this->*(lfoTable[i].lfo));
    return lfos;
}

std::array<BoundSmoother, smootherCount + lfoDepthCount> CGAP::boundSmoothers() noexcept
{
    std::array<BoundSmoother, smootherCount + lfoDepthCount> bound {};
    size_t k = 0;
    for (const auto& row : smootherTable)
        bound[k++] = { &(this->*(row.smoother)), row.param, row.perBlock, row.hostRate };
    for (const auto& row : lfoTable)
        if (row.depth >= 0)
            bound[k++] = { &(this->*(row.lfo)).depth, row.depth, row.depthPerBlock, false };
    jassert (k == bound.size());
    return bound;
}

void CGAP::restartSmoothers (double rate, double hostRate) noexcept
{
    for (const auto& b : boundSmoothers())
    {
        b.smoother->reset ((int) std::floor (0.02 * (b.hostRate ? hostRate : rate)));
        b.smoother->setCurrentAndTargetValue (raw (b.param));
    }
}

//==============================================================================
void CGAP::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    // A host that names no block size (0, or less) still gets blocks processed, in
    // one-sample pieces; sized for none, the longer blocks that follow would be split
    // into pieces of nothing, for ever. One that names a size past any real block is
    // sized for the longest there is, and its longer blocks are taken in pieces: the
    // buffers for its size would not fit the memory, or their lengths an int.
    samplesPerBlock = std::clamp (samplesPerBlock, 1, longestPreparedBlock);

    // No rate known (0, below or not a number), or one no audio interface runs at (the
    // lines' lengths follow the rate, and would not fit the memory or an int): nothing
    // is sized for it. Blocks pass as they come, without delay, until a preparation
    // names a supported rate.
    if (! hostRates::supported (sampleRate))
    {
        setRateAndBufferSizeDetails (0.0, samplesPerBlock);
        setLatencySamples (0);
        return;
    }

    // Hosts record the rate before preparing; a caller that only prepares must not
    // leave block processing with a rate of 0.
    setRateAndBufferSizeDetails (sampleRate, samplesPerBlock);

    oversampling.initProcessing ((size_t) samplesPerBlock);
    oversampling.reset();
    // Told now, not at the first processed block: a host that bypasses from the
    // start, or re-prepares after the switch changed, compensates the right amount.
    setLatencySamples (latencyForSwitch());

    preparedOversampled = false;
    preparedBlockSize = samplesPerBlock;

    for (auto* lfo : allLfos())
        lfo->phase.store (0.0f);
    beatPosition.store (0.0);

    restartSmoothers (sampleRate, sampleRate);

    forEachStage ([s = stageSpec (sampleRate, samplesPerBlock, samplesPerBlock)] (auto& stage) { stage.prepare (s); });

    // A reset asked for before the preparation (a state restore or a preset load
    // followed by the host's re-prepare) still has state to clear that preparing
    // leaves alone: the tone, the auto-gains and the gate. No block runs now.
    applyPendingReset();
}

StageSpec CGAP::stageSpec (double rate, int hostBlock, int workBlock) const noexcept
{
    return { getSampleRate(), rate, hostBlock, workBlock, getTotalNumInputChannels() };
}

int CGAP::latencyForSwitch() const noexcept
{
    return raw ("oversample"_p) > 0.5f ? (int) std::roundf ((float) oversampling.getLatencyInSamples()) : 0;
}

//==============================================================================
void CGAP::resetDSP() { resetRequested.store (true); }

void CGAP::panic() { resetDSP(); }

void CGAP::clearGrindState() noexcept { crusher.reset(); }

void CGAP::clearFilterState() noexcept
{
    highpass.reset();
    lowpass.reset();
    splitBand.reset();
    dcBlocker.reset();
}

void CGAP::applyPendingReset() noexcept
{
    if (resetRequested.exchange (false))
        performResetDSP();
}

void CGAP::performResetDSP() noexcept
{
    // Zeroing the delay and freeze lines (some 18 MB) would cost more than a block's
    // deadline; instead they read as silence wherever nothing has been written since.
    forEachStage ([] (auto& stage) { stage.reset(); });

    oversampling.reset();

    for (auto* lfo : allLfos())
        lfo->phase.store (0.0f, std::memory_order_seq_cst);

    beatPosition.store (0.0);

    // Instead of forcing a re-preparation (which would allocate on the audio thread),
    // land the smoothers on their parameters: that is all a re-preparation would add.
    for (const auto& b : boundSmoothers())
        b.smoother->setCurrentAndTargetValue (raw (b.param));
}

//==============================================================================
//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new CGAP(); }
