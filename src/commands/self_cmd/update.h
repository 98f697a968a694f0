// `kestrix self update`: upgrade kestrix from the registry it was installed
// from, through pip (or uv) or cargo.
#pragma once

#include <optional>
#include <string>

#include "commands/self_cmd/install_method.h"
#include "platform/console_stream.h"
#include "platform/error.h"

namespace kx::self_cmd::update {

// The version this build reports and compares against.
inline constexpr const char* CURRENT_VERSION = "0.8.8";

// Works out the install method, asks its registry for the latest version
// (under a spinner, or after a plain "Checking for updates..." line) and,
// only when it is newer than CURRENT_VERSION, runs the upgrade in the
// foreground; an older published version installs nothing and succeeds.
// Errors: the registry query's, "pip install --upgrade failed", "Failed to
// run cargo install" over the start error, "cargo install failed", or a
// write error of standard output.
Status run();

// The facts `run` starts from, read from the process.
struct Inputs {
    std::optional<std::string> exe;          // executable path, invalid UTF-8 replaced
    std::string interpreter;                 // the Python running kestrix, for its pip
    std::optional<std::string> virtual_env;  // VIRTUAL_ENV when set to valid UTF-8
    std::optional<std::string> pypi_base;    // KESTRIX_PYPI_URL
    std::optional<std::string> crates_base;  // KESTRIX_CRATES_URL
};
Inputs process_inputs();

// `run` on the given streams, programs and inputs.
Status run_with(const console::Console& console, const Tools& tools, const Inputs& inputs);

// The same checks and actions on the real programs.
bool pip_has_kestrix();
bool run_pip_upgrade();
Result<std::string> get_latest_version_pypi();
Result<std::string> get_latest_version_crates_io();

}  // namespace kx::self_cmd::update
