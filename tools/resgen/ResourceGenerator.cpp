// Draws every picture the plug-in embeds, deterministically (no clock, no unseeded
// randomness, no display), and copies nothing but what it is given:
//
//     cg_resgen OUTPUT_FOLDER HELP_FOLDER DISPLAY_FONT MONO_FONT
//
// The frame sequences grow rougher with the frame index, since the Grind knob scrubs
// through them; the help pages are laid out from the texts in HELP_FOLDER.

#include "PngWriter.h"

#include <atomic>
#include <cmath>
#include <functional>
#include <iostream>
#include <thread>

namespace
{
using resgen::PngColour;

const juce::Colour bg { (juce::uint8) 20, (juce::uint8) 16, (juce::uint8) 32 };
const juce::Colour bgLight { (juce::uint8) 38, (juce::uint8) 30, (juce::uint8) 54 };
const juce::Colour text { (juce::uint8) 220, (juce::uint8) 200, (juce::uint8) 255 };
const juce::Colour accent1 { (juce::uint8) 180, (juce::uint8) 80, (juce::uint8) 255 };
const juce::Colour accent2 { (juce::uint8) 120, (juce::uint8) 60, (juce::uint8) 180 };

// A fixed-seed generator, so every build draws the same pictures.
struct Lcg
{
    juce::uint32 state;
    // Multiplying by an odd constant is one-to-one modulo 2^32, so distinct seeds always give
    // distinct starting states.
    explicit Lcg (juce::uint32 seed) : state (seed * 2654435761u + 1u) {}
    juce::uint32 next()
    {
        state = state * 1664525u + 1013904223u;
        // Only the top 24 bits are returned, so next() stays below 2^24.
        return state >> 8;
    }
    // Because next() is below 2^24, unit() lies in [0, 1).
    float unit() { return (float) next() / (float) (1u << 24); }
};

//==============================================================================
// Background themes: a glow over a dark field, crushed to fewer colour levels, bigger
// blocks and more displaced bars as the frame index grows.
struct Theme
{
    const char* name;
    // The ramp's four colours, placed at 0, 0.45, 0.8 and 1 by ramp.
    juce::Colour stops[4];
    // glowX and glowY place the glow's centre in unit coordinates; wavePhase shifts the ripple and
    // also feeds the bar seed.
    float glowX, glowY, wavePhase;
};

// Each theme yields 30 frames, named NAME_0001 to NAME_0030 in main.
const Theme themes[] = {
    { "bgdark", { { 10, 8, 18 }, { 38, 30, 54 }, { 86, 42, 122 }, { 180, 80, 255 } }, 0.5f, 0.64f, 0.0f },
    { "bglight", { { 70, 60, 98 }, { 96, 84, 128 }, { 122, 108, 158 }, { 162, 148, 202 } }, 0.45f, 0.55f, 1.7f },
    { "bgpb", { { 14, 16, 48 }, { 40, 62, 150 }, { 150, 70, 172 }, { 255, 122, 204 } }, 0.56f, 0.6f, 3.1f },
};

// Piecewise-linear lookup over the four stops. For f=0.6 the second segment (0.45–0.8) applies, at
// (0.6−0.45)/0.35 ≈ 0.43 of the way from stops[1] to stops[2]; values beyond 0–1 are clamped
// first.
juce::Colour ramp (const Theme& t, float f)
{
    f = juce::jlimit (0.0f, 1.0f, f);
    const float pos[] = { 0.0f, 0.45f, 0.8f, 1.0f };
    for (int i = 0; i < 3; ++i)
        if (f <= pos[i + 1])
            return t.stops[i].interpolatedWith (t.stops[i + 1], (f - pos[i]) / (pos[i + 1] - pos[i]));
    return t.stops[3];
}

juce::Image background (const Theme& t, int frame, int frames)
{
    constexpr int W = 1280, H = 960;
    // frames must be at least 2, since s divides by frames − 1.
    const float s = (float) frame / (float) (frames - 1);   // 0 smooth … 1 fully crushed
    // Levels fall from 40 at frame 0 to 4 at the last frame and blocks grow from 1 to 32 pixels;
    // at s=0.5 there are 22 levels and 1 + (int) 7.75 = 8-pixel blocks.
    const int levels = juce::roundToInt (40.0f - 36.0f * s);
    const int block = 1 + (int) (s * s * 31.0f);

    // Brightness in 0–1 made of a top-to-bottom fade, a glow around (glowX, glowY) that
    // strengthens with s, a diagonal sine ripple, and a vignette that darkens with distance from
    // the glow.
    auto field = [&] (int px, int py)
    {
        const float u = (float) px / W, v = (float) py / H;
        const float dx = u - t.glowX, dy = v - t.glowY;
        const float glow = std::exp (-(dx * dx * 3.0f + dy * dy * 5.0f)) * (0.45f + 0.55f * s);
        const float wave = 0.5f + 0.5f * std::sin (u * 12.566f + v * 8.17f + t.wavePhase);
        const float vignette = 1.0f - 0.55f * (dx * dx + dy * dy);
        return juce::jlimit (0.0f, 1.0f, (0.18f * (1.0f - v) + 0.72f * glow + (0.08f + 0.1f * s) * wave) * vignette);
    };

    // Displaced bars: their rows are read from further along, and a step brighter.
    std::vector<int> shift (H, 0);
    // lift is added after quantising, so a displaced bar shows one step brighter than its
    // surroundings.
    std::vector<float> lift (H, 0.0f);
    // The cast binds before the multiply, so the themes' phases give offsets of 0, 17 and 51, and
    // each theme gets its own bars for the same frame.
    Lcg rng ((juce::uint32) (frame * 131 + (int) t.wavePhase * 17 + 7));
    // No bars at frame 0, rising to 14 on the last frame; heights reach 4 to 12 + 60·s rows and
    // shifts up to ±(20 + 200·s) pixels.
    const int bars = (int) (s * 14.0f);
    for (int i = 0; i < bars; ++i)
    {
        const int y0 = (int) (rng.unit() * H);
        const int height = 4 + (int) (rng.unit() * (8.0f + 60.0f * s));
        const int dx = (int) ((rng.unit() * 2.0f - 1.0f) * (20.0f + 200.0f * s));
        // Bars are cut off at the bottom edge, and where two overlap the later one sets the row.
        for (int y = y0; y < std::min (H, y0 + height); ++y)
        {
            shift[(size_t) y] = dx;
            lift[(size_t) y] = 0.12f;
        }
    }

    // Left uncleared because every pixel is written below.
    juce::Image image (juce::Image::RGB, W, H, false);
    juce::Image::BitmapData bits (image, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < H; ++y)
    {
        // Rows are snapped down to the top row of their block, so a block's pixels all sample one
        // point.
        const int by = y - y % block;
        for (int x = 0; x < W; ++x)
        {
            // Displaced rows read from further along and clamp at the edges, which smears the edge
            // pixel across the gap.
            const int sx = juce::jlimit (0, W - 1, x + shift[(size_t) y]);
            const int bx = sx - sx % block;
            // Flooring to levels steps is what bands the gradient into fewer colours.
            const float q = std::floor (field (bx, by) * (float) levels) / (float) levels;
            bits.setPixelColour (x, y, ramp (t, q + lift[(size_t) y]));
        }
    }
    return image;
}

//==============================================================================
// Canvas: a glowing vertical waveform that turns into coarser stairs frame by frame.
juce::Image canvas (int frame, int frames)
{
    // The canvas image is a tall 320 × 900 strip holding the waveform.
    constexpr int W = 320, H = 900;
    const float s = (float) frame / (float) (frames - 1);
    // At frame 0 the wave is sampled every pixel with 32 amplitude steps; on the last frame it is
    // held for 57 pixels with only 4 steps.
    const float step = 1.0f + s * 56.0f;   // held samples, in pixels
    const float levels = 32.0f - 28.0f * s;   // amplitude steps

    // Builds a stair path running down the strip: each sample draws a level run to x, then a
    // vertical run to the next sample, clipped at the bottom.
    auto wave = [&] (float phase, float amp)
    {
        juce::Path p;
        for (float y = 0.0f; y <= (float) H; y += step)
        {
            const float held = std::floor (y / step) * step;
            const float v = std::sin (held * 6.2832f / 300.0f + phase) * 0.6f
                            + std::sin (held * 6.2832f / 113.0f + phase * 2.0f) * 0.4f;
            // Rounding to levels steps is what makes the horizontal jumps coarser as the frame
            // index grows.
            const float q = std::round (v * levels) / levels;
            const float x = (float) W * 0.5f + q * amp;
            if (y == 0.0f)
                p.startNewSubPath (x, y);
            else
                p.lineTo (x, y);
            p.lineTo (x, std::min ((float) H, y + step));
        }
        return p;
    };

    juce::Image image (juce::Image::ARGB, W, H, true);
    juce::Graphics g (image);
    const auto main = wave (0.0f, 110.0f), second = wave (2.1f, 70.0f);
    // Curved joints keep the early, near-smooth frames soft; mitered joints keep the stair corners
    // square once s passes 0.1.
    const juce::PathStrokeType::JointStyle joint =
        s > 0.1f ? juce::PathStrokeType::mitered : juce::PathStrokeType::curved;
    // Three passes from wide and faint to narrow and opaque build the glow; the second wave is
    // drawn first each pass, at 0.7 of the width, so the main wave stays on top.
    for (auto [width, alpha] : { std::pair { 22.0f, 0.10f }, { 12.0f, 0.22f }, { 5.0f, 1.0f } })
    {
        g.setColour (accent2.withAlpha (alpha * 0.8f));
        g.strokePath (second, juce::PathStrokeType (width * 0.7f, joint));
        g.setColour (accent1.withAlpha (alpha));
        g.strokePath (main, juce::PathStrokeType (width, joint));
    }
    return image;
}

//==============================================================================
// Icons: white shapes on transparency, so their users can recolour them by alpha.
using Painter = std::function<void (juce::Graphics&, float w, float h)>;

// The colour is set to white before painting, so painters need only draw shapes; the image starts
// fully transparent.
juce::Image icon (int w, int h, const Painter& paint)
{
    juce::Image image (juce::Image::ARGB, w, h, true);
    juce::Graphics g (image);
    g.setColour (juce::Colours::white);
    paint (g, (float) w, (float) h);
    return image;
}

void dice (juce::Graphics& g, float w, float)
{
    // The face is a w × w square inset by a tenth, with five pips at the corners and centre; the
    // height argument is ignored.
    const auto box = juce::Rectangle<float> (0, 0, w, w).reduced (w * 0.1f);
    juce::Path outline;
    outline.addRoundedRectangle (box, w * 0.14f);
    g.strokePath (outline, juce::PathStrokeType (w * 0.055f));
    const float r = w * 0.068f;
    for (auto [fx, fy] :
         { std::pair { 0.28f, 0.28f }, { 0.72f, 0.28f }, { 0.5f, 0.5f }, { 0.28f, 0.72f }, { 0.72f, 0.72f } })
        g.fillEllipse (box.getX() + box.getWidth() * fx - r, box.getY() + box.getHeight() * fy - r, 2 * r, 2 * r);
}

void pencil (juce::Graphics& g, float w, float)
{
    const float c = w * 0.5f, len = w * 0.78f, thick = w * 0.15f;
    juce::Path p;
    // The pencil is built lying along x around the origin, with the tip pointing to −x, then
    // rotated 135° and moved to the centre.
    p.addRectangle (-len * 0.5f + thick * 0.55f, -thick * 0.5f, len * 0.72f, thick);   // body
    p.addRectangle (-len * 0.5f + thick * 0.55f + len * 0.76f, -thick * 0.5f, thick * 0.7f, thick);   // cap
    p.startNewSubPath (-len * 0.5f, 0.0f);   // tip
    p.lineTo (-len * 0.5f + thick * 0.45f, -thick * 0.5f);
    p.lineTo (-len * 0.5f + thick * 0.45f, thick * 0.5f);
    p.closeSubPath();
    g.fillPath (p, juce::AffineTransform::rotation (juce::MathConstants<float>::pi * 0.75f).translated (c, c));
}

void eye (juce::Graphics& g, float w, float h)
{
    juce::Path lid;
    lid.startNewSubPath (w * 0.05f, h * 0.5f);
    // The control points sit outside the box, but a quadratic's midpoint is (p0 + 2c + p2)/4, so
    // the lids peak at about 0.09·h and 0.91·h.
    lid.quadraticTo (w * 0.5f, -h * 0.32f, w * 0.95f, h * 0.5f);
    lid.quadraticTo (w * 0.5f, h * 1.32f, w * 0.05f, h * 0.5f);
    lid.closeSubPath();
    g.strokePath (lid, juce::PathStrokeType (h * 0.07f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    const float r = h * 0.26f;
    g.drawEllipse (w * 0.5f - r, h * 0.5f - r, 2 * r, 2 * r, h * 0.06f);
    g.fillEllipse (w * 0.5f - r * 0.5f, h * 0.5f - r * 0.5f, r, r);
}

void document (juce::Graphics& g, float w, float)
{
    const float l = w * 0.2f, r = w * 0.8f, t = w * 0.08f, b = w * 0.92f, fold = w * 0.18f;
    juce::Path p;
    p.startNewSubPath (l, t);
    p.lineTo (r - fold, t);
    p.lineTo (r, t + fold);
    p.lineTo (r, b);
    p.lineTo (l, b);
    p.closeSubPath();
    // A second open subpath draws the crease of the folded corner inside the outline.
    p.startNewSubPath (r - fold, t);
    p.lineTo (r - fold, t + fold);
    p.lineTo (r, t + fold);
    const float stroke = w * 0.045f;
    g.strokePath (p, juce::PathStrokeType (stroke, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    for (int i = 0; i < 4; ++i)
    {
        const float y = t + fold + w * 0.14f + (float) i * w * 0.13f;
        // Four text lines, the last one ending shorter to look like the end of a paragraph.
        g.drawLine (l + w * 0.1f, y, r - w * (i == 3 ? 0.25f : 0.1f), y, stroke * 0.8f);
    }
}

void folder (juce::Graphics& g, float w, float)
{
    const float l = w * 0.07f, r = w * 0.93f, t = w * 0.2f, b = w * 0.82f;
    juce::Path back;
    back.startNewSubPath (l, t + w * 0.04f);
    back.lineTo (l + w * 0.3f, t);
    back.lineTo (l + w * 0.38f, t + w * 0.08f);
    back.lineTo (r, t + w * 0.08f);
    back.lineTo (r, b);
    back.lineTo (l, b);
    back.closeSubPath();
    // The back panel and tab are drawn at 55% alpha so the opaque front panel stands out against
    // them.
    g.setColour (juce::Colours::white.withAlpha (0.55f));
    g.fillPath (back);
    juce::Path front;
    front.addRoundedRectangle (l, t + w * 0.2f, r - l, b - t - w * 0.2f, w * 0.04f);
    g.setColour (juce::Colours::white);
    g.fillPath (front);
}

void snowflake (juce::Graphics& g, float w, float)
{
    const float c = w * 0.5f, arm = w * 0.42f, stroke = w * 0.055f;
    juce::Path p;
    for (int i = 0; i < 6; ++i)
    {
        // One arm points up from the origin, carrying two chevron branches at 45% and 72% of its
        // length, the inner one longer.
        juce::Path a;
        a.startNewSubPath (0, 0);
        a.lineTo (0, -arm);
        for (float at : { 0.45f, 0.72f })
        {
            const float len = arm * (at < 0.5f ? 0.3f : 0.22f);
            a.startNewSubPath (-len * 0.8f, -arm * at - len * 0.6f);
            a.lineTo (0, -arm * at);
            a.lineTo (len * 0.8f, -arm * at - len * 0.6f);
        }
        // Six copies at 60° steps form the flake, still centred on the origin until the stroke
        // moves it.
        p.addPath (a, juce::AffineTransform::rotation ((float) i * juce::MathConstants<float>::pi / 3.0f));
    }
    g.strokePath (p, juce::PathStrokeType (stroke, juce::PathStrokeType::mitered, juce::PathStrokeType::rounded),
                  juce::AffineTransform::translation (c, c));
    // The centre dot covers the spot where the six rounded arm ends overlap.
    g.fillEllipse (c - stroke * 1.3f, c - stroke * 1.3f, stroke * 2.6f, stroke * 2.6f);
}

void gear (juce::Graphics& g, float w, float)
{
    const float c = w * 0.5f, outer = w * 0.46f, inner = w * 0.36f, hole = w * 0.15f;
    constexpr int teeth = 9;
    juce::Path p;
    // Four points per tooth around 36 angles: positions 1 and 2 lie on the outer radius and form
    // the tooth's flat top, positions 0 and 3 on the inner radius form the gap.
    for (int i = 0; i < teeth * 4; ++i)
    {
        const float a = (float) i / (teeth * 4) * juce::MathConstants<float>::twoPi;
        const float r = (i % 4 == 1 || i % 4 == 2) ? outer : inner;
        const auto pt = juce::Point<float> (c + r * std::sin (a), c - r * std::cos (a));
        i == 0 ? p.startNewSubPath (pt) : p.lineTo (pt);
    }
    p.closeSubPath();
    p.addEllipse (c - hole, c - hole, hole * 2, hole * 2);
    // Even-odd filling turns the added circle into a hole.
    p.setUsingNonZeroWinding (false);
    g.fillPath (p);
}

void sun (juce::Graphics& g, float w, float)
{
    const float c = w * 0.5f, r = w * 0.2f;
    g.fillEllipse (c - r, c - r, 2 * r, 2 * r);
    for (int i = 0; i < 12; ++i)
    {
        const float a = (float) i / 12.0f * juce::MathConstants<float>::twoPi;
        // Twelve rays run from 0.29·w to 0.43·w, leaving a gap around the disc of radius 0.2·w.
        g.drawLine (c + std::sin (a) * w * 0.29f, c - std::cos (a) * w * 0.29f, c + std::sin (a) * w * 0.43f,
                    c - std::cos (a) * w * 0.43f, w * 0.045f);
    }
}

void moon (juce::Graphics& g, float w, float)
{
    const float c = w * 0.5f, r = w * 0.38f;
    juce::Path p;
    p.addEllipse (c - r, c - r, 2 * r, 2 * r);
    // Even-odd keeps the parts covered by exactly one circle, which includes the shadow circle's
    // part outside the disc.
    p.addEllipse (c - r + w * 0.2f, c - r - w * 0.08f, 2 * r, 2 * r);   // the shadow cut out
    p.setUsingNonZeroWinding (false);
    juce::Path disc;
    disc.addEllipse (c - r, c - r, 2 * r, 2 * r);
    // Clipping to the disc removes that outer part and leaves only the crescent.
    g.reduceClipRegion (disc);
    g.fillPath (p);
}

//==============================================================================
// The wordmark in the display face, filled with a gradient, fitted into the box.
juce::Image wordmark (int w, int h, const juce::Typeface::Ptr& face, float margin)
{
    juce::Image image (juce::Image::ARGB, w, h, true);
    juce::Graphics g (image);
    juce::GlyphArrangement glyphs;
    // The height of 100 only sets the outline's detail, since the path is rescaled to the box
    // below.
    glyphs.addLineOfText (juce::Font (face).withHeight (100.0f), "CINDERGATE", 0.0f, 0.0f);
    juce::Path path;
    glyphs.createPath (path);
    // The margin is a fraction of the height, applied on all four sides.
    const auto box = juce::Rectangle<float> (0, 0, (float) w, (float) h).reduced ((float) h * margin);
    // Proportions are kept, so the word fills whichever of the box's width or height binds first.
    path.applyTransform (path.getTransformToScaleToFit (box, true));
    const auto b = path.getBounds();
    // The gradient runs corner to corner across the fitted glyphs rather than the whole image.
    g.setGradientFill (juce::ColourGradient (text, b.getX(), b.getY(), accent1, b.getRight(), b.getBottom(), false));
    g.fillPath (path);
    return image;
}

//==============================================================================
// A help page: the title across the top, then sections flowing down three columns.
juce::Image helpPage (const juce::String& source, const juce::Typeface::Ptr& display, const juce::Typeface::Ptr& mono)
{
    constexpr int W = 4838, H = 3628;
    const float margin = 200.0f, gap = 140.0f;
    // Three columns with two gaps between them: (4838 − 400 − 280) / 3 = 1386 pixels each.
    const float columnWidth = ((float) W - 2 * margin - 2 * gap) / 3.0f;

    juce::String title;
    struct Block
    {
        bool heading;
        juce::String name, body;
    };
    std::vector<Block> blocks;
    // Lines starting "## " become headings, "# " sets the title (the last such line wins), a line
    // with a colon splits into caption and body at the first colon, other non-empty lines become
    // plain text, and blank lines are dropped.
    for (auto line : juce::StringArray::fromLines (source))
    {
        line = line.trim();
        if (line.startsWith ("## "))
            blocks.push_back ({ true, line.substring (3), {} });
        else if (line.startsWith ("# "))
            title = line.substring (2);
        else if (line.containsChar (':'))
            blocks.push_back ({ false, line.upToFirstOccurrenceOf (":", false, false),
                                line.fromFirstOccurrenceOf (":", false, false).trim() });
        else if (line.isNotEmpty())
            blocks.push_back ({ false, {}, line });   // plain text without a caption
    }

    // Builds a new layout on every call, both when measuring and when drawing; scale multiplies
    // every font size and the line spacing, and width is always one column.
    auto layoutFor = [&] (const Block& b, float scale)
    {
        juce::AttributedString s;
        s.setWordWrap (juce::AttributedString::byWord);
        if (b.heading)
            s.append (b.name, juce::Font (display).withHeight (68.0f * scale), accent1);
        else
        {
            if (b.name.isNotEmpty())
                s.append (b.name + "  ", juce::Font (display).withHeight (58.0f * scale), accent1.brighter (0.5f));
            s.append (b.body, juce::Font (mono).withHeight (50.0f * scale), text.darker (0.15f));
        }
        s.setLineSpacing (10.0f * scale);
        juce::TextLayout layout;
        layout.createLayout (s, columnWidth);
        return layout;
    };

    // The page is shown shrunk to the window (a quarter of its size at the default), so
    // start large and shrink the text until everything fits in the three columns.
    const float top = margin + 260.0f, bottom = (float) H - margin;
    // Each pass shrinks the text by 4%; stopping below 0.3 bounds the search at about 50 passes,
    // ending it even when the text never fits.
    float scale = 2.2f;
    std::vector<std::pair<juce::Rectangle<float>, int>> placed;
    for (;; scale *= 0.96f)
    {
        placed.clear();
        int column = 0;
        float y = top;
        bool fits = true;
        for (int i = 0; i < (int) blocks.size(); ++i)
        {
            const auto& b = blocks[(size_t) i];
            // Headings get extra space above them except at the top of a column.
            const float before = b.heading && y > top ? 70.0f * scale : 0.0f;
            const float height = layoutFor (b, scale).getHeight();
            // A heading moves with at least its first entry and the gap before it.
            const float keep = b.heading && i + 1 < (int) blocks.size()
                                   ? 34.0f * scale + layoutFor (blocks[(size_t) i + 1], scale).getHeight()
                                   : 0.0f;
            // A block that would run past the bottom starts the next column; overflowing the third
            // column ends the pass.
            if (y + before + height + keep > bottom)
            {
                if (++column == 3)
                {
                    fits = false;
                    break;
                }
                y = top;
            }
            else
                y += before;
            // Each entry records the block's area and its index, so the same layout can be rebuilt
            // at draw time.
            placed.push_back ({ { margin + (float) column * (columnWidth + gap), y, columnWidth, height }, i });
            // Every block is followed by a gap of 34·scale before the next one.
            y += height + 34.0f * scale;
        }
        if (fits || scale < 0.3f)
            break;
    }

    juce::Image image (juce::Image::ARGB, W, H, true);
    juce::Graphics g (image);
    g.setColour (bg.withAlpha (0.94f));
    // The panel is inset by 40 and 94% opaque, and the border line is inset by 60.
    g.fillRoundedRectangle (juce::Rectangle<float> (0, 0, (float) W, (float) H).reduced (40.0f), 90.0f);
    g.setColour (accent2);
    g.drawRoundedRectangle (juce::Rectangle<float> (0, 0, (float) W, (float) H).reduced (60.0f), 80.0f, 12.0f);
    g.setColour (text);
    g.setFont (juce::Font (display).withHeight (170.0f));
    g.drawText (title, juce::Rectangle<float> (margin, margin, (float) W - 2 * margin, 170.0f),
                juce::Justification::centredLeft, true);
    g.setColour (bgLight);
    // The rule under the title sits at margin + 200, just above where the columns start at margin
    // + 260.
    g.fillRect (margin, margin + 200.0f, (float) W - 2 * margin, 8.0f);
    for (auto& [area, index] : placed)
        layoutFor (blocks[(size_t) index], scale).draw (g, area);
    return image;
}

//==============================================================================
struct Job
{
    juce::String file;
    PngColour colour;
    // Draws the picture to be encoded with colour and written as file.
    std::function<juce::Image()> draw;
};

// Always written, so the build sees every output as newer than what it was made from.
bool write (const juce::File& file, const juce::MemoryBlock& data)
{
    return file.replaceWithData (data.getData(), data.getSize());
}
}   // namespace

int main (int argc, char** argv)
{
    if (argc != 5)
    {
        std::cerr << "usage: cg_resgen OUTPUT_FOLDER HELP_FOLDER DISPLAY_FONT MONO_FONT\n";
        return 2;
    }
    // Both folder arguments are resolved against the current working directory when they are
    // relative.
    const juce::File out (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    const juce::File helpFolder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]));
    out.createDirectory();

    juce::MemoryBlock displayData, monoData;
    if (! juce::File (argv[3]).loadFileAsData (displayData) || ! juce::File (argv[4]).loadFileAsData (monoData))
    {
        std::cerr << "cg_resgen: cannot read the fonts\n";
        return 1;
    }
    // The typefaces are built straight from the font files' bytes, which are kept so they can be
    // copied to the output.
    const auto display = juce::Typeface::createSystemTypefaceFor (displayData.getData(), displayData.getSize());
    const auto mono = juce::Typeface::createSystemTypefaceFor (monoData.getData(), monoData.getSize());
    if (display == nullptr || mono == nullptr)
    {
        std::cerr << "cg_resgen: a font did not load\n";
        return 1;
    }

    // parallel jobs draw without text and can run on worker threads; serial jobs are drawn on this
    // thread before any worker starts.
    std::vector<Job> parallel, serial;
    for (auto& t : themes)
        for (int k = 0; k < 30; ++k)
            parallel.push_back ({ juce::String (t.name) + "_" + juce::String (k + 1).paddedLeft ('0', 4) + ".png",
                                  PngColour::rgb, [&t, k] { return background (t, k, 30); } });
    for (int k = 0; k < 60; ++k)
        parallel.push_back ({ "can_" + juce::String (k + 1).paddedLeft ('0', 4) + ".png", PngColour::rgba,
                              [k] { return canvas (k, 60); } });

    serial.push_back ({ "dice.png", PngColour::greyAlpha, [] { return icon (256, 256, dice); } });
    serial.push_back ({ "edit.png", PngColour::rgba, [] { return icon (756, 756, pencil); } });
    serial.push_back ({ "eye.png", PngColour::rgba, [] { return icon (742, 406, eye); } });
    serial.push_back ({ "file.png", PngColour::rgba, [] { return icon (756, 756, document); } });
    serial.push_back ({ "folder.png", PngColour::rgba, [] { return icon (756, 756, folder); } });
    serial.push_back ({ "freeze.png", PngColour::rgba, [] { return icon (756, 756, snowflake); } });
    serial.push_back ({ "gear.png", PngColour::rgba, [] { return icon (474, 474, gear); } });
    for (int page = 1; page <= 3; ++page)
    {
        const auto source = helpFolder.getChildFile ("help" + juce::String (page) + ".txt").loadFileAsString();
        if (source.isEmpty())
        {
            std::cerr << "cg_resgen: help text " << page << " is missing\n";
            return 1;
        }
        // The page text is captured by copy; the typefaces are captured by reference and stay
        // alive until main returns, after every worker has joined.
        serial.push_back ({ "help" + juce::String (page) + ".png", PngColour::rgba,
                            [source, &display, &mono] { return helpPage (source, display, mono); } });
    }
    serial.push_back ({ "logo.png", PngColour::rgba, [&display] { return wordmark (756, 189, display, 0.12f); } });
    serial.push_back (
        { "logo_alpha_clipped.png", PngColour::rgba, [&display] { return wordmark (1505, 254, display, 0.0f); } });
    serial.push_back ({ "moon.png", PngColour::rgba, [] { return icon (256, 256, moon); } });
    serial.push_back ({ "sun.png", PngColour::rgba, [] { return icon (256, 256, sun); } });

    // Atomic because several workers may report a failed write at the same time.
    std::atomic<bool> failed { false };
    auto save = [&] (const Job& job, const juce::Image& image)
    {
        if (! write (out.getChildFile (job.file), resgen::encodePng (image, job.colour)))
            failed = true;
    };

    // Text goes through the font engine on this thread only; drawing without text and
    // all the encoding is spread over every core.
    std::vector<juce::Image> drawnWithText;
    for (auto& job : serial)
        drawnWithText.push_back (job.draw());

    std::vector<std::function<void()>> tasks;
    for (size_t i = 0; i < serial.size(); ++i)
        tasks.push_back ([&, i] { save (serial[i], drawnWithText[i]); });
    for (auto& job : parallel)
        tasks.push_back ([&] { save (job, job.draw()); });

    // The atomic counter hands each task index to exactly one worker.
    std::atomic<size_t> next { 0 };
    std::vector<std::thread> workers;
    // Between 1 and 8 workers; the max covers a hardware_concurrency of 0.
    const unsigned cores = std::max (1u, std::min (8u, std::thread::hardware_concurrency()));
    for (unsigned i = 0; i < cores; ++i)
        workers.emplace_back (
            [&]
            {
                // Each worker keeps claiming the next index until the counter passes the end of
                // the list.
                for (size_t j; (j = next++) < tasks.size();)
                    tasks[j]();
            });
    for (auto& w : workers)
        w.join();

    // The font files are copied unchanged beside the pictures.
    write (out.getChildFile ("font.ttf"), displayData);
    write (out.getChildFile ("font2.ttf"), monoData);

    // Any failed picture write makes the run exit with 1.
    if (failed)
    {
        std::cerr << "cg_resgen: could not write into " << out.getFullPathName() << "\n";
        return 1;
    }
    return 0;
}
