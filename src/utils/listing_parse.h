// Readers of the package managers' listing output: plain functions of the
// text a tool printed (valid UTF-8), with no I/O. packages.h runs the tools.
//
// The text is read as plain text whatever the user's tools are set to: a
// tool may colour its listing (Poetry under TERM_PROGRAM=Hyper, Cargo under
// CARGO_TERM_COLOR=always), so every escape sequence and control character
// is dropped from each line before it is read (a tab counts as a space).
// Names and versions returned are therefore safe to show as terminal text.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kx::listing {

// The name the tool itself is published under; never listed as a dependency.
inline constexpr std::string_view SELF_PACKAGE = "kestrix";

// "uv pip list": the first word of every line after the header and its underline.
std::vector<std::string> uv_names(std::string_view output);
// "poetry show": table rows ("requests (!) 2.31.0 Python HTTP for Humans.")
// give their first word; detail blocks (" name : requests") their name field.
std::vector<std::string> poetry_names(std::string_view output);
// "cargo tree --depth 1 --format {p}": the name of every package line, tree
// prefixes removed (Unicode or ASCII), the tool itself left out.
std::vector<std::string> cargo_names(std::string_view output);

// A package line of that listing: its name and the version after the "v"
// up to the first space ("alpha v1.0.0 (/path)" gives 1.0.0); empty when
// the line shows none.
struct CargoEntry {
    std::string name;
    std::string version;
    bool operator==(const CargoEntry&) const = default;
};
// The package lines of the listing, as cargo_names reads them.
std::vector<CargoEntry> cargo_entries(std::string_view output);

// The name of every [[package]] of a Cargo.lock, once per entry, in file
// order (so a name locked at two versions appears twice).
std::vector<std::string> cargo_lock_names(std::string_view lock);

// "uv pip show NAME": the rest of the first "Version:" line, trimmed.
std::optional<std::string> uv_version(std::string_view output);
// "poetry show NAME": the value of the first non-empty "version" field.
std::optional<std::string> poetry_version(std::string_view output);
// "cargo tree -p NAME --depth 0": what follows NAME and a "v" (or a digit)
// on the first line that has it.
std::optional<std::string> cargo_version(std::string_view output, std::string_view name);

}  // namespace kx::listing
