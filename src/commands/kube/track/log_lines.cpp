#include "commands/kube/track/log_lines.h"

#include <chrono>
#include <mutex>
#include <unordered_set>

#include "platform/pipe_read.h"
#include "platform/readiness.h"
#include "term/utf8.h"
#include "utils/utf8.h"

namespace kx::kube::track {

namespace {

// Past this much consumed data the buffer is compacted, so a long-running
// stream keeps only the unfinished line.
constexpr std::size_t COMPACT_AFTER = 64 * 1024;

// How long the rest of the error output is awaited once standard output has
// ended: a program the client started may hold the pipe open after the
// client itself is gone.
constexpr std::chrono::milliseconds ERROR_REST{1000};

bool is_continuation(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

// The clients whose streams are not finished yet. A stream leaves the set
// before its client is reaped, under the lock a killer holds, so a kill
// never reaches a process id that has been reused.
struct LiveClients {
    std::mutex mutex;
    std::unordered_set<proc::Child*> children;
};

LiveClients& live_clients() {
    static LiveClients* live = new LiveClients;  // never destroyed: detached readers may outlive static destruction
    return *live;
}

}  // namespace

std::size_t char_boundary(std::string_view text, std::size_t at) {
    if (at >= text.size()) return text.size();
    // The lead byte of the character that holds the byte before `at`; when
    // that character runs on past `at`, the cut goes before it. Stray
    // continuation bytes may be cut anywhere (each becomes U+FFFD anyway).
    for (std::size_t back = 1; back <= 3 && back <= at; ++back) {
        if (is_continuation(text[at - back])) continue;
        const auto c = term::decode_utf8(text.substr(at - back));
        const bool runs_past = c.status != term::Utf8Char::Status::Invalid && c.bytes > back;
        return runs_past && back < at ? at - back : at;
    }
    return at;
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
    return pending_.size() - start_ > max_line_;
}

std::optional<std::string_view> LineSplitter::next_line() {
    const std::size_t lf = pending_.find('\n', scanned_);
    // A line of the largest size still counts as one when its line end is
    // "\r\n".
    const bool whole = lf != std::string::npos && (lf - start_ <= max_line_ ||
                                                   (lf - start_ == max_line_ + 1 && pending_[lf - 1] == '\r'));
    if (whole) {
        std::string_view line(pending_.data() + start_, lf - start_);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        start_ = scanned_ = lf + 1;
        return repaired(line);
    }
    scanned_ = lf == std::string::npos ? pending_.size() : lf;
    if (pending_.size() - start_ <= max_line_) return std::nullopt;
    // An overlong line: its next piece, as a line of its own.
    const std::size_t end =
        start_ + char_boundary(std::string_view(pending_).substr(start_, max_line_ + 1), max_line_);
    const std::string_view piece(pending_.data() + start_, end - start_);
    start_ = end;
    return repaired(piece);
}

std::optional<std::string_view> LineSplitter::finish() {
    if (start_ >= pending_.size()) return std::nullopt;
    const std::string_view rest(pending_.data() + start_, pending_.size() - start_);
    start_ = scanned_ = pending_.size();
    return repaired(rest);
}

// Log lines are nearly always ASCII, which is checked quickly; only other
// lines go through the full decoder, and only broken ones are copied.
std::string_view LineSplitter::repaired(std::string_view bytes) {
    if (term::is_ascii(bytes) || utf8::is_valid(bytes)) return bytes;
    scratch_ = utf8::decode_lossy(bytes);
    return scratch_;
}

Result<LogStream> LogStream::start(const proc::Command& command) {
    // Listed before anyone else can reach it, so kill_all() never misses a
    // client that is already running.
    std::lock_guard lock(live_clients().mutex);
    auto child = proc::spawn(command, proc::Input::Inherit, proc::Sink::Pipe, proc::Sink::Pipe);
    if (!child) return fail(std::move(child.error()));
    auto owned = std::make_unique<proc::Child>(std::move(*child));
    live_clients().children.insert(owned.get());
    return LogStream(std::move(owned));
}

LogStream::~LogStream() {
    if (finished_ || !child_) return;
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
        if (auto line = splitter_.next_line()) return std::optional<std::string_view>(*line);
        if (!at_end_ && child_->stdout_fd() >= 0) {
            wait_for_output();
            auto n = pipe_read::read_some(child_->stdout_fd(), buffer, sizeof buffer);
            if (n && *n > 0) {
                splitter_.feed(std::string_view(buffer, *n));
                continue;
            }
            at_end_ = true;
            read_error_rest();
            if (!n) return fail(std::move(n.error()));
        }
        at_end_ = true;
        if (auto last = splitter_.finish()) return std::optional<std::string_view>(*last);
        return std::optional<std::string_view>();
    }
}

void LogStream::wait_for_output() {
    for (;;) {
        const int err_fd = error_open_ ? child_->stderr_fd() : -1;
        const auto ready = readiness::wait_readable<2>({child_->stdout_fd(), err_fd}, -1);
        if (ready[1]) read_error_output();
        if (ready[0] || !ready[1]) return;  // nothing ready: the wait failed, so read blocks instead
    }
}

void LogStream::read_error_output() {
    char buffer[READ_BUFFER];
    const pipe_read::RawRead n = pipe_read::read_raw(child_->stderr_fd(), buffer, sizeof buffer);
    if (n.count == 0)
        error_open_ = false;
    else
        keep_error_tail(std::string_view(buffer, n.count));
}

void LogStream::read_error_rest() {
    const auto deadline = std::chrono::steady_clock::now() + ERROR_REST;
    while (error_open_ && child_->stderr_fd() >= 0) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return;
        if (!readiness::wait_readable<1>({child_->stderr_fd()}, static_cast<int>(left.count()))[0]) return;
        read_error_output();
    }
}

void LogStream::keep_error_tail(std::string_view bytes) {
    if (bytes.size() >= ERROR_TAIL) {
        error_tail_.assign(bytes.substr(bytes.size() - ERROR_TAIL));
        return;
    }
    const std::size_t total = error_tail_.size() + bytes.size();
    if (total > ERROR_TAIL) error_tail_.erase(0, total - ERROR_TAIL);
    error_tail_.append(bytes);
}

bool LogStream::pod_not_found() const { return reports_not_found(error_tail_); }

void LogStream::kill() { child_->kill(); }

void LogStream::finish() {
    if (finished_) return;
    finished_ = true;
    {
        std::lock_guard lock(live_clients().mutex);
        live_clients().children.erase(child_.get());
    }
    // wait() closes both pipes before it reaps the child.
    (void)child_->wait();
}

void LogStream::kill_all() {
    std::lock_guard lock(live_clients().mutex);
    for (proc::Child* child : live_clients().children) child->kill();
}

bool reports_not_found(std::string_view error_output) {
    return error_output.find("(NotFound)") != std::string_view::npos;
}

}  // namespace kx::kube::track
