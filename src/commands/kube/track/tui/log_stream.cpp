#include "commands/kube/track/tui/log_stream.h"

#include "commands/kube/track/log_lines.h"
#include "commands/kube/track/tui/state.h"
#include "commands/kube/track/tui/threads.h"

namespace kx::kube::track::tui {

namespace {

bool still_wanted(const LogStreamOptions& options) { return options.running->load() && options.alive->load(); }

// Reads one run to its end or until the stream must stop. Lines wait in
// `box` for the interface, cut to what a pane keeps.
void pump(const std::string& key, const LogStreamOptions& options, LogRun& run,
          const std::shared_ptr<PendingLines>& box) {
    bool in_traceback = false;
    while (true) {
        auto item = run.next_line();
        if (!still_wanted(options) || !item) {
            run.kill();
            return;
        }
        if (!*item) return;  // end of output: the command is ending by itself
        std::string& line = **item;
        if (options.err_only && !should_show_line(line, in_traceback)) continue;
        if (box->put(bounded_pane_line(std::move(line))) && !options.sender.send(LogLines{key, box})) {
            run.kill();
            return;
        }
    }
}

}  // namespace

void run_log_stream(const std::string& key, const LogStreamOptions& options, const StartLogRun& start,
                    std::chrono::milliseconds restart_delay) {
    const auto box = std::make_shared<PendingLines>(MAX_PANE_LINES);
    if (options.running->load()) {
        while (options.alive->load()) {
            auto run = start();
            if (!run) break;
            // A quit between the start and here has missed this run, whose
            // client may have been started after the others were killed.
            if (options.running->load())
                pump(key, options, **run, box);
            else
                (*run)->kill();
            (*run)->finish();
            // A pod that no longer exists is not asked for again; its pane
            // stays, and a discovery that lists it again follows it afresh.
            if ((*run)->pod_not_found()) break;
            if (!still_wanted(options)) break;
            if (!sleep_while_running(*options.running, restart_delay)) break;
            if (options.unlisted_keys->contains(key)) break;
        }
    }
    options.streaming_keys->erase(key);
}

void stop_log_clients() { LogStream::kill_all(); }

}  // namespace kx::kube::track::tui
