#pragma once

// What every widget and view test stands on: the JUCE GUI set-up (owned by the test
// environment), rendering into images, a recording graphics context for exact checks,
// a message-loop pump, synthetic mouse events, a count of JUCE assertion messages and
// the gallery of rendered images.
//
// A test file is listed in its folder's CMakeLists.txt. Typical use:
//
//     class MyWidget : public gui::GuiTest {};          // fails on any JUCE assertion
//     TEST_F (MyWidget, LightsTheRightSegments)
//     {
//         Widget w;  w.setSize (200, 40);
//         const auto rec = gui::record (w);               // exact fills, colours, positions
//         EXPECT_EQ (rec.withColour (QWPalette::accent1).size(), 3u);
//         gui::toGallery (gui::render (w, 2.0f), "my-widget");   // for a person to look at
//         gui::Mouse mouse (w);  mouse.click ({ 10, 20 });
//         ASSERT_TRUE (gui::pumpUntil ([&] { return w.changed; }));   // async results
//     }

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace gui
{
//==============================================================================
// JUCE assertion messages seen since the program started (any thread). The plug-in code
// is built with JUCE_LOG_ASSERTIONS when the tests are, so a failed jassert in JUCE or in
// our code lands here in a release build too.
int assertionCount();
juce::StringArray assertionMessages();

// The temporary folder that HOME points at while the tests run.
juce::File temporaryHome();

// The body of a test program's main(): HOME (settings and preset folders) moves to a
// fresh temporary folder named from `homePrefix`, `prepare` runs, then every test runs
// with the JUCE GUI alive and JUCE's assertion lines counted; the folder goes at the end.
int runTests (int argc, char** argv, const char* homePrefix, const std::function<void()>& prepare);

//==============================================================================
// Dispatches every message already queued (async updates, posted callbacks) and
// returns how many it dispatched.
int pumpPending();

// Dispatches messages until the condition holds. Returns false only when it still does
// not hold after a generous safety limit, which a passing test never reaches.
bool pumpUntil (const std::function<bool()>& condition);

//==============================================================================
// The component painted by itself (with its children) into an ARGB image of its size.
juce::Image render (juce::Component& component, float scale = 1.0f);

// True when two pictures have the same size and format and every pixel alike.
bool samePixels (const juce::Image& a, const juce::Image& b);

// Takes the areas a component and its children ask to have repainted instead of passing
// them to a window. Installed with setCachedComponentImage, it is never painted: paint the
// component with paintWithin, as a window repaints what was marked.
struct MarkedAreas : juce::CachedComponentImage
{
    explicit MarkedAreas (juce::RectangleList<int>& target) : areas (target) {}
    void paint (juce::Graphics&) override {}
    bool invalidateAll() override { return false; }
    bool invalidate (const juce::Rectangle<int>& r) override
    {
        areas.add (r);
        return false;
    }
    void releaseResources() override {}
    juce::RectangleList<int>& areas;
};

// The component and its children painted into the image over the given areas only.
void paintWithin (juce::Component& component, juce::Image& image, const juce::RectangleList<int>& areas);

// One drawing operation as it reached the low-level context, in image pixels.
struct DrawOp
{
    enum class Kind { fillRect, fillPath, drawImage, drawLine, glyph };

    Kind kind;
    juce::Rectangle<float> bounds;   // device-space bounds of what was drawn
    juce::Colour colour;   // fill colour with the context opacity applied
    bool solid = true;   // false for gradients and image fills
    juce::Path path;   // fillPath: the path in device space
    juce::Image image;   // drawImage: the image drawn
    juce::AffineTransform transform;   // drawImage/glyph: image/glyph to device
    juce::Font font;   // glyph: the font in force
    int glyph = 0;
    juce::Rectangle<int> clip;   // device-space clip bounds at the time
};

struct Recording
{
    juce::Image image;
    std::vector<DrawOp> ops;

    std::vector<DrawOp> of (DrawOp::Kind kind) const;
    std::vector<DrawOp> withColour (juce::Colour colour) const;
};

// Paints the component through a context that records every fill while still drawing.
Recording record (juce::Component& component);

// Paints a free-standing drawing function into an image of the given size.
Recording record (int width, int height, const std::function<void (juce::Graphics&)>& paint);

//==============================================================================
// Synthetic mouse input delivered to the deepest visible child under the point, the way
// a peer would (listeners added with addMouseListener are not called). The root is made
// visible, since hit-testing skips hidden components; it need not be on the desktop.
class Mouse
{
public:
    explicit Mouse (juce::Component& rootComponent) : root (rootComponent) { root.setVisible (true); }

    juce::Component* down (juce::Point<float> at, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier);
    void drag (juce::Point<float> to);
    void up (juce::Point<float> at);
    void click (juce::Point<float> at, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier);
    void move (juce::Point<float> at);
    void wheel (juce::Point<float> at, float deltaY);
    void doubleClick (juce::Point<float> at);

private:
    juce::MouseEvent eventFor (juce::Component& target, juce::Point<float> rootPos, juce::ModifierKeys mods, int clicks,
                               bool dragged) const;
    juce::Component& targetAt (juce::Point<float> rootPos);

    juce::Component& root;
    juce::Component::SafePointer<juce::Component> pressed;
    juce::Point<float> downPos;
    juce::Time downTime;
    juce::ModifierKeys downMods;
    bool dragged = false;
};

//==============================================================================
// Counts the repaints a component asks for (whole or part). While installed the component
// paints nothing of its own, so count and render in separate steps. Turning the
// component's buffered-to-image mode off removes the counter.
class RepaintCounter
{
public:
    explicit RepaintCounter (juce::Component& c);
    ~RepaintCounter();
    int count() const { return *counter; }

private:
    juce::Component& component;
    std::shared_ptr<int> counter = std::make_shared<int> (0);
    juce::CachedComponentImage* installed = nullptr;
};

//==============================================================================
// When CG_GALLERY names a folder, writes the image there as NAME.png for a person to
// look at; otherwise does nothing. Returns the file written (or a null file).
juce::File toGallery (const juce::Image& image, const juce::String& name);

//==============================================================================
// Base of GUI tests: fails the test when JUCE asserted while it ran, and leaves no
// queued message behind for the next test.
class GuiTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

private:
    // Taken when the fixture is made as well: a fixture that skips in its own SetUp before
    // calling this one's must not be blamed for what an earlier test asserted.
    int assertionsAtStart = assertionCount();
};
}   // namespace gui
