// Where things are on disk: the current directory, canonical paths and the
// running executable. Each call asks the operating system afresh; every
// function may be called from any thread.
#pragma once

#include <optional>
#include <string>

#include "platform/error.h"

namespace kx::paths {

// The absolute current directory, or the operating system's error.
Result<std::string> current_dir();

// The absolute path with every symbolic link and "." / ".." component
// resolved. The path must exist; otherwise the operating system's error
// ("No such file or directory (os error 2)").
Result<std::string> canonicalize(const std::string& path);

// The path of the running process's executable file (for an extension
// module: the host interpreter), with symbolic links resolved.
Result<std::string> current_exe();

// The Python interpreter that hosts kestrix, as the interpreter names it
// itself (sys.executable: a virtual environment's own python, not the file
// its link leads to). The module entry records it before a command runs;
// nothing when it was never recorded or is empty.
void set_interpreter(std::string path);
std::optional<std::string> interpreter();

}  // namespace kx::paths
