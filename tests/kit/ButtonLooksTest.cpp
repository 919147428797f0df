// The button looks and their style helpers, through the recording context.
#include "GuiHarness.h"
#include "KitFixtures.h"
#include "KitGallery.h"
#include "kit/QWButton.h"
#include "kit/QWUI.h"

#include <cmath>

namespace
{
using Kind = gui::DrawOp::Kind;
// Used for the pulse phases and rotations below.
constexpr float pi = juce::MathConstants<float>::pi;

// Two distinct fill colours, so withColour can tell which of the off and on fills a look drew.
const juce::Colour offFill { (juce::uint8) 10, (juce::uint8) 120, (juce::uint8) 30 };
const juce::Colour onFill { (juce::uint8) 200, (juce::uint8) 30, (juce::uint8) 90 };

// An opaque image whose shape is easy to follow through a transform.
juce::Image solidImage (int w, int h, juce::Colour c)
{
    // Clearing and then filling the whole image leaves every pixel opaque, so its shape shows
    // clearly after a transform.
    juce::Image image (juce::Image::ARGB, w, h, true);
    juce::Graphics g (image);
    g.fillAll (c);
    return image;
}

// Sets the off and on fills to the two test colours. The destructor detaches the look so the
// button never keeps a pointer to a look object that dies first.
struct LookedButton : juce::TextButton
{
    LookedButton (juce::LookAndFeel& look, int w, int h, const juce::String& caption = {})
    {
        setLookAndFeel (&look);
        setButtonText (caption);
        setColour (juce::TextButton::buttonColourId, offFill);
        setColour (juce::TextButton::buttonOnColourId, onFill);
        setSize (w, h);
    }
    ~LookedButton() override { setLookAndFeel (nullptr); }
};

// A 0.01 px tolerance absorbs rounding in path arithmetic.
bool near (juce::Point<float> a, juce::Point<float> b) { return a.getDistanceFrom (b) < 0.01f; }

// Path bounds come out of curve arithmetic a few ulps away from the rectangle asked for.
bool near (juce::Rectangle<float> a, juce::Rectangle<float> b)
{
    return near (a.getTopLeft(), b.getTopLeft()) && near (a.getBottomRight(), b.getBottomRight());
}
}   // namespace

class ButtonLooks : public kit::EditorSizeTest
{};

//==============================================================================
TEST_F (ButtonLooks, FillsWithTheOnColourOnlyWhileOn)
{
    QWButton::BorderedLookAndFeel bordered;
    QWButton::RoundedLookAndFeel rounded;
    QWButton::CompactRoundedLookAndFeel compact;
    juce::LookAndFeel* looks[] = { &bordered, &rounded, &compact };

    // Three looks in two states each gives six buttons, each recorded fresh.
    for (auto* look : looks)
        for (bool on : { false, true })
        {
            LookedButton button (*look, 60, 60);
            button.setToggleState (on, juce::dontSendNotification);
            const auto rec = gui::record (button);
            EXPECT_FALSE (rec.withColour (on ? onFill : offFill).empty());
            EXPECT_TRUE (rec.withColour (on ? offFill : onFill).empty());
            // Every look, in either state, also draws an outline in bgLight.
            EXPECT_FALSE (rec.withColour (QWPalette::bgLight).empty());   // the outline
        }
}

TEST_F (ButtonLooks, BorderedAndRoundedShapes)
{
    QWButton::BorderedLookAndFeel bordered;
    LookedButton box (bordered, 120, 40);
    const auto rec = gui::record (box);
    const auto fills = rec.withColour (offFill);
    ASSERT_EQ (fills.size(), 1u);
    // The bordered fill covers the whole button exactly, and its outline sits on top of it.
    EXPECT_EQ (fills[0].bounds, juce::Rectangle<float> (0, 0, 120, 40));
    const auto outline = rec.withColour (QWPalette::bgLight);
    ASSERT_EQ (outline.size(), 4u);   // four 3 px sides, inside the bounds
    EXPECT_EQ (outline[0].bounds, juce::Rectangle<float> (0, 0, 120, 3));

    // An oval that touches all four edges: the corner is half the width, limited to half
    // of each side by the path.
    QWButton::RoundedLookAndFeel rounded;
    LookedButton pill (rounded, 120, 40);
    // Two paths are drawn: the fill first, then the outline.
    const auto shapes = gui::record (pill).of (Kind::fillPath);
    ASSERT_EQ (shapes.size(), 2u);
    EXPECT_TRUE (near (shapes[0].bounds, juce::Rectangle<float> (0, 0, 120, 40)));
    // A point one pixel inside the corner falls outside the rounded fill, while the top edge's
    // middle falls inside.
    EXPECT_FALSE (shapes[0].path.contains (1.0f, 1.0f));
    EXPECT_TRUE (shapes[0].path.contains (60.0f, 1.0f));
    EXPECT_EQ (shapes[1].colour, QWPalette::bgLight);
}

TEST_F (ButtonLooks, CompactBadgeGeometry)
{
    struct Case
    {
        int w, h;
        juce::Rectangle<float> shape;
    };
    // In each case the shape is 0.6 of the smaller side across and centred, and the same inset is
    // taken off top and bottom. For 40 x 100, the inset is (40 - 24) / 2 = 8 and the height 100 -
    // 16 = 84. For 100 x 40, the inset is 38, leaving 40 - 76, which ends at 0.
    const Case cases[] = {
        { 50, 50, { 10, 10, 30, 30 } },   // square: a centred circle 0.6 of the side
        { 40, 100, { 8, 8, 24, 84 } },   // tall: 60 % of the width, a capsule
        { 100, 40, { 38, 38, 24, 0 } },   // wide: the inset eats the height
    };

    QWButton::CompactRoundedLookAndFeel compact;
    for (const auto& c : cases)
    {
        LookedButton button (compact, c.w, c.h);
        const auto fills = gui::record (button).withColour (offFill);
        const auto what = juce::String (c.w) + " x " + juce::String (c.h);
        // With zero height, a fill op may still be recorded, but it must cover nothing.
        if (c.shape.getHeight() == 0.0f)
        {
            // Nothing to fill: no fill op may cover any pixel.
            for (auto& f : fills)
                EXPECT_EQ (f.bounds.getHeight(), 0.0f) << what;
            continue;
        }
        ASSERT_EQ (fills.size(), 1u) << what;
        EXPECT_TRUE (near (fills[0].bounds, c.shape)) << what << ": " << fills[0].bounds.toString();
        // A square button must get a circle: its centre is inside the path, but a point just in
        // from the bounding box's corner is not.
        if (c.w == c.h)
        {
            EXPECT_TRUE (fills[0].path.contains (c.shape.getCentre())
                         && ! fills[0].path.contains (c.shape.getX() + 1.0f, c.shape.getY() + 1.0f))
                << what;
        }
    }
}

TEST_F (ButtonLooks, CompactTextSitsUpAndLeftInTheToggleColour)
{
    QWButton::CompactRoundedLookAndFeel compact;
    LookedButton button (compact, 100, 100, "f");
    const juce::Colour textOn { (juce::uint8) 1, (juce::uint8) 250, (juce::uint8) 2 };
    const juce::Colour textOff { (juce::uint8) 250, (juce::uint8) 1, (juce::uint8) 2 };
    button.setColour (juce::TextButton::textColourOnId, textOn);
    button.setColour (juce::TextButton::textColourOffId, textOff);

    // Same glyph, moved by 1.5 px and 3 px against JUCE's own centring on the full bounds.
    auto glyphOf = [] (juce::TextButton& b)
    {
        // Records the button afresh and takes its single glyph op.
        const auto glyphs = gui::record (b).of (Kind::glyph);
        EXPECT_EQ (glyphs.size(), 1u);
        // On a wrong count, an empty DrawOp is returned so the following checks report failures
        // instead of indexing an empty vector.
        return glyphs.empty() ? gui::DrawOp {} : glyphs[0];
    };
    const auto off = glyphOf (button);
    EXPECT_EQ (off.colour, textOff);
    EXPECT_NEAR (off.font.getHeight(), 16.0f, 1e-4f);   // min(16, 0.6 x 100)

    // The reference is JUCE's own centred drawing of the same glyph in the full 100 x 100 bounds
    // at height 16.
    auto reference =
        gui::record (100, 100,
                     [&] (juce::Graphics& g)
                     {
                         g.setFont (juce::Font (16.0f));
                         g.drawText ("f", juce::Rectangle<float> (0, 0, 100, 100), juce::Justification::centred, true);
                     })
            .of (Kind::glyph);
    ASSERT_EQ (reference.size(), 1u);
    // The compact look's glyph sits 1.5 px left and 3 px up from the reference.
    EXPECT_NEAR (off.bounds.getX(), reference[0].bounds.getX() - 1.5f, 0.01f);
    EXPECT_NEAR (off.bounds.getY(), reference[0].bounds.getY() - 3.0f, 0.01f);

    button.setToggleState (true, juce::dontSendNotification);
    // Only the toggle state changed, and the glyph switches to the on text colour.
    EXPECT_EQ (glyphOf (button).colour, textOn);
}

//==============================================================================
TEST_F (ButtonLooks, PhaseFillPulsesWhileOn)
{
    QWButton::PhaseButtonLookAndFeel phase;
    LookedButton button (phase, 60, 30, "p");

    struct Case
    {
        bool on;
        float phase;
        float alpha;
    };
    // The expected alphas fit 0.65 + 0.35 x sin(phase): -pi/2 gives 0.3, 0 gives 0.65 and pi/2
    // gives 1.
    const Case cases[] = {
        { true, -pi / 2.0f, 0.3f },
        { true, pi / 2.0f, 1.0f },
        { true, 0.0f, 0.65f },
        { false, pi / 2.0f, 1.0f },   // off: bgLighter, whatever the phase
    };
    for (const auto& c : cases)
    {
        // pulsePhase is a field of the shared look, read when the button paints, so it is set
        // before each recording.
        phase.pulsePhase = c.phase;
        button.setToggleState (c.on, juce::dontSendNotification);
        // The first path recorded is the fill.
        const auto fill = gui::record (button).of (Kind::fillPath).front();
        const auto base = c.on ? QWPalette::accent1 : QWPalette::bgLighter;
        // Forcing the alpha opaque compares only the fill's colour. Its alpha is checked on the
        // next line.
        EXPECT_EQ (fill.colour.withAlpha ((juce::uint8) 255), base) << c.phase;
        // The tolerance is half of one 8-bit alpha step.
        EXPECT_NEAR (fill.colour.getFloatAlpha(), c.alpha, 0.5f / 255.0f + 1e-6f) << c.phase;
        EXPECT_TRUE (near (fill.bounds, juce::Rectangle<float> (0, 0, 60, 30)));
    }
}

TEST_F (ButtonLooks, PhaseShowsTextOrIcon)
{
    QWButton::PhaseButtonLookAndFeel phase;
    const auto icon = solidImage (16, 16, juce::Colours::white);

    struct Case
    {
        const char* text;
        bool withIcon;
        bool on;
        int glyphs;
        bool image;
    };
    // Text takes precedence over the icon. The icon is drawn only when the caption is empty.
    const Case cases[] = {
        { "p", true, false, 1, false },   // text wins over the icon
        { "p", false, true, 1, false },
        { "", true, false, 0, true },
        { "", false, false, 0, false },   // an empty string over the fill
    };
    for (const auto& c : cases)
    {
        // An empty juce::Image stands for no icon.
        phase.icon = c.withIcon ? icon : juce::Image();
        LookedButton button (phase, 80, 40, c.text);
        button.setToggleState (c.on, juce::dontSendNotification);
        const auto rec = gui::record (button);
        const auto what = juce::String ("\"") + c.text + "\" icon " + (c.withIcon ? "yes" : "no");

        const auto glyphs = rec.of (Kind::glyph);
        ASSERT_EQ ((int) glyphs.size(), c.glyphs) << what;
        if (c.glyphs > 0)
        {
            // Text is drawn at full colour while on and at half alpha while off.
            EXPECT_EQ (glyphs[0].colour, c.on ? QWPalette::text : QWPalette::text.withAlpha (0.5f)) << what;
            // The font is 0.55 of the button height: 40 x 0.55 = 22.
            EXPECT_NEAR (glyphs[0].font.getHeight(), 40.0f * 0.55f, 1e-4f) << what;
        }

        const auto images = rec.of (Kind::drawImage);
        ASSERT_EQ (images.size(), c.image ? 1u : 0u) << what;
        if (c.image)
        {
            // In an 80 x 40 button, the icon fills half of each side, centred.
            EXPECT_EQ (images[0].bounds, juce::Rectangle<float> (20, 10, 40, 20)) << what;
            EXPECT_NEAR (images[0].colour.getFloatAlpha(), 0.7f, 0.01f) << what;
        }
    }
}

//==============================================================================
TEST_F (ButtonLooks, FreezeWithoutImagesDrawsNothing)
{
    QWButton::FreezeButtonLookAndFeel freeze;
    LookedButton button (freeze, 60, 60, "freeze");
    for (bool on : { false, true })
    {
        button.setToggleState (on, juce::dontSendNotification);
        // Without images, the freeze look draws nothing at all in either state, not even a
        // background.
        EXPECT_TRUE (gui::record (button).ops.empty()) << on;
    }

    // Only the image of the state it is in counts.
    freeze.onImage = solidImage (8, 8, juce::Colours::white);
    button.setToggleState (false, juce::dontSendNotification);
    EXPECT_TRUE (gui::record (button).ops.empty());
    button.setToggleState (true, juce::dontSendNotification);
    // With only onImage set, the on state records exactly one op.
    EXPECT_EQ (gui::record (button).ops.size(), 1u);
}

TEST_F (ButtonLooks, FreezeImageFitsTurnsAndPulses)
{
    QWButton::FreezeButtonLookAndFeel freeze;

    // image size, button size, rotation; the area the turned image must cover, and no more
    struct Case
    {
        int iw, ih, bw, bh;
        float rotation;
        juce::Rectangle<float> covered;
    };
    // The image keeps its aspect ratio, scaled to fit and centred. For 100 x 50 in 80 x 80, the
    // scale is 0.8, giving 80 x 40 at y 20. For 50 x 100 in 80 x 40, the scale is 0.4, giving 20 x
    // 40 at x 30. A quarter turn swaps the covered area to 40 x 80, and 5pi/2 lands on the same
    // angle.
    const Case cases[] = {
        { 100, 50, 80, 80, 0.0f, { 0, 20, 80, 40 } },   // wide image, square button
        { 50, 100, 80, 40, 0.0f, { 30, 0, 20, 40 } },   // tall image, wide button
        { 64, 64, 200, 50, 0.0f, { 75, 0, 50, 50 } },   // square image, wide button
        { 64, 64, 50, 200, 0.0f, { 0, 75, 50, 50 } },   // square image, tall button
        { 100, 50, 80, 80, pi / 2.0f, { 20, 0, 40, 80 } },   // a quarter turn about the centre
        { 100, 50, 80, 80, 5.0f * pi / 2.0f, { 20, 0, 40, 80 } },   // the same, one turn on
    };
    // Coordinates are truncated to whole pixels before reading the alpha.
    const auto alphaAt = [] (const juce::Image& picture, juce::Point<float> p)
    { return picture.getPixelAt ((int) p.x, (int) p.y).getAlpha(); };
    for (const auto& c : cases)
    {
        freeze.offImage = solidImage (c.iw, c.ih, QWPalette::text);
        freeze.rotation = c.rotation;
        LookedButton button (freeze, c.bw, c.bh);
        const auto images = gui::record (button).of (Kind::drawImage);
        const auto what = juce::String (c.iw) + "x" + juce::String (c.ih) + " in " + juce::String (c.bw) + "x"
                          + juce::String (c.bh) + " turned " + juce::String (c.rotation);
        ASSERT_EQ (images.size(), 1u) << what;
        EXPECT_FLOAT_EQ (images[0].colour.getFloatAlpha(), 1.0f) << what;

        // The picture copied onto the button: solid inside the area, clear beside it.
        const auto& picture = images[0].image;
        const auto a = c.covered;
        // The probes sit at the centre and 1.5 px in from two opposite corners, all inside the
        // covered area.
        for (auto p : { a.getCentre(), a.getTopLeft() + juce::Point<float> (1.5f, 1.5f),
                        a.getBottomRight() - juce::Point<float> (1.5f, 1.5f) })
            EXPECT_EQ (alphaAt (picture, p), 255) << what << " at " << p.toString();
        // A probe beside the area is taken only where at least 2 px of margin exist, so the point
        // stays on the picture.
        if (a.getX() >= 2.0f)
        {
            EXPECT_EQ (alphaAt (picture, { a.getX() - 1.5f, a.getCentreY() }), 0) << what;
        }
        if (a.getY() >= 2.0f)
        {
            EXPECT_EQ (alphaAt (picture, { a.getCentreX(), a.getY() - 1.5f }), 0) << what;
        }
    }

    // On: the other image, at an opacity pulsing between 0.4 and 1; off stays opaque.
    freeze.offImage = solidImage (10, 10, QWPalette::text);
    freeze.onImage = solidImage (10, 10, QWPalette::accent1);
    LookedButton button (freeze, 40, 40);
    struct Pulse
    {
        bool on;
        float phase;
        float opacity;
    };
    // While on, the opacity fits 0.7 + 0.3 x sin(phase): -pi/2 gives 0.4, 0 gives 0.7 and pi/2
    // gives 1. The off state stays at 1 whatever the phase.
    const Pulse pulses[] = {
        { true, -pi / 2.0f, 0.4f }, { true, pi / 2.0f, 1.0f }, { true, 0.0f, 0.7f }, { false, -pi / 2.0f, 1.0f }
    };
    for (const auto& p : pulses)
    {
        freeze.pulsePhase = p.phase;
        button.setToggleState (p.on, juce::dontSendNotification);
        const auto images = gui::record (button).of (Kind::drawImage);
        ASSERT_EQ (images.size(), 1u);
        // The pixel's colour shows which of the two images was drawn.
        EXPECT_EQ (images[0].image.getPixelAt (5, 5), p.on ? QWPalette::accent1 : QWPalette::text);
        EXPECT_NEAR (images[0].colour.getFloatAlpha(), p.opacity, 0.5f / 255.0f + 1e-6f) << p.phase;
    }
}

//==============================================================================
TEST_F (ButtonLooks, StyleHelpersShareLooksAndSetColours)
{
    const juce::Colour a { (juce::uint8) 1, (juce::uint8) 2, (juce::uint8) 3 };
    const juce::Colour b { (juce::uint8) 4, (juce::uint8) 5, (juce::uint8) 6 };
    const juce::Colour c { (juce::uint8) 7, (juce::uint8) 8, (juce::uint8) 9 };

    // These are plain buttons, so every look and colour checked below comes from the helpers.
    juce::TextButton default1, default2, toggle1, toggle2, bypass1, bypass2, phase1, phase2;
    QWButton::styleDefault (default1, a, b, c);
    QWButton::styleDefault (default2, a, b, c);
    QWButton::styleToggle (toggle1, a, b, c);
    QWButton::styleToggle (toggle2, a, b, c);
    QWButton::styleBypassToggle (bypass1, a, b, c);
    QWButton::styleBypassToggle (bypass2, a, b, c);
    QWButton::PhaseButtonLookAndFeel phaseLook;
    // Text is set before stylePhase; the check further down shows stylePhase clears it.
    phase1.setButtonText ("edit");
    QWButton::stylePhase (phase1, phaseLook);
    QWButton::stylePhase (phase2, phaseLook);

    // One look per helper, shared by every button it styles; the two bordered ones apart.
    EXPECT_EQ (&default1.getLookAndFeel(), &default2.getLookAndFeel());
    EXPECT_EQ (&toggle1.getLookAndFeel(), &toggle2.getLookAndFeel());
    EXPECT_EQ (&bypass1.getLookAndFeel(), &bypass2.getLookAndFeel());
    // The default and toggle helpers both use a bordered look, yet they must be separate objects.
    EXPECT_NE (&default1.getLookAndFeel(), &toggle1.getLookAndFeel());
    EXPECT_NE (dynamic_cast<QWButton::BorderedLookAndFeel*> (&default1.getLookAndFeel()), nullptr);
    EXPECT_NE (dynamic_cast<QWButton::BorderedLookAndFeel*> (&toggle1.getLookAndFeel()), nullptr);
    EXPECT_NE (dynamic_cast<QWButton::RoundedLookAndFeel*> (&bypass1.getLookAndFeel()), nullptr);
    EXPECT_EQ (&phase1.getLookAndFeel(), &phaseLook);
    EXPECT_EQ (&phase2.getLookAndFeel(), &phaseLook);
    EXPECT_EQ (phase1.getButtonText(), "");

    EXPECT_EQ (default1.findColour (juce::TextButton::buttonColourId), a);
    EXPECT_EQ (default1.findColour (juce::TextButton::textColourOffId), b);
    EXPECT_EQ (default1.findColour (juce::TextButton::textColourOnId), c);
    EXPECT_TRUE (default1.isConnectedOnLeft() && default1.isConnectedOnRight());
    // The toggle and bypass helpers take their colours in the same order: a for the fill, b for
    // on, and c for the text in both states.
    for (auto* t : { &toggle1, &bypass1 })
    {
        EXPECT_EQ (t->findColour (juce::TextButton::buttonColourId), a);
        EXPECT_EQ (t->findColour (juce::TextButton::buttonOnColourId), b);
        EXPECT_EQ (t->findColour (juce::TextButton::textColourOffId), c);
        EXPECT_EQ (t->findColour (juce::TextButton::textColourOnId), c);
    }

    // Clicks: only the two toggle helpers flip the state; the others keep what they had.
    struct Click
    {
        juce::TextButton* button;
        bool before;
        bool after;
    };
    const Click clicks[] = {
        { &default1, true, true }, { &default2, false, false }, { &toggle1, false, true },
        { &bypass1, true, false }, { &phase1, true, true },     { &phase2, false, false },
    };
    for (const auto& k : clicks)
    {
        int clicked = 0;
        k.button->onClick = [&] { ++clicked; };
        k.button->setToggleState (k.before, juce::dontSendNotification);
        k.button->triggerClick();
        // triggerClick delivers the click through the message loop, so messages are pumped until
        // onClick has run once.
        ASSERT_TRUE (gui::pumpUntil ([&] { return clicked == 1; }));
        EXPECT_EQ (k.button->getToggleState(), k.after);
        // The handler captures the local counter by reference, so it is cleared before the counter
        // goes out of scope.
        k.button->onClick = nullptr;
    }

    // phaseLook was declared after the buttons and is destroyed before them, so every look is
    // detached first.
    for (auto* button : { &default1, &default2, &toggle1, &toggle2, &bypass1, &bypass2, &phase1, &phase2 })
        button->setLookAndFeel (nullptr);
}

//==============================================================================

TEST_F (ButtonLooks, Gallery)
{
    // Holds the editor's typeface for the rendered gallery.
    kit::ScopedEditorTypeface face;
    QWButton::CompactRoundedLookAndFeel compact;
    QWButton::PhaseButtonLookAndFeel phaseOff, phaseLow, phaseHigh;
    QWButton::FreezeButtonLookAndFeel freezeOff, freezeOn;

    // The icon is tinted to the text colour from embedded PNG data.
    const auto editIcon = kit::recoloured (BinaryData::edit_png, BinaryData::edit_pngSize, QWPalette::text);
    for (auto* p : { &phaseOff, &phaseLow, &phaseHigh })
        p->icon = editIcon;
    // The pulse phase belongs to the look, so each pulse level needs its own look object.
    phaseLow.pulsePhase = -pi / 2.0f;
    phaseHigh.pulsePhase = pi / 2.0f;
    for (auto* f : { &freezeOff, &freezeOn })
    {
        f->offImage = kit::recoloured (BinaryData::freeze_png, BinaryData::freeze_pngSize, QWPalette::text);
        f->onImage = kit::recoloured (BinaryData::freeze_png, BinaryData::freeze_pngSize, QWPalette::accent1);
    }
    // The rotation is 0.4 radians.
    freezeOff.rotation = 0.4f;
    // Phase 0 is mid-pulse, an opacity of 0.7 by the cases above.
    freezeOn.pulsePhase = 0.0f;

    for (int width : kit::editorWidths)
    {
        // Each width gets a 4:3 editor, and the vw and vh sizes below follow from it.
        QWUI::setDimensions (width, width * 3 / 4);
        const int gap = (int) QWUI::vw (1.0f);

        juce::TextButton save ("SAVE"), toggleOff ("OS"), toggleOn ("OS"), pillOff, pillOn, freeOff ("f"), freeOn ("f"),
            editOff, editLow, editHigh, editText ("P"), freezeStill, freezePulse;
        QWButton::styleDefault (save, QWPalette::bgLight, QWPalette::text, QWPalette::accent1);
        QWButton::styleToggle (toggleOff, QWPalette::bgLighter, QWPalette::accent1, QWPalette::text);
        QWButton::styleToggle (toggleOn, QWPalette::bgLighter, QWPalette::accent1, QWPalette::text);
        QWButton::styleBypassToggle (pillOff, QWPalette::accent1, QWPalette::bgLighter, QWPalette::text);
        QWButton::styleBypassToggle (pillOn, QWPalette::accent1, QWPalette::bgLighter, QWPalette::text);
        for (auto* b : { &freeOff, &freeOn })
        {
            QWButton::styleToggle (*b, QWPalette::bgLighter, QWPalette::accent1, QWPalette::text);
            // The free buttons take the toggle colours, then the compact look replaces the
            // bordered one.
            b->setLookAndFeel (&compact);
        }
        QWButton::stylePhase (editOff, phaseOff);
        QWButton::stylePhase (editLow, phaseLow);
        QWButton::stylePhase (editHigh, phaseHigh);
        editText.setLookAndFeel (&phaseHigh);
        freezeStill.setLookAndFeel (&freezeOff);
        freezePulse.setLookAndFeel (&freezeOn);
        for (auto* b : { &toggleOn, &pillOn, &freeOn, &editLow, &editHigh, &editText, &freezePulse })
            b->setToggleState (true, juce::dontSendNotification);

        kit::Sheet sheet;
        int x = gap;
        // Places controls left to right, one gap apart. Sizes are truncated to whole pixels, and x
        // ends as the sheet's width.
        auto put = [&] (juce::Component& c, float w, float h)
        {
            sheet.place (c, x, gap, (int) w, (int) h);
            x += (int) w + gap;
        };
        // The editor's sizes: top-bar buttons, switches, the square module pills and LFO
        // buttons (1.875 vw), the delay free button (3.375 vw) and the freeze button (5.0625 vw).
        const float square = QWUI::vw (1.875f);
        put (save, QWUI::vw (6.0f), QWUI::vh (3.8f));
        put (toggleOff, QWUI::vw (5.0f), QWUI::vh (3.8f));
        put (toggleOn, QWUI::vw (5.0f), QWUI::vh (3.8f));
        put (pillOff, square, square);
        put (pillOn, square, square);
        put (freeOff, QWUI::vw (3.375f), QWUI::vw (3.375f));
        put (freeOn, QWUI::vw (3.375f), QWUI::vw (3.375f));
        put (editOff, square, square);
        put (editLow, square, square);
        put (editHigh, square, square);
        put (editText, square, square);
        put (freezeStill, QWUI::vw (5.0625f), QWUI::vw (5.0625f));
        put (freezePulse, QWUI::vw (5.0625f), QWUI::vw (5.0625f));
        // The height fits the tallest control, the freeze button, plus a gap above and below.
        sheet.setSize (x, (int) QWUI::vw (5.0625f) + 2 * gap);

        // Each width renders into its own gallery entry, named by that width.
        kit::toGallery (gui::render (sheet), "looks-" + juce::String (width), width);

        // Every button detaches its look before it is destroyed at the end of the iteration.
        for (auto* b : { &save, &toggleOff, &toggleOn, &pillOff, &pillOn, &freeOff, &freeOn, &editOff, &editLow,
                         &editHigh, &editText, &freezeStill, &freezePulse })
            b->setLookAndFeel (nullptr);
    }
}
