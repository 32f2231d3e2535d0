// TCP sockets over loopback: resolving, listening, accepting, sending and
// receiving, and what a vanished peer does to a send.
#include "pelmsdl/ext/net.hpp"

#include "support/net_fixtures.hpp"

#include <gtest/gtest.h>

#include <csignal>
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
