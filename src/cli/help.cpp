/*
 * Renders help pages and usage lines for a CommandDef, and adds the built-in -h flag and help
 * subcommand to a tree. help_page sorts subcommands, positionals and options into Sections of
 * Entry rows. It measures the widest left column of each group of sections with display_width, and
 * render_sections pads every help text out to that column. Left columns are StyledText so literals
 * and headings keep their styles, while widths are taken from the plain text. with_builtins has to
 * run first, or the pages leave out -h and help.
 */
#include "cli/help.h"

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

#include "utils/display_width.h"

namespace kx::cli {

namespace {

// Has the same value as the parser's own HELP_ID; both find the built-in flag by this id.
constexpr const char* HELP_ID = "help";
constexpr const char* INDENT = "  ";
constexpr std::size_t GAP = 2;  // spaces between the widest entry and its help

struct Entry {
    StyledText left;
    std::string help;
};

struct Section {
    std::string heading;
    std::vector<Entry> entries;
};

// Columns on screen.
std::size_t display_width(const std::string& text) { return static_cast<std::size_t>(text_width::display_width(text)); }

// "<NAME>" when required, "[NAME]" when optional, with "..." when it takes many values: the
// required many positional of watch becomes "<COMMAND>...".
std::string positional_form(const ArgDef& arg) {
    std::string form = arg.required ? "<" + arg.value_name + ">" : "[" + arg.value_name + "]";
    if (arg.multiple) form += "...";
    return form;
}

// Lets usage_line ignore the built-in flag, so a command whose only option is -h shows no
// [OPTIONS].
bool is_help_flag(const ArgDef& arg) { return arg.kind == ArgDef::Kind::Flag && arg.id == HELP_ID; }

// The flag is_help_command makes the parser hand this subcommand to on_help_command instead of
// descending into it as a normal command. Its optional many positional collects the path of
// command names to describe.
CommandDef help_subcommand() {
    CommandDef help{
        .name = "help",
        .about = "Print this message or the help of the given subcommand(s)",
        .subcommands = {},
        .args = {positional("command", "COMMAND", "Print help for the subcommand(s)").many()},
    };
    help.is_help_command = true;
    return help;
}

// Builds the left column, e.g. "-n, --interval <INTERVAL>". A long-only flag becomes "
// --dry-run", and its four spaces match the width of "-n, ".
Entry option_entry(const ArgDef& arg) {
    Entry entry;
    if (arg.short_name != 0) {
        entry.left.add(std::string("-") + arg.short_name, Style::Literal);
        if (!arg.long_name.empty()) entry.left.add(", ");
    } else {
        // Long-only options line up with the long forms of the others.
        entry.left.add("    ");
    }
    if (!arg.long_name.empty()) entry.left.add("--" + arg.long_name, Style::Literal);
    if (arg.kind == ArgDef::Kind::Option) entry.left.add(" <" + arg.value_name + ">");
    entry.help = arg.help;
    // The default goes after one space, or stands alone when the help text is empty, e.g. "Seconds
    // between runs [default: 2]".
    if (arg.default_value) entry.help += (entry.help.empty() ? "" : " ") + ("[default: " + *arg.default_value + "]");
    return entry;
}

// width must be at least every entry's own width, which widest over the same sections guarantees;
// a smaller width would underflow the padding count. A section with no entries prints nothing, not
// even its heading. An entry with no help gets no padding, so the line has no trailing spaces.
void render_sections(StyledText& out, const std::vector<Section>& sections, std::size_t width) {
    for (const auto& section : sections) {
        if (section.entries.empty()) continue;
        out.newline().add(section.heading, Style::Heading).newline();
        for (const auto& entry : section.entries) {
            out.add(INDENT).append(entry.left);
            if (!entry.help.empty()) {
                // Padding is width minus the entry's width plus GAP. In update, the widest entry
                // is 13 columns ("[PACKAGES]...", "    --dry-run", "-v, --verbose"), so "-y" gets
                // 13 - 2 + 2 = 13 spaces.
                out.add(std::string(width - display_width(entry.left.plain()) + GAP, ' ')).add(entry.help);
            }
            out.newline();
        }
    }
}

std::size_t widest(const std::vector<Section>& sections) {
    std::size_t width = 0;
    for (const auto& section : sections)
        for (const auto& entry : section.entries) width = std::max(width, display_width(entry.left.plain()));
    return width;
}

}  // namespace

// Children are completed first. The help subcommand added here also gets -h, but it has no
// subcommands, so it gets no help of its own. It goes after the real subcommands, so it lists
// last. Each call appends again, so the raw tree must go through this once only.
CommandDef with_builtins(CommandDef cmd) {
    for (auto& sub : cmd.subcommands) sub = with_builtins(std::move(sub));
    if (!cmd.subcommands.empty()) cmd.subcommands.push_back(with_builtins(help_subcommand()));
    cmd.args.push_back(flag(HELP_ID, 'h', "help", "Print help"));
    return cmd;
}

// Prefers the long form: "--interval <INTERVAL>", and "-y" only for a short-only flag. A
// positional uses its usage form.
std::string arg_display(const ArgDef& arg) {
    if (arg.kind == ArgDef::Kind::Positional) return positional_form(arg);
    std::string name = arg.long_name.empty() ? std::string("-") + arg.short_name : "--" + arg.long_name;
    if (arg.kind == ArgDef::Kind::Option) name += " <" + arg.value_name + ">";
    return name;
}

// For watch: "kestrix watch [OPTIONS] <COMMAND>...". A group, which requires a subcommand, ends in
// " <COMMAND>".
StyledText usage_line(const CommandDef& cmd, const std::string& path) {
    StyledText out;
    out.add(path, Style::Literal);
    const bool has_options = std::ranges::any_of(
        cmd.args, [](const ArgDef& a) { return a.kind != ArgDef::Kind::Positional && !is_help_flag(a); });
    if (has_options) out.add(" [OPTIONS]");
    for (const auto& arg : cmd.args)
        if (arg.kind == ArgDef::Kind::Positional) out.add(" " + positional_form(arg));
    if (!cmd.subcommands.empty()) out.add(cmd.subcommand_required ? " <COMMAND>" : " [COMMAND]");
    return out;
}

// The about text and its blank line are left out when about is empty.
StyledText help_page(const CommandDef& cmd, const std::string& path) {
    StyledText out;
    if (!cmd.about.empty()) out.add(cmd.about).newline().newline();
    out.add("Usage:", Style::Heading).add(" ").append(usage_line(cmd, path)).newline();

    std::vector<Section> commands{{"Commands:", {}}};
    for (const auto& sub : cmd.subcommands) {
        Entry entry;
        entry.left.add(sub.name, Style::Literal);
        entry.help = sub.about;
        commands[0].entries.push_back(std::move(entry));
    }
    std::vector<Section> arguments{{"Arguments:", {}}, {"Options:", {}}};
    for (const auto& arg : cmd.args) {
        if (arg.kind == ArgDef::Kind::Positional) {
            Entry entry;
            entry.left.add(positional_form(arg));
            entry.help = arg.help;
            arguments[0].entries.push_back(std::move(entry));
        } else {
            arguments[1].entries.push_back(option_entry(arg));
        }
    }
    // Subcommands get their own column; arguments and options share one.
    render_sections(out, commands, widest(commands));
    render_sections(out, arguments, widest(arguments));
    return out;
}

}  // namespace kx::cli
