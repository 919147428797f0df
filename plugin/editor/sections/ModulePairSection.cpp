/*
 * Builds, places and refreshes one row of two paired modules from a
 * ModulePairSection::Description. The constructor creates both modules' LFO controls, and an extra
 * switch only for pages that describe one. The setUp calls then create each group of controls
 * through the editor, which owns and stacks them. place lays both modules on the same spots. tick
 * shows one page as the page parameter chooses, dims bypassed modules and passes on the LFO
 * buttons' refresh, while tickMarkers draws where an active LFO currently holds each knob it
 * targets.
 */
#include "ModulePairSection.h"

#include "PluginEditor.h"
#include "editor/EditorTickSupport.h"
#include "editor/sections/SectionSupport.h"
#include "kit/QWUI.h"

namespace cgeditor
{
namespace
{
// Where the LFO puts the knob at LFO value v and the given depth, in the knob's own units, clamped
// to a fixed range for each swing kind.
double moved (QWSlider& knob, ModulePairSection::Swing swing, float v, float depth)
{
    using editortick::rateSwing;
    using editortick::unitSwing;
    using Swing = ModulePairSection::Swing;
    const double value = knob.getValue();
    switch (swing)
    {
        case Swing::unit: return juce::jlimit (0.0, 1.0, value + (double) unitSwing (v, depth));
        // The swing is in octaves, two either way at full depth. With v = 1 and depth = 1 the
        // exponent is 2, so a 1000 Hz knob reads 4000 Hz. The result stays within 20 Hz to 20 kHz.
        case Swing::cutoff:
            return juce::jlimit (20.0, 20000.0,
                                 value * std::pow (2.0, (double) ((v - 0.5f) * 2.0f * depth * 24.0f / 12.0f)));
        case Swing::resonance: return juce::jlimit (0.1, 2.0, value + (double) rateSwing (v, depth));
        // The swing goes along the slider's travel rather than its value, so a skewed knob moves
        // evenly. The proportion is clamped to 0..1 before it is converted back.
        case Swing::proportion:
        {
            const double p =
                juce::jlimit (0.0, 1.0, knob.valueToProportionOfLength (value) + (double) unitSwing (v, depth));
            return knob.proportionOfLengthToValue (p);
        }
    }
    // Reached only by a Swing value outside the four cases; the knob's own value is returned
    // unchanged.
    return value;
}
}   // namespace

// Module has no default constructor because its LfoControls needs a description and a view, so
// both modules are built in the member initializer from the two pages.
ModulePairSection::ModulePairSection (const Description& d, LfoControls::EditedView firstView,
                                      LfoControls::EditedView secondView)
    : modules { Module (d.pages[0].lfo, firstView), Module (d.pages[1].lfo, secondView) }, description (d)
{
    for (int p = 0; p < 2; ++p)
        if (d.pages[p].extra)
            modules[p].extra.emplace();
}

// The slider is attached through the editor, then given its value formatter; a hertz readout also
// receives the page's upper limit for typed values.
void ModulePairSection::setUpKnob (CGAPE& editor, int page, int k)
{
    auto& module = modules[page];
    const auto& knob = description.pages[page].knobs[k];
    auto& slider = module.knobs[k];
    editor.setUpKnob (slider, module.labels[k], module.knobAttachments[k], knob.param, knob.caption);
    switch (knob.readout)
    {
        case Readout::percent: CGAPE::showPercent (slider); break;
        case Readout::hertz: CGAPE::showHertz (slider, knob.upper); break;
        case Readout::rate: CGAPE::showRate (slider); break;
        case Readout::none: break;
    }
}

void ModulePairSection::setUpKnobs (CGAPE& editor, int page)
{
    setUpKnob (editor, page, 0);
    setUpKnob (editor, page, 1);
}

void ModulePairSection::setUpPill (CGAPE& editor, int page)
{
    const auto& p = description.pages[page];
    editor.setUpPill (modules[page].pill, modules[page].pillAttachment, p.bypass, p.pillTip);
}

void ModulePairSection::setUpPageSwitch (CGAPE& editor)
{
    editor.setUpViewSwitch (pageSwitch, pageSwitchAttachment, " ", description.pageParam, QWPalette::accent2,
                            description.pageTip);
}

void ModulePairSection::setUpExtra (CGAPE& editor, int page)
{
    const auto& s = *description.pages[page].extra;
    // A switch that follows its page turns the module's own gain on and off, in the
    // main accent; one that stays acts on the pair.
    editor.setUpViewSwitch (*modules[page].extra, modules[page].extraAttachment, s.caption, s.param,
                            s.followsPage ? QWPalette::accent1 : QWPalette::accent2, s.tip);
}

void ModulePairSection::setUpLfo (CGAPE& editor, int page) { modules[page].lfo.setUp (editor); }

// Sizes are in viewport units, so the row scales with the window, and each row sits vw(10) below
// the one above. The pill, the page switch and the LFO buttons stack in three slots. The two
// modules overlap exactly, because only one page shows at a time.
void ModulePairSection::place (int row)
{
    using QWUI::vh;
    using QWUI::vw;
    const float slot = vw (1.875f);
    const float R = (float) row * vw (10.0f);
    const float knobY = vh (8.7f) + vw (0.5f) + R;
    const float captionY = vh (7.45f) + vw (5.0f) + R;
    const float slotY[3] = { vh (7.2f) + vw (4.0625f) + R, vh (7.7f) + vw (5.9375f) + R, vh (8.1f) + vw (7.8125f) + R };

    // The two modules of the row share every place.
    for (auto& m : modules)
    {
        layout::place (m.knobs[0], vw (3.5f), knobY, vw (9.0f), vw (9.0f));
        layout::place (m.knobs[1], vw (15.5f), knobY, vw (9.0f), vw (9.0f));
        layout::place (m.labels[0], vw (3.0f), captionY, vw (10.0f), vh (2.5f));
        layout::place (m.labels[1], vw (15.0f), captionY, vw (10.0f), vh (2.5f));
        layout::place (m.pill, vw (13.0625f), slotY[0], slot, slot);
    }
    layout::place (pageSwitch, vw (13.0625f), slotY[1], slot, slot);
    for (auto& m : modules)
    {
        if (m.lfo.mode)
            layout::place (*m.lfo.mode, vw (24.7f), slotY[0], slot, slot);
        layout::place (m.lfo.free, vw (24.7f), slotY[1], slot, slot);
        layout::place (m.lfo.edit, vw (24.7f), slotY[2], slot, slot);
    }
    // A switch of the pair takes the third slot; a module's own hangs below the page switch.
    for (int p = 0; p < 2; ++p)
    {
        if (! modules[p].extra)
            continue;
        // This reads pageSwitch's bounds, so the page switch must be placed before this loop runs.
        const float y = description.pages[p].extra->followsPage ? (float) pageSwitch.getBottom() + vh (0.5f) : slotY[2];
        layout::place (*modules[p].extra, vw (13.0625f), y, slot, slot);
    }
}

void ModulePairSection::setFonts (float captionHeight)
{
    for (auto& m : modules)
        for (auto& label : m.labels)
            label.setFont (layout::captionFont (captionHeight));
}

bool ModulePairSection::secondPageShown (const CGAPE& editor) const
{
    // A page parameter above one half selects the second module.
    return editor.rawParam (description.pageParam) > 0.5f;
}

void ModulePairSection::tick (CGAPE& editor)
{
    using namespace editortick;
    const bool second = secondPageShown (editor);
    const bool sharedView = description.sharedView;

    for (int p = 0; p < 2; ++p)
    {
        auto& m = modules[p];
        const auto& page = description.pages[p];
        // Page 0 shows while second is false, and page 1 while it is true.
        const bool shown = (p == 1) == second;
        const bool bypassed = editor.rawParam (page.bypass) > 0.5f;
        const float alpha = bypassed ? dimmed : 1.0f;

        setVisibleOf ({ &m.knobs[0], &m.labels[0], &m.knobs[1], &m.labels[1], &m.pill }, shown);
        m.lfo.setVisible (shown);
        setAlphaOf ({ &m.knobs[0], &m.labels[0], &m.knobs[1], &m.labels[1] }, alpha);
        // With captionsWhileShown, a hidden module's mode caption is not written; otherwise both
        // modules' captions are refreshed on every tick.
        const bool writeCaptions = shown || ! description.captionsWhileShown;
        if (shown && description.captionsWhileShown)
            for (int k = 0; k < 2; ++k)
                setCaption (m.labels[k], page.knobs[k].caption);

        // Where the view is shared, a module's LFO buttons and switches also dim while the
        // other module shows.
        const float lfoAlpha = sharedView && ! shown ? dimmed : alpha;
        if (page.lfoDims)
            m.lfo.setAlpha (lfoAlpha);
        if (m.extra)
        {
            if (page.extra->followsPage)
                m.extra->setVisible (shown);
            if (page.extra->dims)
                m.extra->setAlpha (lfoAlpha);
        }

        // Here both modules point at the same view, so only the shown module sets it. If the
        // hidden one also wrote, it would hide the view or give it the wrong module's dimming,
        // depending on the loop order.
        if (sharedView)
        {
            if (shown)
            {
                m.view->setVisible (true);
                m.view->setAlpha (alpha);
            }
        }
        else
        {
            m.view->setVisible (shown);
            m.view->setAlpha (alpha);
        }
        m.lfo.tick (editor, writeCaptions);
    }

    // The page switch is never dimmed, and its caption shows which page is up.
    pageSwitch.setAlpha (1.0f);
    setCaption (pageSwitch, second ? "2" : "1");
}

void ModulePairSection::tickMarkers (CGAPE& editor)
{
    const bool second = secondPageShown (editor);
    for (int p = 0; p < 2; ++p)
    {
        auto& m = modules[p];
        const auto& row = m.lfo.row();
        // A negative mode id marks an LFO without knob targets.
        if (row.mode < 0)
            continue;   // the tremolo moves no knob
        const auto& page = description.pages[p];
        // Without a shared view each module has its own view, so markers are also written for the
        // hidden page.
        const bool shown = ! description.sharedView || (p == 1) == second;
        const float depth = editor.rawParam (row.depth);
        const int mode = (int) editor.rawParam (row.mode);
        // Mode 3 is the bypass step of the mode cycle, so no knob moves. A depth at or below
        // activeDepth also counts as inactive.
        const bool active = shown && depth > LfoUtils::activeDepth && mode != 3;
        // When inactive, v falls back to 0.5, but then both on flags are false and moved is never
        // called.
        const float v = active ? editortick::LiveLfo (editor.processorRef.*(row.lfo)).value (true) : 0.5f;
        const bool on[2] = { active && LfoUtils::movesFirst (mode), active && LfoUtils::movesSecond (mode) };
        for (int k = 0; k < 2; ++k)
            editortick::writeMarker (m.knobs[k], on[k],
                                     on[k] ? moved (m.knobs[k], page.knobs[k].swing, v, depth) : 0.0);
    }
}
}   // namespace cgeditor
