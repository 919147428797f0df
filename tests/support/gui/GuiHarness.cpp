/*
 * Runs the GUI tests and gives them their tools. runTests moves HOME to a fresh temporary folder
 * and installs a logger that counts JUCE assertion lines. It then runs googletest under an
 * environment that keeps JUCE's GUI alive, and GuiTest compares the assertion count before and
 * after each test. record paints through RecordingContext, which forwards every call to a software
 * renderer drawing into the image and appends a DrawOp in device coordinates, keeping its own
 * transform and fill stack in step with the renderer's. Mouse builds MouseEvents and calls
 * component handlers directly, remembering the pressed component from down to up.
 */
#include "GuiHarness.h"
#include "../../support/MessagePump.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>


namespace gui
{
//==============================================================================
namespace detail
{
// The count is atomic so it can be read without the lock; the log needs the lock, since the logger
// may run on any thread.
std::atomic<int> assertions { 0 };
std::mutex assertionLock;
juce::StringArray assertionLog;
juce::File home;
}   // namespace detail

int assertionCount() { return detail::assertions.load(); }

juce::StringArray assertionMessages()
{
    std::lock_guard<std::mutex> lock (detail::assertionLock);
    // Returns a copy taken under the lock, so the caller can use it while other threads keep
    // logging.
    return detail::assertionLog;
}

juce::File temporaryHome() { return detail::home; }

namespace
{
// Counts JUCE's assertion lines and still shows every message on stderr.
class CountingLogger final : public juce::Logger
{
    void logMessage (const juce::String& message) override
    {
        // Only lines with this prefix are counted; every message, counted or not, is still
        // printed.
        if (message.startsWith ("JUCE Assertion failure"))
        {
            std::lock_guard<std::mutex> lock (detail::assertionLock);
            detail::assertionLog.add (message);
            ++detail::assertions;
        }
        std::cerr << message << std::endl;
    }
};

// The JUCE GUI lives as long as the tests run, on the thread that runs them.
class GuiEnvironment final : public ::testing::Environment
{
public:
    void SetUp() override { juce = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }
    void TearDown() override
    {
        // Runs what is still queued while the GUI still exists, before JUCE shuts down.
        pumpPending();
        juce.reset();
    }

private:
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juce;
};
}   // namespace

int runTests (int argc, char** argv, const char* homePrefix, const std::function<void()>& prepare)
{
    // mkdtemp replaces the six X's in place, so tmpl holds the folder's real name afterwards.
    auto tmpl = (std::filesystem::temp_directory_path() / (std::string (homePrefix) + "-XXXXXX")).string();
    // When no folder can be made, no test runs and the result is 2.
    if (mkdtemp (tmpl.data()) == nullptr)
        return 2;
    setenv ("HOME", tmpl.c_str(), 1);
    // With this unset, any lookup that follows the XDG rules falls back to a folder under the new
    // HOME.
    unsetenv ("XDG_CONFIG_HOME");
    detail::home = juce::File (tmpl);

    // Runs after HOME has moved, so anything it writes lands in the temporary folder.
    prepare();

    // The logger lives on this stack; it is unset below before it goes away, so JUCE is never left
    // holding it.
    CountingLogger logger;
    juce::Logger::setCurrentLogger (&logger);

    ::testing::InitGoogleTest (&argc, argv);
    ::testing::AddGlobalTestEnvironment (new GuiEnvironment);
    const int result = RUN_ALL_TESTS();

    juce::Logger::setCurrentLogger (nullptr);
    detail::home.deleteRecursively();
    return result;
}

//==============================================================================
int pumpPending() { return messages::pumpPending(); }

bool pumpUntil (const std::function<bool()>& condition) { return messages::pumpUntil (condition); }

//==============================================================================
juce::Image render (juce::Component& component, float scale)
{
    // The scale multiplies the image size: a 100×40 component at 2.0 gives a 200×80 image.
    return component.createComponentSnapshot (component.getLocalBounds(), true, scale);
}

bool samePixels (const juce::Image& a, const juce::Image& b)
{
    // Checking size and format first guarantees that the rows compared below have equal lengths.
    if (a.getBounds() != b.getBounds() || a.getFormat() != b.getFormat())
        return false;
    const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData db (b, juce::Image::BitmapData::readOnly);
    // Only width × pixelStride bytes of each line are compared, so any padding past the last pixel
    // never counts.
    for (int y = 0; y < da.height; ++y)
        if (std::memcmp (da.getLinePointer (y), db.getLinePointer (y), (size_t) (da.width * da.pixelStride)) != 0)
            return false;
    return true;
}

void paintWithin (juce::Component& component, juce::Image& image, const juce::RectangleList<int>& areas)
{
    juce::Graphics g (image);
    // Only the given areas are drawn over; the rest of the image keeps what it held.
    g.reduceClipRegion (areas);
    component.paintEntireComponent (g, false);
}

namespace
{
// Draws through the software renderer and writes down every operation on the way, in
// device coordinates, with the transform and fill tracked the way the renderer does.
class RecordingContext final : public juce::LowLevelGraphicsContext
{
public:
    // ops refers to the caller's vector, which must outlive the context.
    RecordingContext (const juce::Image& target, std::vector<DrawOp>& out) : inner (target), ops (out) {}

    bool isVectorDevice() const override { return false; }

    // The offset applies before the current transform, as in the renderer. With a current
    // translation of (10, 0), setOrigin (5, 5) maps the point (0, 0) to (5, 5) and then to (15,
    // 5).
    void setOrigin (juce::Point<int> o) override
    {
        state.transform = juce::AffineTransform::translation ((float) o.x, (float) o.y).followedBy (state.transform);
        inner.setOrigin (o);
    }
    void addTransform (const juce::AffineTransform& t) override
    {
        state.transform = t.followedBy (state.transform);
        inner.addTransform (t);
    }
    float getPhysicalPixelScaleFactor() override { return inner.getPhysicalPixelScaleFactor(); }

    bool clipToRectangle (const juce::Rectangle<int>& r) override { return inner.clipToRectangle (r); }
    bool clipToRectangleList (const juce::RectangleList<int>& r) override { return inner.clipToRectangleList (r); }
    void excludeClipRectangle (const juce::Rectangle<int>& r) override { inner.excludeClipRectangle (r); }
    void clipToPath (const juce::Path& p, const juce::AffineTransform& t) override { inner.clipToPath (p, t); }
    void clipToImageAlpha (const juce::Image& i, const juce::AffineTransform& t) override
    {
        inner.clipToImageAlpha (i, t);
    }
    bool clipRegionIntersects (const juce::Rectangle<int>& r) override { return inner.clipRegionIntersects (r); }
    juce::Rectangle<int> getClipBounds() const override { return inner.getClipBounds(); }
    bool isClipEmpty() const override { return inner.isClipEmpty(); }

    // Pushing our own state alongside the renderer's keeps the tracked transform and fill matched
    // to it after a restore.
    void saveState() override
    {
        stack.push_back (state);
        inner.saveState();
    }
    void restoreState() override
    {
        pop();
        inner.restoreState();
    }
    // A layer saves state too, so endTransparencyLayer unwinds it through pop just as restoreState
    // does.
    void beginTransparencyLayer (float opacity) override
    {
        stack.push_back (state);
        inner.beginTransparencyLayer (opacity);
    }
    void endTransparencyLayer() override
    {
        pop();
        inner.endTransparencyLayer();
    }

    void setFill (const juce::FillType& f) override
    {
        state.fill = f;
        inner.setFill (f);
    }
    void setOpacity (float o) override
    {
        // Opacity is folded into the fill; for a colour fill it ends up in the alpha that add
        // copies.
        state.fill.setOpacity (o);
        inner.setOpacity (o);
    }
    void setInterpolationQuality (juce::Graphics::ResamplingQuality q) override { inner.setInterpolationQuality (q); }

    // Recorded as one fillRect over the current clip bounds, which fillRect then maps into device
    // space.
    void fillAll() override { fillRect (getClipBounds(), false); }

    void fillRect (const juce::Rectangle<int>& r, bool replace) override
    {
        // Rectangle::transformedBy gives the bounding box of the mapped corners, so a rotated fill
        // is recorded by its enclosing box.
        add (DrawOp::Kind::fillRect, r.toFloat().transformedBy (state.transform));
        inner.fillRect (r, replace);
    }
    void fillRect (const juce::Rectangle<float>& r) override
    {
        add (DrawOp::Kind::fillRect, r.transformedBy (state.transform));
        inner.fillRect (r);
    }
    void fillRectList (const juce::RectangleList<float>& list) override
    {
        for (auto& r : list)
            add (DrawOp::Kind::fillRect, r.transformedBy (state.transform));
        inner.fillRectList (list);
    }
    void fillPath (const juce::Path& p, const juce::AffineTransform& t) override
    {
        // Added with empty bounds, which are filled in from the path once it has been mapped:
        // first by t, then by the context's transform.
        auto& op = add (DrawOp::Kind::fillPath, {});
        op.path = p;
        op.path.applyTransform (t.followedBy (state.transform));
        op.bounds = op.path.getBounds();
        inner.fillPath (p, t);
    }
    void drawImage (const juce::Image& image, const juce::AffineTransform& t) override
    {
        auto& op =
            add (DrawOp::Kind::drawImage, image.getBounds().toFloat().transformedBy (t.followedBy (state.transform)));
        op.image = image;
        op.transform = t.followedBy (state.transform);
        // An image carries no fill colour, so black is used with the fill's opacity in its alpha.
        op.colour = juce::Colours::black.withAlpha (state.fill.getOpacity());
        inner.drawImage (image, t);
    }
    void drawLine (const juce::Line<float>& l) override
    {
        const auto a = l.getStart().transformedBy (state.transform);
        const auto b = l.getEnd().transformedBy (state.transform);
        add (DrawOp::Kind::drawLine, juce::Rectangle<float> (a, b));
        inner.drawLine (l);
    }

    void setFont (const juce::Font& f) override { inner.setFont (f); }
    const juce::Font& getFont() override { return inner.getFont(); }
    void drawGlyph (int glyph, const juce::AffineTransform& t) override
    {
        const auto& font = inner.getFont();
        const auto full = t.followedBy (state.transform);
        // The glyph's origin mapped into device space; the box rises by the ascent above it and is
        // 0.6 of the height wide. With height 10, ascent 8 and origin (20, 30), the box is (20,
        // 22, 6, 10).
        const auto origin = juce::Point<float>().transformedBy (full);
        auto& op = add (DrawOp::Kind::glyph, juce::Rectangle<float> (origin.x, origin.y - font.getAscent(),
                                                                     font.getHeight() * 0.6f, font.getHeight()));
        op.font = font;
        op.glyph = glyph;
        op.transform = full;
        inner.drawGlyph (glyph, t);
    }

private:
    struct State
    {
        juce::AffineTransform transform;
        juce::FillType fill;
    };

    DrawOp& add (DrawOp::Kind kind, juce::Rectangle<float> bounds)
    {
        // solid is true only for colour fills; for gradients and images, colour keeps its default.
        DrawOp op { kind, bounds, {}, state.fill.isColour(), {}, {}, {}, {}, 0, {} };
        if (state.fill.isColour())
            op.colour = state.fill.colour;   // the context's opacity lives in this alpha
        // The renderer's clip is in current coordinates: it is mapped to device space and then
        // rounded outward to whole pixels.
        op.clip = inner.getClipBounds().toFloat().transformedBy (state.transform).getSmallestIntegerContainer();
        ops.push_back (std::move (op));
        return ops.back();
    }

    void pop()
    {
        // An unmatched restore leaves the tracked state as it is.
        if (! stack.empty())
        {
            state = stack.back();
            stack.pop_back();
        }
    }

    juce::LowLevelGraphicsSoftwareRenderer inner;
    std::vector<DrawOp>& ops;
    State state;
    std::vector<State> stack;
};
}   // namespace

std::vector<DrawOp> Recording::of (DrawOp::Kind kind) const
{
    std::vector<DrawOp> out;
    for (auto& op : ops)
        if (op.kind == kind)
            out.push_back (op);
    return out;
}

std::vector<DrawOp> Recording::withColour (juce::Colour colour) const
{
    std::vector<DrawOp> out;
    for (auto& op : ops)
        if (op.solid && op.colour == colour)
            out.push_back (op);
    return out;
}

Recording record (int width, int height, const std::function<void (juce::Graphics&)>& paint)
{
    Recording rec;
    // A component of zero width or height still gets a valid 1×1 cleared image.
    rec.image = juce::Image (juce::Image::ARGB, juce::jmax (1, width), juce::jmax (1, height), true);
    {
        // The context is destroyed inside this block, so its reference to rec.ops is gone before
        // rec is returned.
        RecordingContext context (rec.image, rec.ops);
        juce::Graphics g (context);
        paint (g);
    }
    return rec;
}

Recording record (juce::Component& component)
{
    return record (component.getWidth(), component.getHeight(),
                   [&] (juce::Graphics& g) { component.paintEntireComponent (g, true); });
}

//==============================================================================
juce::Component& Mouse::targetAt (juce::Point<float> rootPos)
{
    // Hit-testing takes whole pixels, so the point is rounded; when no component is found, the
    // root gets the event.
    if (auto* c = root.getComponentAt (rootPos.roundToInt()))
        return *c;
    return root;
}

juce::MouseEvent Mouse::eventFor (juce::Component& target, juce::Point<float> rootPos, juce::ModifierKeys mods,
                                  int clicks, bool wasDragged) const
{
    // Both the position and the press position are turned into the target's coordinates, so drag
    // events report movement from where the press happened.
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), target.getLocalPoint (&root, rootPos),
                             mods, juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &target, &target, juce::Time::getCurrentTime(),
                             target.getLocalPoint (&root, downPos), downTime, clicks, wasDragged);
}

juce::Component* Mouse::down (juce::Point<float> at, juce::ModifierKeys mods)
{
    auto& target = targetAt (at);
    // pressed is a SafePointer: if the target is deleted during its own handler, later drag and up
    // calls find it null and do nothing.
    pressed = &target;
    downPos = at;
    downTime = juce::Time::getCurrentTime();
    downMods = mods;
    dragged = false;
    target.mouseDown (eventFor (target, at, mods, 1, false));
    return &target;
}

void Mouse::drag (juce::Point<float> to)
{
    if (pressed == nullptr)
        return;
    // Stays true once the pointer has left the press point, even if it comes back.
    dragged = dragged || to != downPos;
    // Drags go to the pressed component whatever is now under the pointer, with the modifiers held
    // at the press.
    pressed->mouseDrag (eventFor (*pressed, to, downMods, 1, dragged));
}

void Mouse::up (juce::Point<float> at)
{
    if (pressed == nullptr)
        return;
    pressed->mouseUp (eventFor (*pressed, at, downMods, 1, dragged));
    // Cleared so that a second up with no down before it does nothing.
    pressed = nullptr;
}

void Mouse::click (juce::Point<float> at, juce::ModifierKeys mods)
{
    down (at, mods);
    up (at);
}

void Mouse::doubleClick (juce::Point<float> at)
{
    // The target is looked up again after the click, since the click may have changed what lies
    // under the point; it then gets a click count of 2.
    click (at);
    auto& target = targetAt (at);
    target.mouseDoubleClick (eventFor (target, at, juce::ModifierKeys::leftButtonModifier, 2, false));
}

void Mouse::move (juce::Point<float> at)
{
    auto& target = targetAt (at);
    // Moves and wheel events carry no modifiers and a click count of 0.
    target.mouseMove (eventFor (target, at, {}, 0, false));
}

void Mouse::wheel (juce::Point<float> at, float deltaY)
{
    auto& target = targetAt (at);
    juce::MouseWheelDetails details {};
    details.deltaY = deltaY;
    target.mouseWheelMove (eventFor (target, at, {}, 0, false), details);
}

//==============================================================================
namespace
{
struct CountingImage final : juce::CachedComponentImage
{
    // The count is shared because the component takes ownership of this image and may delete it
    // while the RepaintCounter still reads the count.
    explicit CountingImage (std::shared_ptr<int> c) : counter (std::move (c)) {}
    void paint (juce::Graphics&) override {}
    bool invalidateAll() override
    {
        ++*counter;
        return true;
    }
    bool invalidate (const juce::Rectangle<int>&) override
    {
        ++*counter;
        return true;
    }
    void releaseResources() override {}
    std::shared_ptr<int> counter;
};
}   // namespace

RepaintCounter::RepaintCounter (juce::Component& c) : component (c)
{
    // Hidden components drop their repaints before anything sees them.
    component.setVisible (true);
    // Owned by the component from here on; installed is kept only for the pointer comparison in
    // the destructor.
    installed = new CountingImage (counter);
    component.setCachedComponentImage (installed);
    *counter = 0;   // installing it asked for a repaint of its own
}

RepaintCounter::~RepaintCounter()
{
    // Compares pointers only: if the image was replaced, the component has already deleted it.
    if (component.getCachedComponentImage() == installed)
        component.setCachedComponentImage (nullptr);
}

//==============================================================================
juce::File toGallery (const juce::Image& image, const juce::String& name)
{
    const auto folderName = juce::SystemStats::getEnvironmentVariable ("CG_GALLERY", {});
    // With CG_GALLERY unset or empty, or an invalid image, nothing is written and a null file is
    // returned.
    if (folderName.isEmpty() || ! image.isValid())
        return {};

    const juce::File folder (folderName);
    folder.createDirectory();
    auto file = folder.getChildFile (name + ".png");
    // JUCE's FileOutputStream appends to an existing file, so the old one goes first.
    file.deleteFile();

    juce::FileOutputStream out (file);
    if (! out.openedOk() || ! juce::PNGImageFormat().writeImageToStream (image, out))
        return {};
    return file;
}

//==============================================================================
void GuiTest::SetUp() { assertionsAtStart = assertionCount(); }

void GuiTest::TearDown()
{
    // Pumping first lets assertions from this test's queued callbacks count against this test
    // rather than the next.
    pumpPending();
    EXPECT_EQ (assertionCount() - assertionsAtStart, 0) << "JUCE asserted:\n"
                                                        << assertionMessages().joinIntoString ("\n");
}
}   // namespace gui
