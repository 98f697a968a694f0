// Version strings from a registry: which ones are plain enough to show and
// compare, and their order.
#pragma once

#include <string_view>

namespace kx::self_cmd {

// Letters, digits and ".+-_!" only, 1 to 64 characters: anything else
// (escape sequences, spaces, markup) is not a version.
bool is_plain_version(std::string_view text);

// The version without a leading "v" or "V", as shown after our own "v".
std::string_view without_v(std::string_view version);

// Orders two versions: negative when a is older than b, 0 when they are the
// same release, positive when a is newer. A leading "v" is ignored; the
// release is the leading run of dot-separated numbers, compared as numbers
// with missing ones counting as 0 ("1.10" > "1.9", "1.0" == "1.0.0"). What
// follows the release decides between equal releases: nothing or a "+local"
// part is the release itself; "post" comes after it; anything else is a
// pre-release and comes before it, "dev" before "a"/"alpha" before
// "b"/"beta" before "rc"/"c"/"pre" before other words, then by the number
// that follows. Pure and total.
int compare_versions(std::string_view a, std::string_view b);

}  // namespace kx::self_cmd
