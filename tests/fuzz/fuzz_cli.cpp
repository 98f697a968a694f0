// Feeds arbitrary words to the kestrix command line. The input is split at
// NUL bytes into words after "kestrix"; its first byte chooses colour.
// Besides crashes and sanitizer reports it checks what every caller relies
// on: a stop has status 0 (help, standard output) or 2 (standard error) and
// a text ending in a newline; plain output carries no escapes at all; a
// parsed watch always has a command and an interval.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <variant>
#include <vector>

#include "cli/grammar.h"
#include "cli/parser.h"

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const bool color = (data[0] & 1) != 0;
    std::vector<std::string> argv{"kestrix"};
    std::string word;
    for (std::size_t i = 1; i < size; ++i) {
        if (data[i] == 0) {
            argv.push_back(word);
            word.clear();
        } else {
            word.push_back(static_cast<char>(data[i]));
        }
    }
    if (size > 1) argv.push_back(word);

    const auto result = kx::cli::parse_command_line(kx::cli::kestrix_app(), argv);
    if (const auto* stop = std::get_if<kx::cli::Stop>(&result)) {
        check(stop->status == 0 || stop->status == 2);
        check(stop->to_stderr == (stop->status == 2));
        const std::string text = stop->text.render(color);
        check(!text.empty() && text.back() == '\n');
        check(stop->text.plain().size() <= text.size());
        // The user's words are quoted as text: plain output has no escape
        // at all, whatever the words held.
        if (!color) check(text.find('\x1b') == std::string::npos);
        return 0;
    }
    const auto& matches = std::get<kx::cli::Matches>(result);
    // No command only for nothing at all, or the bare separator.
    if (matches.path.empty()) check(argv.size() == 1 || (argv.size() == 2 && argv[1] == "--"));
    if (matches.path == std::vector<std::string>{"watch"}) {
        check(!matches.list("command").empty());
        check(matches.number("interval").has_value());
    }
    return 0;
}
