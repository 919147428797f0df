#include "QWUI.h"

#include <algorithm>

namespace QWUI
{
namespace
{
// The editor's default size, so units used before the first layout already fit it.
int g_viewWidth = 1280;
int g_viewHeight = 960;
} // namespace

void setDimensions (int width, int height)
{
    g_viewWidth = width;
    g_viewHeight = height;
}

float vw (float percent)
{
    return percent / 100.0f * (float) g_viewWidth;
}

float vh (float percent)
{
    return percent / 100.0f * (float) g_viewHeight;
}

float strokeWidth (float size, float weight)
{
    return std::max (size / 960.0f * (weight * 6.0f), 1.0f);
}
} // namespace QWUI
