/*
 * Drives `self update`. process_inputs reads the executable path, the interpreter, VIRTUAL_ENV and
 * the two base overrides from the process. run_with detects the install method, fetches the latest
 * version from that method's registry and compares it with CURRENT_VERSION, and it upgrades only
 * when the published version is newer. One Tools object reaches detection, the fetch and the
 * upgrade, so a test's Tools stands in for every outside program. The Pip object is built once, so
 * its cached pip-module answer is shared by detection and upgrade.
 */
#include "commands/self_cmd/update.h"

#include <fmt/format.h>

#include "commands/self_cmd/registry.h"
#include "commands/self_cmd/version.h"
#include "platform/paths.h"
#include "platform/terminal.h"
#include "term/sanitize.h"
#include "utils/colors.h"
#include "utils/spinner.h"
#include "utils/utf8.h"

namespace kx::self_cmd::update {

namespace {

using colors::Colors;

constexpr const char* CHECKING = "Checking for updates...";

// Green text, a reset, then a line feed.
Status green_line(Colors& out, std::string_view text) {
    // Each write stops at the first failed status and returns it, so nothing more is sent after a
    // failed write.
    if (auto s = out.green(); !s) return s;
    if (auto s = out.write(text); !s) return s;
    if (auto s = out.reset(); !s) return s;
    if (auto s = out.write("\n"); !s) return s;
    return out.flush();
}

// Green text and its line feed, then the reset.
Status green_text_then_reset(Colors& out, std::string_view text) {
    if (auto s = out.green(); !s) return s;
    if (auto s = out.print("{}\n", text); !s) return s;
    if (auto s = out.reset(); !s) return s;
    return out.flush();
}

Result<std::string> fetch_latest(const console::Console& console, Colors& out, const Registry& registry,
                                 const Tools& tools, const std::optional<std::string>& base) {
    auto spinner = spinner::create_spinner(console, CHECKING);
    // Without a spinner, the message is printed once as a green line, so the user still sees that
    // a check is under way.
    if (!spinner) {
        if (auto s = green_line(out, CHECKING); !s) return fail(std::move(s.error()));
    }
    auto latest = get_latest_version(registry, tools, base);
    // The spinner stops whether or not the fetch succeeded, before the result is handed back.
    if (spinner) spinner->stop();
    return latest;
}

Status upgrade(Colors& out, InstallMethod method, const Tools& tools, const Pip& pip) {
    if (method == InstallMethod::Pip) {
        if (auto s = green_line(out, "Installing via pip..."); !s) return s;
        if (!pip.upgrade()) return fail("pip install --upgrade failed");
        return {};
    }
    if (auto s = green_line(out, "Installing via cargo..."); !s) return s;
    // --force makes cargo reinstall even when it already counts kestrix as installed.
    auto status = tools.foreground(proc::Command("cargo", {"install", "kestrix", "--force"}));
    if (!status) return fail(std::move(status.error()).context("Failed to run cargo install"));
    if (!status->success()) return fail("cargo install failed");
    return {};
}

}  // namespace

Inputs process_inputs() {
    Inputs inputs;
    // Invalid UTF-8 is replaced instead of dropping the path, so the path rules still see its
    // components.
    if (auto exe = paths::current_exe()) inputs.exe = utf8::decode_lossy(*exe);
    // The interpreter as Python names it (a virtual environment's own
    // python, not the binary its link leads to), else the executable.
    if (auto python = paths::interpreter()) inputs.interpreter = *python;
    else if (auto exe = paths::current_exe()) inputs.interpreter = *exe;
    else inputs.interpreter = "python3";
    if (auto venv = env::get("VIRTUAL_ENV")) {
        // A VIRTUAL_ENV that is not valid UTF-8 is ignored entirely rather than repaired.
        if (utf8::decode(*venv)) inputs.virtual_env = std::move(*venv);
    }
    inputs.pypi_base = env::get(PYPI.base_env);
    inputs.crates_base = env::get(CRATES_IO.base_env);
    return inputs;
}

Status run_with(const console::Console& console, const Tools& tools, const Inputs& inputs) {
    const Pip pip(tools, inputs.interpreter);
    const InstallMethod method = detect_install_method(tools, pip, inputs.exe, inputs.virtual_env);
    Colors out(console);

    // Only the override for the detected method's registry is used; the other one is ignored.
    const auto& base = method == InstallMethod::Pip ? inputs.pypi_base : inputs.crates_base;
    auto latest = fetch_latest(console, out, registry_for(method), tools, base);
    if (!latest) return fail(std::move(latest.error()));
    // Already a plain version; the sanitiser is the one gate for outside text.
    const std::string shown = term::sanitize_line(without_v(*latest));

    // The raw version is compared, and the sanitised form is used only for display. Example: a
    // published "0.9.0" against "0.8.8" gives a positive order and leads to the upgrade, while
    // "0.8.8" gives 0 and stops here.
    const int order = compare_versions(*latest, CURRENT_VERSION);
    if (order == 0) return green_text_then_reset(out, fmt::format("Already up to date (v{})", CURRENT_VERSION));
    if (order < 0)
        return green_text_then_reset(
            out, fmt::format("Installed version v{} is newer than the published v{}", CURRENT_VERSION, shown));

    if (auto s = green_line(out, fmt::format("New version available: v{}", shown)); !s) return s;
    if (auto s = out.print("Current version: v{}\n", CURRENT_VERSION); !s) return s;
    // After a failed upgrade nothing more is printed, and the error is returned.
    if (auto s = upgrade(out, method, tools, pip); !s) return s;
    return green_text_then_reset(out, fmt::format("Successfully updated to v{}", shown));
}

Status run() { return run_with(console::Console::process(), system_tools(), process_inputs()); }

bool pip_has_kestrix() {
    // tools is kept in a named local because Pip stores only a reference to it.
    const Tools tools = system_tools();
    return Pip(tools, process_inputs().interpreter).has_kestrix();
}

bool run_pip_upgrade() {
    const Tools tools = system_tools();
    return Pip(tools, process_inputs().interpreter).upgrade();
}

Result<std::string> get_latest_version_pypi() {
    return get_latest_version(PYPI, system_tools(), env::get(PYPI.base_env));
}

Result<std::string> get_latest_version_crates_io() {
    return get_latest_version(CRATES_IO, system_tools(), env::get(CRATES_IO.base_env));
}

}  // namespace kx::self_cmd::update
