#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>

// The unmoving bottom of an opaque view: what its parents and the siblings below it paint
// over its bounds, and then the view's own still layer (its grid). Kept as one opaque
// picture that is copied in on each paint, so a view that repaints every frame no longer
// makes the window repaint the backdrop under it, nor redraws its grid.
//
// The picture holds exactly the pixels a paint in place would leave, because it is made
// by the same drawing in the same order; copying opaque pixels changes none of them. It
// is made again when the view's size or place, the still layer's key, or what lies below
// changes: a frame animation below counts with the frame it shows, a label with its text
// and colours, the parents' own paint is taken as still. Where anything else has come to
// lie below the view since it was placed, the bottom is painted anew on each paint.
//
// A view using it calls attach() once: the view then counts as opaque while it sits in a
// parent, is fully shown and has only known components below it (checked when it is
// placed), and as see-through (painting only its still layer, over what the parent drew)
// otherwise.
class QWStillLayer : private juce::ComponentListener
{
public:
    QWStillLayer() = default;
    ~QWStillLayer() override;

    void attach (juce::Component& view);

    // Call from the view's alphaChanged(): a faded view lets the parent paint beneath it.
    void viewAlphaChanged();

    // Paints the bottom of the view into g (whose origin is the view's top-left corner).
    void paint (juce::Graphics& g, std::uint64_t stillKey, const std::function<void (juce::Graphics&)>& drawStill);

    // What lies beneath the view within its bounds, painted the way the window would.
    static void paintBeneath (const juce::Component& view, juce::Graphics& g);

    // A key from a few numbers, for the still layer's look.
    static std::uint64_t mix (std::uint64_t key, std::uint64_t value);

private:
    void componentParentHierarchyChanged (juce::Component&) override { viewAlphaChanged(); }
    void componentMovedOrResized (juce::Component&, bool, bool) override { viewAlphaChanged(); }
    void componentBeingDeleted (juce::Component&) override;
    std::uint64_t beneathKey() const;
    // Keeps the picture without its alpha channel where every pixel is opaque.
    void dropAlphaIfOpaque();

    juce::Component* owner = nullptr;
    juce::Image picture;
    std::uint64_t pictureKey = 0;
    bool pictureSettled = false;   // painted from more than once since it was made

    JUCE_DECLARE_NON_COPYABLE (QWStillLayer)
};
