// A plain POSIX client of a host connector whose sent bytes the test can wait
// for until they lie in the host's receive queue, so that a frame is known to
// be waiting before the host's next poll: races are set up, not timed.
#pragma once

#include "support/net_fixtures.hpp"

#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

namespace testnet {

class AckedPeer {
  public:
    // Connects to 127.0.0.1:port (blocking); the host accepts it at its next
    // poll.
    explicit AckedPeer(std::uint16_t port) {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            if (fd >= 0) {
                ::close(fd);
            }
            throw std::runtime_error("AckedPeer: cannot connect");
        }
        // The peer owns the descriptor; this object only looks at its queue.
        peer = std::make_unique<RawPeer>(fd);
    }

    // Sends one frame: the length byte, then the payload.
    template <class Payload> void sendFrame(const Payload& payload) const {
        std::vector<std::uint8_t> frame{static_cast<std::uint8_t>(payload.size())};
        frame.insert(frame.end(), payload.begin(), payload.end());
        peer->send(frame);
    }

    // Waits until the host has acknowledged every byte sent so far: they are
    // in its receive queue, and its next poll finds them.
    bool waitUntilAcknowledged() const {
        return waitUntil([&] {
            int unacknowledged = -1;
            return ::ioctl(fd, TIOCOUTQ, &unacknowledged) == 0 && unacknowledged == 0;
        });
    }

    // The payload of the next frame from the host (empty when none came in
    // time).
    std::vector<std::uint8_t> receiveFrame() const {
        const std::vector<std::uint8_t> length = peer->receive(1);
        if (length.size() != 1) {
            return {};
        }
        return peer->receive(length[0]);
    }

    RawPeer& raw() { return *peer; }

  private:
    int fd = -1;
    std::unique_ptr<RawPeer> peer;
};

} // namespace testnet
