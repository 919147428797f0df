/*
 * Defines every host parameter as a Spec, in the order the host sees them, using small constexpr
 * helpers that fill each kind of control with its shared range, step and default. A parameter's
 * host index is its position in the table. Ids become indices either at compile time, through
 * index and the _p literal, where an unknown id stops the build, or at run time through indexOf.
 * withinRange clamps incoming raw values to a Spec's range. moduleBypassParam maps each module's
 * bypass id from the module table to its host index, and a static_assert checks that every such id
 * exists here.
 */
#pragma once

#include "Modules.h"

#include <array>

// The 163 host parameters in host order. The processor builds its layout from this
// table alone; tests and the editor look ids, ranges and defaults up here.
namespace cgparams
{
enum class Kind { Float, Int, Switch, LfoRate, LfoDepth, LfoPhase };
// Skew is the only mapping that reads the skew field; Log is set only by logHz.
enum class Mapping { Linear, Skew, Log };

// The member order matters: the helpers below build a Spec with brace lists in exactly this order
// (id, name, kind, min, max, step, default, mapping, skew), and leave out the trailing two to get
// Linear and 1.
struct Spec
{
    const char* id;
    const char* name;
    Kind kind;
    float min, max, step;
    float defaultValue;
    Mapping mapping = Mapping::Linear;
    float skew = 1.0f;
};

// The table's size. Positions past the last initialiser would hold a Spec with null id and name,
// which sameId would dereference.
inline constexpr int count = 163;

// The three continuous controls every LFO block has, whatever its prefix: the
// position along the tempo steps, the depth and the phase offset.
inline constexpr Spec lfoRate { "", "", Kind::LfoRate, 0.0f, 16.0f, 0.01f, 8.0f };
// Depth and phase share the 0 to 1 range with step 0 and default 0; only their Kind tells them
// apart.
inline constexpr Spec lfoDepth { "", "", Kind::LfoDepth, 0.0f, 1.0f, 0.0f, 0.0f };
inline constexpr Spec lfoPhase { "", "", Kind::LfoPhase, 0.0f, 1.0f, 0.0f, 0.0f };

namespace detail
{
// Takes a copy of one of the shared forms and replaces only id and name, so kind, range, step and
// default come from the form unchanged.
constexpr Spec named (Spec form, const char* id, const char* name)
{
    form.id = id;
    form.name = name;
    return form;
}
// The argument order (lo, hi, def, step) differs from Spec's, where step comes before the default.
// For example, fl ("delay_time_l", ..., 0, 7, 0, 0.001f) gives min 0, max 7, step 0.001 and
// default 0.
constexpr Spec fl (const char* id, const char* name, float lo, float hi, float def, float step = 0.0f)
{
    return { id, name, Kind::Float, lo, hi, step, def };
}
// A float with the Log mapping and step 0. For example, hp_cut spans 20 to 1200 and defaults to
// 20.
constexpr Spec logHz (const char* id, const char* name, float lo, float hi, float def)
{
    return { id, name, Kind::Float, lo, hi, 0.0f, def, Mapping::Log };
}
// Every skewed control shares the range 0.01 to 20, step 0.001 and skew 0.8; only the default
// differs, 0.5 for both flanger_rate and phaser_rate.
constexpr Spec skewed (const char* id, const char* name, float def)
{
    return { id, name, Kind::Float, 0.01f, 20.0f, 0.001f, def, Mapping::Skew, 0.8f };
}
// Integers are stored as floats with step 1, so the range ends and the default are exact whole
// numbers.
constexpr Spec in (const char* id, const char* name, int lo, int hi, int def)
{
    return { id, name, Kind::Int, float (lo), float (hi), 1.0f, float (def) };
}
// A switch is an Int-like range 0 to 1 with step 1, and its default is 1 for true and 0 for false.
constexpr Spec sw (const char* id, const char* name, bool def)
{
    return { id, name, Kind::Switch, 0.0f, 1.0f, 1.0f, def ? 1.0f : 0.0f };
}
constexpr Spec rate (const char* id, const char* name) { return named (lfoRate, id, name); }
constexpr Spec depth (const char* id, const char* name) { return named (lfoDepth, id, name); }
constexpr Spec phase (const char* id, const char* name) { return named (lfoPhase, id, name); }
// LFO modes take the values 0 to 3 and shapes 0 to 4, both defaulting to 0.
constexpr Spec mode (const char* id, const char* name) { return in (id, name, 0, 3, 0); }
constexpr Spec shape (const char* id, const char* name) { return in (id, name, 0, 4, 0); }
// Chain slot i: the id of the module it runs, by default the module table's.
constexpr Spec slot (const char* id, const char* name, int i)
{
    // The range covers every module id, and slot i defaults to the module whose defaultSlot is i.
    // For example, slot0 defaults to 2 (saturation) and slot14 defaults to 6 (lowpass).
    return in (id, name, 0, modules::count - 1, modules::defaultOrder()[(size_t) i]);
}
}

using namespace detail;

// The array position is the index that indexOf, index and _p return. Moving an entry therefore
// changes that entry's index and the index of every entry after it.
inline constexpr std::array<Spec, count> table { {
    fl ("grind", "Grind", 0, 1, 0),
    in ("grind_algo", "Grind Algo", 0, 7, 0),
    logHz ("hp_cut", "HP Cut", 20, 1200, 20),
    fl ("hp_res", "HP Res", 0.1f, 2, 0.7f),
    logHz ("lp_cut", "LP Cut", 20, 20000, 20000),
    fl ("lp_res", "LP Res", 0.1f, 2, 0.7f),
    logHz ("split_cut", "Split Cut", 20, 20000, 20000),
    fl ("split_res", "Split Res", 0.1f, 2, 0.7f),
    fl ("sat_drive", "Saturation", 0, 1, 0),
    fl ("sat_tone", "Tone", 0, 1, 0.5f),
    fl ("wf_fold", "WF Fold", 0, 1, 0),
    fl ("wf_symmetry", "WF Symmetry", 0, 1, 0),
    rate ("sat_lfo_rate", "Sat LFO Rate"),
    depth ("sat_lfo_depth", "Sat LFO Depth"),
    mode ("sat_lfo_mode", "Sat LFO Mode"),
    sw ("sat_lfo_free", "Sat LFO Free", false),
    phase ("sat_lfo_phase", "Sat LFO Phase"),
    shape ("sat_lfo_shape", "Sat LFO Shape"),
    fl ("width", "Width", 0, 1, 0.5f),
    fl ("noise", "Noise", 0, 1, 0),
    fl ("tremolo_depth", "Tremolo Depth", 0, 1, 0),
    fl ("vibrato_depth", "Vibrato Depth", 0, 1, 0),
    fl ("tremolo_shape", "Tremolo Shape", 0, 1, 0.5f),
    fl ("mix", "Mix", 0, 1, 1),
    sw ("autogain", "Auto Gain", false),
    sw ("autogain_sat", "Auto Gain Sat", true),
    sw ("autogain_wavefold", "Auto Gain Wavefold", true),
    fl ("output", "Output", 0, 2, 1),
    fl ("wow_flutter", "Wow+Flutter", 0, 1, 0),
    rate ("wow_lfo_rate", "Wow LFO Rate"),
    depth ("wow_lfo_depth", "Wow LFO Depth"),
    mode ("wow_lfo_mode", "Wow LFO Mode"),
    sw ("wow_lfo_free", "Wow LFO Free", false),
    phase ("wow_lfo_phase", "Wow LFO Phase"),
    shape ("wow_lfo_shape", "Wow LFO Shape"),
    fl ("chorus", "Chorus", 0, 1, 0),
    fl ("reverb_size", "Reverb Size", 0, 1, 0.5f),
    fl ("reverb_mix", "Reverb Mix", 0, 1, 0),
    sw ("flanger_mode", "Flanger View", false),
    fl ("flanger_depth", "Flanger Depth", 0, 1, 0),
    skewed ("flanger_rate", "Flanger Rate", 0.5f),
    skewed ("phaser_rate", "Phaser Rate", 0.5f),
    fl ("phaser_depth", "Phaser Depth", 0, 1, 0),
    sw ("phaser_wow_mode", "Phaser View", false),
    fl ("gate", "Gate", 0, 1, 0),
    fl ("wow_speed", "Wow speed", 0, 1, 0.5f),
    rate ("grind_lfo_rate", "Grind LFO Rate"),
    depth ("grind_lfo_depth", "Grind LFO Depth"),
    sw ("grind_lfo_free", "Grind LFO Free", false),
    phase ("grind_lfo_phase", "Grind LFO Phase"),
    shape ("grind_lfo_shape", "Grind LFO Shape"),
    sw ("grind_lfo_enable", "Grind LFO Enable", false),
    in ("grind_lfo_edit", "Grind LFO Edit Mode", 0, 2, 0),
    sw ("slow_delay", "Slow Delay", false),
    sw ("delay_fb_loop", "Delay FB Loop", false),
    in ("link", "Link Delay Mode", 0, 3, 0),
    sw ("quantize", "Quantize", false),
    sw ("bypass", "Bypass", false),
    sw ("split_filter", "Split Filter Enable", false),
    sw ("bypass_noise_width", "Bypass Noise/Width", false),
    sw ("bypass_tremolo", "Bypass Tremolo", false),
    sw ("bypass_hp", "Bypass HP", false),
    sw ("bypass_split", "Bypass Split", true),
    sw ("bypass_lp", "Bypass LP", false),
    sw ("bypass_sat", "Bypass Sat", false),
    sw ("bypass_wf", "Bypass Wave Fold", false),
    sw ("bypass_wow_chorus", "Bypass Wow/Chorus", false),
    sw ("bypass_reverb", "Bypass Reverb", false),
    sw ("bypass_flanger", "Bypass Flanger", false),
    sw ("bypass_phaser", "Bypass Phaser", false),
    sw ("bypass_gate", "Bypass Gate", false),
    sw ("bypass_grind", "Bypass Grind/Slew", false),
    sw ("delay_free", "Delay Free Mode", false),
    sw ("bypass_delay", "Bypass Delay", false),
    fl ("delay_time_l", "Delay Time L", 0, 7, 0, 0.001f),
    fl ("delay_time_r", "Delay Time R", 0, 7, 0, 0.001f),
    fl ("delay_mix_l", "Delay Mix L", 0, 1, 0),
    fl ("delay_mix_r", "Delay Mix R", 0, 1, 0),
    slot ("slot0", "Slot 0", 0),
    slot ("slot1", "Slot 1", 1),
    slot ("slot2", "Slot 2", 2),
    slot ("slot3", "Slot 3", 3),
    slot ("slot4", "Slot 4", 4),
    slot ("slot5", "Slot 5", 5),
    slot ("slot6", "Slot 6", 6),
    slot ("slot7", "Slot 7", 7),
    slot ("slot8", "Slot 8", 8),
    slot ("slot9", "Slot 9", 9),
    slot ("slot10", "Slot 10", 10),
    slot ("slot11", "Slot 11", 11),
    slot ("slot12", "Slot 12", 12),
    slot ("slot13", "Slot 13", 13),
    slot ("slot14", "Slot 14", 14),
    fl ("slew", "Slew", 0, 1, 0),
    sw ("anti_alias", "Anti Alias", true),
    sw ("oversample", "Oversampling", false),
    fl ("tremolo_rate", "Tremolo Rate", 0, 10, 5, 0.01f),
    sw ("tremolo_mode", "Tremolo View", false),
    sw ("tremolo_free", "Tremolo Free", false),
    fl ("tremolo_phase", "Tremolo Phase", 0, 1, 0),
    sw ("wf_mode", "WF View", false),
    mode ("wf_lfo_mode", "WF LFO Mode"),
    rate ("wf_lfo_rate", "WF LFO Rate"),
    depth ("wf_lfo_depth", "WF LFO Depth"),
    sw ("wf_lfo_free", "WF LFO Free", false),
    phase ("wf_lfo_phase", "WF LFO Phase"),
    shape ("wf_lfo_shape", "WF LFO Shape"),
    rate ("lpf_lfo_rate", "LPF LFO Rate"),
    depth ("lpf_lfo_depth", "LPF LFO Depth"),
    mode ("lpf_lfo_mode", "LPF LFO Mode"),
    sw ("lpf_lfo_free", "LPF LFO Free", false),
    phase ("lpf_lfo_phase", "LPF LFO Phase"),
    shape ("lpf_lfo_shape", "LPF LFO Shape"),
    rate ("hpf_lfo_rate", "HPF LFO Rate"),
    depth ("hpf_lfo_depth", "HPF LFO Depth"),
    mode ("hpf_lfo_mode", "HPF LFO Mode"),
    sw ("hpf_lfo_free", "HPF LFO Free", false),
    phase ("hpf_lfo_phase", "HPF LFO Phase"),
    shape ("hpf_lfo_shape", "HPF LFO Shape"),
    rate ("split_lfo_rate", "Split LFO Rate"),
    depth ("split_lfo_depth", "Split LFO Depth"),
    mode ("split_lfo_mode", "Split LFO Mode"),
    sw ("split_lfo_free", "Split LFO Free", false),
    phase ("split_lfo_phase", "Split LFO Phase"),
    shape ("split_lfo_shape", "Split LFO Shape"),
    rate ("reverb_lfo_rate", "Reverb LFO Rate"),
    depth ("reverb_lfo_depth", "Reverb LFO Depth"),
    mode ("reverb_lfo_mode", "Reverb LFO Mode"),
    sw ("reverb_lfo_free", "Reverb LFO Free", false),
    phase ("reverb_lfo_phase", "Reverb LFO Phase"),
    shape ("reverb_lfo_shape", "Reverb LFO Shape"),
    rate ("flanger_lfo_rate", "Flanger LFO Rate"),
    depth ("flanger_lfo_depth", "Flanger LFO Depth"),
    mode ("flanger_lfo_mode", "Flanger LFO Mode"),
    sw ("flanger_lfo_free", "Flanger LFO Free", false),
    phase ("flanger_lfo_phase", "Flanger LFO Phase"),
    shape ("flanger_lfo_shape", "Flanger LFO Shape"),
    rate ("phaser_lfo_rate", "Phaser LFO Rate"),
    depth ("phaser_lfo_depth", "Phaser LFO Depth"),
    mode ("phaser_lfo_mode", "Phaser LFO Mode"),
    sw ("phaser_lfo_free", "Phaser LFO Free", false),
    phase ("phaser_lfo_phase", "Phaser LFO Phase"),
    shape ("phaser_lfo_shape", "Phaser LFO Shape"),
    rate ("noise_lfo_rate", "Noise LFO Rate"),
    depth ("noise_lfo_depth", "Noise LFO Depth"),
    mode ("noise_lfo_mode", "Noise LFO Mode"),
    sw ("noise_lfo_free", "Noise LFO Free", false),
    phase ("noise_lfo_phase", "Noise LFO Phase"),
    shape ("noise_lfo_shape", "Noise LFO Shape"),
    rate ("comb_lfo_rate", "Comb LFO Rate"),
    depth ("comb_lfo_depth", "Comb LFO Depth"),
    mode ("comb_lfo_mode", "Comb LFO Mode"),
    sw ("comb_lfo_free", "Comb LFO Free", false),
    phase ("comb_lfo_phase", "Comb LFO Phase"),
    shape ("comb_lfo_shape", "Comb LFO Shape"),
    sw ("comb_mode", "Comb View", false),
    sw ("bypass_comb", "Bypass Comb", false),
    fl ("comb_freq", "Comb Freq", 0, 1, 0),
    fl ("comb_feedback", "Comb Feedback", 0, 1, 0),
    sw ("limiter", "Limiter", true),
    sw ("freeze", "Freeze", false),
    fl ("delay_width", "Delay Width", 0, 1, 0.5f),
    sw ("split_mode", "Split View", false),
} };

// Compares two C strings at compile time. It walks while the characters match and a has not ended,
// then requires the characters where it stopped to be equal. For example, "gate" against "gate_x"
// stops at '\0' against '_' and returns false.
constexpr bool sameId (const char* a, const char* b)
{
    while (*a != 0 && *a == *b)
        ++a, ++b;
    return *a == *b;
}

// Index of an id in the table, or -1.
constexpr int indexOf (const char* id)
{
    // A linear scan from the start, so if an id appeared twice, the first entry would win.
    for (int i = 0; i < count; ++i)
        if (sameId (table[size_t (i)].id, id))
            return i;
    return -1;
}

// Compile-time index: a misspelt id does not build.
consteval int index (const char* id)
{
    // Because the function is consteval, reaching the throw makes the call not a constant
    // expression, which is what turns an unknown id into a build error.
    const int i = indexOf (id);
    if (i < 0)
        throw "unknown parameter id";
    return i;
}

// A raw value as the processor takes it: always finite and inside the parameter's
// range, whatever a host stored. The VST3 wrapper passes automation values through
// unchecked, and a single NaN that reached a smoother or a filter would stay in its
// state for good. Not a number reads as the default.
constexpr float withinRange (int index, float v) noexcept
{
    // index is not checked here; it must already be between 0 and count - 1.
    const auto& spec = table[(size_t) index];
    // A NaN fails every comparison, including the two clamps below, so only NaN reaches the
    // default. For example, hp_cut given 5000 returns 1200, given -inf returns 20, and given NaN
    // returns its default of 20.
    if (v >= spec.min && v <= spec.max)
        return v;
    if (v > spec.max)
        return spec.max;
    if (v < spec.min)
        return spec.min;
    return spec.defaultValue;
}

// Host index of each module's bypass switch, by module id; -1 for none.
inline constexpr std::array<int, modules::count> moduleBypassParam = []
{
    // Built at compile time in module-id order, so entry m belongs to modules::table[m].
    std::array<int, modules::count> params {};
    // freeze has no bypass id and gets -1. A bypass id missing from the table would also give -1,
    // which the check below rejects.
    for (size_t m = 0; m < params.size(); ++m)
        params[m] = modules::table[m].bypass != nullptr ? indexOf (modules::table[m].bypass) : -1;
    return params;
}();
// Stops the build if a module names a bypass switch that indexOf cannot find, because its entry
// would then be -1 while the module's bypass id is non-null.
static_assert (
    []
    {
        // Checks, module by module, that a missing index (-1) occurs exactly where the module
        // table has no bypass id.
        for (size_t m = 0; m < moduleBypassParam.size(); ++m)
            if ((moduleBypassParam[m] < 0) != (modules::table[m].bypass == nullptr))
                return false;
        return true;
    }(),
    "every bypass switch of the module table is a parameter");
}

// "hp_cut"_p is the host index of hp_cut, checked when compiling.
consteval int operator""_p (const char* id, std::size_t) { return cgparams::index (id); }
