// Helpers for tests that talk over real loopback connections: free ports,
// bounded waits, a client that joins a host polled by the test, and a plain
// POSIX peer that can misbehave in ways a connector never would.
#pragma once

#include "zarvo/net.hpp"

#include <pelmsdl/ext/net.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace testnet {

// Generous: other builds load every core while the tests run.
inline constexpr std::chrono::seconds waitLimit{25};

// Calls step (if any) and checks done until done holds or the limit passes.
inline bool waitUntil(const std::function<bool()>& done, const std::function<void()>& step = {},
                      std::chrono::milliseconds limit = waitLimit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        if (step) {
            step();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Calls open(port) on ports of a high range below the ephemeral ports until
// one is free; each test process starts at its own place in the range.
template <class Open> auto openOnFreePort(Open open) {
    static std::uint16_t next =
        static_cast<std::uint16_t>(20000 + (static_cast<unsigned>(getpid()) * 131u) % 9000u);
    for (int attempt = 0; attempt < 500; ++attempt) {
        const std::uint16_t port = next;
        next = static_cast<std::uint16_t>(next >= 29990 ? 20000 : next + 1);
        try {
            return open(port);
        } catch (const pelmsdl::SDLNetException&) {
        }
    }
    throw std::runtime_error("no free port found");
}

inline std::unique_ptr<zarvo::net::HostConnector> makeHost() {
    pelmsdl::initNet();
    return openOnFreePort(
        [](std::uint16_t port) { return std::make_unique<zarvo::net::HostConnector>(port); });
}

inline IPaddress loopback(std::uint16_t port) {
    return pelmsdl::resolve("127.0.0.1", port);
}

inline bool ignoreMessage(zarvo::net::Bytes, int) {
    return true;
}

// A client that joins host: the host is polled on this thread while the
// client's constructor waits for its id on another.
inline std::unique_ptr<zarvo::net::ClientConnector>
joinClient(zarvo::net::HostConnector& host,
           const zarvo::net::MessageHandler& onHostMessage = ignoreMessage) {
    // Resolved here: SDL keeps error text per thread, and a thread of the
    // test's own would leave that storage behind.
    auto joining = std::async(std::launch::async, [address = loopback(host.port())] {
        return std::make_unique<zarvo::net::ClientConnector>(address, 25000);
    });
    waitUntil(
        [&] { return joining.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
        [&] { host.looping(onHostMessage); });
    return joining.get();
}

// The frame of payload: the length byte, then the payload.
template <class Payload> std::vector<std::uint8_t> frameOf(const Payload& payload) {
    std::vector<std::uint8_t> frame{static_cast<std::uint8_t>(payload.size())};
    frame.insert(frame.end(), payload.begin(), payload.end());
    return frame;
}

// A peer on a plain POSIX socket.
class RawPeer {
  public:
    // Connects to 127.0.0.1:port (blocking). A receiveBuffer above 0 sets the
    // socket's receive buffer first (the kernel doubles it), so that a peer
    // that never reads stops taking bytes soon. from, when given, is the
    // loopback address to connect from (any of 127.0.0.0/8), so that a test
    // can play peers on several machines.
    explicit RawPeer(std::uint16_t port, int receiveBuffer = 0, const char* from = nullptr) {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (fd >= 0 && receiveBuffer > 0) {
            ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        }
        if (fd >= 0 && from != nullptr) {
            sockaddr_in local{};
            local.sin_family = AF_INET;
            if (::inet_pton(AF_INET, from, &local.sin_addr) != 1 ||
                ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
                ::close(fd);
                throw std::runtime_error(std::string("RawPeer: cannot connect from ") + from);
            }
        }
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            throw std::runtime_error("RawPeer: cannot connect");
        }
    }
    explicit RawPeer(int connectedFd) : fd(connectedFd) {}
    RawPeer(const RawPeer&) = delete;
    RawPeer& operator=(const RawPeer&) = delete;
    ~RawPeer() { close(); }

    void send(const std::vector<std::uint8_t>& bytes) const {
        std::size_t sent = 0;
        while (sent < bytes.size()) {
            const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) {
                throw std::runtime_error("RawPeer: send failed");
            }
            sent += static_cast<std::size_t>(n);
        }
    }

    // Reads until count bytes are in or the limit passes; returns what came.
    std::vector<std::uint8_t> receive(std::size_t count) const {
        std::vector<std::uint8_t> out;
        waitUntil([&] {
            std::uint8_t chunk[256];
            const std::size_t want = std::min(sizeof chunk, count - out.size());
            if (want == 0) {
                return true;
            }
            const ssize_t n = ::recv(fd, chunk, want, MSG_DONTWAIT);
            if (n == 0) {
                return true;
            }
            if (n > 0) {
                out.insert(out.end(), chunk, chunk + n);
            }
            return out.size() == count;
        });
        return out;
    }

    // Sends one frame: the length byte, then the payload.
    template <class Payload> void sendFrame(const Payload& payload) const {
        send(frameOf(payload));
    }

    // The payload of the next frame (empty when none came in time).
    std::vector<std::uint8_t> receiveFrame() const {
        const std::vector<std::uint8_t> length = receive(1);
        if (length.size() != 1) {
            return {};
        }
        return receive(length[0]);
    }

    // Waits until the other end has acknowledged every byte sent so far: they
    // lie in its receive queue, and its next poll finds them. Races are set
    // up this way, not timed.
    bool waitUntilAcknowledged() const {
        return waitUntil([&] {
            int unacknowledged = -1;
            return ::ioctl(fd, TIOCOUTQ, &unacknowledged) == 0 && unacknowledged == 0;
        });
    }

    // What has arrived, at most max bytes and 64 KB (never waits).
    std::vector<std::uint8_t> receiveNow(std::size_t max) const {
        std::vector<std::uint8_t> out(std::min<std::size_t>(max, 64 * 1024));
        const ssize_t n = ::recv(fd, out.data(), out.size(), MSG_DONTWAIT);
        out.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
        return out;
    }

    // True once the other end has closed and every byte it sent before has
    // been read (never waits).
    bool hasEnded() const {
        std::uint8_t byte = 0;
        const ssize_t n = ::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
        return n == 0 || (n < 0 && errno == ECONNRESET);
    }

    int descriptor() const { return fd; }

    // Closes with a reset instead of an orderly end.
    void abort() {
        linger hard{1, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
        close();
    }

    void close() {
        if (fd >= 0) {
            ::close(fd);
            fd = -1;
        }
    }

  private:
    int fd = -1;
};

// A plain listening socket on 127.0.0.1 that is no game host.
class RawListener {
  public:
    // backlog: how many connections the kernel queues before it stops
    // answering new ones.
    explicit RawListener(int backlog = 8) {
        fd = openOnFreePort([this, backlog](std::uint16_t candidate) {
            const int s = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_port = htons(candidate);
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            if (::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
                ::listen(s, backlog) != 0) {
                ::close(s);
                throw pelmsdl::SDLNetException("port taken");
            }
            port = candidate;
            return s;
        });
    }
    RawListener(const RawListener&) = delete;
    RawListener& operator=(const RawListener&) = delete;
    ~RawListener() { ::close(fd); }

    // Waits for the next connection.
    std::unique_ptr<RawPeer> accept() const {
        const int connected = ::accept(fd, nullptr, nullptr);
        if (connected < 0) {
            throw std::runtime_error("RawListener: accept failed");
        }
        return std::make_unique<RawPeer>(connected);
    }

    std::uint16_t port = 0;

  private:
    int fd = -1;
};

} // namespace testnet
