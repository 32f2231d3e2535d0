// Stand-ins for the integer codec of the wire protocol, so that the game
// control links while the network module is not yet in the tree. They are
// weak: the network module's own definitions take their place once present.
// Remove this file when src/zarvo/net.cpp exists.

#include "zarvo/net.hpp"

#include <cassert>

namespace zarvo::net {

__attribute__((weak)) void writeBytes(MutableBytes buffer, std::int32_t number) {
    assert(buffer.size() == 4);
    const auto u = static_cast<std::uint32_t>(number);
    buffer[0] = static_cast<std::uint8_t>(u >> 24);
    buffer[1] = static_cast<std::uint8_t>(u >> 16);
    buffer[2] = static_cast<std::uint8_t>(u >> 8);
    buffer[3] = static_cast<std::uint8_t>(u);
}

__attribute__((weak)) std::int32_t readBytes(Bytes buffer) {
    assert(buffer.size() == 4);
    return static_cast<std::int32_t>((std::uint32_t{buffer[0]} << 24) |
                                     (std::uint32_t{buffer[1]} << 16) |
                                     (std::uint32_t{buffer[2]} << 8) | std::uint32_t{buffer[3]});
}

__attribute__((weak)) std::int32_t getMessageType(Bytes message) {
    return message.size() < 4 ? 0 : readBytes(message.first(4));
}

__attribute__((weak)) std::string formatBytes(Bytes message) {
    std::string out = "[";
    for (std::size_t i = 0; i < message.size(); ++i) {
        if (i > 0) {
            out += ", ";
        }
        out += std::to_string(message[i]);
    }
    return out + "]";
}

} // namespace zarvo::net
