// SDL2_net: start-up, name resolution and TCP sockets.
#pragma once

#include "pelmsdl/system.hpp"

#include <SDL_net.h>

#include <cstdint>
#include <span>
#include <string_view>

namespace pelmsdl {

// SDLNet_Init(); a non-zero result raises SDLNetException().
void initNet();

// The address of host (a dotted IPv4 address or a name) and port. A name that
// does not resolve raises SDLNetException with SDL_net's text, so that a typo
// never becomes a listening socket.
IPaddress resolve(std::string_view host, std::uint16_t port);

// The address for listening on every local interface: host INADDR_ANY.
IPaddress server(std::uint16_t port);

// One SDL_net TCP socket handle. A plain value: copies share the handle.
struct TCPSocket {
    TCPsocket soc = nullptr;

    TCPSocket() = default;
    explicit TCPSocket(TCPsocket handle) : soc(handle) {}

    // A listening socket for an INADDR_ANY address, a connected one (blocking
    // connect) otherwise. A failure raises SDLNetException().
    static TCPSocket open(IPaddress address);
    // A pending connection, or a socket with a null handle when there is none
    // (never waits).
    TCPSocket accept() const;
    // Sends all bytes; fewer sent raises SDLNetException().
    void rawSend(std::span<const std::uint8_t> data) const;
    // One receive of at most buffer.size() bytes (blocks until at least one
    // byte is there or the peer closes). An empty buffer receives into a
    // 512-byte buffer of the calling thread's own instead.
    // Returns the filled front of the buffer, empty when the peer has closed.
    // A receive error raises SDLException().
    std::span<std::uint8_t> rawReceive(std::span<std::uint8_t> buffer) const;
    // Closes the handle if set; a second call does nothing.
    void close();
};

} // namespace pelmsdl
