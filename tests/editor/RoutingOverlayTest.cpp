/*
 * Drives the editor's routing overlay inside a GuiTest fixture that owns a real processor and
 * editor. Tests click and drag with gui::Mouse, then read back three things: the editor's
 * chainOrder, the overlay's per-module targetPos and displayPos, and the fifteen "slot"
 * parameters. open() replays what the route button does, so every test begins with it. A drag
 * changes only the editor's order until release, when SlotWrites sees all fifteen slots written.
 * Geometry is checked at the fixture's 1280×960 size, and drawing is inspected through gui::record
 * and gui::render.
 */
#include "GuiHarness.h"
#include "KitGallery.h"
#include "PluginEditor.h"
#include "kit/QWUI.h"

#include <algorithm>
#include <array>

namespace
{
using Order = std::array<int, 15>;
// The slot order a fresh processor starts with, indexed by slot and holding a module index. The
// Done cases read it straight back from the parameters after open() with no setSlotParams call.
constexpr Order defaultOrder { 2, 3, 10, 1, 0, 4, 7, 9, 11, 5, 14, 13, 12, 8, 6 };

// Counts every write to the fifteen slot parameters, changed or not.
struct SlotWrites : juce::AudioProcessorParameter::Listener
{
    // Listens on every slot parameter from construction on, so only writes made while the object
    // lives are counted. Tests create it after open() to leave the setup writes out.
    explicit SlotWrites (CGAP& p) : processor (p)
    {
        for (int s = 0; s < 15; ++s)
            param (s).addListener (this);
    }
    // Detaches from the same fifteen parameters, so the object must not outlive processor.
    ~SlotWrites() override
    {
        for (int s = 0; s < 15; ++s)
            param (s).removeListener (this);
    }
    juce::RangedAudioParameter& param (int s) const
    {
        // Precondition: the IDs slot0 to slot14 all exist, since getParameter's result is
        // dereferenced directly.
        return *processor.parameters.getParameter ("slot" + juce::String (s));
    }
    void parameterValueChanged (int index, float) override
    {
        // Repeats count too, so a commit that rewrites a slot with its unchanged value still adds
        // one. written keeps each parameter index once, which tells fifteen writes to fifteen
        // slots apart from repeated writes to one slot.
        ++count;
        written.addIfNotAlreadyThere (index);
    }
    void parameterGestureChanged (int, bool) override {}

    CGAP& processor;
    int count = 0;
    juce::Array<int> written;
};

class RoutingOverlay : public gui::GuiTest
{
protected:
    void SetUp() override
    {
        gui::GuiTest::SetUp();
        // Saved before the editor is constructed, so the editor starts with the splash and the
        // startup update check off.
        EditorSettings s;
        s.splashEnabled = false;
        s.checkUpdatesOnStartup = false;
        s.saveSettingsTo (EditorSettings::settingsFilePath());
        editor = std::make_unique<CGAPE> (processor);
    }

    void TearDown() override
    {
        // The editor is released before its settings file is deleted and before the shared
        // dimensions are reset.
        editor.reset();
        EditorSettings::settingsFilePath().deleteFile();
        // Restores QWUI's 1280×960 dimensions, which vw and vh scale from (vw(0.35) is 4.48 px at
        // this width). Gallery resizes the editor, and the geometry checks assume this size.
        QWUI::setDimensions (1280, 960);
        gui::GuiTest::TearDown();
    }

    CGAPE::ChainOverlay& overlay() { return editor->chainOverlay; }

    // What the route button does before it shows the overlay.
    void open()
    {
        // The slot parameters are read into chainOrder first because snapToOrder places targetPos
        // and displayPos from that order. In the other order the overlay would open on the
        // previous arrangement.
        for (int s = 0; s < 15; ++s)
            editor->chainOrder[(size_t) s] =
                (int) processor.parameters.getRawParameterValue ("slot" + juce::String (s))->load();
        // No block is being dragged when the overlay opens.
        editor->chainDragSlot = -1;
        // Refreshes the blurred backdrop before the overlay is shown over the editor.
        editor->refreshBlurredBg();
        overlay().snapToOrder();
        overlay().toFront (true);
        overlay().setVisible (true);
        editor->repaint();
    }

    // Copies chainOrder into a std::array so whole orders can be compared with EXPECT_EQ.
    Order order() const
    {
        Order o;
        std::copy (std::begin (editor->chainOrder), std::end (editor->chainOrder), o.begin());
        return o;
    }

    // Truncates each raw value to int. The raw value is the module index, as the round trip in
    // OpensOnTheParametersOrderAtRest shows.
    Order slotParams() const
    {
        Order o;
        for (int s = 0; s < 15; ++s)
            o[(size_t) s] = (int) processor.parameters.getRawParameterValue ("slot" + juce::String (s))->load();
        return o;
    }

    // Maps module index m to the normalised value m/14, so 0 → 0.0, 7 → 0.5 and 14 → 1.0, and
    // notifies host and listeners as an automation write would.
    void setSlotParams (const Order& o)
    {
        for (int s = 0; s < 15; ++s)
            processor.parameters.getParameter ("slot" + juce::String (s))
                ->setValueNotifyingHost ((float) o[(size_t) s] / 14.0f);
    }

    // Centre of the fixed grid cell for a slot, not of the block currently drawn there.
    juce::Point<float> centreOf (int slot) const { return editor->chainOverlay.slotRect (slot).getCentre(); }

    CGAP processor;
    std::unique_ptr<CGAPE> editor;
};

// Each edge gets a 1e-3 tolerance because the layout works in fractional pixels.
void expectRect (juce::Rectangle<float> r, float x, float y, float w, float h)
{
    EXPECT_NEAR (r.getX(), x, 1e-3f);
    EXPECT_NEAR (r.getY(), y, 1e-3f);
    EXPECT_NEAR (r.getWidth(), w, 1e-3f);
    EXPECT_NEAR (r.getHeight(), h, 1e-3f);
}
}   // namespace

//==============================================================================
TEST_F (RoutingOverlay, GeometryAt1280x960)
{
    auto& o = overlay();
    // The overlay spans the whole editor.
    ASSERT_EQ (o.getBounds(), juce::Rectangle<int> (0, 0, 1280, 960));

    struct Case
    {
        const char* what;
        juce::Rectangle<float> r;
        float x, y, w, h;
    };
    // Derived at 1280×960: a cell is 290.133 wide and 115.2 high (12 % of 960). Columns step
    // 302.933 (a 12.8 px gap) and rows step 120 (a 4.8 px gap), starting at x 192 (15 %) and y
    // 182.4 (19 %). The circle is a tenth of the cell width.
    const float cw = 290.13333f, ch = 115.2f, s = 29.013333f;
    // Slots run left to right, three per row, so slot 14 is row 4, column 2, giving y = 182.4 + 4
    // × 120 = 662.4. The circle sits 4.48 px in from the cell's top right corner: 192 + 290.133 −
    // 29.013 − 4.48 = 448.64.
    const Case cases[] = {
        { "slot 0", o.slotRect (0), 192.0f, 182.4f, cw, ch },
        { "slot 1", o.slotRect (1), 494.93333f, 182.4f, cw, ch },
        { "slot 2", o.slotRect (2), 797.86667f, 182.4f, cw, ch },
        { "slot 3 starts row 2", o.slotRect (3), 192.0f, 302.4f, cw, ch },
        { "slot 7", o.slotRect (7), 494.93333f, 422.4f, cw, ch },
        { "slot 14", o.slotRect (14), 797.86667f, 662.4f, cw, ch },
        { "circle of slot 0", o.muteRect (0), 448.64f, 186.88f, s, s },
        { "circle of slot 14", o.muteRect (14), 1054.50667f, 666.88f, s, s },
        { "dice", o.randomizeButtonRect(), 530.2f, 802.8f, 52.8f, 52.8f },
        { "DONE", o.doneButtonRect(), 596.2f, 802.8f, 153.6f, 52.8f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        expectRect (c.r, c.x, c.y, c.w, c.h);
    }

    // A gliding block lies between its two slots; one at rest in the last slot is exactly there.
    o.displayPos[10] = 2.5f;
    // Position 2.5 is halfway between slot 2 (third column, first row) and slot 3 (first column,
    // second row), so both x and y are averaged.
    expectRect (o.blockRect (10), (797.86667f + 192.0f) / 2.0f, (182.4f + 302.4f) / 2.0f, cw, ch);
    o.displayPos[10] = 14.0f;
    expectRect (o.blockRect (10), 797.86667f, 662.4f, cw, ch);
}

TEST_F (RoutingOverlay, OpensOnTheParametersOrderAtRest)
{
    // A reversed order, written through the parameters as a host would.
    const Order hostOrder { 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0 };
    setSlotParams (hostOrder);
    open();
    EXPECT_EQ (order(), hostOrder);
    for (int s = 0; s < 15; ++s)
    {
        // targetPos and displayPos are indexed by module, not slot. The module in slot s must both
        // aim for s and already be drawn there, so the overlay opens with no glide.
        EXPECT_EQ (overlay().targetPos[hostOrder[(size_t) s]], (float) s);
        EXPECT_EQ (overlay().displayPos[hostOrder[(size_t) s]], (float) s);
    }
}

TEST_F (RoutingOverlay, DragMovesOneSlotPerEventAndCommitsOnRelease)
{
    open();
    // Created after open(), so only the writes below are counted.
    SlotWrites writes (processor);
    gui::Mouse mouse (*editor);
    // The press on slot 2 picks up the module there, which is 10 in defaultOrder.
    mouse.down (centreOf (2));
    EXPECT_EQ (editor->chainDragSlot, 2);

    // Slot 9 in every event: the block of slot 2 (module 10) gets there one step at a time,
    // and each block it passes moves one slot back.
    for (int step = 1; step <= 7; ++step)
    {
        // Each drag event moves the dragged module one slot toward the pointer. At step 1 it swaps
        // into slot 3, and module 1, which was there, drops back to slot 2.
        mouse.drag (centreOf (9));
        EXPECT_EQ (editor->chainDragSlot, 2 + step);
        EXPECT_EQ (editor->chainOrder[(size_t) (2 + step)], 10);
        EXPECT_EQ (editor->chainOrder[(size_t) (1 + step)], defaultOrder[(size_t) (2 + step)]);
        EXPECT_TRUE (editor->chainOrderDirty);
    }
    // An eighth event at slot 9 finds the block already there and changes nothing.
    mouse.drag (centreOf (9));
    const Order moved { 2, 3, 1, 0, 4, 7, 9, 11, 5, 10, 14, 13, 12, 8, 6 };
    EXPECT_EQ (order(), moved);
    for (int s = 0; s < 15; ++s)
        EXPECT_EQ (overlay().targetPos[moved[(size_t) s]], (float) s);
    // Only the timer moves displayPos, so the dragged block is still drawn at its starting slot.
    EXPECT_EQ (overlay().displayPos[10], 2.0f);   // it glides there with the timer
    // Dragging edits only the editor's order; no parameter is touched before release.
    EXPECT_EQ (writes.count, 0);

    mouse.up (centreOf (9));
    // Release commits all fifteen slots, one write each, and leaves the overlay open.
    EXPECT_EQ (writes.count, 15);
    EXPECT_EQ (writes.written.size(), 15);
    EXPECT_EQ (slotParams(), moved);
    EXPECT_FALSE (editor->chainOrderDirty);
    EXPECT_EQ (editor->chainDragSlot, -1);
    EXPECT_TRUE (overlay().isVisible());
}

TEST_F (RoutingOverlay, DragIntoAGapOrOffTheGridAndPressReleaseWriteNothing)
{
    open();
    SlotWrites writes (processor);
    gui::Mouse mouse (*editor);
    // Points are chosen against slot 0's rectangle. One pixel past its right or bottom edge lies
    // in a gap, and the right edge itself is outside the half-open rectangle.
    const auto slot0 = overlay().slotRect (0);
    const juce::Point<float> nowhere[] = {
        { slot0.getRight() + 1.0f, slot0.getCentreY() },   // between two columns
        { slot0.getRight(), slot0.getCentreY() },   // the right edge belongs to no slot
        { slot0.getCentreX(), slot0.getBottom() + 1.0f },   // between two rows
        { 30.0f, 480.0f },   // beside the grid
    };
    // Dragging through gaps, beside the grid and back onto its own slot must leave the order
    // untouched and chainOrderDirty clear, so the release writes nothing.
    mouse.down (centreOf (4));
    for (auto p : nowhere)
        mouse.drag (p);
    mouse.drag (centreOf (4));   // its own slot
    EXPECT_EQ (order(), defaultOrder);
    EXPECT_FALSE (editor->chainOrderDirty);
    mouse.up (centreOf (4));
    EXPECT_EQ (writes.count, 0);
    EXPECT_TRUE (overlay().isVisible());
}

TEST_F (RoutingOverlay, DoneAndEmptySpaceWriteAllSlotsAndClose)
{
    struct Case
    {
        const char* what;
        std::function<juce::Point<float> (CGAPE::ChainOverlay&)> where;
    };
    const Case cases[] = {
        { "DONE", [] (auto& o) { return o.doneButtonRect().getCentre(); } },
        { "empty space", [] (auto&) { return juce::Point<float> (30.0f, 480.0f); } },
        { "title", [] (auto& o) { return juce::Point<float> ((float) o.getWidth() / 2.0f, QWUI::vh (15.0f)); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Each case reopens the overlay, since the click closes it.
        open();
        // A caption other than "route", so closing is seen to set it back.
        editor->routeButton.setButtonText ("A");
        SlotWrites writes (processor);
        gui::Mouse mouse (*editor);
        // Done, empty space beside the grid and the title band at vh(15) all close and commit.
        // Each writes all fifteen slots even though the order is unchanged.
        mouse.click (c.where (overlay()));
        EXPECT_EQ (writes.count, 15);
        EXPECT_EQ (writes.written.size(), 15);
        EXPECT_EQ (slotParams(), defaultOrder);
        EXPECT_FALSE (overlay().isVisible());
        EXPECT_EQ (editor->routeButton.getButtonText(), "route");
    }
}

TEST_F (RoutingOverlay, DiceShufflesCommitsAndStaysOpen)
{
    open();
    gui::Mouse mouse (*editor);
    bool changed = false;
    // Five shuffles, each committed at once with fifteen writes. A single shuffle may give back
    // defaultOrder, so only one of the five has to differ.
    for (int round = 0; round < 5; ++round)
    {
        SlotWrites writes (processor);
        mouse.click (overlay().randomizeButtonRect().getCentre());
        auto sorted = order();
        // Sorting proves the shuffle is a permutation of the fifteen modules.
        std::sort (sorted.begin(), sorted.end());
        EXPECT_EQ (sorted, (Order { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14 }));
        EXPECT_EQ (writes.count, 15);
        EXPECT_EQ (slotParams(), order());
        // After a shuffle, displayPos equals targetPos for every module.
        for (int m = 0; m < 15; ++m)
            EXPECT_EQ (overlay().displayPos[m], overlay().targetPos[m]);   // jumps, no gliding
        EXPECT_TRUE (overlay().isVisible());
        changed = changed || order() != defaultOrder;
    }
    EXPECT_TRUE (changed);
}

TEST_F (RoutingOverlay, EachCircleTogglesOnlyItsOwnParameter)
{
    open();
    gui::Mouse mouse (*editor);
    auto& o = overlay();
    // Maps a module index to the slot it now occupies in chainOrder; yields 15 if the module is
    // absent.
    const auto slotOf = [this] (int module)
    {
        const auto& order = editor->chainOrder;
        return (int) (std::find (order.begin(), order.end(), module) - order.begin());
    };
    // A block's second circle lies directly below the first, 1.2 circle widths lower.
    const auto second = [&o] (int slot)
    {
        const auto r = o.muteRect (slot);
        return r.translated (0.0f, 1.2f * r.getWidth());
    };

    struct Case
    {
        ModuleId module;
        bool secondCircle;
        const char* param;
        const char* tip;
    };
    using enum ModuleId;
    // Modules with two circles list both, and the expected tooltip names what each circle
    // switches.
    const Case cases[] = {
        { noiseWidth, false, "bypass_noise_width", "Bypass Noise+Mono" },
        { grind, false, "bypass_grind", "Bypass Grind+Split" },
        { grind, true, "bypass_split", "Bypass frequency split" },
        { gate, false, "bypass_gate", "Bypass Gate" },
        { freeze, false, "freeze", "Freeze delay buffer" },
        { delay, false, "bypass_delay", "Bypass Delay" },
        { delay, true, "delay_fb_loop", "Delay feedback loop" },
    };
    const auto& all = processor.getParameters();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.param);
        // Circles follow the module, so the slot is looked up in chainOrder rather than fixed.
        const int slot = slotOf (modules::index (c.module));
        const auto at = (c.secondCircle ? second (slot) : o.muteRect (slot)).getCentre();
        mouse.move (at);
        EXPECT_EQ (o.getTooltip(), c.tip);

        // The value before the first click, kept to check that a second click restores it.
        const float original = processor.parameters.getParameter (c.param)->getValue();
        // Snapshots every processor parameter in getParameters() order, so the loop below can
        // prove that only one parameter changed.
        std::vector<float> before;
        for (auto* p : all)
            before.push_back (p->getValue());
        mouse.click (at);
        for (int i = 0; i < all.size(); ++i)
        {
            // Every parameter is assumed to be a RangedAudioParameter. A toggle flips across 0.5:
            // a value above it becomes 0, and any other becomes 1.
            auto* p = dynamic_cast<juce::RangedAudioParameter*> (all[i]);
            const float was = before[(size_t) i];
            if (p->getParameterID() == c.param)
                EXPECT_EQ (p->getValue(), was > 0.5f ? 0.0f : 1.0f);
            else
                EXPECT_EQ (p->getValue(), was) << p->getParameterID();
        }
        // A circle click starts no drag and keeps the overlay open.
        EXPECT_EQ (editor->chainDragSlot, -1);
        EXPECT_TRUE (o.isVisible());
        mouse.click (at);
        EXPECT_EQ (processor.parameters.getParameter (c.param)->getValue(), original);
    }

    // The circle is found where the block is drawn, here halfway to the next slot.
    const int slot = slotOf (0);
    // Puts module 0 halfway to the next slot without running the timer, so its drawn block and its
    // grid cell differ.
    o.displayPos[0] = (float) slot + 0.5f;
    const auto moving = o.blockRect (0);
    const float s = 0.1f * moving.getWidth();
    // Uses the same offsets as muteRect, 0.35 vw in from the block's top right corner plus half
    // the circle, which lands on the centre of the circle on the moving block.
    const juce::Point<float> at (moving.getRight() - QWUI::vw (0.35f) - s / 2.0f,
                                 moving.getY() + QWUI::vw (0.35f) + s / 2.0f);
    const float wasBypassed = processor.parameters.getParameter ("bypass_noise_width")->getValue();
    mouse.click (at);
    // The click at the drawn circle flips the toggle, so hit testing follows blockRect rather than
    // slotRect.
    EXPECT_NE (processor.parameters.getParameter ("bypass_noise_width")->getValue(), wasBypassed);
}

TEST_F (RoutingOverlay, TooltipsOfTheButtonsAndOfEmptySpace)
{
    open();
    gui::Mouse mouse (*editor);
    auto& o = overlay();
    mouse.move (o.randomizeButtonRect().getCentre());
    EXPECT_EQ (o.getTooltip(), "Randomize chain order");
    mouse.move (o.doneButtonRect().getCentre());
    EXPECT_EQ (o.getTooltip(), "Close routing screen");
    // Over a block but away from its circles there is no tooltip.
    mouse.move (centreOf (3));
    EXPECT_EQ (o.getTooltip(), "");
}

TEST_F (RoutingOverlay, BlocksGlideWhileShownOnly)
{
    open();
    gui::Mouse mouse (*editor);
    mouse.down (centreOf (2));
    // Pressing slot 2 and dragging to slot 3 swaps the targets of modules 10 and 1. displayPos
    // stays put until a tick.
    mouse.drag (centreOf (3));   // module 10 heads for slot 3, module 1 for slot 2
    auto& o = overlay();
    // Each tick moves displayPos 80 % of the remaining way: 2 → 2.8 → 2.96 for module 10, and 3 →
    // 2.2 for module 1.
    o.timerCallback();
    EXPECT_NEAR (o.displayPos[10], 2.8f, 1e-5f);
    EXPECT_NEAR (o.displayPos[1], 2.2f, 1e-5f);
    o.timerCallback();
    EXPECT_NEAR (o.displayPos[10], 2.96f, 1e-5f);

    // While hidden, a timer tick leaves the positions where they are.
    o.setVisible (false);
    o.timerCallback();
    EXPECT_NEAR (o.displayPos[10], 2.96f, 1e-5f);
    // Releases so no drag is left open at teardown.
    mouse.up (centreOf (3));
}

TEST_F (RoutingOverlay, AnOrderThatIsNoPermutationIsKeptAsItIs)
{
    // Module 2 in two slots, module 3 in none.
    Order odd = defaultOrder;
    // Slot 1 takes module 2 as well, so slots 0 and 1 both hold 2 and module 3 appears nowhere.
    odd[1] = 2;
    setSlotParams (odd);
    open();
    EXPECT_EQ (order(), odd);
    // Module 3 is in no slot, so opening leaves its displayPos at the value it already had.
    EXPECT_EQ (overlay().displayPos[3], 1.0f);   // where it was
    // With a duplicate, the later slot's position is the one kept for module 2.
    EXPECT_EQ (overlay().targetPos[2], 1.0f);   // the later slot wins

    gui::Mouse mouse (*editor);
    // Dragging slot 0 onto slot 1 swaps two equal entries, so the committed order is still odd.
    mouse.down (centreOf (0));
    mouse.drag (centreOf (1));
    mouse.up (centreOf (1));
    EXPECT_EQ (slotParams(), odd);   // two equal entries swapped
    // Rendering must cope with a duplicate module.
    gui::render (*editor);

    // Shuffling keeps the same multiset of entries, duplicate included, instead of making it a
    // permutation.
    mouse.click (overlay().randomizeButtonRect().getCentre());
    auto shuffled = order(), expected = odd;
    std::sort (shuffled.begin(), shuffled.end());
    std::sort (expected.begin(), expected.end());
    EXPECT_EQ (shuffled, expected);
    EXPECT_EQ (slotParams(), order());

    // Done commits exactly the order shown.
    mouse.click (overlay().doneButtonRect().getCentre());
    EXPECT_EQ (slotParams(), order());
}

TEST_F (RoutingOverlay, BackdropDraggedBlockAndCircleColours)
{
    using namespace QWPalette;
    open();
    auto& o = overlay();
    const auto full = o.getLocalBounds().toFloat();

    // The snapshot is drawn stretched over the whole overlay under a 35 % black shade; a
    // new snapshot is what the next frame shows. Over it the overlay hides the editor
    // entirely and says so, so repaints skip what lies beneath.
    const auto snapshot = [] (juce::Colour c)
    {
        // A 426×320 image, smaller than the overlay, so drawing it over the full bounds stretches
        // it.
        juce::Image image (juce::Image::ARGB, 426, 320, false);
        juce::Graphics (image).fillAll (c);
        return image;
    };
    // A point beside the grid, where only the backdrop is drawn.
    const juce::Point<int> clear (30, 480);   // beside the grid
    struct Case
    {
        bool blur;
        bool snapshot;
        bool blurredDrawn;
    };
    // Only blur together with a snapshot draws the image. Blur without a snapshot, or a snapshot
    // without blur, falls back to a translucent fill.
    for (auto c : { Case { true, false, false }, Case { false, true, false }, Case { true, true, true } })
    {
        SCOPED_TRACE (juce::String (c.blur ? "blur " : "no blur ") + (c.snapshot ? "snapshot" : "none"));
        editor->blurEnabled = c.blur;
        editor->blurredBackground = c.snapshot ? snapshot (juce::Colour (200, 100, 40)) : juce::Image();
        // The tick updates the opaque flag from blurEnabled and the snapshot.
        o.timerCallback();
        EXPECT_EQ (o.isOpaque(), c.blurredDrawn);
        const auto rec = gui::record (o);
        ASSERT_FALSE (rec.ops.empty());
        const auto& first = rec.ops.front();
        EXPECT_EQ (first.bounds, full);
        if (c.blurredDrawn)
        {
            EXPECT_EQ (first.kind, gui::DrawOp::Kind::drawImage);
            // Expected pixel: the snapshot colour with 35 % black over it, within 2 per channel.
            const auto shaded = juce::Colour (200, 100, 40).overlaidWith (juce::Colours::black.withAlpha (0.35f));
            const auto px = rec.image.getPixelAt (clear.x, clear.y);
            EXPECT_NEAR (px.getRed(), shaded.getRed(), 2);
            EXPECT_NEAR (px.getGreen(), shaded.getGreen(), 2);
            EXPECT_NEAR (px.getBlue(), shaded.getBlue(), 2);

            // Swapping the snapshot without a tick already changes the next recorded frame to the
            // new, blue-heavy image.
            editor->blurredBackground = snapshot (juce::Colour (40, 100, 200));
            const auto again = gui::record (o).image.getPixelAt (clear.x, clear.y);
            EXPECT_GT (again.getBlue(), again.getRed());
        }
        else
        {
            EXPECT_EQ (first.kind, gui::DrawOp::Kind::fillRect);
            // Without a drawn backdrop, the first operation is a fill of bg at 92 % opacity over
            // the whole overlay.
            EXPECT_EQ (first.colour, bg.withAlpha (0.92f));
        }
    }

    // Blur switched off while the screen still counts as opaque: until the next tick it
    // paints over black rather than over whatever the window held before.
    editor->blurEnabled = false;
    ASSERT_TRUE (o.isOpaque());
    {
        const auto rec = gui::record (o);
        EXPECT_EQ (rec.ops.front().colour, juce::Colours::black);
        EXPECT_EQ (rec.ops.front().bounds, full);
    }
    // The next tick clears the opaque flag.
    o.timerCallback();
    EXPECT_FALSE (o.isOpaque());

    // The dragged block is the one highlighted (and tilted, so its bounds grow).
    processor.parameters.getParameter ("bypass_gate")->setValueNotifyingHost (1.0f);
    gui::Mouse mouse (*editor);
    mouse.down (centreOf (6));
    const auto rec = gui::record (o);
    // Exactly one operation uses the highlight colour. It covers slot 6's cell and is more than 10
    // px taller than it.
    const auto highlighted = rec.withColour (accent1.withAlpha (0.5f));
    ASSERT_EQ (highlighted.size(), 1u);
    EXPECT_TRUE (highlighted[0].bounds.contains (o.slotRect (6).reduced (1.0f)));
    EXPECT_GT (highlighted[0].bounds.getHeight(), o.slotRect (6).getHeight() + 10.0f);
    mouse.up (centreOf (6));

    // An "on" circle is filled in accent1, an "off" one in bgLighter.
    const auto circleFill = [&] (int slot, juce::Colour colour)
    {
        // A fill matches when its bounds and the circle rectangle each contain the other once
        // grown by 1 px, which allows rounding either way.
        const auto want = o.muteRect (slot);
        const auto ops = gui::record (o).withColour (colour);
        return std::any_of (ops.begin(), ops.end(),
                            [&] (const gui::DrawOp& op) {
                                return op.bounds.expanded (1.0f).contains (want)
                                       && want.expanded (1.0f).contains (op.bounds);
                            });
    };
    EXPECT_TRUE (circleFill (12, accent1));   // the gate, bypassed
    EXPECT_TRUE (circleFill (4, bgLighter));   // noise and width, running
}

TEST_F (RoutingOverlay, Gallery)
{
    // Three toggles are switched on so the gallery images show lit circles.
    processor.parameters.getParameter ("bypass_gate")->setValueNotifyingHost (1.0f);
    processor.parameters.getParameter ("freeze")->setValueNotifyingHost (1.0f);
    processor.parameters.getParameter ("delay_fb_loop")->setValueNotifyingHost (1.0f);
    for (const int width : kit::editorWidths)
    {
        // Keeps a 4:3 shape at each gallery width, for example 1280 × 960.
        editor->setSize (width, width * 3 / 4);
        open();
        gui::Mouse mouse (*editor);
        // Drags from slot 4 through 5 to 6, so after one tick two passed blocks are mid-glide.
        mouse.down (centreOf (4));
        mouse.drag (centreOf (5));
        mouse.drag (centreOf (6));
        overlay().timerCallback();   // the passed blocks halfway home
        kit::toGallery (gui::render (*editor), "routing-overlay-" + juce::String (width), width);
        mouse.up (centreOf (6));
        // Hiding the overlay and restoring defaultOrder lets the next width start from the same
        // state.
        overlay().setVisible (false);
        setSlotParams (defaultOrder);
    }
}
