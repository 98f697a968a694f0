// Readers of the package managers' listing output: plain functions of the
// text a tool printed (valid UTF-8), with no I/O. packages.h runs the tools.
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
// prefixes removed, the tool itself left out.
std::vector<std::string> cargo_names(std::string_view output);

// "uv pip show NAME": the rest of the first "Version:" line, trimmed.
std::optional<std::string> uv_version(std::string_view output);
// "poetry show NAME": the value of the first non-empty "version" field.
std::optional<std::string> poetry_version(std::string_view output);
// "cargo tree -p NAME --depth 0": what follows NAME and a "v" (or a digit)
// on the first line that has it.
std::optional<std::string> cargo_version(std::string_view output, std::string_view name);

}  // namespace kx::listing
