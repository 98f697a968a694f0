// Files and directories of the current project, and the PATH lookup.
//
// Paths are taken as given (relative ones against the current directory).
// Every function may be called from any thread.
#pragma once

#include <string>

#include "platform/error.h"

namespace kx::fs {

// Whether the path names something, following symbolic links: a directory
// counts as much as a file; a dangling link does not.
bool exists(const std::string& path);

// The whole file as bytes, or the operating system's error.
Result<std::string> read_file(const std::string& path);

// Removes the entry at `path` and, for a directory, everything below it.
// Symbolic links are removed as links wherever they are met, the top entry
// included: the walk never follows one, so nothing outside the tree is ever
// touched. It holds one directory open at a time, so a tree of any depth is
// removed within the open-file limit. Returns false when there was nothing
// to remove, true when it was removed, or the first step that failed:
// "cannot {open|read|remove} {path}: {system message}" over the operating
// system's error, the path being the entry's below `path`.
Result<bool> remove_tree(const std::string& path);

// The path of an executable regular file called `name` in one of the
// directories of PATH, searched in order (an empty entry is the current
// directory). Fails with "cannot find binary path" when there is none.
Result<std::string> find_executable(const std::string& name);

}  // namespace kx::fs
