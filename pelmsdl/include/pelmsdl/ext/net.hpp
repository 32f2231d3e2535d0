// SDL2_net: start-up, name resolution and TCP sockets.
#pragma once

#include "pelmsdl/system.hpp"

#include <SDL_net.h>

#include <cstddef>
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

// SDL_net hands out neither a socket's system descriptor nor a send that
// never waits; a host that must not stall on a peer that stops reading needs
// both. These find the descriptor through public interfaces only and send on
// it directly, leaving its blocking mode as it is, so that SDL_net's own
// receive and socket sets work on it as before.

// The system descriptor of socket, a connection that a listening socket on
// listeningPort has accepted, or -1 when none is found. It is the one socket
// descriptor of this process whose peer is the socket's peer address
// (SDLNet_TCP_GetPeerAddress) and whose own port is listeningPort: that pair
// of ends names one connection, also when both ends live in this process.
int acceptedDescriptor(TCPSocket socket, std::uint16_t listeningPort);

// True when descriptor can join a socket set: SDL_net's sets poll with
// select(), which holds descriptors below FD_SETSIZE only.
bool fitsSocketSet(int descriptor);

// Sends from the front of data what the connection on descriptor takes now,
// without waiting, and returns how many bytes that was (0 when its buffers
// are full). A failing send (the peer has gone) raises SDLNetException with
// the system's reason; it never raises SIGPIPE.
std::size_t sendAvailable(int descriptor, std::span<const std::uint8_t> data);

} // namespace pelmsdl
