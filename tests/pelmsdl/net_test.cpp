// TCP sockets over loopback: resolving, listening, accepting, sending and
// receiving, and what a vanished peer does to a send.
#include "pelmsdl/ext/net.hpp"

#include "support/net_fixtures.hpp"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/select.h>
#include <sys/socket.h>

#include <csignal>
#include <memory>
#include <string>
#include <vector>

namespace {

using pelmsdl::TCPSocket;

TEST(PelmsdlNet, ServerAddressListensOnEveryInterface) {
    const IPaddress address = pelmsdl::server(11112);
    EXPECT_EQ(address.host, INADDR_ANY);
    const auto* port = reinterpret_cast<const std::uint8_t*>(&address.port);
    EXPECT_EQ(port[0], 0x2B); // network byte order
    EXPECT_EQ(port[1], 0x68);
}

TEST(PelmsdlNet, ResolvesDottedAddress) {
    const IPaddress address = pelmsdl::resolve("127.0.0.1", 11112);
    const auto* host = reinterpret_cast<const std::uint8_t*>(&address.host);
    EXPECT_EQ(host[0], 127);
    EXPECT_EQ(host[1], 0);
    EXPECT_EQ(host[2], 0);
    EXPECT_EQ(host[3], 1);
    EXPECT_EQ(SDLNet_Read16(&address.port), 11112);
}

TEST(PelmsdlNet, NameThatDoesNotResolveRaises) {
    // The .invalid domain never resolves.
    try {
        pelmsdl::resolve("no-such-host.invalid", 11112);
        FAIL() << "no exception";
    } catch (const pelmsdl::SDLNetException& e) {
        EXPECT_NE(std::string(e.what()).find("no-such-host.invalid"), std::string::npos)
            << e.what();
    }
}

TEST(PelmsdlNet, InitNetIgnoresSigpipe) {
    pelmsdl::initNet();
    struct sigaction current {};
    ASSERT_EQ(sigaction(SIGPIPE, nullptr, &current), 0);
    EXPECT_EQ(current.sa_handler, SIG_IGN);
}

// A listening socket and one connection to it, both ends wrapped.
class PelmsdlNetConnection : public testing::Test {
  protected:
    void SetUp() override {
        pelmsdl::initNet();
        listener = testnet::openOnFreePort(
            [&](std::uint16_t p) { return (port = p, TCPSocket::open(pelmsdl::server(p))); });
        client = TCPSocket::open(testnet::loopback(port));
        ASSERT_TRUE(
            testnet::waitUntil([&] { return (server = listener.accept()).soc != nullptr; }));
    }
    void TearDown() override {
        client.close();
        server.close();
        listener.close();
    }

    std::uint16_t port = 0;
    TCPSocket listener, client, server;
};

TEST_F(PelmsdlNetConnection, AcceptWithoutPendingConnectionGivesNullSocket) {
    EXPECT_EQ(listener.accept().soc, nullptr);
}

TEST_F(PelmsdlNetConnection, OneByteBufferGetsOneByteThenEmptyAfterClose) {
    const std::vector<std::uint8_t> data{7, 8};
    client.rawSend(data);
    std::uint8_t one = 0;
    auto got = server.rawReceive(std::span<std::uint8_t>(&one, 1));
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got.data(), &one); // a view of the caller's buffer
    EXPECT_EQ(one, 7);
    got = server.rawReceive(std::span<std::uint8_t>(&one, 1));
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(one, 8);
    client.close();
    EXPECT_TRUE(server.rawReceive(std::span<std::uint8_t>(&one, 1)).empty());
}

TEST_F(PelmsdlNetConnection, EmptyBufferReceivesIntoA512ByteBuffer) {
    const std::vector<std::uint8_t> data(600, 0x5A);
    client.rawSend(data);
    std::size_t total = 0;
    while (total < data.size()) {
        const auto got = server.rawReceive({});
        ASSERT_FALSE(got.empty());
        ASSERT_LE(got.size(), 512u);
        for (std::uint8_t b : got) {
            ASSERT_EQ(b, 0x5A);
        }
        total += got.size();
    }
    EXPECT_EQ(total, data.size());
}

TEST_F(PelmsdlNetConnection, EmptySendSendsNothing) {
    EXPECT_NO_THROW(client.rawSend({}));
    const std::vector<std::uint8_t> data{42};
    client.rawSend(data);
    std::uint8_t byte = 0;
    ASSERT_EQ(server.rawReceive(std::span<std::uint8_t>(&byte, 1)).size(), 1u);
    EXPECT_EQ(byte, 42);
}

TEST_F(PelmsdlNetConnection, CloseTwiceDoesNothingTheSecondTime) {
    client.close();
    EXPECT_EQ(client.soc, nullptr);
    EXPECT_NO_THROW(client.close());
}

TEST_F(PelmsdlNetConnection, SendToVanishedPeerRaisesInsteadOfKillingTheProcess) {
    server.close();
    const std::vector<std::uint8_t> data(1024, 1);
    // The first send may still be taken by the kernel; once the peer's reset
    // has come back, a send fails.
    EXPECT_THROW(
        {
            for (int i = 0; i < 1000; ++i) {
                client.rawSend(data);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        },
        pelmsdl::SDLNetException);
}

TEST_F(PelmsdlNetConnection, ListeningOnATakenPortRaises) {
    EXPECT_THROW(TCPSocket::open(pelmsdl::server(port)), pelmsdl::SDLNetException);
}

// ---- the descriptor of an accepted connection and sends that never wait ------------

// Both ends of the fixture's connection live in this process: only the
// accepted end has the listening port as its own port.
TEST_F(PelmsdlNetConnection, AcceptedDescriptorIsTheAcceptedEndOnly) {
    const int descriptor = pelmsdl::acceptedDescriptor(server, port);
    ASSERT_GE(descriptor, 0);
    sockaddr_in own{};
    socklen_t size = sizeof own;
    ASSERT_EQ(getsockname(descriptor, reinterpret_cast<sockaddr*>(&own), &size), 0);
    EXPECT_EQ(ntohs(own.sin_port), port);
    // Bytes sent on it come out at the client, and SDL_net still receives
    // on the accepted end as before.
    const std::vector<std::uint8_t> data{1, 2, 3};
    EXPECT_EQ(pelmsdl::sendAvailable(descriptor, data), 3u);
    std::uint8_t got[3] = {};
    std::size_t filled = 0;
    while (filled < 3) {
        const auto part = client.rawReceive(std::span<std::uint8_t>(got).subspan(filled));
        ASSERT_FALSE(part.empty());
        filled += part.size();
    }
    EXPECT_EQ(std::vector<std::uint8_t>(got, got + 3), data);
    client.rawSend(data);
    std::uint8_t one = 0;
    EXPECT_EQ(server.rawReceive(std::span<std::uint8_t>(&one, 1)).size(), 1u);

    // The client's end has the listening port as its peer, not as its own
    // port; the listening socket has no peer at all.
    EXPECT_EQ(pelmsdl::acceptedDescriptor(client, port), -1);
    EXPECT_EQ(pelmsdl::acceptedDescriptor(listener, port), -1);
    EXPECT_EQ(pelmsdl::acceptedDescriptor(server, static_cast<std::uint16_t>(port + 1)), -1);
    EXPECT_EQ(pelmsdl::acceptedDescriptor(TCPSocket(), port), -1);
}

TEST(PelmsdlNet, SocketSetsHoldDescriptorsBelowFdSetsize) {
    EXPECT_FALSE(pelmsdl::fitsSocketSet(-1));
    EXPECT_TRUE(pelmsdl::fitsSocketSet(0));
    EXPECT_TRUE(pelmsdl::fitsSocketSet(FD_SETSIZE - 1));
    EXPECT_FALSE(pelmsdl::fitsSocketSet(FD_SETSIZE));
}

// A raw client that does not read, with a small receive buffer, on a
// connection the wrapper accepted.
class PelmsdlNetStalledPeer : public testing::Test {
  protected:
    void SetUp() override {
        pelmsdl::initNet();
        listener = testnet::openOnFreePort(
            [&](std::uint16_t p) { return (port = p, TCPSocket::open(pelmsdl::server(p))); });
        peer = std::make_unique<testnet::RawPeer>(port, 4096);
        ASSERT_TRUE(
            testnet::waitUntil([&] { return (server = listener.accept()).soc != nullptr; }));
        descriptor = pelmsdl::acceptedDescriptor(server, port);
        ASSERT_GE(descriptor, 0);
    }
    void TearDown() override {
        server.close();
        listener.close();
    }

    std::uint16_t port = 0;
    TCPSocket listener, server;
    std::unique_ptr<testnet::RawPeer> peer;
    int descriptor = -1;
};

TEST_F(PelmsdlNetStalledPeer, SendAvailableTakesWhatFitsThenNothingWithoutWaiting) {
    std::vector<std::uint8_t> chunk(64 * 1024);
    std::vector<std::uint8_t> sent;
    std::size_t taken = 1;
    // The kernel's buffers hold a few megabytes at most.
    for (int i = 0; i < 1000 && taken > 0; ++i) {
        for (std::size_t k = 0; k < chunk.size(); ++k) {
            chunk[k] = static_cast<std::uint8_t>(i * 7 + k);
        }
        taken = pelmsdl::sendAvailable(descriptor, chunk);
        sent.insert(sent.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(taken));
    }
    ASSERT_EQ(taken, 0u) << "the socket never stopped taking bytes";
    // Everything taken arrives, in order; the socket then takes bytes again.
    std::vector<std::uint8_t> got;
    ASSERT_TRUE(testnet::waitUntil([&] {
        const auto some = peer->receiveNow(sent.size() - got.size());
        got.insert(got.end(), some.begin(), some.end());
        return got.size() == sent.size();
    }));
    EXPECT_TRUE(got == sent);
    EXPECT_EQ(pelmsdl::sendAvailable(descriptor, std::vector<std::uint8_t>{9}), 1u);
    EXPECT_EQ(pelmsdl::sendAvailable(descriptor, {}), 0u);
}

TEST_F(PelmsdlNetStalledPeer, SendAvailableToAVanishedPeerRaisesWithTheReason) {
    peer->abort();
    const std::vector<std::uint8_t> data(1024, 1);
    std::string error;
    // The reset may still be on its way when the first send goes out.
    testnet::waitUntil([&] {
        try {
            pelmsdl::sendAvailable(descriptor, data);
            return false;
        } catch (const pelmsdl::SDLNetException& e) {
            error = e.what();
            return true;
        }
    });
    EXPECT_EQ(error.rfind("send failed: ", 0), 0u) << error;
    EXPECT_GT(error.size(), std::string("send failed: ").size());
}

TEST(PelmsdlNet, ConnectingWhereNobodyListensRaises) {
    pelmsdl::initNet();
    // A port that was free a moment ago, with its listener gone.
    std::uint16_t port = 0;
    TCPSocket probe = testnet::openOnFreePort(
        [&](std::uint16_t p) { return (port = p, TCPSocket::open(pelmsdl::server(p))); });
    probe.close();
    EXPECT_THROW(TCPSocket::open(testnet::loopback(port)), pelmsdl::SDLNetException);
}

} // namespace
