/*
 * Connects the tracker's three cluster services to the track-level code. Discovery and pattern
 * building forward directly, and the spawner gives each pod a detached thread. On that thread,
 * run_log_stream starts a fresh LogStream over the kubectl follow command for every run.
 * ClientLogRun adapts LogStream to the LogRun interface, so the loop drives every run through
 * next_line, kill, finish and pod_not_found.
 */
#include "commands/kube/track/tui/kube.h"

#include "commands/kube/track/kubectl.h"
#include "commands/kube/track/log_lines.h"
#include "commands/kube/track/tui/log_stream.h"
#include "commands/kube/track/tui/threads.h"

namespace kx::kube::track::tui {

namespace {

class ClientLogRun final : public LogRun {
public:
    explicit ClientLogRun(LogStream stream) : stream_(std::move(stream)) {}
    Result<std::optional<std::string>> next_line() override { return stream_.next_line(); }
    void kill() override { stream_.kill(); }
    void finish() override { stream_.finish(); }
    bool pod_not_found() const override { return stream_.pod_not_found(); }

private:
    LogStream stream_;
};

}  // namespace

StartLogRun start_client_run(proc::Command command) {
    // The command is moved into the closure once, so each call of the returned starter launches a
    // new client over the same command, one per run.
    return [command = std::move(command)]() -> Result<std::unique_ptr<LogRun>> {
        auto stream = LogStream::start(command);
        if (!stream) return fail(std::move(stream.error()));
        return std::make_unique<ClientLogRun>(std::move(*stream));
    };
}

Result<std::vector<PodInfo>> KubePodDiscovery::find_matching_pods(const PodPatterns& patterns) const {
    return track::find_matching_pods(patterns);
}

PodPattern KubePatternToRegex::build(std::string_view pattern) const { return pod_pattern_regex(pattern); }

void KubectlLogSpawner::spawn(const PodInfo& pod, LogStreamOptions options) const {
    // The starter, key and options are captured by value, so the detached thread owns them after
    // spawn returns and needs no reference to `pod`.
    spawn_detached([start = start_client_run(kubectl::follow_logs(pod.namespace_, pod.name)), key = pod_key(pod),
                    options = std::move(options)] { run_log_stream(key, options, start); });
}

}  // namespace kx::kube::track::tui
