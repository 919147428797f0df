#pragma once

namespace cgeditor
{
// What a readout last showed, so that it is formatted again only when that changes:
// formatting allocates, and at 60 Hz the text nearly always stays.
struct ReadoutKey
{
    int kind = -1;
    float value = 0.0f;

    bool update (int newKind, float newValue)
    {
        if (newKind == kind && newValue == value)
            return false;
        kind = newKind;
        value = newValue;
        return true;
    }
};
}   // namespace cgeditor
