// Editor operations whose behaviour comes with the display refresh, the LFO and delay
// controls, the parameter listeners, the help pages and the editor services. Until then
// they do nothing, so the window can be built, laid out and shown.
#include "PluginEditor.h"

void CGAPE::loadBgThemeFrames (int) {}
void CGAPE::loadCanvasFrames() {}
void CGAPE::refreshBlurredBg() {}
