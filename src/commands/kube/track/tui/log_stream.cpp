#include "commands/kube/track/tui/log_stream.h"

#include "commands/kube/track/tui/threads.h"

namespace kx::kube::track::tui {

namespace {

bool still_wanted(const LogStreamOptions& options) { return options.running->load() && options.alive->load(); }

// Reads one run to its end or until the stream must stop.
void pump(const std::string& key, const LogStreamOptions& options, LogRun& run) {
    bool in_traceback = false;
    while (true) {
        auto item = run.next_line();
        if (!still_wanted(options)) {
            run.kill();
            return;
        }
        if (!item) {
            run.kill();
            return;
        }
        if (!*item) return;  // end of output: the command is ending by itself
        std::string& line = **item;
        if (options.err_only && !should_show_line(line, in_traceback)) continue;
        if (!options.sender.send(LogLine{key, std::move(line)})) {
            run.kill();
            return;
        }
    }
}

}  // namespace

void run_log_stream(const std::string& key, const LogStreamOptions& options, const StartLogRun& start,
                    std::chrono::milliseconds restart_delay) {
    if (options.running->load()) {
        while (options.alive->load()) {
            auto run = start();
            if (!run) break;
            pump(key, options, **run);
            (*run)->finish();
            if (!still_wanted(options)) break;
            if (!sleep_while_running(*options.running, restart_delay)) break;
        }
    }
    options.streaming_keys->erase(key);
}

}  // namespace kx::kube::track::tui
