#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

// Points HOME at a fresh temporary folder, once per process: the editor benchmarks neither
// read nor write the settings and presets of whoever runs them.
inline void useThrowAwayHome()
{
    static const bool homeSet = []
    {
        auto home = (std::filesystem::temp_directory_path() / "cg-bench-home-XXXXXX").string();
        if (mkdtemp (home.data()) != nullptr)
            setenv ("HOME", home.c_str(), 1);
        return true;
    }();
    (void) homeSet;
}
