/*
 * Tests the UTF-8 helpers. decode either returns the input unchanged or fails with a message
 * naming the first bad sequence. decode_lossy puts a replacement sequence in place of each invalid
 * sequence, and is_valid must agree with whether decode succeeds. Each test loops over a table and
 * compares one string or flag per case.
 */
#include "utils/utf8.h"

#include <gtest/gtest.h>

namespace kx::utf8 {
namespace {

TEST(Utf8, DecodeNamesTheFirstFault) {
    struct Case {
        std::string bytes;
        std::string want;  // the text, or "error: " and the message
    };
    // Error messages tell two faults apart: an invalid sequence is reported with its length in
    // bytes and its start index, and a sequence cut off by the end of input with its start index
    // only. For example, in "x\xE2\x82z" the z stops the sequence, so two bytes from index 1 are
    // reported.
    const Case cases[] = {
        {"", ""},
        {"plain ascii", "plain ascii"},
        {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
        {"ab\x80", "error: invalid utf-8 sequence of 1 bytes from index 2"},
        {"\xC0\xAF", "error: invalid utf-8 sequence of 1 bytes from index 0"},           // overlong
        {"\xE0\x80\x80", "error: invalid utf-8 sequence of 1 bytes from index 0"},       // overlong
        {"\xED\xA0\x80", "error: invalid utf-8 sequence of 1 bytes from index 0"},       // surrogate
        {"\xF4\x90\x80\x80", "error: invalid utf-8 sequence of 1 bytes from index 0"},   // above U+10FFFF
        {"x\xE2\x82z", "error: invalid utf-8 sequence of 2 bytes from index 1"},
        {"\xF0\x9F\x98z", "error: invalid utf-8 sequence of 3 bytes from index 0"},
        {"ok\xF0\x9F\x98", "error: incomplete utf-8 byte sequence from index 2"},
        {"\xC3", "error: incomplete utf-8 byte sequence from index 0"},
    };
    for (const auto& c : cases) {
        auto r = decode(c.bytes);
        // Success and failure are folded into one string, so one table column holds both outcomes,
        // and a result of the wrong kind also fails the comparison.
        EXPECT_EQ(r ? *r : "error: " + r.error().message(), c.want);
    }
}

TEST(Utf8, LossyReplacesEachInvalidSequenceOnce) {
    // R is the three-byte replacement sequence that the lossy decoder inserts once for each fault.
    const std::string R = "\xEF\xBF\xBD";
    struct Case {
        std::string bytes;
        std::string want;
    };
    const Case cases[] = {
        {"valid \xC3\xA9", "valid \xC3\xA9"},
        {"a\xFF" "b", "a" + R + "b"},
        {"\xFF\xFE", R + R},
        {"x\xE2\x82z", "x" + R + "z"},      // a cut-short sequence is one replacement
        {"\xF0\x9F\x98z", R + "z"},
        {"\xED\xA0\x80", R + R + R},        // a surrogate is three faults
        {"end\xF0\x9F", "end" + R},         // cut off by the end
    };
    // The lossy form returns a plain string rather than a result, so each case compares the output
    // directly.
    for (const auto& c : cases) EXPECT_EQ(decode_lossy(c.bytes), c.want);
}

TEST(Utf8, IsValidAgreesWithDecode) {
    const std::pair<std::string, bool> cases[] = {
        {"", true},
        {"plain", true},
        {"\xC3\xA9\xF0\x9F\x98\x80", true},
        {"ok\x80", false},
        {"\xED\xA0\x80", false},
        {"cut \xF0\x9F", false},
    };
    for (const auto& [bytes, valid] : cases) {
        EXPECT_EQ(is_valid(bytes), valid) << testing::PrintToString(bytes);
        // This second check ties is_valid to decode on the same inputs, so the two cannot give
        // different answers.
        EXPECT_EQ(is_valid(bytes), decode(bytes).has_value()) << testing::PrintToString(bytes);
    }
}

}  // namespace
}  // namespace kx::utf8
