// SDL2_net start-up, name resolution and TCP sockets.
#include "pelmsdl/ext/net.hpp"

#include <csignal>
#include <string>

namespace pelmsdl {

void initNet() {
#ifdef SIGPIPE
    // A send to a peer that has gone away must fail with an error, not end
    // the process.
    std::signal(SIGPIPE, SIG_IGN);
#endif
    if (SDLNet_Init() != 0) {
        throw SDLNetException();
    }
}

IPaddress resolve(std::string_view host, std::uint16_t port) {
    IPaddress address{};
    const std::string terminated(host);
    SDL_ClearError();
    if (SDLNet_ResolveHost(&address, terminated.c_str(), port) != 0) {
        // SDL_net leaves no text of its own when a name does not resolve.
        const std::string text = SDLNet_GetError();
        throw SDLNetException(text.empty() ? "Couldn't resolve host \"" + terminated + "\"" : text);
    }
    return address;
}

IPaddress server(std::uint16_t port) {
    IPaddress address{};
    SDLNet_ResolveHost(&address, nullptr, port);
    return address;
}

TCPSocket TCPSocket::open(IPaddress address) {
    TCPsocket handle = SDLNet_TCP_Open(&address);
    if (handle == nullptr) {
        throw SDLNetException();
    }
    return TCPSocket(handle);
}

TCPSocket TCPSocket::accept() const {
    return TCPSocket(SDLNet_TCP_Accept(soc));
}

void TCPSocket::rawSend(std::span<const std::uint8_t> data) const {
    const int length = static_cast<int>(data.size());
    if (SDLNet_TCP_Send(soc, data.data(), length) < length) {
        throw SDLNetException();
    }
}

std::span<std::uint8_t> TCPSocket::rawReceive(std::span<std::uint8_t> buffer) const {
    if (buffer.empty()) {
        thread_local std::uint8_t fallback[512];
        buffer = std::span<std::uint8_t>(fallback);
    }
    const int n = SDLNet_TCP_Recv(soc, buffer.data(), static_cast<int>(buffer.size()));
    if (n < 0) {
        throw SDLException();
    }
    return buffer.first(static_cast<std::size_t>(n));
}

void TCPSocket::close() {
    if (soc != nullptr) {
        SDLNet_TCP_Close(soc);
    }
    soc = nullptr;
}

} // namespace pelmsdl
