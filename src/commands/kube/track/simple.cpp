#include "commands/kube/track/simple.h"

#include <system_error>
#include <thread>
#include <utility>

#include <fmt/format.h>

#include "commands/kube/track/kubectl.h"
#include "commands/kube/track/log_lines.h"
#include "platform/signals.h"
#include "platform/streams.h"
#include "platform/terminal.h"
#include "term/sanitize.h"
#include "utils/colors.h"

namespace kx::kube::track::simple {

namespace {

constexpr std::string_view SEPARATOR =
    "━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━";  // 40 × U+2501
using colors::BOLD;
using colors::RESET;

// Whether the latest listing left the pod out.
bool unlisted(Shared& shared, const std::string& key) {
    std::lock_guard lock(shared.followed_mutex);
    return shared.unlisted.contains(key);
}

// Marks the followed pods a listing left out, and only those.
void note_listing(Shared& shared, const std::vector<PodInfo>& found) {
    std::set<std::string> listed;
    for (const auto& pod : found) listed.insert(pod_key(pod));
    std::lock_guard lock(shared.followed_mutex);
    shared.unlisted.clear();
    for (const auto& key : shared.followed)
        if (!listed.contains(key)) shared.unlisted.insert(key);
}

// One follower: the pod it follows and the shared state of the run.
class Follower {
public:
    Follower(const PodInfo& pod, std::shared_ptr<Shared> shared)
        : key_(pod_key(pod)),
          colour_(pod_colour(pod.pattern_index)),
          command_(shared->services.log_command(pod)),
          on_terminal_(shared->output.use_colour),
          shared_(std::move(shared)) {}

    void run() {
        while (shared_->flag.running()) {
            auto stream = LogStream::start(command_);
            if (!stream) {
                shared_->services.write_err(follow_failed_message(key_, stream.error().message()));
                break;
            }
            // A run that stops before its end (Ctrl-C, unreadable output,
            // standard output gone) kills the client rather than wait for a
            // pod that may print nothing for hours. A stop between the check
            // above and the start has missed this client: it is killed here.
            if (!shared_->flag.running() || !pump(*stream)) stream->kill();
            stream->finish();
            // A pod that no longer exists is not asked for again; should it
            // come back, a re-discovery follows it afresh.
            if (stream->pod_not_found()) break;
            if (!shared_->flag.sleep_for(shared_->services.restart_delay)) break;
            if (unlisted(*shared_, key_)) break;
        }
        std::lock_guard lock(shared_->followed_mutex);
        shared_->followed.erase(key_);
        shared_->unlisted.erase(key_);
    }

private:
    // Reads one run of the log command. Lines that came in with one read go
    // out with one write. Returns true when the output simply ended.
    bool pump(LogStream& stream) {
        bool in_traceback = false;
        for (;;) {
            batch_.clear();
            auto item = stream.next_line_view();
            for (;;) {
                if (!shared_->flag.running()) return false;
                if (!item) {
                    write_batch();
                    return false;
                }
                if (!*item) return write_batch();
                const std::string_view line = **item;
                if (!shared_->err_only || should_show_line(line, in_traceback)) {
                    if (on_terminal_)
                        append_for_terminal(batch_, line);
                    else
                        batch_.append(line);
                    batch_.push_back('\n');
                }
                if (!stream.line_ready()) break;
                item = stream.next_line_view();
            }
            if (!write_batch()) return false;
        }
    }

    // Writes the batch under the output lock, after the pod's header if
    // another pod wrote last. False when standard output can no longer be
    // written; the whole run is stopped then.
    bool write_batch() {
        if (batch_.empty()) return true;
        Shared& s = *shared_;
        std::lock_guard lock(s.output_mutex);
        if (!s.flag.running()) return false;
        std::string header = header_before(s.output, key_, colour_);
        if (!header.empty()) header.append(batch_);
        auto written = s.services.write_out(header.empty() ? std::string_view(batch_) : std::string_view(header));
        if (written && *written) return true;
        if (!written) {
            std::lock_guard end(s.end_mutex);
            if (!s.output_error)
                s.output_error = std::move(written.error()).context("Failed to write logs to standard output");
        }
        s.flag.stop();
        return false;
    }

    std::string key_;
    std::string colour_;
    proc::Command command_;
    bool on_terminal_;  // set once before any follower starts
    std::shared_ptr<Shared> shared_;
    std::string batch_;  // lines of one read, each with its line feed
};

// Claims the pod's key; false when a follower already has it.
bool claim(Shared& shared, const std::string& key) {
    std::lock_guard lock(shared.followed_mutex);
    return shared.followed.insert(key).second;
}

}  // namespace

std::string header(std::string_view key, std::string_view colour, bool use_colour) {
    if (!use_colour) return fmt::format("\n{0}\n {1}\n{0}\n", SEPARATOR, key);
    return fmt::format("\n{0}{1}{2}{3}\n{0}{1} {4}{3}\n{0}{1}{2}{3}\n", colour, BOLD, SEPARATOR, RESET,
                       term::sanitize_line(key));
}

void append_for_terminal(std::string& out, std::string_view line) {
    const std::size_t from = out.size();
    out.append(term::sanitize_colored(line));
    // A colour the pod left on must not run into the next pod's lines.
    if (out.find('\x1b', from) != std::string::npos) out.append(RESET);
}

std::string header_before(OutputState& state, std::string_view key, std::string_view colour) {
    if (state.last_pod == key) return {};
    state.last_pod = key;
    return header(key, colour, state.use_colour);
}

std::string follow_failed_message(std::string_view key, std::string_view start_error) {
    return fmt::format("\n{}{}[error]{} Failed to follow logs for {}: {}\n\n", colors::RED, BOLD, RESET,
                       term::sanitize_line(key), start_error);
}

void RunFlag::stop() {
    {
        std::lock_guard lock(mutex_);
        running_.store(false);
    }
    woken_.notify_all();
}

bool RunFlag::sleep_for(std::chrono::milliseconds period) {
    std::unique_lock lock(mutex_);
    woken_.wait_for(lock, period, [this] { return !running_.load(); });
    return running_.load();
}

Services Services::cluster() {
    Services s;
    s.log_command = [](const PodInfo& pod) { return kubectl::follow_logs(pod.namespace_, pod.name); };
    s.discover = [](const PodPatterns& patterns) { return find_matching_pods(patterns); };
    s.write_out = [](std::string_view bytes) { return streams::write_all(1, bytes); };
    s.write_err = [](std::string_view bytes) { (void)streams::write_all(2, bytes); };
    return s;
}

void spawn_log_follower(const PodInfo& pod, const std::shared_ptr<Shared>& shared) {
    try {
        std::thread([follower = Follower(pod, shared)]() mutable { follower.run(); }).detach();
    } catch (const std::system_error&) {
        {
            std::lock_guard lock(shared->followed_mutex);
            shared->followed.erase(pod_key(pod));
        }
        panic("failed to spawn thread");
    }
}

Status run_with(std::vector<PodInfo> pods, const PodPatterns& patterns, const std::shared_ptr<Shared>& shared) {
    for (const auto& pod : pods)
        if (claim(*shared, pod_key(pod))) spawn_log_follower(pod, shared);

    while (shared->flag.sleep_for(shared->services.rediscovery_interval)) {
        auto found = shared->services.discover(patterns);
        if (!found) continue;  // tried again next time, silently
        note_listing(*shared, *found);
        for (const auto& pod : *found) {
            if (!shared->flag.running()) break;
            if (claim(*shared, pod_key(pod))) spawn_log_follower(pod, shared);
        }
    }

    // Followers of quiet pods wait on their clients; ending the clients ends
    // them, and no client outlives the mode.
    LogStream::kill_all();
    std::lock_guard lock(shared->end_mutex);
    if (shared->output_error) return fail(*shared->output_error);
    return {};
}

Status run(std::vector<PodInfo> pods, PodPatterns patterns, bool err_only) {
    auto shared = std::make_shared<Shared>();
    shared->services = Services::cluster();
    shared->err_only = err_only;
    shared->output.use_colour = term_query::stdout_is_terminal();

    auto handler = sig::CtrlCHandler::install([shared] { shared->flag.stop(); });
    if (!handler) return fail(std::move(handler.error()).context("Failed to set Ctrl+C handler"));
    return run_with(std::move(pods), patterns, shared);
    // `handler` is dropped here: the previous Ctrl-C handling is back.
}

}  // namespace kx::kube::track::simple
