/*
 * Holds the fixed descriptions of all six paired-module rows, in ModuleRow order, and hands one
 * out by index. Each entry is filled by position: the page parameter and its tip, the two pages,
 * then the optional sharedView and captionsWhileShown flags. Each page lists its knobs, bypass,
 * pill tip and LFO description, then optionally lfoDims and the extra switch.
 */
#include "ModuleRows.h"

namespace cgeditor
{
namespace
{
using Readout = ModulePairSection::Readout;
using Swing = ModulePairSection::Swing;
using Lfo = LfoControls::Description;

// Shared by the high-pass, split and low-pass pages, whose LFO mode buttons all cycle cutoff and
// resonance.
constexpr const char* filterTip = "LFO target: cutoff / res / both / bypass";

// In each Lfo, the booleans after the tip are freeButtonBound, freeShownOnView and modeLast. So
// the noise LFO's free flag is written by toggleFree and reaches its view only through the
// refresh. The saturation and fold LFOs bind their free button, and only the fold LFO adds its
// mode button last. The tremolo has no tip and so no mode button, and its trailing false turns off
// lfoDims. The high-pass row shares one view, and the low-pass row writes captions only while
// shown.
const ModulePairSection::Description rows[moduleRowCount] = {
    { "tremolo_mode"_p,
      "Toggle noise+width | tremolo view",
      { { { { "noise"_p, "NOISE" }, { "width"_p, "WIDTH" } },
          "bypass_noise_width"_p,
          "Bypass noise+width",
          Lfo { &CGAP::noiseLfo, "LFO mode: noise / width / both / bypass", false, false } },
        { { { "vibrato_depth"_p, "VIB" }, { "tremolo_shape"_p, "SHAPE" } },
          "bypass_tremolo"_p,
          "Bypass tremolo",
          Lfo { &CGAP::tremoloLfo },
          false } } },
    { "wf_mode"_p,
      "Toggle saturation | wave fold view",
      { { { { "sat_drive"_p, "SATR" }, { "sat_tone"_p, "TONE" } },
          "bypass_sat"_p,
          "Bypass saturation",
          Lfo { &CGAP::satLfo, "LFO target: drive / tone / both / bypass", true },
          true,
          ModulePairSection::Switch { "autogain_sat"_p, "G", "Saturation auto gain", true, false } },
        { { { "wf_fold"_p, "FOLD" }, { "wf_symmetry"_p, "SYM" } },
          "bypass_wf"_p,
          "Bypass wavefolding",
          Lfo { &CGAP::wfLfo, "LFO target: fold / sym / both / bypass", true, true, true },
          true,
          ModulePairSection::Switch { "autogain_wavefold"_p, "G", "Wavefold auto gain", true, true } } } },
    { "split_mode"_p,
      "Toggle highpass | split mode view",
      { { { { "hp_cut"_p, "HP CUT", Readout::hertz, 1200.0, Swing::cutoff },
            { "hp_res"_p, "RES", Readout::none, 0.0, Swing::resonance } },
          "bypass_hp"_p,
          "Bypass high-pass filter",
          Lfo { &CGAP::hpfLfo, filterTip } },
        { { { "split_cut"_p, "SPLIT", Readout::hertz, 20000.0, Swing::cutoff },
            { "split_res"_p, "RES", Readout::none, 0.0, Swing::resonance } },
          "bypass_split"_p,
          "Bypass frequency split",
          Lfo { &CGAP::splitLfo, filterTip },
          true,
          ModulePairSection::Switch { "split_filter"_p, "l", "Toggle post-crush low-pass filter on low band", false,
                                      true } } },
      true },
    { "comb_mode"_p,
      "Toggle lowpass | comb filter view",
      { { { { "lp_cut"_p, "LP CUT", Readout::hertz, 20000.0, Swing::cutoff },
            { "lp_res"_p, "RES", Readout::none, 0.0, Swing::resonance } },
          "bypass_lp"_p,
          "Bypass low-pass filter",
          Lfo { &CGAP::lpfLfo, filterTip } },
        { { { "comb_freq"_p, "COMB" }, { "comb_feedback"_p, "FEED" } },
          "bypass_comb"_p,
          "Bypass comb filter",
          Lfo { &CGAP::combLfo, "LFO target: delay / feedback / both / bypass" } } },
      false,
      true },
    { "flanger_mode"_p,
      "Toggle reverb | flanger view",
      { { { { "reverb_size"_p, "ROOM" }, { "reverb_mix"_p, "VERB" } },
          "bypass_reverb"_p,
          "Bypass reverb",
          Lfo { &CGAP::reverbLfo, "LFO target: size / mix / both / bypass" } },
        { { { "flanger_depth"_p, "FLANGE" }, { "flanger_rate"_p, "RATE", Readout::rate, 0.0, Swing::proportion } },
          "bypass_flanger"_p,
          "Bypass flanger",
          Lfo { &CGAP::flangerLfo, "LFO target: depth / mix / both / bypass" } } } },
    { "phaser_wow_mode"_p,
      "Toggle wow+chorus | phaser view",
      { { { { "wow_flutter"_p, "WOW" }, { "chorus"_p, "CHORUS" } },
          "bypass_wow_chorus"_p,
          "Bypass wow & chorus",
          Lfo { &CGAP::wowLfo, "LFO target: wow / chorus / both / bypass" } },
        { { { "phaser_depth"_p, "PHASR" }, { "phaser_rate"_p, "RATE", Readout::rate, 0.0, Swing::proportion } },
          "bypass_phaser"_p,
          "Bypass phaser",
          Lfo { &CGAP::phaserLfo, "LFO target: depth / rate / both / bypass" } } } },
};
}   // namespace

// row must be below moduleRowCount. The reference points into the static table, so it stays valid
// for as long as the program runs.
const ModulePairSection::Description& moduleRowDescription (ModuleRow row) { return rows[row]; }
}   // namespace cgeditor
