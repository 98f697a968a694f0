// Feeds registry answers to the version rules of `self update`. The input is
// split at its first NUL into two versions. Besides crashes and sanitizer
// reports it checks that the order is one: a version equals itself, and
// swapping the two turns the answer round; and that a plain version is
// never longer than 64 bytes and holds no control character.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "commands/self_cmd/version.h"

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t cut = input.find('\0');
    const std::string_view a = input.substr(0, cut);
    const std::string_view b = cut == std::string_view::npos ? std::string_view{} : input.substr(cut + 1);
    using namespace kx::self_cmd;
    check(compare_versions(a, a) == 0);
    check(compare_versions(a, b) == -compare_versions(b, a));
    if (is_plain_version(a)) {
        check(a.size() <= 64);
        for (char c : a) check(static_cast<unsigned char>(c) > 0x20 && static_cast<unsigned char>(c) < 0x7f);
    }
    return 0;
}
