#pragma once

#include "LfoControls.h"
#include "kit/QWSlider.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <optional>

class CGAPE;

namespace cgeditor
{
// One row of the panel: two modules sharing one place, a page parameter choosing which of
// them shows. Each module (a page) has two knobs with their captions, a bypass pill, its
// LFO buttons and its view; some have one more switch. The row creates its controls and
// adds them to the editor, which stays their parent; the effect views belong to the
// editor, which feeds them, and the row only shows, hides and dims them.
class ModulePairSection
{
public:
    enum class Readout { none, percent, hertz, rate };
    // How an LFO's swing moves the knob: by its unit range, in octaves of a cutoff, by a
    // resonance's own units, or along the knob's travel.
    enum class Swing { unit, cutoff, resonance, proportion };

    struct Knob
    {
        int param;
        const char* caption;
        Readout readout = Readout::percent;
        double upper = 0.0;   // the highest frequency a hertz readout takes typed in
        Swing swing = Swing::unit;
    };

    struct Switch
    {
        int param;
        const char* caption;
        const char* tip;
        bool followsPage;   // shown with its page, else always
        bool dims;   // dimmed with its page's bypass
    };

    struct Page
    {
        Knob knobs[2];
        int bypass;
        const char* pillTip;
        LfoControls::Description lfo;
        bool lfoDims = true;   // the LFO buttons are dimmed with the module
        std::optional<Switch> extra = std::nullopt;
    };

    struct Description
    {
        int pageParam;
        const char* pageTip;
        Page pages[2];
        // One view serves both modules: it stays shown, and a module's LFO buttons are
        // dimmed while the other module's page shows.
        bool sharedView = false;
        // The LFO mode caption and the knob captions are written only while their module
        // shows; elsewhere the mode captions follow both modules.
        bool captionsWhileShown = false;
    };

    // The view of each module, the same one twice where they share it.
    ModulePairSection (const Description& description, LfoControls::EditedView firstView,
                       LfoControls::EditedView secondView);

    struct Module
    {
        Module (const LfoControls::Description& lfoDescription, LfoControls::EditedView editedView)
            : lfo (lfoDescription, editedView), view (editedView.component)
        {}

        QWSlider knobs[2];
        juce::Label labels[2];
        juce::TextButton pill;
        LfoControls lfo;
        std::optional<juce::TextButton> extra;
        std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> knobAttachments[2];
        std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> pillAttachment, extraAttachment;
        juce::Component* view;
    };

    Module modules[2];
    juce::TextButton pageSwitch;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> pageSwitchAttachment;

    // Construction, one group of controls at a time: the editor calls these in the order
    // its children are stacked, which interleaves the rows.
    void setUpKnob (CGAPE& editor, int page, int knob);
    void setUpKnobs (CGAPE& editor, int page);
    void setUpPill (CGAPE& editor, int page);
    void setUpPageSwitch (CGAPE& editor);
    void setUpExtra (CGAPE& editor, int page);
    void setUpLfo (CGAPE& editor, int page);

    // The layout's share: the row's place is its index from the top.
    void place (int row);
    void setFonts (float captionHeight);
    // The refresh's share: which page shows, what is dimmed, the LFO buttons' states.
    void tick (CGAPE& editor);
    // Every knob an active LFO moves shows where the LFO has it now; on a shared view
    // only the shown module's.
    void tickMarkers (CGAPE& editor);
    bool secondPageShown (const CGAPE& editor) const;

private:
    Description description;
};
}   // namespace cgeditor
