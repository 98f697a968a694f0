// Terminal input bytes: the decoder must neither crash nor read out of
// bounds, and must give the same events however the reads split the bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "term/input.h"

using kx::term::Event;
using kx::term::InputDecoder;

namespace {

std::vector<std::string> decode(std::string_view bytes, std::size_t chunk, std::uint64_t step_ms) {
    InputDecoder d;
    std::vector<Event> events;
    std::uint64_t now = 0;
    for (std::size_t i = 0; i < bytes.size(); i += chunk) {
        d.feed(bytes.substr(i, chunk), now, events);
        now += step_ms;
    }
    d.tick(now + kx::term::ESC_TIMEOUT_MS, events);
    if (d.deadline()) std::abort();  // nothing may wait after its time-out
    std::vector<std::string> out;
    for (const Event& e : events) out.push_back(kx::term::to_string(e));
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::size_t chunk = data[0] % 7 + 1;
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (decode(bytes, bytes.size() + 1, 0) != decode(bytes, chunk, 0)) std::abort();
    // With time passing between reads the events may differ; it must still hold up.
    (void)decode(bytes, chunk, kx::term::ESC_TIMEOUT_MS / 2 + 1);
    return 0;
}
