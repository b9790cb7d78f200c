/*
 * Reads and writes length-prefixed messages on C streams, one frame per call. After Message or
 * TooLarge the input stands at the next length and reading can go on; after End or Cut it cannot.
 */
#include "Messages.h"

#include <algorithm>
#include <cstring>

namespace dv::nativehost {

Frame readFrame(std::FILE* in) {
    Frame f;
    unsigned char head[4];
    const std::size_t got = std::fread(head, 1, sizeof head, in);
    if (got == 0) {
        f.kind = Frame::End;
        return f;
    }
    if (got < sizeof head) {
        f.kind = Frame::Cut;
        return f;
    }
    std::memcpy(&f.length, head, sizeof head);
    if (f.length > kMaxMessage) {
        // Skipped, so that the next frame is read from its own length.
        char sink[1 << 16];
        // A length of 1048577 takes sixteen reads of 65536 bytes and one of a single byte.
        for (std::uint32_t left = f.length; left > 0;) {
            const std::size_t n = std::fread(sink, 1, std::min<std::size_t>(left, sizeof sink), in);
            if (n == 0) {
                f.kind = Frame::Cut;
                return f;
            }
            left -= std::uint32_t(n);
        }
        f.kind = Frame::TooLarge;
        return f;
    }
    f.body.resize(qsizetype(f.length));
    // A length of 0 passes this test and gives a Message with an empty body.
    if (std::fread(f.body.data(), 1, f.length, in) != f.length) {
        f.kind = Frame::Cut;
        f.body.clear();
        return f;
    }
    f.kind = Frame::Message;
    return f;
}

bool writeFrame(std::FILE* out, const QByteArray& body) {
    const std::uint32_t length = std::uint32_t(body.size());
    unsigned char head[4];
    std::memcpy(head, &length, sizeof head);
    // Without the flush a short reply could stay in the stream's buffer while the browser waits
    // for it.
    return std::fwrite(head, 1, sizeof head, out) == sizeof head &&
           std::fwrite(body.constData(), 1, std::size_t(body.size()), out) ==
               std::size_t(body.size()) &&
           std::fflush(out) == 0;
}

} // namespace dv::nativehost
