#include "commands/kube/track/kubectl.h"

#include "platform/pipe_read.h"
#include "term/utf8.h"
#include "utils/utf8.h"

namespace kx::kube::kubectl {

namespace {

constexpr const char* COLUMNS = "custom-columns=NAMESPACE:.metadata.namespace,NAME:.metadata.name";

// Past this much consumed data the buffer is compacted, so a long-running
// stream keeps only the unfinished line.
constexpr std::size_t COMPACT_AFTER = 64 * 1024;

// Log lines are nearly always ASCII, which is checked quickly; only other
// lines go through the full decoder.
Result<std::string_view> checked_line(std::string_view bytes) {
    if (term::is_ascii(bytes)) return bytes;
    if (auto decoded = utf8::decode(bytes); !decoded) return fail(std::move(decoded.error()));
    return bytes;
}

}  // namespace

proc::Command list_pods_with_timeout() {
    return proc::Command("kubectl", {"get", "pods", "-A", "-o", COLUMNS, "--no-headers", "--request-timeout=10s"});
}

proc::Command list_pods() { return proc::Command("kubectl", {"get", "pods", "-A", "-o", COLUMNS, "--no-headers"}); }

proc::Command describe_pod(const std::string& namespace_, const std::string& name) {
    return proc::Command("kubectl", {"describe", "pod", "--namespace=" + namespace_, "--", name});
}

proc::Command follow_logs(const std::string& namespace_, const std::string& name) {
    return proc::Command("kubectl", {"logs", "-f", "--tail=1000", "--namespace=" + namespace_, "--", name});
}

void LineSplitter::feed(std::string_view bytes) {
    if (start_ >= COMPACT_AFTER || start_ == pending_.size()) {
        pending_.erase(0, start_);
        scanned_ -= start_;
        start_ = 0;
    }
    pending_.append(bytes);
}

bool LineSplitter::has_line() const {
    if (pending_.find('\n', scanned_) != std::string::npos) return true;
    scanned_ = pending_.size();
    return false;
}

std::optional<Result<std::string_view>> LineSplitter::next_line() {
    const std::size_t lf = pending_.find('\n', scanned_);
    if (lf == std::string::npos) {
        scanned_ = pending_.size();
        return std::nullopt;
    }
    std::string_view line(pending_.data() + start_, lf - start_);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    start_ = scanned_ = lf + 1;
    return checked_line(line);
}

std::optional<Result<std::string_view>> LineSplitter::finish() {
    if (start_ >= pending_.size()) return std::nullopt;
    const std::string_view rest(pending_.data() + start_, pending_.size() - start_);
    start_ = scanned_ = pending_.size();
    return checked_line(rest);
}

Result<LogStream> LogStream::start(const proc::Command& command) {
    auto child = proc::spawn(command, proc::Input::Inherit, proc::Sink::Pipe, proc::Sink::Pipe);
    if (!child) return fail(std::move(child.error()));
    return LogStream(std::move(*child));
}

LogStream::~LogStream() {
    if (finished_ || child_.pid() <= 0) return;
    kill();
    finish();
}

Result<std::optional<std::string>> LogStream::next_line() {
    auto line = next_line_view();
    if (!line) return fail(std::move(line.error()));
    if (!*line) return std::optional<std::string>();
    return std::optional<std::string>(std::string(**line));
}

Result<std::optional<std::string_view>> LogStream::next_line_view() {
    char buffer[READ_BUFFER];
    for (;;) {
        if (auto line = splitter_.next_line()) {
            if (!*line) return fail(std::move(line->error()));
            return std::optional<std::string_view>(**line);
        }
        if (at_end_ || child_.stdout_fd() < 0) {
            at_end_ = true;
            auto last = splitter_.finish();
            if (!last) return std::optional<std::string_view>();
            if (!*last) return fail(std::move(last->error()));
            return std::optional<std::string_view>(**last);
        }
        auto n = pipe_read::read_some(child_.stdout_fd(), buffer, sizeof buffer);
        if (!n) {
            at_end_ = true;
            return fail(std::move(n.error()));
        }
        if (*n == 0) {
            at_end_ = true;
            continue;
        }
        splitter_.feed(std::string_view(buffer, *n));
    }
}

void LogStream::kill() { child_.kill(); }

void LogStream::finish() {
    if (finished_) return;
    finished_ = true;
    // wait() closes both pipes before it reaps the child.
    (void)child_.wait();
}

}  // namespace kx::kube::kubectl
