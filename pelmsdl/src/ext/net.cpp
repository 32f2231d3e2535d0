// SDL2_net start-up, name resolution and TCP sockets.
#include "pelmsdl/ext/net.hpp"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/select.h>
#include <sys/socket.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

namespace pelmsdl {

// SIGPIPE is set to ignored before SDLNet_Init, so the setting holds even when start-up then
// raises; the disposition is process-wide and covers every socket and pipe the process writes to.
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
    // The view is copied into a std::string because SDLNet_ResolveHost needs a zero-terminated
    // name, which a string_view need not have.
    const std::string terminated(host);
    // Clearing the error text first means an empty text after a failure belongs to this call, not
    // to one made earlier.
    SDL_ClearError();
    if (SDLNet_ResolveHost(&address, terminated.c_str(), port) != 0) {
        // SDL_net leaves no text of its own when a name does not resolve.
        const std::string text = SDLNet_GetError();
        // Example: resolve("no-such-host", 80) failing with no text raises the message Couldn't
        // resolve host "no-such-host".
        throw SDLNetException(text.empty() ? "Couldn't resolve host \"" + terminated + "\"" : text);
    }
    return address;
}

IPaddress server(std::uint16_t port) {
    IPaddress address{};
    // A null host makes SDLNet_ResolveHost fill in INADDR_ANY with the port; its result is not
    // examined.
    SDLNet_ResolveHost(&address, nullptr, port);
    return address;
}

TCPSocket TCPSocket::open(IPaddress address) {
    TCPsocket handle = SDLNet_TCP_Open(&address);
    // A null handle raises here, so a TCPSocket returned by open never holds null; accept is the
    // only way to get a null one.
    if (handle == nullptr) {
        throw SDLNetException();
    }
    return TCPSocket(handle);
}

TCPSocket TCPSocket::accept() const {
    // Wrapped without a check: callers test soc for null to learn whether a connection was
    // pending.
    return TCPSocket(SDLNet_TCP_Accept(soc));
}

void TCPSocket::rawSend(std::span<const std::uint8_t> data) const {
    const int length = static_cast<int>(data.size());
    // SDLNet_TCP_Send reports how many bytes went out; any count short of length, a negative one
    // included, raises.
    if (SDLNet_TCP_Send(soc, data.data(), length) < length) {
        throw SDLNetException();
    }
}

std::span<std::uint8_t> TCPSocket::rawReceive(std::span<std::uint8_t> buffer) const {
    if (buffer.empty()) {
        // thread_local gives each thread its own fallback, so two threads receiving with empty
        // buffers do not share storage; the bytes stay there until that thread's next such
        // receive.
        thread_local std::uint8_t fallback[512];
        buffer = std::span<std::uint8_t>(fallback);
    }
    const int n = SDLNet_TCP_Recv(soc, buffer.data(), static_cast<int>(buffer.size()));
    if (n < 0) {
        throw SDLException();
    }
    // Example: 100 bytes arriving into a 512-byte buffer return buffer.first(100); a closed peer
    // gives n == 0 and an empty span.
    return buffer.first(static_cast<std::size_t>(n));
}

void TCPSocket::close() {
    if (soc != nullptr) {
        SDLNet_TCP_Close(soc);
    }
    // Only this record's soc is reset; copies still hold the same handle value.
    soc = nullptr;
}

namespace {

// Whether descriptor is a TCP/IPv4 socket whose own port is localPort and
// whose peer is peer (address and port in network byte order).
bool isConnection(int descriptor, std::uint16_t localPort, const IPaddress& peer) {
    int type = 0;
    socklen_t typeSize = sizeof type;
    // getsockopt fails on descriptors that are not sockets, and SO_TYPE rules out non-stream
    // sockets; both are skipped.
    if (getsockopt(descriptor, SOL_SOCKET, SO_TYPE, &type, &typeSize) != 0 || type != SOCK_STREAM) {
        return false;
    }
    sockaddr_in own{};
    socklen_t ownSize = sizeof own;
    if (getsockname(descriptor, reinterpret_cast<sockaddr*>(&own), &ownSize) != 0 ||
        own.sin_family != AF_INET || ntohs(own.sin_port) != localPort) {
        return false;
    }
    sockaddr_in other{};
    socklen_t otherSize = sizeof other;
    // SDL_net's host and port are already in network byte order, like sockaddr_in's fields, so
    // they compare without conversion.
    return getpeername(descriptor, reinterpret_cast<sockaddr*>(&other), &otherSize) == 0 &&
           other.sin_family == AF_INET && other.sin_addr.s_addr == peer.host &&
           other.sin_port == peer.port;
}

} // namespace

int acceptedDescriptor(TCPSocket socket, std::uint16_t listeningPort) {
    if (socket.soc == nullptr) {
        return -1;
    }
    // Null for a listening socket, which has no peer.
    const IPaddress* peer = SDLNet_TCP_GetPeerAddress(socket.soc);
    if (peer == nullptr) {
        return -1;
    }
    // /proc/self/fd exists where a Linux procfs is mounted; elsewhere opendir fails and the result
    // is -1.
    DIR* descriptors = opendir("/proc/self/fd");
    if (descriptors == nullptr) {
        return -1;
    }
    // The directory stream has a descriptor of its own, which shows up in the listing and is
    // skipped.
    const int own = dirfd(descriptors);
    int found = -1;
    // Every match is counted rather than stopping at the first, so that a second one can turn the
    // result into -1.
    int matches = 0;
    while (const dirent* entry = readdir(descriptors)) {
        char* end = nullptr;
        // Entries such as "." and ".." parse to nothing or leave trailing text and are skipped;
        // the range test keeps the long within int before the cast.
        const long number = std::strtol(entry->d_name, &end, 10);
        if (end == entry->d_name || *end != '\0' || number == own || number < 0 ||
            number > 0x7FFFFFFF) {
            continue;
        }
        const int descriptor = static_cast<int>(number);
        if (isConnection(descriptor, listeningPort, *peer)) {
            found = descriptor;
            ++matches;
        }
    }
    closedir(descriptors);
    // Two matches cannot be told apart: none is used.
    return matches == 1 ? found : -1;
}

bool fitsSocketSet(int descriptor) {
    // select() takes descriptors below FD_SETSIZE only, so larger ones cannot join a socket set.
    return descriptor >= 0 && descriptor < FD_SETSIZE;
}

std::size_t sendAvailable(int descriptor, std::span<const std::uint8_t> data) {
    // Empty data returns 0 without a system call.
    if (data.empty()) {
        return 0;
    }
    for (;;) {
        // MSG_DONTWAIT makes only this call non-blocking, leaving the descriptor's mode alone, and
        // MSG_NOSIGNAL turns a gone peer into EPIPE instead of SIGPIPE.
        const ssize_t n = ::send(descriptor, data.data(), data.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n >= 0) {
            return static_cast<std::size_t>(n);
        }
        // An interrupted call is simply retried.
        if (errno == EINTR) {
            continue;
        }
        // EAGAIN and EWOULDBLOCK may be the same value; either means the send buffers are full
        // now.
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            return 0;
        }
        // The message carries strerror's text, such as "send failed: Broken pipe" for EPIPE.
        throw SDLNetException(std::string("send failed: ") + std::strerror(errno));
    }
}

} // namespace pelmsdl
