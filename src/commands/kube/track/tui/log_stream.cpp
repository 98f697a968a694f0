#include "commands/kube/track/tui/log_stream.h"

#include <mutex>
#include <unordered_set>

#include "commands/kube/track/tui/threads.h"

namespace kx::kube::track::tui {

namespace {

// The runs whose commands are alive and not yet reaped. A run leaves the set
// before it is reaped, under the same lock a killer holds, so a kill never
// reaches a process id that has been reused.
struct LiveRuns {
    std::mutex mutex;
    std::unordered_set<LogRun*> runs;
};

LiveRuns& live_runs() {
    static LiveRuns* live = new LiveRuns;  // never destroyed: detached threads may outlive static destruction
    return *live;
}

class Registered {
public:
    explicit Registered(LogRun& run) : run_(run) {
        std::lock_guard lock(live_runs().mutex);
        live_runs().runs.insert(&run_);
    }
    Registered(const Registered&) = delete;
    Registered& operator=(const Registered&) = delete;
    ~Registered() {
        std::lock_guard lock(live_runs().mutex);
        live_runs().runs.erase(&run_);
    }

private:
    LogRun& run_;
};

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
            {
                const Registered live(**run);
                // A quit between the start and the registration has missed
                // this run; catch it here.
                if (options.running->load())
                    pump(key, options, **run);
                else
                    (*run)->kill();
            }
            (*run)->finish();
            if (!still_wanted(options)) break;
            if (!sleep_while_running(*options.running, restart_delay)) break;
        }
    }
    options.streaming_keys->erase(key);
}

void stop_log_clients() {
    std::lock_guard lock(live_runs().mutex);
    for (LogRun* run : live_runs().runs) run->kill();
}

}  // namespace kx::kube::track::tui
