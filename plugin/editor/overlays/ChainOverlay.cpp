// The routing screen and the routing button's caption.
#include "PluginEditor.h"

#include "kit/QWUI.h"

#include "BinaryData.h"

#include <algorithm>
#include <cmath>

namespace cgeditor
{
namespace
{
using QWUI::vh;
using QWUI::vw;

// One slot per module. The static_assert below pins the slot parameter ids to a consecutive run
// ending at "slot14", so the count and the parameter layout cannot drift apart unnoticed.
constexpr int numSlots = modules::count;
// The slot parameters follow one another in host order.
static_assert ("slot0"_p + numSlots - 1 == "slot14"_p);

bool isModuleId (int id) { return modules::isModule (id); }

// Turns a ModuleId into the plain index used by displayPos, targetPos, chainNames and the circle
// table.
constexpr int idOf (ModuleId m) { return modules::index (m); }

juce::Font boldFont (float height) { return juce::Font (height, juce::Font::bold); }

// The dice in one colour, each pixel keeping its own alpha. Decoded privately: the image
// cache's copy is shared with the top bar's dice and must stay as it is.
juce::Image tintedDice (juce::Colour colour)
{
    auto image = juce::ImageFileFormat::loadFrom (BinaryData::dice_png, (size_t) BinaryData::dice_pngSize);
    // On a failed decode the dice stays an invalid image; paint then skips the icon and still
    // draws the dice button's background.
    if (! image.isValid())
        return {};
    // Converted to ARGB so every pixel has an alpha channel to keep. An RGB source comes out fully
    // opaque, so it would tint to a solid square.
    image = image.convertedToFormat (juce::Image::ARGB);
    juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readWrite);
    for (int y = 0; y < pixels.height; ++y)
        for (int x = 0; x < pixels.width; ++x)
            pixels.setPixelColour (x, y, colour.withAlpha (pixels.getPixelColour (x, y).getAlpha()));
    return image;
}

}   // namespace

//==============================================================================
// Every switch the blocks carry, in the order a press or the pointer looks for them: the
// bypass circles by module id, then the three extra circles.
const std::vector<ChainOverlay::Circle>& ChainOverlay::circles()
{
    // Built once, on the first call, by a function-local static. Lookups take the first match in
    // this order, so the bypass circles win over the extras wherever two overlap.
    static const std::vector<Circle> table = []
    {
        std::vector<Circle> t;
        for (int m = 0; m < numSlots; ++m)
            if (const int id = cgparams::moduleBypassParam[(size_t) m]; id >= 0)
                t.push_back ({ m, false, id, "m" });
        // Grind and delay put their extra switch in the lower place. Freeze uses the upper place.
        t.push_back ({ idOf (ModuleId::grind), true, "bypass_split"_p, "m" });
        t.push_back ({ idOf (ModuleId::delay), true, "delay_fb_loop"_p, "B" });
        t.push_back ({ idOf (ModuleId::freeze), false, "freeze"_p, "Z" });
        return t;
    }();
    return table;
}

//==============================================================================
ChainOverlay::ChainOverlay (CGAPE& editor) : OverlayBase (editor)
{
    // Blocks start at rest in their slots, so opening the screen shows no glide.
    snapToOrder();
    diceImage = tintedDice (QWPalette::text);
}

// Stops the animation timer before the members it reads go away.
ChainOverlay::~ChainOverlay() { stopTimer(); }

//==============================================================================
juce::Rectangle<float> ChainOverlay::slotRect (int slot) const
{
    const auto b = getLocalBounds().toFloat();
    const float gx = vw (1.0f), gy = vh (0.5f);
    const float gw = 0.7f * b.getWidth(), gh = 0.62f * b.getHeight();
    // The 70 % by 62 % grid is centred, with column gaps gx and row gaps gy. Each cell gets an
    // equal share of what remains, for example cw = (gw − 2·gx) / 3.
    const float cw = (gw - 2.0f * gx) / 3.0f, ch = (gh - 4.0f * gy) / 5.0f;
    // Slots fill rows left to right: slot 7 lands in column 1, row 2.
    const int column = slot % 3, row = slot / 3;
    return { b.getX() + b.getWidth() / 2.0f - gw / 2.0f + (gx + cw) * (float) column,
             b.getY() + b.getHeight() / 2.0f - gh / 2.0f + (gy + ch) * (float) row, cw, ch };
}

juce::Rectangle<float> ChainOverlay::circleRect (juce::Rectangle<float> block, bool second)
{
    const float s = 0.1f * block.getWidth(), m = vw (0.35f);
    // The side is 10 % of the block width, inset by m from the top-right corner. The lower circle
    // sits 1.2 sides further down: a 200-wide block gives 20-pixel circles, the second 24 pixels
    // below the first.
    return { block.getX() + block.getWidth() - s - m, block.getY() + m + (second ? s + 0.2f * s : 0.0f), s, s };
}

juce::Rectangle<float> ChainOverlay::muteRect (int slot) const { return circleRect (slotRect (slot), false); }

juce::Rectangle<float> ChainOverlay::randomizeButtonRect() const
{
    const auto b = getLocalBounds().toFloat();
    const float bh = 0.055f * b.getHeight(), g = 0.25f * bh, bw = 0.12f * b.getWidth();
    // The dice sits two button heights plus a gap above a 4 % bottom margin. At a height of 600,
    // bh = 33, g = 8.25 and y = 600 − 24 − 66 − 8.25 = 501.75.
    const float y = b.getY() + b.getHeight() - 0.04f * b.getHeight() - 2.0f * bh - g;
    // Centres the dice, the gap and the done button together as one row.
    const float x0 = b.getX() + b.getWidth() / 2.0f - (bh + g + bw) / 2.0f;
    return { x0, y, bh, bh };
}

// Derived from the dice's rect, so the two buttons always move and size together.
juce::Rectangle<float> ChainOverlay::doneButtonRect() const
{
    const auto dice = randomizeButtonRect();
    const float bh = dice.getHeight(), g = 0.25f * bh;
    return { dice.getX() + bh + g, dice.getY(), 0.12f * (float) getWidth(), bh };
}

juce::Rectangle<float> ChainOverlay::blockRect (int moduleId) const
{
    const float p = displayPos[moduleId];
    // lo is clamped to at most numSlots − 2, so lo + 1 is always a real slot. At p = 14, lo = 13
    // and f = 1, which gives exactly slot 14.
    const int lo = juce::jlimit (0, numSlots - 2, (int) std::floor (p));
    const float f = p - (float) lo;
    const auto a = slotRect (lo), b = slotRect (lo + 1);
    // At p = 4.3 the block lies 30 % of the way from slot 4 to slot 5. Between rows, that path
    // cuts diagonally across the grid.
    const auto mix = [f] (float from, float to) { return from + (to - from) * f; };
    return { mix (a.getX(), b.getX()), mix (a.getY(), b.getY()), mix (a.getWidth(), b.getWidth()),
             mix (a.getHeight(), b.getHeight()) };
}

//==============================================================================
// An order that is not a permutation (only a hand-made state can give one) is worked on
// as it is: a module named twice ends where its last slot is, and a module named nowhere
// keeps the place it had.
void ChainOverlay::snapToOrder()
{
    for (int s = 0; s < numSlots; ++s)
        if (const int m = owner.chainOrder[(size_t) s]; isModuleId (m))
            displayPos[m] = targetPos[m] = (float) s;
}

void ChainOverlay::retarget()
{
    for (int s = 0; s < numSlots; ++s)
        if (const int m = owner.chainOrder[(size_t) s]; isModuleId (m))
            targetPos[m] = (float) s;
}

void ChainOverlay::commitOrder()
{
    for (int s = 0; s < numSlots; ++s)
        owner.parameter ("slot0"_p + s)
            .setValueNotifyingHost ((float) owner.chainOrder[(size_t) s] / (float) (modules::count - 1));
}

void ChainOverlay::close (bool viaDone)
{
    setVisible (false);
    if (viaDone)
        owner.updateRoutingButton();
    else
        owner.routeButton.setButtonText ("route");
    owner.repaint();
}

//==============================================================================
const ChainOverlay::Circle* ChainOverlay::circleAt (juce::Point<float> p) const
{
    // Uses blockRect, so a press or a tooltip follows a block while it glides. The first match in
    // table order wins.
    for (const auto& c : circles())
        if (circleRect (blockRect (c.moduleId), c.second).contains (p))
            return &c;
    return nullptr;
}

juce::String ChainOverlay::tooltipFor (const Circle& c) const
{
    // Checks run from most to least specific: the lower circles of grind and delay, then freeze,
    // then the plain bypass.
    if (c.moduleId == idOf (ModuleId::grind) && c.second)
        return "Bypass frequency split";
    if (c.moduleId == idOf (ModuleId::delay) && c.second)
        return "Delay feedback loop";
    if (c.moduleId == idOf (ModuleId::freeze))
        return "Freeze delay buffer";
    return juce::String ("Bypass ") + CGAPE::chainNames[(size_t) c.moduleId];
}

void ChainOverlay::mouseMove (const juce::MouseEvent& e)
{
    const auto p = e.position;
    // The buttons take priority over the circles, and an empty spot clears the tooltip.
    if (randomizeButtonRect().contains (p))
        setTooltip ("Randomize chain order");
    else if (doneButtonRect().contains (p))
        setTooltip ("Close routing screen");
    else if (const auto* c = circleAt (p))
        setTooltip (tooltipFor (*c));
    else
        setTooltip ({});
}

void ChainOverlay::mouseDown (const juce::MouseEvent& e)
{
    const auto p = e.position;

    // The press checks run in order: dice, done, a circle, a slot, and finally the empty area,
    // which closes the screen.
    if (randomizeButtonRect().contains (p))
    {
        auto& random = juce::Random::getSystemRandom();
        // Fisher–Yates shuffle: nextInt (i + 1) picks from 0..i, so every order is equally likely.
        // The result is snapped, not glided, and committed at once.
        for (int i = numSlots - 1; i >= 1; --i)
            std::swap (owner.chainOrder[(size_t) i], owner.chainOrder[(size_t) (random.nextInt (i + 1))]);
        snapToOrder();
        commitOrder();
        repaint();
        return;
    }

    if (doneButtonRect().contains (p))
    {
        commitOrder();
        owner.shieldRestOfClick (*this, e.getPosition());
        close (true);
        return;
    }

    if (const auto* c = circleAt (p))
    {
        auto& param = owner.parameter (c->paramId);
        // Flips the switch using the same 0.5 threshold that paint uses to draw it as on.
        param.setValueNotifyingHost (param.getValue() > 0.5f ? 0.0f : 1.0f);
        repaint();
        return;
    }

    for (int j = 0; j < numSlots; ++j)
    {
        if (slotRect (j).contains (p))
        {
            // The drag tracks a slot index, not a module. Clearing the dirty flag means a press
            // that never moves commits nothing on release.
            owner.chainDragSlot = j;
            owner.chainOrderDirty = false;
            repaint();
            return;
        }
    }

    // A press on empty space still commits, then closes without DONE, which resets the button's
    // caption to "route".
    commitOrder();
    owner.shieldRestOfClick (*this, e.getPosition());
    close (false);
}

// One slot per event towards the slot under the pointer, so every block passed on the way
// steps back by one and a fast sweep is caught up by the next events.
void ChainOverlay::mouseDrag (const juce::MouseEvent& e)
{
    // A reference, so each step updates the editor's drag slot directly.
    int& dragSlot = owner.chainDragSlot;
    // mouseUp sets the drag slot to −1, which means no drag is running.
    if (! isModuleId (dragSlot))
        return;

    int j = 0;
    while (j < numSlots && ! slotRect (j).contains (e.position))
        ++j;
    // The pointer is over no slot, or over the slot the block already holds.
    if (j == numSlots || j == dragSlot)
        return;

    const int d = dragSlot < j ? 1 : -1;
    // From slot 2 with the pointer over slot 6, this swaps slots 2 and 3 and the drag slot becomes
    // 3; the following events carry it on to slots 4, 5 and 6.
    std::swap (owner.chainOrder[(size_t) dragSlot], owner.chainOrder[(size_t) (dragSlot + d)]);
    dragSlot += d;
    // Marks the order as moved, so mouseUp writes it to the parameters.
    owner.chainOrderDirty = true;
    retarget();
    repaint();
}

void ChainOverlay::mouseUp (const juce::MouseEvent&)
{
    if (owner.chainOrderDirty)
    {
        commitOrder();
        owner.chainOrderDirty = false;
    }
    // Ends the drag, so paint stops tilting the block.
    owner.chainDragSlot = -1;
    repaint();
}

bool ChainOverlay::drawsBlurredBackdrop() const
{
    // The snapshot is used only when blur is on, a snapshot exists and the overlay has a size.
    return owner.blurEnabled && owner.blurredBackground.isValid() && ! getLocalBounds().isEmpty();
}

// Over the snapshot the overlay covers every pixel, so a repaint need not draw the editor
// beneath it; over the flat colour the editor shows through.
void ChainOverlay::updateOpacity() { setOpaque (drawsBlurredBackdrop()); }

// The animation runs only while the screen shows.
void ChainOverlay::visibilityChanged()
{
    // Shown or hidden, the opaque flag is checked again at once, because the blur setting may have
    // changed while hidden.
    updateOpacity();
    if (isVisible())
        startTimerHz (20);
    else
        stopTimer();
}

void ChainOverlay::timerCallback()
{
    // Guards against a tick that arrives after the screen was hidden.
    if (! isVisible())
        return;
    updateOpacity();
    for (int m = 0; m < numSlots; ++m)
        displayPos[m] += (targetPos[m] - displayPos[m]) * 0.8f;
    repaint();
}

//==============================================================================
void ChainOverlay::paint (juce::Graphics& g)
{
    using namespace QWPalette;
    const auto bounds = getLocalBounds().toFloat();
    const float X = bounds.getX(), Y = bounds.getY(), W = bounds.getWidth();

    if (drawsBlurredBackdrop())
    {
        owner.paintOverlayBackdrop (g, bounds, bg.withAlpha (0.92f));
    }
    else
    {
        // Declared opaque until the next tick notices the change: never leave stale pixels.
        if (isOpaque())
            g.fillAll (juce::Colours::black);
        // Translucent over the black fill when declared opaque, otherwise over the editor beneath.
        g.fillAll (bg.withAlpha (0.92f));
    }

    if (const auto& logo = owner.logoImage; logo.isValid())
    {
        const float lh = vh (13.5f);
        // The logo is 13.5 vh tall, with its width kept to the image's aspect ratio.
        const float lw = lh / (float) logo.getHeight() * (float) logo.getWidth();
        const juce::Rectangle<int> area ((int) (X + W / 2.0f - lw / 2.0f), (int) (Y + vh (1.5f)), (int) lw, (int) lh);
        // Scaled once per size, at the pixels it covers on screen.
        const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
        const int pw = juce::roundToInt ((float) area.getWidth() * scale);
        const int ph = juce::roundToInt ((float) area.getHeight() * scale);
        // Skipped at zero size, so no empty cache image is made.
        if (pw > 0 && ph > 0)
        {
            if (logoCache.getWidth() != pw || logoCache.getHeight() != ph)
            {
                // A new cleared ARGB image at physical size: on a 2× display a 100-wide area
                // caches 200 pixels, drawn back into the 100-unit area.
                logoCache = juce::Image (juce::Image::ARGB, pw, ph, true);
                juce::Graphics lg (logoCache);
                lg.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
                lg.drawImageWithin (logo, 0, 0, pw, ph, juce::RectanglePlacement::centred);
            }
            g.setOpacity (0.9f);
            g.drawImage (logoCache, area.toFloat());
            g.setOpacity (1.0f);
        }
    }

    g.setColour (accent3);
    g.setFont (boldFont (vh (2.8f)));
    g.drawText ("ROUTE", (int) X, (int) (Y + vh (13.5f)), (int) W, (int) vh (4.0f), juce::Justification::centred, true);

    g.setColour (accent2.withAlpha (0.45f));
    // Fourteen arrows link each slot's centre to the next, including the diagonals where a row
    // wraps, such as from slot 2 to slot 3.
    for (int j = 0; j < numSlots - 1; ++j)
        g.drawArrow ({ slotRect (j).getCentre(), slotRect (j + 1).getCentre() }, vw (0.1f), vw (0.5f), vw (0.35f));

    const auto numberStrip = [] (juce::Rectangle<float> r)
    { return r.withWidth (std::max (0.0f, 0.12f * r.getWidth())); };

    for (int k = 0; k < numSlots; ++k)
    {
        const auto r = slotRect (k);
        g.setColour (bgLighter.withAlpha (0.15f));
        g.fillRoundedRectangle (r, vw (0.4f));
        g.setColour (text.withAlpha (0.08f));
        g.drawRoundedRectangle (r, vw (0.4f), vw (0.1f));
        g.setColour (textMuted.withAlpha (0.25f));
        g.setFont (boldFont (vh (1.8f)));
        // Each empty slot shows its 1-based number beneath whatever block covers it.
        g.drawText (juce::String (k + 1), numberStrip (r), juce::Justification::centred);
    }

    // A block further along the chain is drawn over the one behind it.
    std::array<int, numSlots> drawOrder;
    for (int m = 0; m < numSlots; ++m)
        drawOrder[(size_t) m] = m;
    std::sort (drawOrder.begin(), drawOrder.end(),
               [this] (int a, int b)
               {
                   // Sorted by drawn position, so the block further on is painted last. Ties fall
                   // to target and then id, which gives a strict order that stays the same from
                   // frame to frame when two gliding blocks meet.
                   if (displayPos[a] != displayPos[b])
                       return displayPos[a] < displayPos[b];
                   if (targetPos[a] != targetPos[b])
                       return targetPos[a] < targetPos[b];
                   return a < b;
               });

    // Maps the dragged slot to its module; −1 when no drag is running.
    const int dragged = isModuleId (owner.chainDragSlot) ? owner.chainOrder[(size_t) owner.chainDragSlot] : -1;

    for (const int m : drawOrder)
    {
        const auto r = blockRect (m);
        if (m == dragged)
        {
            // The saved state confines the tilt to this block; it is restored after the block's
            // circles are drawn.
            g.saveState();
            // Tilts the dragged block slightly about its own centre.
            g.addTransform (juce::AffineTransform::rotation (-0.0872665f, r.getCentreX(), r.getCentreY()));
            g.setColour (accent1.withAlpha (0.5f));
            g.fillRoundedRectangle (r, vw (0.5f));
        }
        else
        {
            g.setColour (bgLighter.withAlpha (0.8f));
            g.fillRoundedRectangle (r, vw (0.4f));
        }
        g.setColour (accent1);
        g.drawRoundedRectangle (r, vw (0.4f), vw (0.1f));

        g.setColour (textMuted);
        g.setFont (boldFont (vh (1.8f)));
        // Shows the slot the block is heading to, not its position mid-glide.
        g.drawText (juce::String ((int) targetPos[m] + 1), numberStrip (r), juce::Justification::centred);

        g.setColour (accent3);
        g.setFont (boldFont (vh (2.8f)));
        g.drawText (CGAPE::chainLabels[(size_t) m],
                    juce::Rectangle<float> (r.getX() + 0.1f * r.getWidth(), r.getY(),
                                            std::max (0.0f, 0.9f * r.getWidth()), r.getHeight()),
                    juce::Justification::centredLeft);

        g.setColour (text);
        g.setFont (juce::Font (vh (1.9f)));
        g.drawText (CGAPE::chainNames[(size_t) m], r, juce::Justification::centred);

        // The whole table is scanned for each block; only this module's circles are drawn.
        for (const auto& c : circles())
        {
            if (c.moduleId != m)
                continue;
            const bool on = owner.rawParam (c.paramId) > 0.5f;
            const auto circle = circleRect (r, c.second);
            g.setColour (on ? accent1 : bgLighter);
            g.fillEllipse (circle);
            g.setColour (on ? text : textMuted);
            g.setFont (boldFont (vh (1.4f)));
            g.drawText (c.letter, circle, juce::Justification::centred);
        }

        if (m == dragged)
            g.restoreState();
    }

    const auto dice = randomizeButtonRect();
    g.setColour (accent2);
    g.fillRoundedRectangle (dice, vw (0.4f));
    if (diceImage.isValid())
    {
        const float bh = dice.getHeight();
        g.setOpacity (0.7f);
        // The tinted dice is inset 25 % of the button height at the sides and 20 % at the top and
        // bottom, then stretched to fit.
        g.drawImage (diceImage, dice.reduced (0.25f * bh, 0.2f * bh), juce::RectanglePlacement::stretchToFit);
        g.setOpacity (1.0f);
    }

    const auto done = doneButtonRect();
    g.setColour (accent1);
    g.fillRoundedRectangle (done, vw (0.4f));
    g.setColour (text);
    g.setFont (boldFont (vh (1.8f)));
    g.drawText ("DONE", done, juce::Justification::centred);
}
}   // namespace cgeditor
