/*
 * Checks EditorLayout::snappedSize: a requested width is rounded down to a multiple of four, kept
 * between 640 and 2560, and paired with a height of three quarters of it, as in 1287 giving 1284 x
 * 963.
 */
#include "editor/EditorLayout.h"

#include <gtest/gtest.h>

TEST (EditorSize, SnapsToFourByThreeWithinLimits)
{
    struct Case
    {
        int width;
        int w, h;
    };
    const Case cases[] = {
        { 1283, 1280, 960 },  { 1280, 1280, 960 },  { 1287, 1284, 963 },
        { 500, 640, 480 },    { 0, 640, 480 },   // an unreadable saved width
        { -7, 640, 480 },     { 643, 640, 480 },    { 644, 644, 483 },
        { 2561, 2560, 1920 }, { 3000, 2560, 1920 },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.width);
        EXPECT_EQ (EditorLayout::snappedSize (c.width), (EditorLayout::Size { c.w, c.h }));
    }
}
