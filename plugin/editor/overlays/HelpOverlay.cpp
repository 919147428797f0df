#include "PluginEditor.h"

namespace cgeditor
{
// Each press turns to the next page; past the last one the pages go and the editor is
// usable again.
void HelpOverlay::mouseDown (const juce::MouseEvent&)
{
    const int next = owner.helpPage + 1;
    if (next <= 3)
    {
        owner.helpPage = next;
        owner.repaint();
        return;
    }

    owner.helpPage = 0;
    owner.helpButton.setAlpha (1.0f);
    setVisible (false);
    owner.repaint();
}
}   // namespace cgeditor
