#pragma once

#include <array>

// The fifteen modules of the chain, one row each. A slot parameter holds a module's id;
// the chain runs the row's step for the module in each slot; the routing screen shows
// the row's name and letter and switches its bypass. Adding or changing a module starts
// here (docs/modules.md lists the other places).

// What the module steps of one block share (processor/BlockValues.h).
struct ChainBlock;

enum class ModuleId {
    noiseWidth,
    tremolo,
    saturation,
    waveFold,
    highpass,
    grind,
    lowpass,
    comb,
    reverb,
    flanger,
    wowChorus,
    phaser,
    gate,
    freeze,
    delay
};

namespace modules
{
inline constexpr int count = 15;

// What a module's bypass switch does in the chain.
enum class Bypass {
    skipsStep,   // the step does not run
    insideStep,   // the step runs and reads the switch itself
    none   // the module has no bypass switch
};

// One module's work on the block, in place.
using Step = void (*) (ChainBlock&);

// The steps, defined with the chain (processor/Chain.cpp).
namespace steps
{
void noiseWidth (ChainBlock&);
void tremolo (ChainBlock&);
void saturation (ChainBlock&);
void waveFold (ChainBlock&);
void highpass (ChainBlock&);
void grind (ChainBlock&);
void lowpass (ChainBlock&);
void comb (ChainBlock&);
void reverb (ChainBlock&);
void flanger (ChainBlock&);
void wowChorus (ChainBlock&);
void phaser (ChainBlock&);
void gate (ChainBlock&);
void freeze (ChainBlock&);
void delay (ChainBlock&);
}

struct Row
{
    ModuleId id;
    const char* name;   // on the routing screen's block
    const char* label;   // the block's letter
    const char* bypass;   // the bypass switch's parameter id, or nullptr
    Bypass bypassRule;
    int defaultSlot;   // where a new processor holds it
    Step run;
};

using enum ModuleId;
using enum Bypass;

// In id order. The saturation and the wave fold keep measuring their level while
// bypassed (their auto-gain still runs); the Grind switch zeroes the crusher's and
// the slew's amounts, so the split band still runs.
inline constexpr std::array<Row, count> table { {
    { noiseWidth, "Noise+Mono", "N", "bypass_noise_width", skipsStep, 4, steps::noiseWidth },
    { tremolo, "Tremolo", "T", "bypass_tremolo", skipsStep, 3, steps::tremolo },
    { saturation, "Saturation", "S", "bypass_sat", insideStep, 0, steps::saturation },
    { waveFold, "Wave Fold", "W", "bypass_wf", insideStep, 1, steps::waveFold },
    { highpass, "Highpass", "H", "bypass_hp", skipsStep, 5, steps::highpass },
    { grind, "Grind+Split", "K", "bypass_grind", insideStep, 9, steps::grind },
    { lowpass, "Lowpass", "L", "bypass_lp", skipsStep, 14, steps::lowpass },
    { comb, "Comb", "C", "bypass_comb", skipsStep, 6, steps::comb },
    { reverb, "Reverb", "V", "bypass_reverb", skipsStep, 13, steps::reverb },
    { flanger, "Flanger", "F", "bypass_flanger", skipsStep, 7, steps::flanger },
    { wowChorus, "Wow+Chorus", "O", "bypass_wow_chorus", skipsStep, 2, steps::wowChorus },
    { phaser, "Phaser", "A", "bypass_phaser", skipsStep, 8, steps::phaser },
    { gate, "Gate", "G", "bypass_gate", skipsStep, 12, steps::gate },
    { freeze, "Freeze", "Z", nullptr, none, 11, steps::freeze },
    { delay, "Delay", "D", "bypass_delay", skipsStep, 10, steps::delay },
} };

constexpr int index (ModuleId m) noexcept { return static_cast<int> (m); }

// Whether a slot value names a module; any other value runs nothing.
constexpr bool isModule (int value) noexcept { return value >= 0 && value < count; }

constexpr const Row& row (ModuleId m) noexcept { return table[static_cast<std::size_t> (index (m))]; }

// The module each slot holds by default.
constexpr std::array<int, count> defaultOrder() noexcept
{
    std::array<int, count> order {};
    for (const auto& r : table)
        order[static_cast<std::size_t> (r.defaultSlot)] = index (r.id);
    return order;
}

// One column of the table, by module id.
template <typename T>
constexpr std::array<T, count> column (T Row::*field) noexcept
{
    std::array<T, count> values {};
    for (std::size_t m = 0; m < values.size(); ++m)
        values[m] = table[m].*field;
    return values;
}

static_assert (
    []
    {
        std::array<bool, count> slotTaken {};
        for (int m = 0; m < count; ++m)
        {
            const auto& r = table[static_cast<std::size_t> (m)];
            if (index (r.id) != m || ! isModule (r.defaultSlot) || slotTaken[static_cast<std::size_t> (r.defaultSlot)])
                return false;
            if ((r.bypass == nullptr) != (r.bypassRule == none))
                return false;
            slotTaken[static_cast<std::size_t> (r.defaultSlot)] = true;
        }
        return true;
    }(),
    "one row per module in id order, each default slot taken once, a switch wherever a rule needs one");
}

// A flag per module (such as its bypass switch this block), by id.
struct ModuleFlags
{
    std::array<bool, modules::count> flags {};

    constexpr bool& operator[] (ModuleId m) noexcept { return flags[static_cast<std::size_t> (modules::index (m))]; }
    constexpr bool operator[] (ModuleId m) const noexcept
    {
        return flags[static_cast<std::size_t> (modules::index (m))];
    }
};
