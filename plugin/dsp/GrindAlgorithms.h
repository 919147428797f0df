#pragma once

#include "../Parameters.h"

#include <array>

// The crusher's eight algorithms: their numbers are the values of grind_algo, their
// names the captions the editor shows.
namespace grind
{
enum Algorithm { STD = 0, JIT, RND, CUB, BTK, DWN, COR, NSH, algorithmCount };

inline constexpr std::array<const char*, algorithmCount> algorithmNames { "STD", "JIT", "RND", "CUB",
                                                                          "BTK", "DWN", "COR", "NSH" };

static_assert (cgparams::table[(size_t) cgparams::index ("grind_algo")].max == (float) (algorithmCount - 1),
               "grind_algo reaches exactly the last algorithm");
}
