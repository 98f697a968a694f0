// Case-blind search of a few ASCII needles through a whole listing at once,
// the common case of `show`: plain package-name patterns over a listing
// where lower-casing ASCII letters compares exactly as case folding does.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kx::show {

// The lines of `text` that contain at least one of `needles`, in text order,
// each once: views into `text`, cut as lines::split cuts them (at "\n", a
// "\r" just before it dropped). ASCII letters are compared without regard to
// case, every other byte exactly. Each needle must be non-empty lower-case
// ASCII without "\n" or "\r", so that no match spans two lines. Pure.
std::vector<std::string_view> ascii_lines_containing(std::string_view text, const std::vector<std::string>& needles);

}  // namespace kx::show
