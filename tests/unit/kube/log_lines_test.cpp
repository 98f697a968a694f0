/*
 * Exercises the line reader used for log output and the wrapper that runs a client and follows its
 * log stream. LineSplitter takes arbitrary chunks through feed, hands out complete lines through
 * has_line and next_line, and returns an unterminated last piece from finish; invalid UTF-8
 * becomes U+FFFD, and lines past the bound are split on character boundaries. LogStream::start
 * runs a command whose next_line yields an error, an end or a line, and once finish has run, the
 * tail of standard error and whether the pod was reported missing can be read.
 */
#include "commands/kube/track/log_lines.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace kx::kube::track {
namespace {

using namespace std::chrono_literals;

// What a reader sees: each line, then "<end>".
std::vector<std::string> drain_splitter(const std::vector<std::string>& chunks, std::size_t max_line) {
    // After each chunk, every ready line is taken and copied into a string; next_line must then
    // return nothing, so has_line and next_line agree.
    LineSplitter splitter(max_line);
    std::vector<std::string> seen;
    for (const auto& chunk : chunks) {
        splitter.feed(chunk);
        while (splitter.has_line()) seen.emplace_back(*splitter.next_line());
        EXPECT_FALSE(splitter.next_line()) << "has_line said no more lines";
    }
    if (auto last = splitter.finish()) seen.emplace_back(*last);
    seen.push_back("<end>");
    return seen;
}

TEST(LineSplitter, CutsLinesRepairsBadBytesAndBoundsLongLines) {
    struct Case {
        std::vector<std::string> chunks;
        std::size_t max_line;
        std::vector<std::string> seen;
    };
    const std::string bad = "\uFFFD";
    // Only a line feed ends a line: a carriage return right before it is dropped, but lone or
    // doubled carriage returns stay in the text, and an unterminated tail keeps its trailing one.
    const std::vector<Case> cases = {
        {{"one\ntwo\n"}, MAX_LINE_BYTES, {"one", "two", "<end>"}},
        {{"sp", "lit\r", "\nnext"}, MAX_LINE_BYTES, {"split", "next", "<end>"}},
        {{"\n\r\n", "a\r\rb\n"}, MAX_LINE_BYTES, {"", "", "a\r\rb", "<end>"}},
        {{"tail without line feed\r"}, MAX_LINE_BYTES, {"tail without line feed\r", "<end>"}},
        // A bad byte costs one replacement character; the stream goes on.
        {{"ok\nbad\xff\nafter\n"}, MAX_LINE_BYTES, {"ok", "bad" + bad, "after", "<end>"}},
        {{"\xe2\x82", "\xac\n"}, MAX_LINE_BYTES, {"\u20ac", "<end>"}},  // a character split between reads
        {{"caf\xe9\n\xe2\x82\n\x80x\n"}, MAX_LINE_BYTES, {"caf" + bad, bad, bad + "x", "<end>"}},
        {{"cut \xe2\x82"}, MAX_LINE_BYTES, {"cut " + bad, "<end>"}},
        // Past the bound a line comes in pieces, never cutting a character.
        {{"abcdefghij\n"}, 4, {"abcd", "efgh", "ij", "<end>"}},
        {{"abcd\n", "abcd\r\n", "abcde"}, 4, {"abcd", "abcd", "abcd", "e", "<end>"}},
        {{"abc\u20acd\n"}, 4, {"abc", "\u20acd", "<end>"}},
        {{"ab", "cdefg", "hi"}, 4, {"abcd", "efgh", "i", "<end>"}},
        {{"\xff\xff\xff\xff\xff\n"}, 4, {bad + bad + bad + bad, bad, "<end>"}},
        {{}, MAX_LINE_BYTES, {"<end>"}},
    };
    // With a bound of 4, abc€d splits after abc because the three-byte euro sign would cross byte
    // 4, and five 0xff bytes give four replacements and then one, so the bound counts input bytes,
    // not the larger replacement output; abcd followed by a line feed yields one line, not an
    // extra empty one.
    for (const auto& c : cases) EXPECT_EQ(drain_splitter(c.chunks, c.max_line), c.seen) << c.chunks.size();
}

TEST(LineSplitter, AnEndlessLineCostsPiecesNotMemory) {
    LineSplitter splitter;
    const std::string block(8192, 'x');
    std::size_t pieces = 0;
    std::size_t bytes = 0;
    // 3 * 128 blocks of 8192 bytes make 3 MiB, plus seven more blocks, all without a line feed.
    for (int i = 0; i < 3 * 128 + 7; ++i) {  // 3 MB and a bit, no line feed
        splitter.feed(block);
        while (splitter.has_line()) {
            const std::string_view piece = *splitter.next_line();
            EXPECT_EQ(piece.size(), MAX_LINE_BYTES);
            bytes += piece.size();
            ++pieces;
        }
    }
    splitter.feed("y\n");
    const std::string_view rest = *splitter.next_line();
    // Exactly three full-bound pieces come out, and the rest arrives as one line once y and a line
    // feed end it; together they cover every byte fed, so only the unfinished remainder is ever
    // held.
    EXPECT_EQ(pieces, 3u);
    EXPECT_EQ(bytes + rest.size(), (3 * 128 + 7) * 8192u + 1);
    EXPECT_EQ(rest.back(), 'y');
}

TEST(CharBoundary, NeverCutsACharacterInTwo) {
    struct Case {
        std::string text;
        std::size_t at, cut;
    };
    // char_boundary moves the position back to the start of the UTF-8 character it falls inside
    // and clamps it to the text size; it stays put when backing up would reach the start of the
    // text, or when the bytes before it form no valid sequence.
    const std::vector<Case> cases = {
        {"abcdef", 4, 4},  {"abc", 4, 3},        {"a\u20acb", 2, 1}, {"a\u20acb", 3, 1},
        {"a\u20acb", 4, 4}, {"\u20acb", 1, 1},    // nothing before the character: cut inside
        {"ab\x80\x80\x80\x80", 4, 4},             // stray continuation bytes
        {"ab\xe2z", 3, 3},                          // a lead byte that starts nothing valid
    };
    for (const auto& c : cases) EXPECT_EQ(char_boundary(c.text, c.at), c.cut) << c.text << " at " << c.at;
}

// A failed Result records <error>, and an empty optional marks the end of output.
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

TEST(LogStream, ReadsEveryLineAndKeepsTheTailOfTheErrorOutput) {
    struct Case {
        std::string script;
        std::vector<std::string> seen;
        std::string error_tail;
        bool not_found;
    };
    const std::string notice = "Error from server (NotFound): pods \"web-1\" not found\n";
    // Only the server's NotFound notice for the pod sets pod_not_found; an Unauthorized failure
    // leaves it false, though its text still lands in the error tail.
    const std::vector<Case> cases = {
        {"printf 'a\\r\\nb\\n'; echo warned >&2; printf 'c'", {"a", "b", "c", "<end>"}, "warned\n", false},
        {"printf 'good\\n\\377bad\\nnever\\n'", {"good", "\uFFFDbad", "never", "<end>"}, "", false},
        {"printf '%s' '" + notice + "' >&2; exit 1", {"<end>"}, notice, true},
        {"echo 'error: You must be logged in to the server (Unauthorized)' >&2; exit 1", {"<end>"},
         "error: You must be logged in to the server (Unauthorized)\n", false},
        // A client far chattier on standard error than a pipe holds: drained
        // as it comes, or it would stall before its line. Only the tail stays.
        {"timeout 5 sh -c 'head -c 300000 /dev/zero | tr \"\\0\" w >&2; echo z >&2; echo after'",
         {"after", "<end>"}, std::string(LogStream::ERROR_TAIL - 2, 'w') + "z\n", false},
    };
    // The last case's expected tail is exactly ERROR_TAIL bytes, ERROR_TAIL - 2 w characters
    // followed by z and a line feed, so only the newest bytes are kept.
    for (const auto& c : cases) {
        auto stream = LogStream::start(proc::Command("sh", {"-c", c.script}));
        ASSERT_TRUE(stream);
        EXPECT_EQ(read_stream(*stream), c.seen) << c.script;
        // The error details are checked only after finish has ended the stream.
        stream->finish();
        EXPECT_EQ(stream->error_tail(), c.error_tail) << c.script;
        EXPECT_EQ(stream->pod_not_found(), c.not_found) << c.script;
    }
}

TEST(LogStream, AReaderThatStopsEarlyDoesNotWaitForTheChildToEnd) {
    const auto start = std::chrono::steady_clock::now();
    {
        // Leaving the block destroys the stream while sleep 30 still runs; the five-second bound
        // shows that destruction kills and reaps the child instead of waiting for it.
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
    // kill before finish ends the sleep instead of waiting out its 30 seconds.
    stream->kill();
    stream->finish();
}

TEST(LogStream, KillAllEndsEveryClientStillRunningAndNoOther) {
    auto quiet = LogStream::start(proc::Command("sh", {"-c", "exec sleep 30"}));
    auto chatty = LogStream::start(proc::Command("sh", {"-c", "echo hi; exec sleep 30"}));
    auto done = LogStream::start(proc::Command("true"));
    ASSERT_TRUE(quiet && chatty && done);
    EXPECT_EQ(read_stream(*done), (std::vector<std::string>{"<end>"}));
    // Once reaped, this stream is no longer one that kill_all reaches.
    done->finish();  // reaped: off the list

    const auto start = std::chrono::steady_clock::now();
    // kill_all, called from another thread after 100 ms, ends both sleeping clients, so their
    // blocked reads become ordinary ends of output, and chatty's hi is still delivered first.
    std::thread killer([] {
        std::this_thread::sleep_for(100ms);
        LogStream::kill_all();
    });
    EXPECT_EQ(read_stream(*quiet), (std::vector<std::string>{"<end>"}));
    EXPECT_EQ(read_stream(*chatty), (std::vector<std::string>{"hi", "<end>"}));
    killer.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    quiet->finish();
    chatty->finish();
}

}  // namespace
}  // namespace kx::kube::track
