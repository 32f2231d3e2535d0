// Host and client connectors over loopback: ids, relaying, connection-level
// messages, and peers that misbehave or vanish.
#include "zarvo/net.hpp"

#include "support/net_fixtures.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/select.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <optional>
#include <random>
#include <thread>
#include <utility>
#include <vector>

namespace {

using namespace zarvo::net;
using testnet::RawPeer;
using testnet::waitUntil;
using Vec = std::vector<std::uint8_t>;

template <class Payload> Vec toVec(const Payload& p) {
    return Vec(std::begin(p), std::end(p));
}

Vec action(int playerIndex, int id) {
    return toVec(encodeMessage(ActionMessage(playerIndex, {id, 10, 20})));
}

using testnet::frameOf;

// What one peer's owner was handed, and which messages it accepts.
struct Inbox {
    std::vector<std::pair<Vec, int>> got;
    std::function<bool(Bytes, int)> accepts = [](Bytes, int) { return true; };

    MessageHandler handler() {
        return [this](Bytes message, int sender) {
            got.emplace_back(toVec(message), sender);
            return accepts(message, sender);
        };
    }
    std::vector<Vec> payloads() const {
        std::vector<Vec> out;
        for (const auto& entry : got) {
            out.push_back(entry.first);
        }
        return out;
    }
};

// A host on a free port and well-behaved clients, all polled by the test.
class NetConnectors : public testing::Test {
  protected:
    void SetUp() override { host = testnet::makeHost(); }

    ClientConnector& join() {
        clients.push_back(testnet::joinClient(*host, hostInbox.handler()));
        inboxes.emplace_back();
        return *clients.back();
    }

    // A raw peer that the host has accepted, its id frame already read.
    std::unique_ptr<RawPeer> joinRaw(int expectedId, const char* from = nullptr) {
        auto peer = std::make_unique<RawPeer>(host->port(), 0, from);
        const int before = host->acceptedCount();
        EXPECT_TRUE(pumpUntil([&] { return host->acceptedCount() > before; }));
        EXPECT_EQ(peer->receive(9), frameOf(toVec(encodeMessage(NetAssignIdMessage{expectedId}))));
        return peer;
    }

    void pumpOnce() {
        if (host) {
            host->looping(hostInbox.handler());
        }
        for (std::size_t i = 0; i < clients.size(); ++i) {
            clients[i]->looping(inboxes[i].handler());
        }
    }
    bool pumpUntil(const std::function<bool()>& done) {
        return waitUntil(done, [&] { pumpOnce(); });
    }

    // Client 0 sends a fresh action; true once the host's owner and every
    // other client have it.
    bool stillServed() {
        const Vec message = action(0, ++probe);
        clients[0]->send(message);
        const auto has = [&](const Inbox& inbox, int sender) {
            return std::find(inbox.got.begin(), inbox.got.end(), std::pair{message, sender}) !=
                   inbox.got.end();
        };
        return pumpUntil([&] {
            for (std::size_t i = 1; i < clients.size(); ++i) {
                if (!has(inboxes[i], 1)) {
                    return false;
                }
            }
            return has(hostInbox, 2);
        });
    }

    std::unique_ptr<HostConnector> host;
    Inbox hostInbox;
    std::vector<std::unique_ptr<ClientConnector>> clients;
    std::vector<Inbox> inboxes;
    int probe = 5000;
};

TEST_F(NetConnectors, HostWithoutClientsOnlyListens) {
    EXPECT_EQ(host->getLocalConnectionId(), 1);
    host->looping(hostInbox.handler());
    host->send(action(0, 1));
    EXPECT_EQ(host->acceptedCount(), 0);
    EXPECT_TRUE(hostInbox.got.empty());
}

TEST_F(NetConnectors, IdsInAcceptOrder) {
    EXPECT_EQ(join().getLocalConnectionId(), 2);
    EXPECT_EQ(join().getLocalConnectionId(), 3);
    EXPECT_EQ(join().getLocalConnectionId(), 4);
    EXPECT_EQ(host->acceptedCount(), 3);
    EXPECT_EQ(host->connectedCount(), 3);
}

TEST_F(NetConnectors, PendingConnectionsAreAcceptedOnePerCall) {
    RawPeer first(host->port());
    RawPeer second(host->port());
    ASSERT_TRUE(waitUntil([&] { return host->acceptedCount() == 2; },
                          [&] {
                              const int before = host->acceptedCount();
                              host->looping(hostInbox.handler());
                              ASSERT_LE(host->acceptedCount(), before + 1);
                          }));
    EXPECT_EQ(first.receive(9), frameOf(toVec(encodeMessage(NetAssignIdMessage{2}))));
    EXPECT_EQ(second.receive(9), frameOf(toVec(encodeMessage(NetAssignIdMessage{3}))));
}

TEST_F(NetConnectors, RelayKeepsOrderAndSkipsTheSender) {
    join();
    join();
    join();
    clients[0]->send(action(0, 1001));
    clients[0]->send(action(0, 1002));
    ASSERT_TRUE(
        pumpUntil([&] { return inboxes[1].got.size() == 2 && inboxes[2].got.size() == 2; }));
    const std::vector<std::pair<Vec, int>> fromClient{{action(0, 1001), 2}, {action(0, 1002), 2}};
    const std::vector<std::pair<Vec, int>> fromHost{{action(0, 1001), 1}, {action(0, 1002), 1}};
    EXPECT_EQ(hostInbox.got, fromClient);
    EXPECT_EQ(inboxes[1].got, fromHost);
    EXPECT_EQ(inboxes[2].got, fromHost);

    // The sender never gets its own messages back: the host's next message
    // is the first thing it receives.
    host->send(action(2, 7));
    ASSERT_TRUE(pumpUntil([&] { return !inboxes[0].got.empty(); }));
    EXPECT_EQ(inboxes[0].payloads(), std::vector<Vec>{action(2, 7)});
}

TEST_F(NetConnectors, RelaysOnlyWhatTheOwnerAccepted) {
    join();
    join();
    hostInbox.accepts = [](Bytes message, int) {
        return !isMessageType<LobbyTakeSlotRequest>(message);
    };
    clients[0]->send(encodeMessage(LobbyTakeSlotRequest{1}));
    clients[0]->send(action(0, 1003));
    ASSERT_TRUE(pumpUntil([&] { return !inboxes[1].got.empty(); }));
    host->send(action(1, 8));
    ASSERT_TRUE(pumpUntil([&] { return inboxes[1].got.size() == 2; }));
    EXPECT_EQ(hostInbox.payloads(),
              (std::vector<Vec>{toVec(encodeMessage(LobbyTakeSlotRequest{1})), action(0, 1003)}));
    EXPECT_EQ(inboxes[1].payloads(), (std::vector<Vec>{action(0, 1003), action(1, 8)}));
}

TEST_F(NetConnectors, ConnectionLevelMessagesAreDropped) {
    join();
    join();
    const Vec dropped[] = {
        toVec(encodeMessage(NetAssignIdMessage{5})),
        Vec{},
        Vec{0, 0, 3},
        Vec{0xFF, 0xFF, 0xFF, 0xF9},
        Vec{0, 0, 3, 0xE7, 1, 2, 3, 4}, // type 999
    };
    for (const Vec& message : dropped) {
        clients[0]->send(message);
    }
    clients[0]->send(action(0, 1000)); // type 2001: the first that counts
    ASSERT_TRUE(pumpUntil([&] { return !hostInbox.got.empty(); }));
    host->send(action(1, 9));
    ASSERT_TRUE(pumpUntil([&] { return inboxes[1].got.size() == 2; }));
    EXPECT_EQ(hostInbox.payloads(), std::vector<Vec>{action(0, 1000)});
    EXPECT_EQ(inboxes[1].payloads(), (std::vector<Vec>{action(0, 1000), action(1, 9)}));
    EXPECT_EQ(clients[0]->getLocalConnectionId(), 2);
    EXPECT_EQ(clients[1]->getLocalConnectionId(), 3);
}

TEST_F(NetConnectors, FramesSentTogetherAreHandledOnePerCall) {
    auto peer = joinRaw(2);
    Vec three;
    for (int id : {1001, 1002, 1003}) {
        const Vec frame = frameOf(action(0, id));
        three.insert(three.end(), frame.begin(), frame.end());
    }
    peer->send(three);
    ASSERT_TRUE(waitUntil([&] { return hostInbox.got.size() == 3; },
                          [&] {
                              const std::size_t before = hostInbox.got.size();
                              host->looping(hostInbox.handler());
                              ASSERT_LE(hostInbox.got.size(), before + 1);
                          }));
    EXPECT_EQ(hostInbox.payloads(),
              (std::vector<Vec>{action(0, 1001), action(0, 1002), action(0, 1003)}));
}

TEST_F(NetConnectors, SecondIdMessageReplacesTheFirst) {
    join();
    host->send(encodeMessage(NetAssignIdMessage{9}));
    ASSERT_TRUE(pumpUntil([&] { return clients[0]->getLocalConnectionId() == 9; }));
    EXPECT_TRUE(inboxes[0].got.empty());
}

TEST_F(NetConnectors, LateJoinerGetsWhatIsSentFromThenOn) {
    join();
    host->send(action(0, 1));
    join();
    host->send(action(0, 2));
    ASSERT_TRUE(pumpUntil([&] { return inboxes[0].got.size() == 2 && !inboxes[1].got.empty(); }));
    EXPECT_EQ(inboxes[0].payloads(), (std::vector<Vec>{action(0, 1), action(0, 2)}));
    EXPECT_EQ(inboxes[1].payloads(), std::vector<Vec>{action(0, 2)});
}

TEST_F(NetConnectors, ClientNoticesTheHostClosing) {
    join();
    host.reset();
    testing::internal::CaptureStdout();
    const bool noticed = pumpUntil([&] { return !clients[0]->connected(); });
    clients[0]->send(action(0, 1)); // nothing to send to: no error
    pumpOnce();
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(noticed);
    EXPECT_EQ(out, "Connection to host closed\n");
}

TEST_F(NetConnectors, ClientAcceptsNoListeningAddress) {
    EXPECT_THROW(ClientConnector(pelmsdl::resolve("0.0.0.0", host->port()), 1000),
                 pelmsdl::SDLNetException);
}

// ---- hostile peers against a real host ----------------------------------------------

// Aborts a raw peer unless cancelled in time, so that a host that blocks on
// the peer fails the test instead of hanging it.
class Watchdog {
  public:
    explicit Watchdog(RawPeer& peer)
        : thread([this, &peer] {
              std::unique_lock lock(mutex);
              if (!wake.wait_for(lock, testnet::waitLimit, [&] { return cancelled; })) {
                  fired = true;
                  peer.close();
              }
          }) {}
    ~Watchdog() {
        {
            std::lock_guard lock(mutex);
            cancelled = true;
        }
        wake.notify_all();
        thread.join();
    }
    bool hasFired() {
        std::lock_guard lock(mutex);
        return fired;
    }

  private:
    std::mutex mutex;
    std::condition_variable wake;
    bool cancelled = false;
    bool fired = false;
    std::thread thread;
};

enum class Then { StaySilent, Close, Reset };

struct HostileCase {
    const char* name;
    Vec bytes;
    Then then;
    friend void PrintTo(const HostileCase& c, std::ostream* out) { *out << c.name; }
};

Vec garbage() {
    std::mt19937 random(11);
    Vec bytes(700);
    for (auto& b : bytes) {
        b = static_cast<std::uint8_t>(random());
    }
    return bytes;
}

class NetHostilePeer : public NetConnectors, public testing::WithParamInterface<HostileCase> {};

TEST_P(NetHostilePeer, OthersAreStillServed) {
    const HostileCase& c = GetParam();
    join();
    join();
    auto hostile = joinRaw(4);
    // The owner takes nothing from the hostile peer, so nothing of it may
    // reach the other clients.
    hostInbox.accepts = [](Bytes, int sender) { return sender != 4; };

    testing::internal::CaptureStdout();
    bool served = false;
    bool dropped = false;
    {
        Watchdog watchdog(*hostile);
        if (!c.bytes.empty()) {
            hostile->send(c.bytes);
        }
        if (c.then == Then::Close) {
            hostile->close();
        } else if (c.then == Then::Reset) {
            hostile->abort();
        }
        served = stillServed() && stillServed();
        if (c.then != Then::StaySilent) {
            dropped = pumpUntil([&] { return host->connectedCount() == 2; }) && stillServed();
        }
        EXPECT_FALSE(watchdog.hasFired()) << "the host waited on the hostile peer";
    }
    const std::string out = testing::internal::GetCapturedStdout();

    EXPECT_TRUE(served);
    // Only client 0's probes reach the others.
    EXPECT_TRUE(inboxes[0].got.empty());
    for (const auto& [payload, sender] : inboxes[1].got) {
        ASSERT_TRUE(hasMessageSize<ActionMessage>(payload)) << formatBytes(payload);
        EXPECT_EQ(decodeMessage<ActionMessage>(payload).playerIndex, 0);
        EXPECT_GT(decodeMessage<ActionMessage>(payload).id, 5000);
    }
    if (c.then == Then::StaySilent) {
        EXPECT_EQ(host->connectedCount(), 3);
        EXPECT_EQ(out, "");
    } else {
        EXPECT_TRUE(dropped);
        EXPECT_EQ(host->acceptedCount(), 3);
        // One line, naming the connection; the host may learn of the loss
        // from a receive or from relaying a probe to it.
        EXPECT_TRUE(out == "Connection 4 closed\n" ||
                    out == "Connection 4 lost (receive failed)\n" ||
                    out == "Connection 4 lost (send failed)\n")
            << out;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NetHostilePeer,
    testing::Values(HostileCase{"Garbage", garbage(), Then::StaySilent},
                    HostileCase{"HalfFrameThenSilence", {20, 0, 0, 7}, Then::StaySilent},
                    HostileCase{"LengthByteOnly", {255}, Then::StaySilent},
                    HostileCase{"HalfFrameThenClose", {20, 0, 0, 7, 0xD1, 0}, Then::Close},
                    HostileCase{"GarbageThenClose", garbage(), Then::Close},
                    HostileCase{"CloseAtOnce", {}, Then::Close},
                    HostileCase{"AbruptClose", {}, Then::Reset},
                    HostileCase{"HalfFrameThenAbruptClose", {8, 0, 0}, Then::Reset}),
    [](const testing::TestParamInfo<HostileCase>& info) { return std::string(info.param.name); });

TEST_F(NetConnectors, HalfFrameIsCompletedLaterWhileOthersAreServed) {
    join();
    join();
    auto slow = joinRaw(4);
    const Vec late = frameOf(action(2, 1500));
    slow->send(Vec(late.begin(), late.begin() + 7));
    {
        Watchdog watchdog(*slow);
        ASSERT_TRUE(stillServed());
        EXPECT_FALSE(watchdog.hasFired());
    }
    slow->send(Vec(late.begin() + 7, late.end()));
    ASSERT_TRUE(pumpUntil([&] { return hostInbox.got.back().second == 4; }));
    EXPECT_EQ(hostInbox.got.back().first, action(2, 1500));
    ASSERT_TRUE(
        pumpUntil([&] { return inboxes[0].got.size() == 1 && inboxes[1].got.size() == 2; }));
    EXPECT_EQ(inboxes[0].got.back(), std::pair(action(2, 1500), 1));
}

TEST_F(NetConnectors, ClientVanishingWhileTheHostSendsIsDropped) {
    join();
    auto vanishing = joinRaw(3);
    vanishing->close();
    testing::internal::CaptureStdout();
    // Only sends: the host learns of the loss from a failed send.
    int sent = 0;
    const bool dropped = waitUntil([&] { return host->connectedCount() == 1; },
                                   [&] { host->send(action(0, 1000 + sent++)); });
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(dropped);
    EXPECT_EQ(out, "Connection 3 lost (send failed)\n");
    ASSERT_TRUE(pumpUntil([&] { return static_cast<int>(inboxes[0].got.size()) == sent; }));
    for (int i = 0; i < sent; ++i) {
        EXPECT_EQ(inboxes[0].got[static_cast<std::size_t>(i)].first, action(0, 1000 + i));
    }
}

// ---- a client that stops reading ----------------------------------------------------

// A payload of the largest size, of the game's type, numbered n.
Vec bigMessage(int n) {
    Vec payload(255, static_cast<std::uint8_t>(n));
    writeBytes(MutableBytes(payload).first(4), ActionMessage::messageType);
    writeBytes(MutableBytes(payload).subspan(4, 4), n);
    return payload;
}

// Where the stream of messages that the stalled client never reads comes
// from: the host's own sends, or a client whose messages the host relays.
enum class Stream { HostSends, ClientIsRelayed };

void PrintTo(Stream stream, std::ostream* out) {
    *out << (stream == Stream::HostSends ? "HostSends" : "ClientIsRelayed");
}

class NetStalledReader : public NetConnectors, public testing::WithParamInterface<Stream> {};

TEST_P(NetStalledReader, IsDroppedOnceItsQueueIsFullWhileOthersAreServed) {
    join();
    join();
    // A small receive buffer: once it and the host's send buffer are full,
    // every further byte for this client waits on the host.
    auto stalled = std::make_unique<RawPeer>(host->port(), 4096);
    ASSERT_TRUE(pumpUntil([&] { return host->acceptedCount() == 3; }));
    ASSERT_EQ(stalled->receive(9), frameOf(toVec(encodeMessage(NetAssignIdMessage{4}))));

    testing::internal::CaptureStdout();
    int sent = 0;
    bool watchdogFired = false;
    {
        // A host that waits on the stalled client would hang here: the
        // watchdog then closes it, which ends the wait, and the test fails.
        Watchdog watchdog(*stalled);
        // 25 MB at most: far more than the kernel's buffers and the queue.
        while (host->connectedCount() == 3 && sent < 100000) {
            const Vec message = bigMessage(sent++);
            if (GetParam() == Stream::HostSends) {
                host->send(message);
            } else {
                clients[0]->send(message);
            }
            pumpOnce();
        }
        watchdogFired = watchdog.hasFired();
    }
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(watchdogFired) << "the host waited on the stalled client";
    ASSERT_EQ(host->connectedCount(), 2) << sent << " messages sent";
    EXPECT_EQ(host->acceptedCount(), 3);
    const std::string prefix = "Connection 4 lost (not reading: ";
    const std::string suffix = " bytes waiting)\n";
    ASSERT_EQ(out.rfind(prefix, 0), 0u) << out;
    ASSERT_GT(out.size(), prefix.size() + suffix.size()) << out;
    EXPECT_EQ(out.substr(out.size() - suffix.size()), suffix) << out;
    const long waiting = std::stol(out.substr(prefix.size()));
    EXPECT_GT(waiting, static_cast<long>(HostConnector::maxQueuedBytes));
    EXPECT_LE(waiting, static_cast<long>(HostConnector::maxQueuedBytes) + 256);

    // Everyone else got every message, in order, and is still served.
    std::vector<Vec> expected;
    for (int i = 0; i < sent; ++i) {
        expected.push_back(bigMessage(i));
    }
    const auto complete = [&] {
        if (GetParam() == Stream::HostSends) {
            return inboxes[0].got.size() == expected.size() &&
                   inboxes[1].got.size() == expected.size();
        }
        return hostInbox.got.size() == expected.size() && inboxes[1].got.size() == expected.size();
    };
    ASSERT_TRUE(pumpUntil(complete));
    EXPECT_TRUE(inboxes[1].payloads() == expected);
    if (GetParam() == Stream::HostSends) {
        EXPECT_TRUE(inboxes[0].payloads() == expected);
    } else {
        EXPECT_TRUE(hostInbox.payloads() == expected);
        EXPECT_TRUE(inboxes[0].got.empty());
    }
    EXPECT_TRUE(stillServed());
}

INSTANTIATE_TEST_SUITE_P(Cases, NetStalledReader,
                         testing::Values(Stream::HostSends, Stream::ClientIsRelayed),
                         [](const testing::TestParamInfo<Stream>& info) {
                             return std::string(
                                 info.param == Stream::HostSends ? "HostSends" : "ClientIsRelayed");
                         });

// Bytes that the socket did not take at once go out in later frames, in
// order, while the host goes on polling.
TEST_F(NetConnectors, QueuedBytesGoOutOnceTheClientReadsAgain) {
    join();
    auto slow = std::make_unique<RawPeer>(host->port(), 4096);
    ASSERT_TRUE(pumpUntil([&] { return host->acceptedCount() == 2; }));
    ASSERT_EQ(slow->receive(9), frameOf(toVec(encodeMessage(NetAssignIdMessage{3}))));
    Vec expected;
    bool queued = false;
    {
        Watchdog watchdog(*slow);
        // Until the socket stops taking bytes, then ten frames more.
        for (int n = 0, more = 0; more < 10 && n < 100000; ++n) {
            const Vec frame = frameOf(bigMessage(n));
            expected.insert(expected.end(), frame.begin(), frame.end());
            host->send(bigMessage(n));
            pumpOnce();
            if (host->queuedBytes(3) > 0) {
                queued = true;
                ++more;
            }
        }
        EXPECT_FALSE(watchdog.hasFired()) << "the host waited on the slow client";
    }
    ASSERT_TRUE(queued);
    EXPECT_EQ(host->connectedCount(), 2);
    // The client reads again; the host's frames hand it the rest.
    Vec got;
    ASSERT_TRUE(pumpUntil([&] {
        const Vec some = slow->receiveNow(expected.size() - got.size());
        got.insert(got.end(), some.begin(), some.end());
        return got.size() == expected.size();
    }));
    EXPECT_TRUE(got == expected);
    EXPECT_EQ(host->queuedBytes(3), 0u);
    EXPECT_EQ(host->connectedCount(), 2);
}

// A host that goes away hands over what the socket takes of the queue.
TEST_F(NetConnectors, DestructionHandsOverWhatTheSocketTakes) {
    auto slow = std::make_unique<RawPeer>(host->port(), 4096);
    ASSERT_TRUE(pumpUntil([&] { return host->acceptedCount() == 1; }));
    ASSERT_EQ(slow->receive(9), frameOf(toVec(encodeMessage(NetAssignIdMessage{2}))));
    Vec expected;
    for (int n = 0; host->queuedBytes(2) == 0 && n < 100000; ++n) {
        const Vec frame = frameOf(bigMessage(n));
        expected.insert(expected.end(), frame.begin(), frame.end());
        host->send(bigMessage(n));
    }
    const std::size_t queued = host->queuedBytes(2);
    ASSERT_GT(queued, 0u);
    // What the kernel took reaches the client; the queue stays, as the host
    // is not polled.
    Vec got;
    ASSERT_TRUE(waitUntil([&] {
        const Vec some = slow->receiveNow(expected.size() - queued - got.size());
        got.insert(got.end(), some.begin(), some.end());
        return got.size() == expected.size() - queued;
    }));
    host.reset();
    ASSERT_TRUE(waitUntil([&] {
        const Vec some = slow->receiveNow(expected.size() - got.size());
        got.insert(got.end(), some.begin(), some.end());
        return slow->hasEnded();
    }));
    EXPECT_GT(got.size(), expected.size() - queued);
    EXPECT_TRUE(std::equal(got.begin(), got.end(), expected.begin()));
}

// ---- how many connections a host holds ------------------------------------------------

TEST_F(NetConnectors, ConnectionsBeyondTheLimitAreRefusedUntilOneCloses) {
    // From 64 addresses, so that the limit per address is not what refuses.
    std::vector<std::string> addresses;
    for (int i = 0; i <= HostConnector::maxConnections; ++i) {
        addresses.push_back("127.0.1." + std::to_string(i + 1));
    }
    std::vector<std::unique_ptr<RawPeer>> peers;
    for (int i = 0; i < HostConnector::maxConnections; ++i) {
        peers.push_back(joinRaw(2 + i, addresses[static_cast<std::size_t>(i)].c_str()));
    }
    ASSERT_EQ(host->connectedCount(), 64);

    testing::internal::CaptureStdout();
    RawPeer refused(host->port(), 0, addresses.back().c_str());
    const bool ended = pumpUntil([&] { return refused.hasEnded(); });
    const std::size_t refusedIdBytes = refused.receive(9).size();
    const int acceptedWhileFull = host->acceptedCount();
    // One of them leaves: the next newcomer takes its place, with a new id.
    peers[5]->close();
    const bool noticed = pumpUntil([&] { return host->connectedCount() == 63; });
    auto newcomer = joinRaw(66, addresses.back().c_str());
    const std::string out = testing::internal::GetCapturedStdout();

    ASSERT_TRUE(ended) << "the 65th connection was kept open";
    EXPECT_EQ(refusedIdBytes, 0u) << "the refused connection was given an id";
    EXPECT_EQ(acceptedWhileFull, 64);
    EXPECT_TRUE(noticed);
    EXPECT_EQ(out, "Connection refused: 64 connections are open\nConnection 7 closed\n");
    EXPECT_EQ(host->connectedCount(), 64);
    EXPECT_EQ(host->acceptedCount(), 65);
}

// One address holds at most eight connections, whatever it does with them;
// other addresses are served as before, and a place from which one leaves is
// free again.
TEST_F(NetConnectors, OneAddressHoldsAtMostEightConnections) {
    std::vector<std::unique_ptr<RawPeer>> peers;
    for (int i = 0; i < HostConnector::maxConnectionsPerAddress; ++i) {
        peers.push_back(joinRaw(2 + i, "127.0.0.2"));
    }
    testing::internal::CaptureStdout();
    RawPeer ninth(host->port(), 0, "127.0.0.2");
    const bool ended = pumpUntil([&] { return ninth.hasEnded(); });
    const std::size_t ninthIdBytes = ninth.receive(9).size();
    auto elsewhere = joinRaw(10, "127.0.0.3");
    peers[0]->close();
    const bool noticed = pumpUntil([&] { return host->connectedCount() == 8; });
    auto again = joinRaw(11, "127.0.0.2");
    const std::string out = testing::internal::GetCapturedStdout();

    ASSERT_TRUE(ended) << "a ninth connection from one address was kept open";
    EXPECT_EQ(ninthIdBytes, 0u) << "the ninth connection was given an id";
    EXPECT_TRUE(noticed);
    EXPECT_EQ(out, "Connection refused: 8 connections are open from 127.0.0.2\n"
                   "Connection 2 closed\n");
    EXPECT_EQ(host->connectedCount(), 9);
}

// Gone connections leave the host's list at once, so that neither their
// memory nor their place under the limit stays behind.
TEST_F(NetConnectors, GoneConnectionsLeaveTheList) {
    join();
    const int rounds = HostConnector::maxConnections + 6;
    int left = 0; // rounds after which only the first client was held
    testing::internal::CaptureStdout();
    for (int i = 0; i < rounds && left == i; ++i) {
        auto peer = joinRaw(3 + i);
        if (i % 2 == 0) {
            peer->close();
        } else {
            peer->abort();
        }
        left += pumpUntil([&] { return host->connectedCount() == 1; }) ? 1 : 0;
    }
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(left, rounds);
    EXPECT_EQ(host->acceptedCount(), rounds + 1);
    EXPECT_TRUE(stillServed());
}

// Gone connections leave the list, so that positions shift: the connection
// to skip is named by its id.
TEST_F(NetConnectors, PropagateExceptSkipsTheConnectionWithThatId) {
    auto leaving = joinRaw(2);
    join();
    join();
    leaving->close();
    testing::internal::CaptureStdout();
    const bool gone = pumpUntil([&] { return host->connectedCount() == 2; });
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Connection 2 closed\n");
    ASSERT_TRUE(gone);
    host->propagateExcept(action(0, 1), 4);
    host->propagateExcept(action(0, 2), 3);
    host->send(action(0, 3));
    ASSERT_TRUE(
        pumpUntil([&] { return inboxes[0].got.size() == 2 && inboxes[1].got.size() == 2; }));
    EXPECT_EQ(inboxes[0].payloads(), (std::vector<Vec>{action(0, 1), action(0, 3)}));
    EXPECT_EQ(inboxes[1].payloads(), (std::vector<Vec>{action(0, 2), action(0, 3)}));
}

TEST_F(NetConnectors, OnceRefusingNewcomersAreClosedWithoutAnIdWhileOthersStay) {
    join();
    join();
    host->refuseNewConnections();
    testing::internal::CaptureStdout();
    auto joining = std::async(std::launch::async, [address = testnet::loopback(host->port())] {
        try {
            ClientConnector client(address, 25000);
            return "joined with id " + std::to_string(client.getLocalConnectionId());
        } catch (const NotAGameHost& e) {
            return std::string(e.what());
        }
    });
    const bool answered = pumpUntil(
        [&] { return joining.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(answered);
    EXPECT_EQ(joining.get(), "127.0.0.1:" + std::to_string(host->port()) +
                                 " closed the connection: its match has started or it is full");
    EXPECT_EQ(out, "Connection refused: the match has started\n");
    EXPECT_EQ(host->acceptedCount(), 2);
    EXPECT_EQ(host->connectedCount(), 2);
    EXPECT_TRUE(stillServed());
    // A second newcomer fares alike.
    testing::internal::CaptureStdout();
    RawPeer late(host->port());
    EXPECT_TRUE(pumpUntil([&] { return late.hasEnded(); }));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Connection refused: the match has started\n");
    EXPECT_EQ(host->acceptedCount(), 2);
}

// ---- a client that reaches something other than a game host -------------------------

struct NotHostCase {
    const char* name;
    std::optional<Vec> bytes; // nothing: the connection is never even accepted
    bool closeAfter;
    std::uint32_t limitMs;
    const char* reason;
    friend void PrintTo(const NotHostCase& c, std::ostream* out) { *out << c.name; }
};

class NetNotAGameHost : public testing::TestWithParam<NotHostCase> {};

TEST_P(NetNotAGameHost, ClientReportsIt) {
    const NotHostCase& c = GetParam();
    pelmsdl::initNet();
    testnet::RawListener listener;
    const IPaddress address = testnet::loopback(listener.port);
    auto connecting = std::async(std::launch::async, [&] {
        try {
            ClientConnector client(address, c.limitMs);
            return std::string("connected with id ") +
                   std::to_string(client.getLocalConnectionId());
        } catch (const NotAGameHost& e) {
            return std::string(e.what());
        }
    });
    std::unique_ptr<RawPeer> peer;
    if (c.bytes) {
        peer = listener.accept();
        if (!c.bytes->empty()) {
            peer->send(*c.bytes);
        }
        if (c.closeAfter) {
            peer->close();
        }
    }
    const std::string result = connecting.get();
    EXPECT_EQ(result.rfind("127.0.0.1:" + std::to_string(listener.port) + " ", 0), 0u) << result;
    EXPECT_NE(result.find(c.reason), std::string::npos) << result;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NetNotAGameHost,
    testing::Values(
        NotHostCase{"Silent", std::nullopt, false, 300,
                    "is not a game host: no connection id within 300 ms"},
        NotHostCase{"HalfFrame", Vec{8, 0, 0, 0}, false, 300,
                    "is not a game host: no connection id"},
        NotHostCase{"WrongType", Vec{4, 0, 0, 3, 0xE9}, false, 20000,
                    "is not a game host: its first message [0, 0, 3, 233]"},
        NotHostCase{"IdOfWrongSize", Vec{4, 0, 0, 0, 2}, false, 20000,
                    "is not a game host: its first message [0, 0, 0, 2] is not a connection id"},
        NotHostCase{"TextBanner", Vec{'S', 'S', 'H', '-', '2', '.', '0', '\r', '\n'}, true, 20000,
                    "is not a game host: it closed the connection without sending a connection id"},
        // What a host does to a newcomer once its match has started or it is
        // full: the player must not be told that it is no game host.
        NotHostCase{"ClosesAtOnce", Vec{}, true, 20000,
                    "closed the connection: its match has started or it is full"}),
    [](const testing::TestParamInfo<NotHostCase>& info) { return std::string(info.param.name); });

TEST(NetClientConnector, KeepsWhatFollowsTheIdInTheSameSegment) {
    pelmsdl::initNet();
    testnet::RawListener listener;
    const IPaddress address = testnet::loopback(listener.port);
    auto connecting = std::async(std::launch::async,
                                 [&] { return std::make_unique<ClientConnector>(address, 20000); });
    auto peer = listener.accept();
    Vec bytes = frameOf(toVec(encodeMessage(NetAssignIdMessage{5})));
    const Vec start = frameOf(toVec(encodeMessage()));
    bytes.insert(bytes.end(), start.begin(), start.end());
    peer->send(bytes);
    auto client = connecting.get();
    EXPECT_EQ(client->getLocalConnectionId(), 5);
    Inbox inbox;
    ASSERT_TRUE(
        waitUntil([&] { return !inbox.got.empty(); }, [&] { client->looping(inbox.handler()); }));
    EXPECT_EQ(inbox.got, (std::vector<std::pair<Vec, int>>{{toVec(encodeMessage()), 1}}));
}

} // namespace

// ---- a host that never answers the connection attempt ------------------------------------

// A listener that never accepts, with its accept queue filled: the kernel
// drops further connection requests, so a connect to it gets no answer at all,
// as with a host that is switched off.
TEST(NetClientConnect, GivesUpOnAHostThatNeverAnswers) {
    pelmsdl::initNet();
    const testnet::RawListener listener(0);
    const std::uint16_t port = listener.port;
    std::vector<int> fillers;
    for (int i = 0; i < 4; ++i) {
        const int f = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::connect(f, reinterpret_cast<sockaddr*>(&address), sizeof address);
        fillers.push_back(f);
    }
    std::string error;
    try {
        ClientConnector client(testnet::loopback(port), 500);
        error = "connected with id " + std::to_string(client.getLocalConnectionId());
    } catch (const pelmsdl::SDLNetException& e) {
        error = e.what();
    } catch (const NotAGameHost& e) {
        error = std::string("reached the listener: ") + e.what();
    }
    EXPECT_EQ(error, "no answer from 127.0.0.1:" + std::to_string(port) + " within 500 ms");
    for (int f : fillers) {
        ::close(f);
    }
}

// ---- descriptors beyond what a socket set holds ------------------------------------------

namespace {

// Runs in a child process: every descriptor below FD_SETSIZE is taken, so
// the next connection the host accepts lies beyond what a select()-based
// socket set can hold. Exits 0 when the host refuses it with its line and
// goes on serving; anything else is written to standard error.
[[noreturn]] void hostWithEveryLowDescriptorTaken() {
    const auto fail = [](const std::string& why) {
        std::cerr << why << std::endl;
        std::_Exit(1);
    };
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    if (limit.rlim_cur < FD_SETSIZE + 64) {
        limit.rlim_cur = FD_SETSIZE + 64;
        if (setrlimit(RLIMIT_NOFILE, &limit) != 0) {
            fail("cannot raise the descriptor limit");
        }
    }
    auto host = testnet::makeHost();
    const int placeholder = ::open("/dev/null", O_RDONLY);
    std::vector<int> fillers;
    // The lowest free descriptor each time: once FD_SETSIZE - 1 is handed
    // out, every one below it is taken.
    for (int f = placeholder; f >= 0 && f < FD_SETSIZE - 1;) {
        f = ::dup(placeholder);
        fillers.push_back(f);
    }
    if (fillers.empty() || fillers.back() != FD_SETSIZE - 1) {
        fail("cannot take every low descriptor");
    }
    testing::internal::CaptureStdout();
    RawPeer high(host->port());
    const bool ended =
        waitUntil([&] { return high.hasEnded(); }, [&] { host->looping(testnet::ignoreMessage); });
    const std::string out = testing::internal::GetCapturedStdout();
    if (!ended || host->acceptedCount() != 0) {
        fail("the connection beyond FD_SETSIZE was kept");
    }
    const std::string expected = "Connection refused: descriptor " +
                                 std::to_string(high.descriptor() + 1) +
                                 " is beyond what a socket set can hold\n";
    if (out != expected) {
        fail("printed: " + out);
    }
    // With two low descriptors free again, the next one is served.
    ::close(fillers[fillers.size() - 1]);
    ::close(fillers[fillers.size() - 2]);
    RawPeer low(host->port());
    if (!waitUntil([&] { return host->acceptedCount() == 1; },
                   [&] { host->looping(testnet::ignoreMessage); }) ||
        low.receive(9) != frameOf(toVec(encodeMessage(NetAssignIdMessage{2})))) {
        fail("the connection below FD_SETSIZE was not served");
    }
    std::_Exit(0);
}

} // namespace

TEST(NetHostDescriptors, ConnectionBeyondWhatASocketSetHoldsIsRefused) {
    rlimit limit{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
    if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < FD_SETSIZE + 64) {
        GTEST_SKIP() << "the descriptor limit cannot be raised beyond FD_SETSIZE";
    }
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(hostWithEveryLowDescriptorTaken(), testing::ExitedWithCode(0), "");
}
