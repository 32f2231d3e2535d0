// Feeds arbitrary bytes, as a peer could send them, through the per-connection
// frame assembly in pieces of varying size, and every payload that comes out
// through the message decoders. A crash or a sanitizer report is a fault, and
// so is a decoded record that does not encode back to the same payload.
#include "zarvo/net.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

using namespace zarvo::net;

template <class T> void checkRecord(Bytes payload) {
    (void)isMessageType<T>(payload);
    if (!hasMessageSize<T>(payload)) {
        return;
    }
    const auto encoded = encodeMessage(decodeMessage<T>(payload));
    if (encoded.size() != payload.size() ||
        std::memcmp(encoded.data(), payload.data(), payload.size()) != 0) {
        std::abort();
    }
}

void checkPayload(Bytes payload) {
    if (payload.size() > 255) {
        std::abort();
    }
    (void)getMessageType(payload);
    (void)formatBytes(payload);
    checkRecord<NetAssignIdMessage>(payload);
    checkRecord<LobbyStartMessage>(payload);
    checkRecord<LobbyTakeSlotRequest>(payload);
    checkRecord<LobbyStateMessage>(payload);
    checkRecord<ActionMessage>(payload);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    // The first byte picks how the rest is cut into receives.
    std::uint32_t cut = data[0] | 1u;
    const Bytes stream(data + 1, size - 1);

    FrameAssembler frames;
    std::size_t pos = 0;
    std::size_t framesOut = 0;
    std::size_t payloadBytes = 0;
    while (true) {
        if (const auto payload = frames.next()) {
            checkPayload(*payload);
            ++framesOut;
            payloadBytes += payload->size();
            continue;
        }
        if (pos == stream.size()) {
            break;
        }
        const MutableBytes space = frames.space();
        // While no whole frame is buffered, a receive always has room for one.
        if (space.size() < 256) {
            std::abort();
        }
        cut = cut * 1103515245u + 12345u;
        std::size_t piece = 1 + (cut >> 16) % space.size();
        if (piece > stream.size() - pos) {
            piece = stream.size() - pos;
        }
        std::memcpy(space.data(), stream.data() + pos, piece);
        frames.received(piece);
        pos += piece;
    }
    // Every byte went either into a whole frame or into the incomplete tail.
    if (framesOut + payloadBytes > stream.size() ||
        (!frames.hasPartialFrame() && framesOut + payloadBytes != stream.size())) {
        std::abort();
    }
    return 0;
}
