#include "commands/kube/track/tui/kube.h"

#include "commands/kube/track/kubectl.h"
#include "commands/kube/track/tui/log_stream.h"
#include "commands/kube/track/tui/threads.h"

namespace kx::kube::track::tui {

namespace {

class KubectlLogRun final : public LogRun {
public:
    explicit KubectlLogRun(kubectl::LogStream stream) : stream_(std::move(stream)) {}
    Result<std::optional<std::string>> next_line() override { return stream_.next_line(); }
    void kill() override { stream_.kill(); }
    void finish() override { stream_.finish(); }

private:
    kubectl::LogStream stream_;
};

}  // namespace

Result<std::vector<PodInfo>> KubePodDiscovery::find_matching_pods(const PodPatterns& patterns) const {
    return track::find_matching_pods(patterns);
}

PodPattern KubePatternToRegex::build(std::string_view pattern) const { return pod_pattern_regex(pattern); }

void KubectlLogSpawner::spawn(const PodInfo& pod, LogStreamOptions options) const {
    spawn_detached([command = kubectl::follow_logs(pod.namespace_, pod.name), key = pod_key(pod),
                    options = std::move(options)] {
        const StartLogRun start = [&command]() -> Result<std::unique_ptr<LogRun>> {
            auto stream = kubectl::LogStream::start(command);
            if (!stream) return fail(std::move(stream.error()));
            return std::make_unique<KubectlLogRun>(std::move(*stream));
        };
        run_log_stream(key, options, start);
    });
}

}  // namespace kx::kube::track::tui
