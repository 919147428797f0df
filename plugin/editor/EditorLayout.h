#pragma once

// The editor window's shape: always 4:3, its width a multiple of 4 between 640 and 2560
// pixels. The height asked for plays no part.
namespace EditorLayout
{
inline constexpr int minWidth = 640;
inline constexpr int maxWidth = 2560;
inline constexpr int minHeight = minWidth * 3 / 4;
inline constexpr int maxHeight = maxWidth * 3 / 4;

struct Size
{
    int width = 0;
    int height = 0;
    bool operator== (const Size&) const = default;
};

// The width rounded toward zero to a multiple of 4, limited to 640..2560, and three
// quarters of it as the height.
constexpr Size snappedSize (int width) noexcept
{
    int w = (width / 4) * 4;
    w = w < minWidth ? minWidth : (w > maxWidth ? maxWidth : w);
    return { w, w * 3 / 4 };
}
}   // namespace EditorLayout
