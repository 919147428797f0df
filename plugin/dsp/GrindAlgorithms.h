#pragma once

#include <array>

// The crusher's eight algorithms: their numbers are the values of grind_algo, their
// names the captions the editor shows.
namespace grind
{
enum Algorithm { STD = 0, JIT, RND, CUB, BTK, DWN, COR, NSH, algorithmCount };

inline constexpr std::array<const char*, algorithmCount> algorithmNames { "STD", "JIT", "RND", "CUB",
                                                                          "BTK", "DWN", "COR", "NSH" };
}
