#pragma once

#include <array>

// The eight note lengths, in beats, that the two delay-time controls step through.
// The delay and the freeze loop share this one table. 1/3 and 1/6 are written as
// the exact single-precision values the lengths are computed from: 1.0f / 3.0f
// would round one step higher and turn a 7999.9995-sample loop into 8000.
namespace NoteLengths
{
inline constexpr std::array<float, 8> beats { 1.0f, 0.5f, 0.33333331f, 0.25f, 0.1666667f, 0.125f, 0.0625f, 0.03125f };

// Note length in beats for a delay-time value t (nominally 0 ... 7). Stepped, the
// integer part picks a length; free, t glides linearly between neighbouring lengths.
// Values outside 0 ... 7 (and NaN, which a loaded state can carry) are pinned to the
// ends, so the result is always one of the table's range.
inline float forTime (float t, bool free) noexcept
{
    if (! (t > 0.0f))
        t = 0.0f;
    else if (t > 7.0f)
        t = 7.0f;

    if (! free)
        return beats[(size_t) (int) t];

    const int k = t < 6.0f ? (int) t : 6;
    return beats[(size_t) k] + (beats[(size_t) k + 1] - beats[(size_t) k]) * (t - (float) k);
}
}
