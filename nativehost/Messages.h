#pragma once

#include <QByteArray>
#include <cstdint>
#include <cstdio>

// The native messaging frame: a 32-bit length in the machine's byte order, then that many
// bytes of UTF-8 JSON, in both directions.
namespace dv::nativehost {

// The largest message either side takes: the browsers refuse a longer reply, and a longer
// request is no message of ours.
inline constexpr std::uint32_t kMaxMessage = 1024 * 1024;

struct Frame {
    enum Kind {
        // A whole message in body.
        Message,
        // The input ended cleanly before a new length.
        End,
        // The length was above kMaxMessage: body is empty and that many bytes were skipped.
        TooLarge,
        // The input ended inside a length or a body.
        Cut,
    } kind = End;
    QByteArray body;
    std::uint32_t length = 0;
};

// Reads one frame from in; blocks until it is whole or the input ends.
Frame readFrame(std::FILE* in);

// Writes one frame and flushes it; false when the output is gone.
bool writeFrame(std::FILE* out, const QByteArray& body);

} // namespace dv::nativehost
