#include "SetupDownload.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <thread>

#include "HttpReplies.h"
#include "StreamedBytes.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kLargestChunk = 64 * 1024;
// A paced body goes in this many chunks a second, so it flows evenly.
constexpr int kChunksPerSecond = 20;

// The bytes [first, end) of the setup that a reply sends.
struct Span {
    std::size_t first;
    std::size_t end;
};

// Holds a body to a number of bytes a second: each chunk goes out once the
// time its bytes and those before it take at that rate has passed since the
// first was asked for.
class Pace {
public:
    explicit Pace(int bytesPerSecond) : m_rate(bytesPerSecond) {}

    // How many bytes to send at a time.
    std::size_t Chunk() const {
        if (m_rate == 0) return kLargestChunk;
        return std::clamp<std::size_t>(m_rate / kChunksPerSecond, 1, kLargestChunk);
    }

    // Waits until `count` more bytes may go, and counts them as gone.
    void Wait(std::size_t count) {
        if (!m_start) m_start = Clock::now();
        m_sent += count;
        if (m_rate == 0) return;
        std::this_thread::sleep_until(*m_start + std::chrono::microseconds(m_sent * 1000000 /
                                                                           m_rate));
    }

private:
    const unsigned long long m_rate;
    std::optional<Clock::time_point> m_start;
    unsigned long long m_sent = 0;
};

// What one range asks of `size` bytes, as HTTP reads it; nothing for a range
// that starts past the end, or an empty one at the end.
std::optional<Span> Satisfiable(const httplib::Range& range, std::size_t size) {
    const auto [first, last] = range;
    if (first < 0 && last < 0) return Span{0, size};
    if (first < 0) {
        // The last `last` bytes.
        if (last == 0) return std::nullopt;
        return Span{size - std::min<std::size_t>(last, size), size};
    }
    if (static_cast<std::size_t>(first) >= size) return std::nullopt;
    const std::size_t end = last < 0 ? size : std::min<std::size_t>(last + 1, size);
    return Span{static_cast<std::size_t>(first), end};
}

// httplib applies a request's ranges to whatever reply its handler gives,
// and 0.11.4 neither clamps a range's end to the size nor refuses one that
// starts past the end when the body is streamed. The setup's reply answers
// the range itself, so the library's reading of it goes. (The request is the
// library's own, not const: its handlers only see it so.)
void TakeOverRanges(const httplib::Request& request) {
    const_cast<httplib::Request&>(request).ranges.clear();
}

// `span` of the setup, streamed at the pace of the options.
httplib::ContentProvider SetupBody(OperatorState& state, Span span) {
    auto pace = std::make_shared<Pace>(state.options.setupRate);
    return [&state, span, pace](std::size_t offset, std::size_t, httplib::DataSink& sink) {
        const std::string& setup = state.release.setup;
        const std::size_t first = span.first + offset;
        const std::size_t count = std::min(pace->Chunk(), span.end - first);
        pace->Wait(count);
        // Taken before the last bytes go out: a client that has them all may
        // ask again at once, on another connection. A write that fails gives
        // the offer back.
        const bool taking = first + count == setup.size() && !state.options.offerUntilNamed &&
                            !state.updateTaken.exchange(true);
        if (!sink.write(setup.data() + first, count)) {
            if (taking) state.updateTaken = false;
            return false;
        }
        CountStreamedBytes(count);
        return true;
    };
}

}  // namespace

void ServeSetup(OperatorState& state, const httplib::Request& request,
                httplib::Response& response) {
    const std::size_t size = state.release.setup.size();
    // One range is answered; none, or several, get the whole.
    const bool ranged = request.ranges.size() == 1;
    const std::optional<Span> asked =
        ranged ? Satisfiable(request.ranges.front(), size) : Span{0, size};
    TakeOverRanges(request);
    response.set_header("Accept-Ranges", "bytes");
    if (!asked) {
        response.status = 416;
        response.set_header("Content-Range", fmt::format("bytes */{}", size));
        return;
    }
    const Span span = *asked;
    if (ranged) {
        response.status = 206;
        response.set_header("Content-Range",
                            fmt::format("bytes {}-{}/{}", span.first, span.end - 1, size));
    }
    NameAttachment(response, "KobSetup.exe");
    response.set_content_provider(span.end - span.first, "application/octet-stream",
                                  SetupBody(state, span));
}
