/*
 * Parses an argument vector against a command tree one level at a time. parse_command_line adds
 * the built-ins and runs a Level for the root. Each Level reads words from the shared Context
 * cursor and hands off to a new Level when a word names a subcommand, so every word is read once
 * by exactly one level. Flags, option values, parsed numbers and the chosen subcommand path
 * collect in the shared Matches. A help request or an error ends parsing at once with a Stop
 * carrying an exit status, a flag set for errors, and the styled text; on success the Matches are
 * returned.
 */
#include "cli/parser.h"

#include <algorithm>
#include <cstddef>
#include <string_view>
#include <utility>

#include "cli/help.h"
#include "cli/number.h"
#include "term/sanitize.h"

namespace kx::cli {

namespace {

// Must match help.cpp's HELP_ID, the id with_builtins gives the -h flag.
constexpr std::string_view HELP_ID = "help";

// A word the parser reads as an option (or the separator) rather than a value.
// A lone "-" is a value: tools take it to mean standard input.
bool looks_like_option(std::string_view word) { return word.size() >= 2 && word.front() == '-'; }

// "-1" after an option is its (probably wrong) value, not an option: no
// option is named by a digit, and the value's own check explains the fault.
bool looks_like_negative_number(std::string_view word) {
    // True for "-1" or "-5x", false for "-x" and "-". Used only where an option looks for its
    // value in the next word.
    return word.size() >= 2 && word.front() == '-' && word[1] >= '0' && word[1] <= '9';
}

// argv is held by reference and must outlive parsing. next starts at 1 to skip the program name.
// One Context is shared by every Level on the path, so the cursor and matches carry over into
// subcommands.
struct Context {
    const std::vector<std::string>& argv;
    std::size_t next = 1;
    Matches matches;
};

// Each Level holds the state of a single command: which positional is being filled, which
// arguments were already given, and whether -- has been seen. That state stays with the level, so
// after a handoff a subcommand starts fresh.
class Level {
public:
    Level(Context& ctx, const CommandDef& cmd, std::string path) : ctx_(ctx), cmd_(cmd), path_(std::move(path)) {
        for (const auto& arg : cmd_.args)
            if (arg.kind == ArgDef::Kind::Positional) positionals_.push_back(&arg);
    }

    // Parses the words from ctx.next on; nothing on success.
    std::optional<Stop> run();

private:
    std::optional<Stop> on_long(const std::string& word);
    std::optional<Stop> on_short(const std::string& word);
    std::optional<Stop> on_positional(const std::string& word);
    std::optional<Stop> on_help_command(const CommandDef& help);
    std::optional<Stop> finish();
    // Marks arg as given; an error when it already was.
    std::optional<Stop> mark_given(const ArgDef& arg);
    // Reads the option's value from the next word; an error when there is none.
    std::optional<Stop> take_next_value(const ArgDef& arg);
    std::optional<Stop> store(const ArgDef& arg, const std::string& value);

    // Help is not an error: exit status 0 and the error flag clear.
    Stop help() const { return Stop{0, false, help_page(cmd_, path_)}; }
    Stop error(StyledText message, StyledText note = {}) const;
    Stop unexpected(const std::string& word, bool tip) const;
    Stop unrecognized(const std::string& word) const;

    Context& ctx_;
    const CommandDef& cmd_;
    std::string path_;
    std::vector<const ArgDef*> positionals_;
    std::size_t positional_index_ = 0;
    std::vector<std::string> given_;
    bool options_ended_ = false;
};

// Every error has the same layout: "error: " and the message, an optional note after a blank line,
// this command's usage line, then a hint to try --help. All of them exit with status 2.
Stop Level::error(StyledText message, StyledText note) const {
    StyledText text;
    text.add("error:", Style::Error).add(" ").append(message).newline();
    if (!note.empty()) text.newline().append(note).newline();
    text.newline().add("Usage:", Style::Heading).add(" ").append(usage_line(cmd_, path_)).newline();
    text.newline().add("For more information, try '").add("--help", Style::Literal).add("'.").newline();
    return Stop{2, true, std::move(text)};
}

// Words from the command line are bytes, not necessarily text: the
// messages quote them as one line of text, with no escape sequence.
Stop Level::unexpected(const std::string& raw, bool tip) const {
    // Sanitized once and used in both the message and the tip.
    const std::string word = term::sanitize_line(raw);
    StyledText message;
    message.add("unexpected argument '").add(word, Style::Invalid).add("' found");
    StyledText note;
    if (tip) {
        note.add("  ").add("tip:", Style::Valid).add(" to pass '").add(word, Style::Invalid);
        note.add("' as a value, use '").add("-- " + word, Style::Valid).add("'");
    }
    return error(std::move(message), std::move(note));
}

Stop Level::unrecognized(const std::string& word) const {
    StyledText message;
    message.add("unrecognized subcommand '").add(term::sanitize_line(word), Style::Invalid).add("'");
    return error(std::move(message));
}

// Only the first -- is the separator; a later one is handled like any other word. Once a
// subcommand is found, the child level parses the rest and its result is returned directly, so
// this level's finish (required and default checks) never runs.
std::optional<Stop> Level::run() {
    while (ctx_.next < ctx_.argv.size()) {
        const std::string& word = ctx_.argv[ctx_.next++];
        if (!options_ended_ && word == "--") {
            options_ended_ = true;
            continue;
        }
        std::optional<Stop> stop;
        if (!options_ended_ && looks_like_option(word)) {
            stop = word.starts_with("--") ? on_long(word) : on_short(word);
        } else if (!options_ended_ && !cmd_.subcommands.empty()) {
            // At a level with subcommands, any non-option word must name one exactly; there is no
            // prefix matching, and a typo ends parsing with an error.
            auto sub = std::ranges::find(cmd_.subcommands, word, &CommandDef::name);
            if (sub == cmd_.subcommands.end()) return unrecognized(word);
            if (sub->is_help_command) return on_help_command(*sub);
            ctx_.matches.path.push_back(sub->name);
            return Level(ctx_, *sub, path_ + " " + sub->name).run();
        } else {
            stop = on_positional(word);
        }
        if (stop) return stop;
    }
    return finish();
}

// "--tag=app:1" splits into the name "tag" and the value "app:1", and "--tag=" gives an empty
// value. The check for a value on a flag runs before the help check, so "--help=x" is an error
// rather than help. Help is checked before mark_given, so a repeated --help still prints help.
std::optional<Stop> Level::on_long(const std::string& word) {
    const std::string_view body = std::string_view(word).substr(2);
    const auto eq = body.find('=');
    const std::string_view name = body.substr(0, eq);
    std::optional<std::string> attached;
    if (eq != std::string_view::npos) attached = std::string(body.substr(eq + 1));

    // An exact match on the long name only; abbreviated long options are not accepted.
    auto arg = std::ranges::find_if(cmd_.args, [&](const ArgDef& a) {
        return a.kind != ArgDef::Kind::Positional && !a.long_name.empty() && a.long_name == name;
    });
    if (arg == cmd_.args.end()) return unexpected(word, true);
    if (arg->kind == ArgDef::Kind::Flag && attached) {
        StyledText message;
        message.add("unexpected value '").add(term::sanitize_line(*attached), Style::Invalid).add("' for '");
        message.add(arg_display(*arg), Style::Literal).add("' found; no more were expected");
        return error(std::move(message));
    }
    if (arg->id == HELP_ID) return help();
    if (auto stop = mark_given(*arg)) return stop;
    if (arg->kind == ArgDef::Kind::Flag) return std::nullopt;
    return attached ? store(*arg, *attached) : take_next_value(*arg);
}

// Reads a cluster one letter at a time, so "-vy" sets both flags. An unknown letter anywhere
// rejects the whole word, and the error quotes the whole word.
std::optional<Stop> Level::on_short(const std::string& word) {
    for (std::size_t i = 1; i < word.size(); ++i) {
        const char c = word[i];
        auto arg = std::ranges::find_if(cmd_.args, [&](const ArgDef& a) {
            return a.kind != ArgDef::Kind::Positional && a.short_name != 0 && a.short_name == c;
        });
        if (arg == cmd_.args.end()) return unexpected(word, true);
        if (arg->id == HELP_ID) return help();
        if (auto stop = mark_given(*arg)) return stop;
        if (arg->kind == ArgDef::Kind::Flag) continue;
        // The rest of the word is the value ("-tapp:1", "-t=app:1"), or the next word is.
        std::string_view rest = std::string_view(word).substr(i + 1);
        // "-t" on its own takes the following word as its value.
        if (rest.empty()) return take_next_value(*arg);
        // One leading '=' is dropped: "-n=5" and "-n5" both store "5", and "-n==5" stores "=5".
        if (rest.front() == '=') rest.remove_prefix(1);
        return store(*arg, std::string(rest));
    }
    return std::nullopt;
}

// A many positional takes every later word until its terminator. The terminator word is not stored
// and moves on to the next positional. Words beyond the last positional are unexpected, and the
// error gives no tip about --.
std::optional<Stop> Level::on_positional(const std::string& word) {
    if (positional_index_ >= positionals_.size()) return unexpected(word, false);
    const ArgDef& arg = *positionals_[positional_index_];
    if (arg.terminator && word == *arg.terminator) {
        ++positional_index_;
        return std::nullopt;
    }
    if (!arg.multiple) ++positional_index_;
    return store(arg, word);
}

// The help subcommand's own words are parsed in a separate Context that starts at the same cursor,
// so its "command" values never reach the real matches. The names are then followed down from this
// command: "kestrix help docker build" prints the page of "kestrix docker build". An unknown name
// is reported against the command reached so far, with that command's usage line.
std::optional<Stop> Level::on_help_command(const CommandDef& help) {
    const std::string help_path = path_ + " " + help.name;
    Context sub_ctx{ctx_.argv, ctx_.next, {}};
    if (auto stop = Level(sub_ctx, help, help_path).run()) return stop;

    const CommandDef* target = &cmd_;
    std::string target_path = path_;
    for (const auto& name : sub_ctx.matches.list("command")) {
        auto sub = std::ranges::find(target->subcommands, name, &CommandDef::name);
        if (sub == target->subcommands.end()) return Level(ctx_, *target, target_path).unrecognized(name);
        target = &*sub;
        target_path += " " + name;
    }
    return Stop{0, false, help_page(*target, target_path)};
}

std::optional<Stop> Level::finish() {
    // A group left without a subcommand prints its help page as an error with status 2.
    if (!cmd_.subcommands.empty() && cmd_.subcommand_required) return Stop{2, true, help_page(cmd_, path_)};

    StyledText missing;
    for (const auto& arg : cmd_.args) {
        // A required argument counts as given if it has any stored value or is a given flag.
        if (arg.required && !ctx_.matches.values.contains(arg.id) && !ctx_.matches.flags.contains(arg.id))
            missing.add("\n  ").add(arg_display(arg), Style::Literal);
    }
    if (!missing.empty()) {
        StyledText message;
        message.add("the following required arguments were not provided:").append(missing);
        return error(std::move(message));
    }

    // Defaults are filled only after the required check, and only for arguments given no value.
    // With watch and no -n, "2" is stored and the number 2 is recorded.
    for (const auto& arg : cmd_.args) {
        if (!arg.default_value || ctx_.matches.values.contains(arg.id)) continue;
        // A default goes through the same value check as a given value.
        if (auto stop = store(arg, *arg.default_value)) return stop;
    }
    return std::nullopt;
}

// Duplicates are counted per level and per id. Positionals never come here, so a many positional
// can repeat. Flags are recorded at this point; an option's value is recorded later by store.
std::optional<Stop> Level::mark_given(const ArgDef& arg) {
    if (std::ranges::find(given_, arg.id) != given_.end()) {
        StyledText message;
        message.add("the argument '").add(arg_display(arg), Style::Literal).add("' cannot be used multiple times");
        return error(std::move(message));
    }
    given_.push_back(arg.id);
    if (arg.kind == ArgDef::Kind::Flag) ctx_.matches.flags.insert(arg.id);
    return std::nullopt;
}

std::optional<Stop> Level::take_next_value(const ArgDef& arg) {
    const bool none_left = ctx_.next >= ctx_.argv.size();
    // A following word such as "--x" or "-v" is refused as the value. "-5" is taken, and parse_u64
    // then rejects it as an invalid digit with a clearer message. A lone "-" is accepted as a
    // value.
    if (none_left || (looks_like_option(ctx_.argv[ctx_.next]) && !looks_like_negative_number(ctx_.argv[ctx_.next]))) {
        StyledText message;
        message.add("a value is required for '").add(arg_display(arg), Style::Literal).add("' but none was supplied");
        return error(std::move(message));
    }
    return store(arg, ctx_.argv[ctx_.next++]);
}

// For a U64 argument, the parsed number goes into numbers and the raw text still goes into values,
// so list and value also see it. A value that fails to parse is not stored.
std::optional<Stop> Level::store(const ArgDef& arg, const std::string& value) {
    if (arg.type == ValueType::U64) {
        auto parsed = parse_u64(value);
        if (const auto* reason = std::get_if<std::string>(&parsed)) {
            StyledText message;
            message.add("invalid value '").add(term::sanitize_line(value), Style::Invalid).add("' for '");
            message.add(arg_display(arg), Style::Literal).add("': " + *reason);
            return error(std::move(message));
        }
        ctx_.matches.numbers[arg.id] = std::get<std::uint64_t>(parsed);
    }
    ctx_.matches.values[arg.id].push_back(value);
    return std::nullopt;
}

}  // namespace

// The base builder: option and positional start from it and then change the kind and value name.
ArgDef flag(std::string id, char short_name, std::string long_name, std::string help) {
    ArgDef arg;
    arg.kind = ArgDef::Kind::Flag;
    arg.id = std::move(id);
    arg.short_name = short_name;
    arg.long_name = std::move(long_name);
    arg.help = std::move(help);
    return arg;
}

ArgDef option(std::string id, char short_name, std::string long_name, std::string value_name, std::string help) {
    ArgDef arg = flag(std::move(id), short_name, std::move(long_name), std::move(help));
    arg.kind = ArgDef::Kind::Option;
    arg.value_name = std::move(value_name);
    return arg;
}

ArgDef positional(std::string id, std::string value_name, std::string help) {
    ArgDef arg = flag(std::move(id), 0, "", std::move(help));
    arg.kind = ArgDef::Kind::Positional;
    arg.value_name = std::move(value_name);
    return arg;
}

// The first value only; nothing when the id was never stored.
std::optional<std::string> Matches::value(const std::string& id) const {
    auto it = values.find(id);
    if (it == values.end() || it->second.empty()) return std::nullopt;
    return it->second.front();
}

// Returns a copy, which is empty when the id is absent.
std::vector<std::string> Matches::list(const std::string& id) const {
    auto it = values.find(id);
    return it == values.end() ? std::vector<std::string>{} : it->second;
}

// Set only for U64 arguments that parsed, including ones filled from a default.
std::optional<std::uint64_t> Matches::number(const std::string& id) const {
    auto it = numbers.find(id);
    if (it == numbers.end()) return std::nullopt;
    return it->second;
}

ParseResult parse_command_line(const CommandDef& root, const std::vector<std::string>& argv) {
    const CommandDef full = with_builtins(root);
    Context ctx{argv, 1, {}};
    // With an empty argv the root's name stands in as the program name, and the loop in run reads
    // no words because next starts at 1.
    const std::string program = argv.empty() ? root.name : argv[0];
    if (auto stop = Level(ctx, full, program).run()) return std::move(*stop);
    return std::move(ctx.matches);
}

// Uses the same built-ins as parsing, so this page matches what "-h" prints at the top level.
StyledText root_help(const CommandDef& root, const std::string& program) {
    return help_page(with_builtins(root), program);
}

}  // namespace kx::cli
