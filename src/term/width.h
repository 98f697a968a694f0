// How many terminal columns text takes, grapheme cluster by cluster.
//
// A cluster is a base character with the combining marks, variation
// selectors and joiners that follow it; it takes the width of its base: 2
// for East Asian wide and emoji characters, 1 for the rest. Invalid UTF-8
// bytes count as one U+FFFD each. Pure functions, callable from any thread.
#pragma once

#include <cstddef>
#include <string_view>

namespace kx::term {

// One grapheme cluster found at the front of some text.
struct Cluster {
    std::size_t bytes = 0;  // length of the cluster in the input
    int width = 0;          // 0 for a control character, else 1 or 2
    bool control = false;   // a C0/C1 control or DEL: never drawn
    bool invalid = false;   // the input held invalid UTF-8 here (drawn as U+FFFD)
};

// Columns one code point takes: 0 for C0 and C1 controls, DEL, combining
// marks and other zero-width characters, 2 for East Asian wide and emoji
// characters, 1 for the rest. Every width count of the program rests on it.
int code_point_width(char32_t cp);

// The cluster at the start of `text` (which must not be empty).
Cluster next_cluster(std::string_view text);

// Columns of `text` on a terminal; control characters count 0.
std::size_t display_width(std::string_view text);

}  // namespace kx::term
