/*
 * Carries out `update`: it finds the project, turns patterns into chosen packages by fuzzy
 * matching and selection, and then either prints dry-run lines or runs the operations of
 * operations.h. Those run under a spinner display on standard error unless spinners are
 * suppressed. Each run creates its own VerboseLog and writes it out after the operation returns,
 * whether or not it succeeded, so the tools' output comes after the display instead of mixing with
 * it. For named packages, versions are read before the run and again after it, so each line can
 * show its change.
 */
#include "commands/update/update.h"

#include <map>

#include "commands/update/operations.h"
#include "platform/console_stream.h"
#include "platform/streams.h"
#include "utils/fuzzy.h"
#include "utils/multi_progress.h"
#include "utils/packages.h"
#include "utils/select.h"
#include "utils/spinner.h"

namespace kx::update {

namespace {

// Dry-run lines go to standard output; a reader that has gone away ends the
// command quietly.
Status print_dry_run(const std::string& text) {
    auto written = streams::write_all(1, text);
    if (!written) return fail(std::move(written.error()).context("Failed to write to standard output"));
    return {};
}

// Spinners are on unless the process console says they are suppressed.
bool spinners_on() { return !spinner::spinner_suppressed(console::Console::process()); }

Result<std::vector<std::string>> choose(const std::vector<std::string>& patterns,
                                        const std::vector<std::string>& candidates, bool dry_run, bool auto_select) {
    // A dry run never waits for a picker when there is nobody to answer it.
    const bool unattended = auto_select || dry_run;
    // One pattern chooses exactly one package, while more patterns may choose several, and
    // choosing none of those is an error.
    if (patterns.size() == 1) {
        auto one = unattended ? select::select_one_with_auto_select(candidates, auto_select)
                              : select::select_one(candidates);
        if (!one) return fail(std::move(one.error()));
        return std::vector<std::string>{std::move(*one)};
    }
    auto many = unattended ? select::select_many_with_auto_select(candidates, auto_select)
                           : select::select_many(candidates);
    if (!many) return fail(std::move(many.error()));
    if (many->empty()) return fail("No packages selected");
    return many;
}

}  // namespace

Status update_all(project::ProjectType type, bool dry_run, bool verbose) {
    if (dry_run) return print_dry_run(dry_run_all(type));
    VerboseLog log(verbose);
    // The lambda captures the log by reference, so the same log collects output whether the
    // display or a direct call runs it.
    auto op = [&] { return update_all_op(type, tools::system_runner(), log); };
    Status result;
    if (spinners_on()) {
        auto display = multi_progress::multi_progress_stderr();
        result = multi_progress::run_header_spinner(display, "Updating all packages...", "✓ Updated", "✗ Failed", op);
    } else {
        result = op();
    }
    // Written after the display has finished, and also when the result is a failure.
    log.write_out();
    return result;
}

Status update_packages(project::ProjectType type, const std::vector<packages::Target>& targets, bool dry_run,
                       bool verbose) {
    std::vector<std::string> names, specs;
    // Maps each plain name to the spec its version is read with after the update; emplace keeps
    // the first target if two share a name.
    std::map<std::string, std::string, std::less<>> spec_after;
    for (const auto& target : targets) {
        names.push_back(target.name);
        specs.push_back(target.spec);
        spec_after.emplace(target.name, target.spec_after);
    }
    // A name the tool would take for an option stops everything here, before
    // any version is read or a line is drawn.
    auto planned = dry_run_named(type, specs);
    if (!planned) return fail(std::move(planned.error()));
    if (dry_run) return print_dry_run(*planned);
    VerboseLog log(verbose);
    auto op = [&] { return update_named_op(type, specs, tools::system_runner(), log); };
    Status result;
    if (spinners_on()) {
        multi_progress::VersionsBefore before;
        for (const auto& target : targets) {
            auto version = packages::get_installed_version(type, target.spec);
            // A version that cannot be read, or a failed read, becomes nullopt instead of an
            // error, so the display still starts.
            before[target.name] = version ? *version : std::nullopt;
        }
        auto read_after = [&](project::ProjectType t, const std::string& name) {
            auto spec = spec_after.find(name);
            // A name without a recorded spec falls back to the name itself.
            return packages::get_installed_version(t, spec != spec_after.end() ? spec->second : name);
        };
        auto display = multi_progress::multi_progress_stderr();
        result = multi_progress::run_spinners_then_single_op(display, names, before, type, op, read_after);
    } else {
        result = op();
    }
    log.write_out();
    return result;
}

Status run(const std::vector<std::string>& packages, bool dry_run, bool auto_select, bool verbose) {
    auto type = project::require_project();
    if (!type) return fail(std::move(type.error()));
    if (packages.empty()) return update_all(*type, dry_run, verbose);

    auto listed = packages::list_entries(*type);
    if (!listed) return fail(std::move(listed.error()));
    std::vector<std::string> installed;
    for (const auto& entry : *listed) installed.push_back(entry.name);
    // Candidates come only from installed package names, so an uninstalled pattern matches
    // nothing.
    auto candidates = fuzzy::gather_candidates(installed, packages);
    if (candidates.empty()) return fail("No packages matched");
    auto chosen = choose(packages, candidates, dry_run, auto_select);
    if (!chosen) return fail(std::move(chosen.error()));
    // The lock file is read only for Cargo; every other project type passes an empty string.
    const std::string lock = *type == project::ProjectType::Cargo ? packages::read_cargo_lock() : std::string();
    return update_packages(*type, packages::targets(*type, *chosen, *listed, lock), dry_run, verbose);
}

}  // namespace kx::update
