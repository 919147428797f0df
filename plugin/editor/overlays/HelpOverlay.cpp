#include "PluginEditor.h"

namespace cgeditor
{
void HelpOverlay::resized() { owner.helpPages.prepare (owner.helpPage > 0 ? HelpPages::count : 1, getLocalBounds()); }

// Each press turns to the next page; past the last one the pages go and the editor is
// usable again. A click while the page shown is still being made waits for it: the pages
// show one after another, and a quick click never skips one.
void HelpOverlay::mouseDown (const juce::MouseEvent& e)
{
    if (! owner.helpPages.isReady (owner.helpPage))
        return;

    const int next = owner.helpPage + 1;
    if (next <= 3)
    {
        owner.helpPage = next;
        owner.repaint();
        return;
    }

    owner.helpPage = 0;
    owner.helpButton.setAlpha (1.0f);
    owner.shieldRestOfClick (*this, e.getPosition());
    setVisible (false);
    owner.repaint();
}
}   // namespace cgeditor
