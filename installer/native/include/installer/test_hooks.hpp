#pragma once
// For the tests only: the build the tests link against asks this hook before each change of the
// disk that an install or a repair makes. The installer users run has no such hook.

#ifndef INSTALLER_TEST_HOOKS
#error "test_hooks.hpp belongs to the build for the tests"
#endif

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace installer {

// Asked before each change of the disk that an install makes, with the step ("write" a file,
// "commit" a name into place) and the path concerned (for "write", the file's final path, or its
// path inside a folder still being made); an error number other than 0 makes that step fail as
// the system would. Also asked: "exchange" before two names are exchanged (EINVAL there stands
// for a file system that cannot), "link" before a second name keeps what a file replaces (EPERM
// there stands for a file system without hard links), "aside" between the two renames that
// replace a folder without an exchange, "undo" before a rollback puts a name back, "undo-remove" before it removes what the install
// made, "remove"
// before what was replaced is removed, "journal" before the journal is written (the path is then
// the lines), "flush" before a file system is flushed ahead of the swaps that replace anything,
// "flush-placed" before each file system that received anything is flushed after the swaps,
// "journal-removed" once the journal's removal is on the disk, and "repair" before a next start
// renames or removes anything. An empty hook asks nothing. Called from copier threads too.
using FaultHook = std::function<int(std::string_view step, const std::string& path)>;
void set_fault_hook(FaultHook hook);

// Told of every walk of a payload's source for its size, on the thread that walks it. An empty
// hook is told nothing.
using WalkHook = std::function<void(const std::filesystem::path& source)>;
void set_walk_hook(WalkHook hook);

}  // namespace installer
