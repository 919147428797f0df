#include "QWStillLayer.h"

#include "QWImgAni.h"
#include "QWUI.h"

namespace
{
// Walks what lies beneath `child` within its bounds, from the bottom up: the ancestors'
// own paint (down to the first opaque one) and the siblings before it that overlap it.
// Returns false when something there is drawn in a way a copied picture cannot stand in
// for (a faded ancestor, a transformed sibling).
template <typename Visit>
bool walkBeneath (const juce::Component& child, juce::Point<int> offset, Visit&& visit)
{
    auto* parent = child.getParentComponent();
    if (parent == nullptr)
        return true;
    if (child.isTransformed() || parent->getAlpha() < 1.0f)
        return false;

    const auto parentOffset = offset - child.getPosition();
    if (! parent->isOpaque() && ! walkBeneath (*parent, parentOffset, visit))
        return false;

    visit (*parent, parentOffset, nullptr);
    const auto area = child.getBounds();
    for (auto* sibling : parent->getChildren())
    {
        if (sibling == &child)
            break;
        if (! sibling->isVisible() || ! sibling->getBounds().intersects (area))
            continue;
        if (sibling->isTransformed())
            return false;
        visit (*parent, parentOffset, sibling);
    }
    return true;
}
}   // namespace

QWStillLayer::~QWStillLayer()
{
    if (owner != nullptr)
        owner->removeComponentListener (this);
}

void QWStillLayer::attach (juce::Component& view)
{
    owner = &view;
    owner->addComponentListener (this);
    viewAlphaChanged();
}

void QWStillLayer::componentBeingDeleted (juce::Component&)
{
    owner->removeComponentListener (this);
    owner = nullptr;
}

void QWStillLayer::viewAlphaChanged()
{
    // Only where the picture can stand in for what lies beneath: over anything else a kept
    // picture would go stale, and painting it all anew on each paint costs more than
    // letting the parent paint it.
    if (owner != nullptr)
        owner->setOpaque (owner->getParentComponent() != nullptr && owner->getAlpha() >= 1.0f && beneathKey() != 0u);
}

std::uint64_t QWStillLayer::mix (std::uint64_t key, std::uint64_t value)
{
    // FNV-1a over the value's bytes.
    for (int i = 0; i < 8; ++i)
    {
        key ^= (value >> (8 * i)) & 0xffu;
        key *= 0x100000001b3ull;
    }
    return key;
}

void QWStillLayer::paintBeneath (const juce::Component& view, juce::Graphics& g)
{
    walkBeneath (view, {},
                 [&g] (juce::Component& parent, juce::Point<int> parentOffset, juce::Component* sibling)
                 {
                     const juce::Graphics::ScopedSaveState state (g);
                     g.setOrigin (parentOffset);
                     if (sibling == nullptr)
                     {
                         parent.paint (g);
                         return;
                     }
                     // As the parent paints a child: clipped to it, from its cached picture if it
                     // keeps one.
                     if (! g.reduceClipRegion (sibling->getBounds()))
                         return;
                     g.setOrigin (sibling->getPosition());
                     if (auto* cached = sibling->getCachedComponentImage())
                         cached->paint (g);
                     else
                         sibling->paintEntireComponent (g, false);
                 });
}

std::uint64_t QWStillLayer::beneathKey() const
{
    std::uint64_t key = 0xcbf29ce484222325ull;
    bool known = true;
    const auto pair = [] (int a, int b) { return (std::uint64_t) (std::uint32_t) a << 32 | (std::uint32_t) b; };
    const bool usable = walkBeneath (
        *owner, {},
        [&] (juce::Component& parent, juce::Point<int> parentOffset, juce::Component* sibling)
        {
            key = mix (key, (std::uint64_t) (std::uintptr_t) &parent);
            key = mix (key, pair (parentOffset.x, parentOffset.y));
            if (sibling == nullptr)
                return;
            const auto b = sibling->getBounds();
            key = mix (key, (std::uint64_t) (std::uintptr_t) sibling);
            key = mix (key, pair (b.getX(), b.getY()));
            key = mix (key, pair (b.getWidth(), b.getHeight()));
            key = mix (key, (std::uint64_t) juce::roundToInt (sibling->getAlpha() * 65535.0f));
            // What a component below shows counts only where it is known: the frame of an
            // animation, the text and colour of a label. Anything else below may change
            // without telling, so it is painted anew each time.
            if (auto* animation = dynamic_cast<QWImgAni*> (sibling))
            {
                const auto index = animation->currentFrame;
                const bool shown = index >= 0 && index < (int) animation->frames.size();
                key = mix (key, (std::uint64_t) (std::uint32_t) index);
                key =
                    mix (key, shown ? (std::uint64_t) (std::uintptr_t) animation->frames[(size_t) index].getPixelData()
                                    : 0u);
            }
            else if (auto* label = dynamic_cast<juce::Label*> (sibling))
            {
                key = mix (key, (std::uint64_t) label->getText().hash());
                key = mix (key, label->findColour (juce::Label::textColourId).getARGB());
                key = mix (key, label->findColour (juce::Label::backgroundColourId).getARGB());
                key = mix (key, (std::uint64_t) juce::roundToInt (label->getFont().getHeight() * 256.0f));
                known = known && label->getCurrentTextEditor() == nullptr;
            }
            else
            {
                known = false;
            }
        });
    return usable && known ? key : 0u;
}

void QWStillLayer::paint (juce::Graphics& g, std::uint64_t stillKey,
                          const std::function<void (juce::Graphics&)>& drawStill)
{
    if (owner == nullptr || ! owner->isOpaque())
    {
        if (drawStill)
            drawStill (g);
        return;
    }

    const auto beneath = beneathKey();
    if (beneath == 0u || g.getInternalContext().getPhysicalPixelScaleFactor() != 1.0f || owner->getWidth() <= 0
        || owner->getHeight() <= 0)
    {
        paintBeneath (*owner, g);
        if (drawStill)
            drawStill (g);
        return;
    }

    auto key = mix (beneath, stillKey);
    key = mix (key, (std::uint64_t) (std::uint32_t) owner->getWidth() << 32 | (std::uint32_t) owner->getHeight());
    if (! picture.isValid() || key != pictureKey)
    {
        // Painted with an alpha channel, as the window paints, so that what is drawn over
        // a see-through spot blends as it would there.
        if (picture.getBounds() == owner->getLocalBounds() && picture.getFormat() == juce::Image::ARGB)
            picture.clear (picture.getBounds());
        else
            picture =
                juce::Image (juce::Image::ARGB, owner->getWidth(), owner->getHeight(), true, juce::SoftwareImageType());
        juce::Graphics pg (picture);
        paintBeneath (*owner, pg);
        if (drawStill)
            drawStill (pg);
        pictureKey = key;
        pictureSettled = false;
    }
    else if (! pictureSettled)
    {
        // Used a second time, so it is likely to stay a while.
        dropAlphaIfOpaque();
        pictureSettled = true;
    }
    QWUI::drawImageWithinClip (g, picture);
}

void QWStillLayer::dropAlphaIfOpaque()
{
    // Drawing an opaque pixel replaces what is below it whether or not it carries an alpha
    // channel, so a picture without one leaves the same pixels; the renderer then sets each
    // pixel from it instead of blending it in, which costs less on every paint.
    const juce::Image::BitmapData from (picture, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < from.height; ++y)
    {
        const auto* row = reinterpret_cast<const juce::PixelARGB*> (from.getLinePointer (y));
        for (int x = 0; x < from.width; ++x)
            if (row[x].getAlpha() != 0xff)
                return;
    }

    juce::Image opaque (juce::Image::RGB, from.width, from.height, false, juce::SoftwareImageType());
    const juce::Image::BitmapData to (opaque, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < from.height; ++y)
    {
        const auto* source = reinterpret_cast<const juce::PixelARGB*> (from.getLinePointer (y));
        auto* target = to.getLinePointer (y);
        for (int x = 0; x < from.width; ++x)
            reinterpret_cast<juce::PixelRGB*> (target + x * to.pixelStride)->set (source[x]);
    }
    picture = opaque;
}
