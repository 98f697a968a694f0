/*
 * Provides shell completion for kestrix. It either prints a script for bash, zsh or fish, or, in
 * complete mode, lists candidates for the word under the cursor. complete passes the words before
 * the cursor through the shorthand rewrite and walks them through the command tree, including
 * built-in options. Depending on where the walk ends, it offers unused options, subcommands or
 * positional values. The output has one candidate per line, as word, tab, help. The scripts keep
 * only the text before the tab, and zsh also shows the help.
 */
#include "cli/complete.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <set>

#include "cli/grammar.h"
#include "cli/help.h"
#include "utils/utf8.h"

namespace kx::cli {

namespace {

// Each script hands the words up to the cursor back to the program the user
// typed (so a kestrix outside PATH completes too) and drops its errors: a
// completion must never print into the command line being edited.
constexpr const char* BASH_SCRIPT = R"SH(# kestrix completion for bash: eval "$(KESTRIX_COMPLETE=bash kestrix)"
_kestrix_complete() {
    local line
    COMPREPLY=()
    while IFS= read -r line; do
        COMPREPLY+=("${line%%$'\t'*}")
    done < <(KESTRIX_COMPLETE=complete "${COMP_WORDS[0]}" "${COMP_WORDS[@]:1:COMP_CWORD}" 2>/dev/null)
}
complete -o default -o nosort -F _kestrix_complete kestrix
)SH";

// Colons in a word are escaped because _describe splits each entry at ':' into the word and its
// description.
constexpr const char* ZSH_SCRIPT = R"SH(#compdef kestrix
# kestrix completion for zsh (after compinit): eval "$(KESTRIX_COMPLETE=zsh kestrix)"
_kestrix() {
    local -a candidates
    local line word
    for line in "${(@f)$(KESTRIX_COMPLETE=complete "${words[1]}" "${(@)words[2,CURRENT]}" 2>/dev/null)}"; do
        [[ -n $line ]] || continue
        word=${line%%$'\t'*}
        candidates+=("${word//:/\\:}:${line#*$'\t'}")
    done
    _describe -V kestrix candidates
}
compdef _kestrix kestrix
)SH";

// The current token from `commandline -ct` is always passed, even when it is empty, so the program
// always sees the word under the cursor as its last argument.
constexpr const char* FISH_SCRIPT = R"SH(# kestrix completion for fish: KESTRIX_COMPLETE=fish kestrix | source
function __kestrix_complete
    set -l words (commandline -opc)
    env KESTRIX_COMPLETE=complete $words "$(commandline -ct)" 2>/dev/null
end
complete -c kestrix -f -a '(__kestrix_complete)'
)SH";

// A lone "-" has fewer than two characters, so it counts as a positional word, not an option.
bool looks_like_option(std::string_view word) { return word.size() >= 2 && word.front() == '-'; }

// Text from outside that may stand on one line of the protocol and on the
// shell's screen: UTF-8 without C0, DEL or C1 controls.
bool is_plain_text(std::string_view text) {
    if (!utf8::is_valid(text)) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x20 || byte == 0x7f) return false;
        // U+0080..U+009F are encoded as C2 80..C2 9F.
        if (byte == 0xc2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) < 0xa0) return false;
    }
    return true;
}

// Positionals are skipped, and an argument with an empty long name never matches, so "--" alone
// finds nothing.
const ArgDef* find_long(const CommandDef& cmd, std::string_view name) {
    for (const auto& arg : cmd.args)
        if (arg.kind != ArgDef::Kind::Positional && !arg.long_name.empty() && arg.long_name == name) return &arg;
    return nullptr;
}

const ArgDef* find_short(const CommandDef& cmd, char name) {
    for (const auto& arg : cmd.args)
        if (arg.kind != ArgDef::Kind::Positional && arg.short_name == name) return &arg;
    return nullptr;
}

const CommandDef* find_subcommand(const CommandDef& cmd, std::string_view name) {
    for (const auto& sub : cmd.subcommands)
        if (sub.name == name) return &sub;
    return nullptr;
}

// Where the words before the cursor leave the parser.
struct Position {
    const CommandDef* command = nullptr;
    std::set<std::string> given;        // ids of options already on the line
    bool options_over = false;          // after "--"
    bool awaiting_value = false;        // the last word is an option wanting its value
    bool took_positional = false;       // a word that is neither option nor subcommand
};

// Marks the options of one dashed word; returns whether its value is the next word.
bool read_option_word(const CommandDef& cmd, std::string_view word, std::set<std::string>& given) {
    if (word.starts_with("--")) {
        const auto eq = word.find('=');
        // The name lies between "--" and any '='. For "--tag=v1", eq is 5, so substr(2, 3) gives
        // "tag"; the value is attached, so the next word is not awaited.
        const ArgDef* arg = find_long(cmd, word.substr(2, eq == std::string_view::npos ? eq : eq - 2));
        // An unknown option is treated like a flag: it is not recorded and it consumes no
        // following word.
        if (!arg) return false;
        given.insert(arg->id);
        return arg->kind == ArgDef::Kind::Option && eq == std::string_view::npos;
    }
    // A short cluster is read letter by letter. If -a is a flag and -b takes a value, then "-ab"
    // marks both and awaits the next word, while "-bx" marks only b and treats "x" as b's value.
    for (std::size_t i = 1; i < word.size(); ++i) {
        const ArgDef* arg = find_short(cmd, word[i]);
        if (!arg) return false;
        given.insert(arg->id);
        if (arg->kind == ArgDef::Kind::Option) return i + 1 == word.size();  // else the rest is its value
    }
    return false;
}

// The word after an option that takes a value is skipped. "--" ends option parsing. A word naming
// a subcommand descends into it, but only until the first positional word; any other word is a
// positional.
Position walk(const CommandDef& tree, const std::vector<std::string>& done) {
    Position at;
    at.command = &tree;
    for (const auto& word : done) {
        if (at.awaiting_value) {
            at.awaiting_value = false;
            continue;
        }
        if (!at.options_over && word == "--") {
            at.options_over = true;
            continue;
        }
        if (!at.options_over && looks_like_option(word)) {
            at.awaiting_value = read_option_word(*at.command, word, at.given);
            continue;
        }
        if (!at.took_positional && !at.options_over) {
            if (const CommandDef* sub = find_subcommand(*at.command, word)) {
                // Descending starts a fresh Position, so options given to the parent are no longer
                // counted as given for the child.
                at = Position{};
                at.command = sub;
                continue;
            }
        }
        at.took_positional = true;
    }
    return at;
}

// Duplicates are found by a linear scan, and the first help kept for a word wins.
void add_if_prefixed(std::vector<Candidate>& out, std::string word, std::string help, std::string_view prefix) {
    if (!word.starts_with(prefix)) return;
    for (const auto& c : out)
        if (c.word == word) return;
    out.push_back(Candidate{std::move(word), std::move(help)});
}

}  // namespace

std::optional<Shell> shell_named(std::string_view name) {
    if (name == "bash") return Shell::Bash;
    if (name == "zsh") return Shell::Zsh;
    if (name == "fish") return Shell::Fish;
    return std::nullopt;
}

std::string completion_script(Shell shell) {
    switch (shell) {
        case Shell::Bash: return BASH_SCRIPT;
        case Shell::Zsh: return ZSH_SCRIPT;
        case Shell::Fish: return FISH_SCRIPT;
    }
    return {};
}

std::vector<Candidate> complete(const CommandDef& root, const std::vector<std::string>& words,
                                const Rewrite& shorthand, const ValueLister& values) {
    // with_builtins is applied here so that completion offers the same built-in options the parser
    // accepts.
    const CommandDef tree = with_builtins(root);
    const std::string current = words.empty() ? "" : words.back();
    std::vector<std::string> done;
    // With only one word there is nothing before the cursor, so the shorthand is not applied.
    if (words.size() > 1) {
        std::vector<std::string> line{root.name};
        line.insert(line.end(), words.begin(), words.end() - 1);
        // The program name is put in front because the rewrite works on whole command lines, and
        // it is stripped again at the next line.
        line = shorthand(std::move(line));
        done.assign(line.begin() + 1, line.end());
    }
    const Position at = walk(tree, done);
    std::vector<Candidate> out;
    // Option values are never listed, so a cursor sitting on an option's value gets no candidates.
    if (at.awaiting_value) return out;

    if (!at.options_over && current.starts_with("-")) {
        for (const auto& arg : at.command->args) {
            // Options already on the line are not offered again, and long and short forms are
            // offered separately when both exist.
            if (arg.kind == ArgDef::Kind::Positional || at.given.contains(arg.id)) continue;
            if (!arg.long_name.empty()) add_if_prefixed(out, "--" + arg.long_name, arg.help, current);
            if (arg.short_name != 0) add_if_prefixed(out, std::string("-") + arg.short_name, arg.help, current);
        }
        return out;
    }
    if (!at.command->subcommands.empty()) {
        // After a word that names no subcommand the line is already wrong.
        if (at.options_over || at.took_positional) return out;
        for (const auto& sub : at.command->subcommands) add_if_prefixed(out, sub.name, sub.about, current);
        // If the shorthand rewrites "root sub" to "root group sub", then sub is also offered at
        // the top level, with a duplicate dropped by add_if_prefixed.
        if (at.command == &tree) {
            // A subcommand of a group that the shorthand lifts to the top.
            for (const auto& group : tree.subcommands) {
                for (const auto& sub : group.subcommands) {
                    const std::vector<std::string> lifted = shorthand({root.name, sub.name});
                    if (lifted == std::vector<std::string>{root.name, group.name, sub.name})
                        add_if_prefixed(out, sub.name, sub.about, current);
                }
            }
        }
        return out;
    }
    for (const auto& arg : at.command->args) {
        if (arg.kind != ArgDef::Kind::Positional || arg.completes == ValueSource::None) continue;
        for (auto& value : values(arg.completes)) {
            // Words that start with '-' are dropped because they would read as options. Words with
            // control bytes are dropped entirely, while a help text with control bytes is only
            // emptied, so its word can still be offered.
            if (value.word.empty() || value.word.front() == '-' || !is_plain_text(value.word)) continue;
            if (!is_plain_text(value.help)) value.help.clear();
            add_if_prefixed(out, std::move(value.word), std::move(value.help), current);
        }
    }
    return out;
}

std::string format_candidates(const std::vector<Candidate>& candidates) {
    std::string text;
    for (const auto& c : candidates) text += c.word + "\t" + c.help + "\n";
    return text;
}

Status run_completion(std::string_view mode, const std::vector<std::string>& argv, const Rewrite& shorthand,
                      const ValueLister& values) {
    std::string text;
    if (const auto shell = shell_named(mode)) {
        text = completion_script(*shell);
    } else if (mode == COMPLETE_MODE) {
        // argv[0] is the program name and is dropped. An empty argv yields no words, and the
        // current word then becomes "".
        const std::vector<std::string> words(argv.empty() ? argv.end() : argv.begin() + 1, argv.end());
        text = format_candidates(complete(kestrix_app(), words, shorthand, values));
    } else {
        // Any mode other than a shell name or COMPLETE_MODE is an error, and nothing is written in
        // that case.
        return fail("KESTRIX_COMPLETE must be bash, zsh or fish");
    }
    // errno is cleared so that a failed write or flush without an errno is reported as EIO.
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0)
        return fail(Error::from_errno(errno ? errno : EIO).context("Failed to print the completion"));
    return {};
}

}  // namespace kx::cli
