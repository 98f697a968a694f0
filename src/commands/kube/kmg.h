// `kube kmg`: which image each pod matching the patterns runs, one line per
// pod, grouped by pattern, all pods described at the same time.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "commands/kube/track/discovery.h"
#include "platform/error.h"
#include "utils/multi_progress.h"

namespace kx::kube::kmg {

// The pods of one pattern: its text as typed and (namespace, name) pairs in
// listing order.
struct Section {
    std::string title;
    std::vector<std::pair<std::string, std::string>> pods;

    bool operator==(const Section&) const = default;
};

// One section per pattern that matched a pod, in pattern order.
std::vector<Section> group_sections(const std::vector<std::string>& patterns,
                                    const std::vector<track::PodInfo>& matches);

// The image of a description: the rest, trimmed, of the first line whose
// trimmed text starts with "Image:" among the indented lines under the
// top-level "Containers:" line (the first regular container, not an init
// container); anywhere only when there is no such line. Empty when there is
// none. Invalid UTF-8 is replaced first.
std::string image_from_description(std::string_view describe_output);

// The result for a pipe: one line per pod in section order,
// "namespace/pod image" or "namespace/pod (no image)", outside text made
// plain (no escape sequence, no control character). `images` in item order.
std::string plain_report(const std::vector<multi_progress::Section<std::pair<std::string, std::string>>>& sections,
                         const std::vector<std::string>& images);

// The header spinner's texts for the given patterns.
struct HeaderMessages {
    std::string running;
    std::string success;
    std::string failure;
};
HeaderMessages header_messages(const std::vector<std::string>& patterns, bool use_colour);

// Lists the cluster's pods (stopped after 15 s with everything the client
// started), then describes the matching pods, at most 32 at a time, and
// shows each image (or "(no image)") in the progress display on standard
// error; when standard error is not a terminal the display draws nothing
// and plain_report goes to standard output instead. Returns after every
// description has ended. Errors: "Failed to run kubectl get pods" over the
// start error, the time-out message (with what the client said),
// "kubectl get pods failed", or the decoder's error for a listing that is
// not UTF-8. A failed description is not an error.
Status run(const std::vector<std::string>& patterns);

}  // namespace kx::kube::kmg
