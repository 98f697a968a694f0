#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "commands/kube/track/kubectl.h"

namespace kx::kube::kubectl {
namespace {

using namespace std::chrono_literals;

// What a reader sees: each line, "<end>" or "<error: …>".
std::vector<std::string> drain_splitter(const std::vector<std::string>& chunks) {
    LineSplitter splitter;
    std::vector<std::string> seen;
    auto take = [&](std::optional<Result<std::string_view>> item) {
        if (!item) return false;
        seen.push_back(*item ? std::string(**item) : "<error: " + item->error().message() + ">");
        return true;
    };
    for (const auto& chunk : chunks) {
        splitter.feed(chunk);
        while (splitter.has_line()) take(splitter.next_line());
        EXPECT_FALSE(splitter.next_line()) << "has_line said no more lines";
    }
    take(splitter.finish());
    seen.push_back("<end>");
    return seen;
}

TEST(LineSplitter, CutsLinesAcrossChunksAndRejectsInvalidUtf8PerLine) {
    struct Case {
        std::vector<std::string> chunks;
        std::vector<std::string> seen;
    };
    const std::vector<Case> cases = {
        {{"one\ntwo\n"}, {"one", "two", "<end>"}},
        {{"sp", "lit\r", "\nnext"}, {"split", "next", "<end>"}},
        {{"\n\r\n", "a\r\rb\n"}, {"", "", "a\r\rb", "<end>"}},
        {{"tail without line feed\r"}, {"tail without line feed\r", "<end>"}},
        {{"ok\nbad\xff\nafter\n"},
         {"ok", "<error: invalid utf-8 sequence of 1 bytes from index 3>", "after", "<end>"}},
        {{"\xe2\x82", "\xac\n"}, {"\u20ac", "<end>"}},  // a character split between reads
        {{"0123456789caf\u00e9\n0123456789caf\xe9\n"},
         {"0123456789caf\u00e9", "<error: incomplete utf-8 byte sequence from index 13>", "<end>"}},
        {{}, {"<end>"}},
    };
    for (const auto& c : cases) EXPECT_EQ(drain_splitter(c.chunks), c.seen);
}

TEST(LineSplitter, KeepsLongLinesWholeAcrossManyFeeds) {
    LineSplitter splitter;
    const std::string piece(5000, 'x');
    for (int i = 0; i < 40; ++i) splitter.feed(piece);  // far past the compaction point
    splitter.feed("\nshort\n");
    auto first = splitter.next_line();
    ASSERT_TRUE(first && *first);
    EXPECT_EQ(std::string(**first), std::string(200000, 'x'));
    auto second = splitter.next_line();
    ASSERT_TRUE(second && *second);
    EXPECT_EQ(**second, "short");
}

std::vector<std::string> read_stream(LogStream& stream) {
    std::vector<std::string> seen;
    for (;;) {
        auto item = stream.next_line();
        if (!item) {
            seen.push_back("<error>");
            return seen;
        }
        if (!*item) {
            seen.push_back("<end>");
            return seen;
        }
        seen.push_back(**item);
    }
}

TEST(LogStream, ReadsAChildsOutputLineByLineUntilItEnds) {
    struct Case {
        std::string script;
        std::vector<std::string> seen;
    };
    const std::vector<Case> cases = {
        {"printf 'a\\r\\nb\\n'; echo ignored >&2; printf 'c'", {"a", "b", "c", "<end>"}},
        {"printf 'good\\n\\377bad\\nnever\\n'", {"good", "<error>"}},
        {"exit 3", {"<end>"}},
    };
    for (const auto& c : cases) {
        auto stream = LogStream::start(proc::Command("sh", {"-c", c.script}));
        ASSERT_TRUE(stream);
        EXPECT_EQ(read_stream(*stream), c.seen) << c.script;
        stream->finish();
    }
}

TEST(LogStream, AReaderThatStopsEarlyDoesNotWaitForTheChildToEnd) {
    const auto start = std::chrono::steady_clock::now();
    {
        auto stream = LogStream::start(proc::Command("sh", {"-c", "echo first; exec sleep 30"}));
        ASSERT_TRUE(stream);
        auto line = stream->next_line();
        ASSERT_TRUE(line && *line);
        EXPECT_EQ(**line, "first");
    }  // dropped mid-stream: killed and reaped
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
}

TEST(LogStream, LinesThatArrivedTogetherAreReadyWithoutAnotherRead) {
    auto stream = LogStream::start(proc::Command("sh", {"-c", "printf 'a\\nb\\nc\\n'; exec sleep 30"}));
    ASSERT_TRUE(stream);
    std::vector<std::string> batch;
    auto first = stream->next_line();
    ASSERT_TRUE(first && *first);
    batch.push_back(**first);
    while (stream->line_ready()) batch.push_back(**stream->next_line());
    EXPECT_EQ(batch, (std::vector<std::string>{"a", "b", "c"}));
    stream->kill();
    stream->finish();
}

TEST(KubectlCommands, AreTheClientLinesCallersRelyOn) {
    const std::string columns = "custom-columns=NAMESPACE:.metadata.namespace,NAME:.metadata.name";
    EXPECT_EQ(list_pods_with_timeout().display(),
              "kubectl get pods -A -o " + columns + " --no-headers --request-timeout=10s");
    EXPECT_EQ(list_pods().display(), "kubectl get pods -A -o " + columns + " --no-headers");
    EXPECT_EQ(describe_pod("prod", "api-1").display(), "kubectl describe pod --namespace=prod -- api-1");
    EXPECT_EQ(follow_logs("prod", "api-1").display(), "kubectl logs -f --tail=1000 --namespace=prod -- api-1");
    // Names from outside never become options.
    EXPECT_EQ(describe_pod("-x", "--all").display(), "kubectl describe pod --namespace=-x -- --all");
}

}  // namespace
}  // namespace kx::kube::kubectl
