#include "ViewTesting.h"
#include "visualizers/CombFilterVisualizer.h"
#include "visualizers/FlangerVisualizer.h"
#include "visualizers/LfoFilterVisualizer.h"
#include "visualizers/PhaserVisualizer.h"
#include "visualizers/ReverbVisualizer.h"
#include "visualizers/StereoVisualizerComponent.h"
#include "visualizers/TremoloVisualizer.h"

#include <cmath>

using gui::DrawOp;

namespace
{
class MarkersOverBorderTest : public gui::GuiTest
{};

const juce::Colour borderColour = juce::Colours::grey;
const juce::Colour markerColour = juce::Colours::yellow;

// The marker triangles keep their 10 px however large the view, while the border grows
// with it: in the largest window the border is about 9 px thick and would bury most of
// each triangle near an edge if it were drawn over them.
template <class View>
void expectMarkersOverTheBorder (View& view, juce::Colour markers)
{
    view.setSize (512, 256);
    view.borderColour = borderColour;
    view.gridColour = juce::Colours::darkgreen;
    view.lfoDepth = 0.5f;
    view.hovered = true;

    const auto rec = gui::record (view);
    std::vector<size_t> triangles;
    for (size_t i = 0; i < rec.ops.size(); ++i)
    {
        const auto& op = rec.ops[i];
        if (op.kind == DrawOp::Kind::fillPath && op.colour == markers && std::abs (op.bounds.getWidth() - 10.0f) < 0.5f
            && std::abs (op.bounds.getHeight() - 10.0f) < 0.5f)
            triangles.push_back (i);
    }
    ASSERT_EQ (triangles.size(), 4u);   // rate above and below, depth left and right

    int coveredByBorder = 0;
    for (auto t : triangles)
        for (size_t i = t + 1; i < rec.ops.size(); ++i)
            if (rec.ops[i].kind == DrawOp::Kind::fillRect && rec.ops[i].colour == borderColour
                && rec.ops[i].bounds.intersects (rec.ops[t].bounds))
            {
                ++coveredByBorder;
                ADD_FAILURE() << "the border covers the marker at " << rec.ops[t].bounds.toString();
            }
    EXPECT_EQ (coveredByBorder, 0);

    // The border itself is still drawn, as thick as the view asks.
    EXPECT_FALSE (rec.withColour (borderColour).empty());
}

TEST_F (MarkersOverBorderTest, TheBorderNeverHidesTheMarkersInTheLargestWindow)
{
    gui::ScopedViewSize window (2560, 1920);
    // Captions in the editor's face: glyphs cached at these sizes in any other face would
    // turn up in the galleries drawn after this test.
    gui::ScopedEditorTypeface face;

    {
        SCOPED_TRACE ("phaser");
        PhaserVisualizer view;
        view.mainColour = juce::Colours::orange;
        expectMarkersOverTheBorder (view, QWPalette::accent1);
    }
    {
        SCOPED_TRACE ("flanger");
        FlangerVisualizer view;
        view.mainColour = juce::Colours::orange;
        expectMarkersOverTheBorder (view, QWPalette::accent1);
    }
    {
        SCOPED_TRACE ("comb");
        CombFilterVisualizer view;
        expectMarkersOverTheBorder (view, QWPalette::accent1);
    }
    {
        SCOPED_TRACE ("curve and filter");
        LfoFilterVisualizer view;
        expectMarkersOverTheBorder (view, QWPalette::accent1);
    }
    {
        SCOPED_TRACE ("tremolo");
        TremoloVisualizer view;
        expectMarkersOverTheBorder (view, QWPalette::accent1);
    }
    {
        SCOPED_TRACE ("reverb");
        ReverbVisualizer view;
        view.markerColour = markerColour;
        expectMarkersOverTheBorder (view, markerColour);
    }
    {
        SCOPED_TRACE ("stereo");
        StereoVisualizerComponent view;
        view.markerColour = markerColour;
        expectMarkersOverTheBorder (view, markerColour);
    }
}
}   // namespace
