#include "zarvo/control/lobby.hpp"

#include "zarvo/peerlines.hpp"

#include "support/master_server.hpp"
#include "support/net_fixtures.hpp"

#include <gtest/gtest.h>

#include <SDL_thread.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace zarvo {
// Slots as {faction, id} in failure messages.
void PrintTo(const LobbyState& state, std::ostream* os) {
    for (const auto& slot : state.slots) {
        *os << "{" << slot.factionIndex << ", " << slot.id << "}";
    }
}
} // namespace zarvo

using namespace zarvo;
using zarvo::control::LobbyControlClient;
using zarvo::control::LobbyControlHost;
using zarvo::testing::MasterServerProcess;

namespace {

using Ids = std::array<int, 3>;

Ids idsOf(const LobbyState& state) {
    return {state.slots[0].id, state.slots[1].id, state.slots[2].id};
}

template <std::size_t N> std::vector<std::uint8_t> bytes(const std::array<std::uint8_t, N>& a) {
    return {a.begin(), a.end()};
}

// A host control whose clock the test sets.
class ClockedHost : public LobbyControlHost {
  public:
    using LobbyControlHost::LobbyControlHost;
    std::uint32_t now = 1000;

  protected:
    std::uint32_t getTicks() override { return now; }
};

// Standard output of what runs inside.
template <class Run> std::string stdoutOf(Run run) {
    ::testing::internal::CaptureStdout();
    run();
    return ::testing::internal::GetCapturedStdout();
}

int unusedPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t size = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    ::close(fd);
    return ntohs(address.sin_port);
}

class LobbyHostTest : public ::testing::Test {
  protected:
    std::shared_ptr<LobbyState> state = std::make_shared<LobbyState>(LobbyState::fresh());
    ClockedHost host{state, nullptr};

    bool fromClient(int senderId, net::Bytes message) { return host.onMessage(message, senderId); }
    bool requestSlot(int senderId, int slotIndex) {
        return fromClient(senderId, net::encodeMessage(net::LobbyTakeSlotRequest{slotIndex}));
    }
};

} // namespace

// ---- slots ---------------------------------------------------------------------------------

TEST_F(LobbyHostTest, SlotRequestsGoToTheSenderAndTakeItsOtherSlot) {
    struct Step {
        int who; // 1: the host's own selectSlot, else a client's request
        int slot;
    };
    const struct {
        const char* what;
        std::vector<Step> steps;
        Ids expected;
    } cases[] = {
        {"host in slot 0 selects slot 2", {{1, 0}, {1, 2}}, {0, 0, 1}},
        {"a client asks for the host's slot", {{1, 0}, {2, 0}}, {2, 0, 0}},
        {"clients 2 and 3 each ask for slot 1", {{2, 1}, {3, 1}}, {0, 3, 0}},
        {"a client asks for the slot it holds", {{1, 0}, {2, 1}, {2, 1}}, {1, 2, 0}},
        {"a client moves", {{2, 0}, {2, 2}}, {0, 0, 2}},
        {"the host takes a client's slot back", {{2, 0}, {1, 0}}, {1, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        *state = LobbyState::fresh();
        for (const auto& step : c.steps) {
            if (step.who == 1) {
                host.selectSlot(step.slot);
            } else {
                // Applied, and never relayed: the others learn of it from
                // the next state.
                EXPECT_FALSE(requestSlot(step.who, step.slot));
            }
        }
        EXPECT_EQ(idsOf(*state), c.expected);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(state->slots[i].factionIndex, i); // factions untouched
        }
    }
}

TEST_F(LobbyHostTest, LocalIdIsOneWithoutAConnector) {
    EXPECT_EQ(host.localId(), 1);
    LobbyControlClient client(state, nullptr);
    EXPECT_EQ(client.localId(), 1);
}

TEST_F(LobbyHostTest, SelectingANonexistentSlotLocallyIsAClearError) {
    host.selectSlot(0);
    EXPECT_THROW(host.selectSlot(3), std::out_of_range);
    EXPECT_THROW(host.selectSlot(-1), std::out_of_range);
    EXPECT_EQ(idsOf(*state), (Ids{1, 0, 0}));
}

// ---- messages a host must not act on --------------------------------------------------------

TEST_F(LobbyHostTest, HostileClientMessagesAreDroppedWithALine) {
    LobbyState forged = LobbyState::fresh();
    forged.slots = {{{7, 3}, {7, 3}, {7, 3}}};
    const std::vector<std::uint8_t> oversizedRequest{0, 0, 3, 234, 0, 0, 0, 1, 0, 0, 0, 0};
    const std::vector<std::uint8_t> typeOnlyRequest{0, 0, 3, 234};
    const std::vector<std::uint8_t> shortState{0, 0, 3, 235, 0, 0, 0, 1};

    const struct {
        const char* what;
        std::vector<std::uint8_t> message;
        std::string line;
    } cases[] = {
        {"start from a client", bytes(net::encodeMessage(net::LobbyStartMessage{})),
         "Dropped a start message from connection 3: only the host starts the match\n"},
        {"state from a client", bytes(net::encodeMessage(net::LobbyStateMessage{forged})),
         "Dropped a lobby state from connection 3: only the host owns the lobby state\n"},
        {"short state from a client", shortState,
         "Dropped a lobby state from connection 3: only the host owns the lobby state\n"},
        {"slot 3", bytes(net::encodeMessage(net::LobbyTakeSlotRequest{3})),
         "Dropped a request of connection 3 for slot 3: there is no such slot\n"},
        {"slot -1", bytes(net::encodeMessage(net::LobbyTakeSlotRequest{-1})),
         "Dropped a request of connection 3 for slot -1: there is no such slot\n"},
        {"slot request with an extra integer", oversizedRequest,
         "Invalid message: [0, 0, 3, 234, 0, 0, 0, 1, 0, 0, 0, 0]\n"},
        {"slot request without its slot", typeOnlyRequest, "Invalid message: [0, 0, 3, 234]\n"},
        {"an action in the lobby", bytes(net::encodeMessage(net::ActionMessage{0, {2, 5, 6}})),
         "Invalid message: [0, 0, 7, 209, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 5, 0, 0, 0, 6]\n"},
        {"an unknown type", {0, 0, 5, 220}, "Invalid message: [0, 0, 5, 220]\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        *state = LobbyState::fresh();
        host.selectSlot(0);
        bool accepted = true;
        EXPECT_EQ(stdoutOf([&] { accepted = fromClient(3, c.message); }), c.line);
        EXPECT_FALSE(accepted);
        EXPECT_FALSE(host.isGameStart());
        EXPECT_EQ(idsOf(*state), (Ids{1, 0, 0}));
    }
}

// ---- client ----------------------------------------------------------------------------------

TEST(LobbyClient, MirrorsTheHostsStateAndNoticesTheStart) {
    auto state = std::make_shared<LobbyState>(LobbyState::fresh());
    LobbyControlClient client(state, nullptr);

    LobbyState hosts;
    hosts.slots = {{{4, 2}, {0, 0}, {9, 1}}};
    EXPECT_TRUE(client.onMessage(net::encodeMessage(net::LobbyStateMessage{hosts}), 1));
    EXPECT_EQ(*state, hosts);
    EXPECT_FALSE(client.isGameStart());
    // A faction index outside the table is kept and shows as the unknown faction.
    EXPECT_EQ(getFaction(state->slots[2]).name, unknownFaction.name);
    EXPECT_EQ(getFaction(state->slots[0]).name, "Citrin Custodians");

    EXPECT_TRUE(client.onMessage(net::encodeMessage(net::LobbyStartMessage{}), 1));
    EXPECT_TRUE(client.isGameStart());
}

TEST(LobbyClient, AStartMessageCountsByItsTypeAlone) {
    auto state = std::make_shared<LobbyState>(LobbyState::fresh());
    LobbyControlClient client(state, nullptr);
    const std::vector<std::uint8_t> longStart{0, 0, 3, 233, 0, 0, 0, 7};
    client.onMessage(longStart, 1);
    EXPECT_TRUE(client.isGameStart());
}

TEST(LobbyClient, PrintsAndDropsWhatItDoesNotExpect) {
    const std::vector<std::uint8_t> shortState{0, 0, 3, 235, 0, 0, 0, 1, 0, 0, 0, 1};
    std::vector<std::uint8_t> longState = bytes(net::encodeMessage(net::LobbyStateMessage{}));
    longState.push_back(0);
    const struct {
        const char* what;
        std::vector<std::uint8_t> message;
        std::string line;
    } cases[] = {
        {"another client's relayed slot request",
         bytes(net::encodeMessage(net::LobbyTakeSlotRequest{1})),
         "Invalid message: [0, 0, 3, 234, 0, 0, 0, 1]\n"},
        {"a state message that is too short", shortState,
         "Invalid message: [0, 0, 3, 235, 0, 0, 0, 1, 0, 0, 0, 1]\n"},
        {"a state message with a byte too many", longState,
         "Invalid message: [0, 0, 3, 235, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, "
         "0, 0, 0, 0, 0, 0, 0]\n"},
        {"an unknown type", {0, 0, 4, 0}, "Invalid message: [0, 0, 4, 0]\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto state = std::make_shared<LobbyState>(LobbyState::fresh());
        LobbyControlClient client(state, nullptr);
        EXPECT_EQ(stdoutOf([&] { client.onMessage(c.message, 1); }), c.line);
        EXPECT_EQ(*state, LobbyState::fresh());
        EXPECT_FALSE(client.isGameStart());
    }
}

// With the game's limits on, a client that floods the lobby with junk gets a
// few lines and then one count a second.
TEST_F(LobbyHostTest, AFloodOfJunkPrintsAFewLinesAndACount) {
    std::uint64_t now = 0;
    peerLines().limit(PeerLines::gameLimits, [&] { return now; });
    struct Unlimit {
        ~Unlimit() { peerLines().unlimit(); }
    } unlimit;
    const std::vector<std::uint8_t> junk{0, 0, 19, 136};
    const std::string out = stdoutOf([&] {
        for (int i = 0; i < 50; ++i) {
            EXPECT_FALSE(fromClient(2, junk));
        }
        now = 1000;
        peerLines().tick();
    });
    EXPECT_EQ(out, "Invalid message: [0, 0, 19, 136]\n"
                   "Invalid message: [0, 0, 19, 136]\n"
                   "Invalid message: [0, 0, 19, 136]\n"
                   "Held back 47 console lines about connection 2\n");
}

// ---- timing without a connector ------------------------------------------------------------

TEST_F(LobbyHostTest, BroadcastClockMovesOnlyAfterMoreThan50Ms) {
    host.now = 50;
    host.looping();
    EXPECT_EQ(host.ticksOfLastLobbyUpdate, 0u);
    host.now = 51;
    host.looping();
    EXPECT_EQ(host.ticksOfLastLobbyUpdate, 51u);
    host.now = 101;
    host.looping();
    EXPECT_EQ(host.ticksOfLastLobbyUpdate, 51u);
    host.now = 102;
    host.looping();
    EXPECT_EQ(host.ticksOfLastLobbyUpdate, 102u);

    host.startGame();
    EXPECT_TRUE(host.isGameStart());
    EXPECT_EQ(host.ticksOfLastLobbyUpdate, 102u);
}

// ---- registration with the master server -----------------------------------------------------

namespace {

constexpr const char* accessCode = "Zq9-acc3ss-77";

class RegistrationTest : public ::testing::Test {
  protected:
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }

    void SetUp() override {
        MasterServerProcess::startOnce(server, {accessCode, 900});
        server->setMode(MasterServerProcess::Mode::normal);
        server->clear();
        host.masterServer.host = server->host();
        host.masterServer.code = accessCode;
        host.masterServer.caFile = server->caFile();
        host.serverName = "My Game & co";
        ::testing::internal::CaptureStderr();
    }
    void TearDown() override {
        // Whatever happened, the access code was never printed.
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(err.find(accessCode), std::string::npos) << err;
        EXPECT_EQ(allOut.find(accessCode), std::string::npos) << allOut;
    }

    // One frame at clock value `at`, followed, while a registration is in
    // flight, by more frames at the same clock value until its result has
    // been taken up; returns what they printed.
    std::string frame(std::uint32_t at) {
        host.now = at;
        const std::string out = stdoutOf([&] {
            host.looping();
            EXPECT_TRUE(
                testnet::waitUntil([&] { return !host.registerRequest; }, [&] { host.looping(); }));
        });
        allOut += out;
        return out;
    }
    // Exactly one frame at clock value `at`; returns what it printed.
    std::string singleFrame(std::uint32_t at) {
        host.now = at;
        const std::string out = stdoutOf([&] { host.looping(); });
        allOut += out;
        return out;
    }

    static MasterServerProcess* server;
    std::shared_ptr<LobbyState> state = std::make_shared<LobbyState>(LobbyState::fresh());
    ClockedHost host{state, nullptr};
    std::string allOut;
};

MasterServerProcess* RegistrationTest::server = nullptr;

const std::string errorLine = "error registering to server\n";

// The reason line that follows the error line after a transport or HTTP failure.
std::string reasonAfterError(const std::string& out) {
    if (out.rfind(errorLine, 0) != 0) {
        return "<no error line in: " + out + ">";
    }
    return out.substr(errorLine.size());
}

} // namespace

TEST_F(RegistrationTest, RegistersOnActivationAndAgainAfter20Seconds) {
    EXPECT_EQ(frame(1000), "");
    EXPECT_TRUE(server->registrations().empty());

    host.activateRegister();
    EXPECT_TRUE(host.isRegistered());
    EXPECT_EQ(frame(2000), "(Re-)registered!\n");
    auto registrations = server->registrations();
    ASSERT_EQ(registrations.size(), 1u);
    EXPECT_EQ(registrations[0].query,
              std::string("code=") + accessCode + "&name=My%20Game%20%26%20co");
    EXPECT_EQ(registrations[0].name, "My Game & co");
    EXPECT_TRUE(registrations[0].accepted);

    EXPECT_EQ(frame(2001), "");
    EXPECT_EQ(frame(22000), "");
    EXPECT_EQ(server->registrations().size(), 1u);
    host.serverName = "Renamed";
    EXPECT_EQ(frame(22001), "(Re-)registered!\n");
    registrations = server->registrations();
    ASSERT_EQ(registrations.size(), 2u);
    EXPECT_EQ(registrations[1].name, "Renamed");

    // Private: nothing more goes out. Public again: at once, whatever the time.
    host.deactivateRegister();
    EXPECT_FALSE(host.isRegistered());
    EXPECT_EQ(frame(60000), "");
    host.activateRegister();
    EXPECT_EQ(frame(60001), "(Re-)registered!\n");
    EXPECT_EQ(server->registrations().size(), 3u);
}

TEST_F(RegistrationTest, AReplyOtherThanDoneWaitsFiveSecondsBeforeTheNextTry) {
    const struct {
        const char* what;
        std::string code;
        std::optional<std::string> body;
    } cases[] = {
        {"wrong code", "not-the-code", std::nullopt},
        {"done and a line break", accessCode, "done\n"},
        {"Done", accessCode, "Done"},
        {"empty", accessCode, ""},
    };
    std::uint32_t at = 5000;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        server->clear();
        host.masterServer.code = c.code;
        if (c.body) {
            server->setReplyBody(*c.body);
        } else {
            server->setMode(MasterServerProcess::Mode::normal);
        }
        host.activateRegister();
        EXPECT_EQ(frame(at), errorLine);
        EXPECT_EQ(frame(at + 1), "");
        EXPECT_EQ(frame(at + 4999), "");
        EXPECT_EQ(server->registrations().size(), 1u);
        EXPECT_EQ(frame(at + 5000), errorLine);
        EXPECT_EQ(server->registrations().size(), 2u);
        EXPECT_EQ(host.registerError, "the master server refused the registration");
        at += 10000;
    }
    // Once the server accepts, the retries stop.
    server->setMode(MasterServerProcess::Mode::normal);
    host.masterServer.code = accessCode;
    EXPECT_EQ(frame(at + 5000), "(Re-)registered!\n");
    EXPECT_EQ(host.registerError, "");
    EXPECT_EQ(frame(at + 5001), "");
    EXPECT_EQ(frame(at + 25000), "");
    EXPECT_EQ(server->registrations().size(), 3u);
}

TEST_F(RegistrationTest, TransportAndStatusFailuresWaitFiveSecondsAndNeverEndTheLobby) {
    const struct {
        const char* what;
        MasterServerProcess::Mode mode;
        std::optional<std::string> masterHost; // none: not configured
        std::string reasonMentions;
    } cases[] = {
        {"status 500", MasterServerProcess::Mode::error500, server->host(), "500"},
        {"no server", MasterServerProcess::Mode::normal,
         "127.0.0.1:" + std::to_string(unusedPort()), "127.0.0.1"},
        {"not configured", MasterServerProcess::Mode::normal, std::nullopt,
         "no master server configured"},
        {"no reply within the time limit", MasterServerProcess::Mode::hang, server->host(),
         "register.php"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        server->setMode(c.mode);
        host.masterServer.host = c.masterHost;
        host.activateRegister();

        const std::string reason = reasonAfterError(frame(10000));
        EXPECT_NE(reason.find(c.reasonMentions), std::string::npos) << reason;
        EXPECT_EQ(std::count(reason.begin(), reason.end(), '\n'), 1) << reason;

        // The lobby goes on; the next try waits 5000 ms.
        server->setMode(MasterServerProcess::Mode::normal);
        host.masterServer.host = server->host();
        EXPECT_EQ(frame(14999), "");
        EXPECT_EQ(frame(15001), "(Re-)registered!\n");
        host.deactivateRegister();
    }
}

TEST_F(RegistrationTest, TheNameIsPercentEncodedByItself) {
    const struct {
        std::string name;
        std::string sent;
    } cases[] = {
        {"My Game & co", "My%20Game%20%26%20co"},
        {"a=b&code=x", "a%3Db%26code%3Dx"},
        {"50% #1?", "50%25%20%231%3F"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server->clear();
        host.serverName = c.name;
        host.activateRegister();
        EXPECT_EQ(frame(3000), "(Re-)registered!\n");
        const auto registrations = server->registrations();
        ASSERT_EQ(registrations.size(), 1u);
        EXPECT_EQ(registrations[0].query, std::string("code=") + accessCode + "&name=" + c.sent);
        EXPECT_EQ(registrations[0].name, c.name);
    }
}

TEST_F(RegistrationTest, GoingPrivateOrStartingDropsARegistrationInFlight) {
    const struct {
        const char* what;
        std::function<void(LobbyControlHost&)> leave;
    } cases[] = {
        {"private", [](LobbyControlHost& h) { h.deactivateRegister(); }},
        {"start", [](LobbyControlHost& h) { h.startGame(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        server->setMode(MasterServerProcess::Mode::hang);
        host.gameStart = false;
        host.activateRegister();
        EXPECT_EQ(singleFrame(1000), "");
        ASSERT_TRUE(host.registerRequest);
        // The master server answers now ("done", or, had the request already
        // reached it, a closed connection); the outcome waits in the request,
        // not yet taken up by the control.
        server->setMode(MasterServerProcess::Mode::normal);
        ASSERT_TRUE(testnet::waitUntil([&] { return host.registerRequest->poll(); }));

        c.leave(host);
        EXPECT_FALSE(host.registerRequest);
        // No frame takes the answer up, nor registers again.
        for (const std::uint32_t at : {1001u, 6001u, 21001u, 60000u}) {
            EXPECT_EQ(singleFrame(at), "") << at;
            EXPECT_FALSE(host.registerRequest) << at;
        }
        EXPECT_EQ(host.ticksOfLastRegisterUpdate, 0u);
        EXPECT_FALSE(host.lastRegisterFailed);
        EXPECT_EQ(host.ticksOfLastRegisterFailure, 0u);
        EXPECT_EQ(host.registerError, "");
    }
}

// ---- the lobby protocol over loopback connections ------------------------------------------

namespace {

using Vec = std::vector<std::uint8_t>;

// Every message a connector hands over, in order.
struct Recorder {
    std::vector<Vec> got;
    net::MessageHandler handler() {
        return [this](net::Bytes message, int) {
            got.emplace_back(message.begin(), message.end());
            return true;
        };
    }
    std::size_t count(std::int32_t type) const {
        return static_cast<std::size_t>(std::count_if(
            got.begin(), got.end(), [&](const Vec& m) { return net::getMessageType(m) == type; }));
    }
};

// A client connector that joins host. Its constructor waits for the id on an
// SDL thread (SDL frees such a thread's own error state when it ends) while
// this thread polls the host.
std::shared_ptr<net::ClientConnector> join(net::HostConnector& host) {
    struct Joining {
        IPaddress address;
        std::unique_ptr<net::ClientConnector> client;
        std::atomic<bool> done{false};
    } joining{testnet::loopback(host.port()), nullptr, {}};
    SDL_Thread* thread = SDL_CreateThread(
        [](void* data) {
            auto& j = *static_cast<Joining*>(data);
            try {
                j.client = std::make_unique<net::ClientConnector>(j.address, 25000);
            } catch (const std::exception&) {
            }
            j.done = true;
            return 0;
        },
        "join", &joining);
    EXPECT_NE(thread, nullptr) << SDL_GetError();
    testnet::waitUntil([&] { return joining.done.load(); },
                       [&] { host.looping(testnet::ignoreMessage); });
    SDL_WaitThread(thread, nullptr);
    if (!joining.client) {
        throw std::runtime_error("the client could not join");
    }
    return std::move(joining.client);
}

// Marks the end of a test's traffic: a type nobody in the lobby uses.
const Vec marker{0, 0, 5, 220, 0, 0, 0, 42};

// A host control on a free port with two clients: client 2 runs a client
// control, client 3 is either a client control or a bare connector whose
// messages the test records.
class LobbyOverLoopback : public ::testing::Test {
  protected:
    void SetUp() override {
        hostConnector = testnet::makeHost();
        host = std::make_unique<ClockedHost>(hostState, hostConnector);
        client2Connector = join(*hostConnector);
        client3Connector = join(*hostConnector);
        client2 = std::make_unique<LobbyControlClient>(state2, client2Connector);
        client3 = std::make_unique<LobbyControlClient>(state3, client3Connector);
    }

    // Frames of every peer, 10 ms apart on the host's clock, until done holds.
    bool runUntil(const std::function<bool()>& done, bool client3Controls = true) {
        return testnet::waitUntil(done, [&] {
            host->now += 10;
            host->looping();
            client2->looping();
            if (client3Controls) {
                client3->looping();
            } else {
                client3Connector->looping(observed.handler());
            }
        });
    }
    bool mirrored() { return *state2 == *hostState && *state3 == *hostState; }

    // Client 2 asks for slot 1 and frames run until client 3 has a state in
    // which client 2 holds it: everything client 2 sent before the request
    // has been handled.
    bool observeUntilApplied() {
        client2Connector->send(net::encodeMessage(net::LobbyTakeSlotRequest{1}));
        return runUntil(
            [&] {
                return !observed.got.empty() &&
                       net::hasMessageSize<net::LobbyStateMessage>(observed.got.back()) &&
                       net::decodeMessage<net::LobbyStateMessage>(observed.got.back())
                               .lobbyState.slots[1]
                               .id == 2;
            },
            false);
    }

    // Waits for everything the host has sent to client 3 so far, then forgets it.
    bool drainObserved() {
        hostConnector->send(marker);
        return waitForMarker();
    }
    // Polls client 3 (and no other peer) until the host's marker is in.
    bool waitForMarker() {
        return testnet::waitUntil(
            [&] { return !observed.got.empty() && observed.got.back() == marker; },
            [&] { client3Connector->looping(observed.handler()); });
    }

    std::shared_ptr<LobbyState> hostState = std::make_shared<LobbyState>(LobbyState::fresh());
    std::shared_ptr<LobbyState> state2 = std::make_shared<LobbyState>(LobbyState::fresh());
    std::shared_ptr<LobbyState> state3 = std::make_shared<LobbyState>(LobbyState::fresh());
    std::shared_ptr<net::HostConnector> hostConnector;
    std::shared_ptr<net::ClientConnector> client2Connector;
    std::shared_ptr<net::ClientConnector> client3Connector;
    std::unique_ptr<ClockedHost> host;
    std::unique_ptr<LobbyControlClient> client2;
    std::unique_ptr<LobbyControlClient> client3;
    Recorder observed;
};

} // namespace

TEST_F(LobbyOverLoopback, SlotsAreHandedOutByTheHostAndMirroredByEveryClient) {
    EXPECT_EQ(client2->localId(), 2);
    EXPECT_EQ(client3->localId(), 3);

    host->selectSlot(0);
    ASSERT_TRUE(runUntil([&] { return mirrored(); }));
    EXPECT_EQ(idsOf(*state2), (Ids{1, 0, 0}));

    // A request changes nothing locally; the host's next state does.
    std::string out = stdoutOf([&] {
        client2->selectSlot(1);
        EXPECT_EQ(idsOf(*state2), (Ids{1, 0, 0}));
        ASSERT_TRUE(runUntil([&] { return idsOf(*state3) == Ids{1, 2, 0} && mirrored(); }));
    });
    // Client 3 learnt of client 2's request from the host's state alone: a
    // relayed request would have been printed as an invalid message.
    EXPECT_EQ(out, "");

    stdoutOf([&] {
        client3->selectSlot(1);
        ASSERT_TRUE(runUntil([&] { return idsOf(*state2) == Ids{1, 3, 0} && mirrored(); }));
        client2->selectSlot(0);
        ASSERT_TRUE(runUntil([&] { return idsOf(*state3) == Ids{2, 3, 0} && mirrored(); }));
    });
}

TEST_F(LobbyOverLoopback, StateBroadcastsComeMoreThan50MsApart) {
    // Let the joins' traffic pass, then count from a quiet start.
    host->now = 100000;
    host->ticksOfLastLobbyUpdate = host->now;
    for (const std::uint32_t at : {100030u, 100050u, 100051u, 100060u, 100101u, 100102u}) {
        host->now = at;
        host->looping();
    }
    hostConnector->send(marker);
    ASSERT_TRUE(waitForMarker());
    EXPECT_EQ(observed.count(net::LobbyStateMessage::messageType), 2u); // at 100051 and 100102
}

TEST_F(LobbyOverLoopback, StartSendsTheFinalStateThenTheStart) {
    host->selectSlot(0);
    ASSERT_TRUE(runUntil([&] { return *state2 == *hostState; }, false));
    ASSERT_TRUE(drainObserved());
    observed.got.clear();

    host->setSlotId(2, 3);
    host->startGame();
    EXPECT_TRUE(host->isGameStart());
    // One frame more than 50 ms later broadcasts once more, after the start.
    host->now += 60;
    host->looping();
    hostConnector->send(marker);
    ASSERT_TRUE(waitForMarker());
    LobbyState final = LobbyState::fresh();
    final.slots[0].id = 1;
    final.slots[2].id = 3;
    const Vec state = bytes(net::encodeMessage(net::LobbyStateMessage{final}));
    const Vec start = bytes(net::encodeMessage(net::LobbyStartMessage{}));
    EXPECT_EQ(observed.got, (std::vector<Vec>{state, start, state, marker}));

    // A client control takes the state and then notices the start.
    ASSERT_TRUE(
        testnet::waitUntil([&] { return client2->isGameStart(); }, [&] { client2->looping(); }));
    EXPECT_EQ(*state2, final);
}

TEST_F(LobbyOverLoopback, HostileClientMessagesReachNobody) {
    host->selectSlot(0);
    LobbyState forged;
    forged.slots = {{{0, 2}, {0, 2}, {0, 2}}};
    const std::vector<Vec> hostile{
        bytes(net::encodeMessage(net::LobbyStartMessage{})),
        bytes(net::encodeMessage(net::LobbyStateMessage{forged})),
        bytes(net::encodeMessage(net::LobbyTakeSlotRequest{3})),
        bytes(net::encodeMessage(net::LobbyTakeSlotRequest{-7})),
        {0, 0, 3, 234, 0, 0, 0, 1, 0},
        {0, 0, 3, 234},
    };
    const std::string out = stdoutOf([&] {
        for (const auto& message : hostile) {
            client2Connector->send(message);
        }
        ASSERT_TRUE(observeUntilApplied());
    });
    EXPECT_NE(out.find("Dropped a start message from connection 2"), std::string::npos) << out;
    EXPECT_NE(out.find("Dropped a lobby state from connection 2"), std::string::npos) << out;
    EXPECT_NE(out.find("for slot 3:"), std::string::npos) << out;
    EXPECT_NE(out.find("for slot -7:"), std::string::npos) << out;
    EXPECT_NE(out.find("Invalid message: [0, 0, 3, 234, 0, 0, 0, 1, 0]\n"), std::string::npos)
        << out;
    EXPECT_NE(out.find("Invalid message: [0, 0, 3, 234]\n"), std::string::npos) << out;

    EXPECT_FALSE(host->isGameStart());
    EXPECT_EQ(idsOf(*hostState), (Ids{1, 2, 0}));
    // Client 3 saw the host's own states, nothing else: not even the proper
    // request, which only the host needs.
    const Vec forgedBytes = bytes(net::encodeMessage(net::LobbyStateMessage{forged}));
    for (const auto& message : observed.got) {
        EXPECT_NE(message, forgedBytes);
        EXPECT_TRUE(net::hasMessageSize<net::LobbyStateMessage>(message))
            << net::formatBytes(message);
    }
}

// ---- a client that falls behind ----------------------------------------------------------------

// A client whose frames come slower than the host's states catches up in one
// frame: every state that has arrived is applied, up to and including the
// start, and what follows the start is left for the match.
TEST(LobbyClientCatchingUp, OneFrameHandlesEverythingWaitingUpToTheStart) {
    pelmsdl::initNet();
    testnet::RawListener listener;
    std::unique_ptr<testnet::RawPeer> host;
    std::thread accepting([&] {
        host = listener.accept();
        host->sendFrame(net::encodeMessage(net::NetAssignIdMessage{2}));
    });
    auto connector =
        std::make_shared<net::ClientConnector>(testnet::loopback(listener.port), 25000);
    accepting.join();

    LobbyState last;
    for (int i = 0; i < 10; ++i) {
        last = LobbyState::fresh();
        last.slots[0].id = 1;
        last.slots[1] = {i % 8, 2};
        host->sendFrame(net::encodeMessage(net::LobbyStateMessage{last}));
    }
    host->sendFrame(net::encodeMessage(net::LobbyStartMessage{}));
    host->sendFrame(marker); // the match's first message
    ASSERT_TRUE(host->waitUntilAcknowledged());

    auto state = std::make_shared<LobbyState>(LobbyState::fresh());
    LobbyControlClient client(state, connector);
    client.looping();
    EXPECT_TRUE(client.isGameStart());
    EXPECT_EQ(*state, last);

    Recorder match;
    ASSERT_TRUE(testnet::waitUntil([&] { return !match.got.empty(); },
                                   [&] { connector->looping(match.handler()); }));
    EXPECT_EQ(match.got, (std::vector<Vec>{marker}));
}

// ---- players who leave -----------------------------------------------------------------------

// However a player's connection ends, the slot is free at once: the next
// state says so, and a match started afterwards has only those who are there.
TEST(LobbyLeaving, APlayerWhoLeavesFreesTheSlot) {
    for (const bool reset : {false, true}) {
        SCOPED_TRACE(reset ? "connection reset" : "connection closed");
        auto state = std::make_shared<LobbyState>(LobbyState::fresh());
        std::shared_ptr<net::HostConnector> connector = testnet::makeHost();
        ClockedHost host(state, connector);
        const auto frame = [&] {
            host.now += 10;
            host.looping();
        };
        testnet::RawPeer leaver(connector->port());
        testnet::RawPeer stayer(connector->port());
        ASSERT_TRUE(testnet::waitUntil([&] { return connector->acceptedCount() == 2; }, frame));
        host.selectSlot(0);
        leaver.sendFrame(net::encodeMessage(net::LobbyTakeSlotRequest{1}));
        stayer.sendFrame(net::encodeMessage(net::LobbyTakeSlotRequest{2}));
        ASSERT_TRUE(testnet::waitUntil([&] { return idsOf(*state) == Ids{1, 2, 3}; }, frame));

        reset ? leaver.abort() : leaver.close();
        const std::string out = stdoutOf([&] {
            EXPECT_TRUE(testnet::waitUntil(
                [&] {
                    return idsOf(*state) == Ids{1, 0, 3};
                },
                frame))
                << "slots " << ::testing::PrintToString(*state);
        });
        EXPECT_EQ(out.rfind("Connection 2 ", 0), 0u) << out;

        // The player who stayed is told: frames that each broadcast, each
        // followed by reading one frame.
        LobbyState seen = LobbyState::fresh();
        ASSERT_TRUE(testnet::waitUntil(
            [&] {
                return idsOf(seen) == Ids{1, 0, 3};
            },
            [&] {
                host.now += 60;
                host.looping();
                const Vec message = stayer.receiveFrame();
                if (net::hasMessageSize<net::LobbyStateMessage>(message)) {
                    seen = net::decodeMessage<net::LobbyStateMessage>(message).lobbyState;
                }
            }));
        host.startGame();
        EXPECT_EQ(idsOf(host.matchState()), (Ids{1, 0, 3}));
    }
}

// ---- the frame in which the host starts ------------------------------------------------------

TEST(LobbyStartFrame, RequestsWaitingAtTheStartAreNeitherAppliedNorRelayed) {
    auto state = std::make_shared<LobbyState>(LobbyState::fresh());
    std::shared_ptr<net::HostConnector> connector = testnet::makeHost();
    ClockedHost host(state, connector);
    testnet::RawPeer peer2(connector->port());
    testnet::RawPeer peer3(connector->port());
    ASSERT_TRUE(testnet::waitUntil([&] { return connector->acceptedCount() == 2; },
                                   [&] { connector->looping(testnet::ignoreMessage); }));
    ASSERT_EQ(peer2.receiveFrame(), bytes(net::encodeMessage(net::NetAssignIdMessage{2})));
    ASSERT_EQ(peer3.receiveFrame(), bytes(net::encodeMessage(net::NetAssignIdMessage{3})));

    host.selectSlot(0);
    host.setSlotId(1, 2);
    const LobbyState sent = *state;         // {1, 2, 0}
    host.ticksOfLastLobbyUpdate = host.now; // no timed broadcast in the start frame

    // Client 2 moves to slot 2 and client 3 asks for the host's slot just as the
    // host presses Start: both requests are in the host's queue before its frame.
    peer2.sendFrame(net::encodeMessage(net::LobbyTakeSlotRequest{2}));
    peer3.sendFrame(net::encodeMessage(net::LobbyTakeSlotRequest{0}));
    ASSERT_TRUE(peer2.waitUntilAcknowledged());
    ASSERT_TRUE(peer3.waitUntilAcknowledged());

    // The frame: Start from its input, then its poll.
    const std::string out = stdoutOf([&] {
        host.startGame();
        host.looping();
    });
    EXPECT_EQ(out, "Dropped a lobby message from connection 2: the match has started\n"
                   "Dropped a lobby message from connection 3: the match has started\n");
    EXPECT_EQ(*state, sent);
    EXPECT_EQ(host.matchState(), sent);

    // Each client got the final state and the start, and nothing of the other.
    connector->send(marker);
    for (testnet::RawPeer* peer : {&peer2, &peer3}) {
        EXPECT_EQ(peer->receiveFrame(), bytes(net::encodeMessage(net::LobbyStateMessage{sent})));
        EXPECT_EQ(peer->receiveFrame(), bytes(net::encodeMessage(net::LobbyStartMessage{})));
        EXPECT_EQ(peer->receiveFrame(), marker);
    }
}

TEST(LobbyStartFrame, ANewcomerAfterTheStartIsClosedWithoutAnId) {
    auto state = std::make_shared<LobbyState>(LobbyState::fresh());
    std::shared_ptr<net::HostConnector> connector = testnet::makeHost();
    ClockedHost host(state, connector);
    testnet::RawPeer player(connector->port());
    ASSERT_TRUE(testnet::waitUntil([&] { return connector->acceptedCount() == 1; },
                                   [&] { connector->looping(testnet::ignoreMessage); }));
    host.selectSlot(0);
    host.setSlotId(1, 2);
    host.startGame();

    // The match's connector goes on polling; the newcomer gets nothing but
    // the closed connection, and the player keeps its connection.
    testnet::RawPeer late(connector->port());
    const std::string out = stdoutOf([&] {
        ASSERT_TRUE(testnet::waitUntil([&] { return late.hasEnded(); },
                                       [&] { connector->looping(testnet::ignoreMessage); }));
    });
    EXPECT_EQ(out, "Connection refused: the match has started\n");
    EXPECT_EQ(connector->acceptedCount(), 1);
    EXPECT_EQ(connector->connectedCount(), 1);
}

TEST_F(LobbyHostTest, TheMatchIsBuiltFromTheStateSentWithTheStart) {
    host.selectSlot(0);
    host.setSlotId(2, 3);
    const LobbyState sent = *state;
    host.startGame();
    // What the lobby screen can still do in the start frame changes the shared
    // state, not what the match is built from.
    host.selectSlot(1);
    state->slots[0].factionIndex = 5;
    EXPECT_EQ(host.matchState(), sent);
    EXPECT_NE(*state, sent);
}

// ---- a master server that never answers ------------------------------------------------------

TEST_F(RegistrationTest, AHangingRegistrationHoldsUpNeitherTheFrameNorTheBroadcasts) {
    server->setMode(MasterServerProcess::Mode::hang);
    std::shared_ptr<net::HostConnector> connector = testnet::makeHost();
    ClockedHost lobby(state, connector);
    lobby.masterServer = host.masterServer;
    lobby.serverName = host.serverName;
    std::shared_ptr<net::ClientConnector> client = join(*connector);
    Recorder received;

    lobby.selectSlot(0);
    lobby.activateRegister();
    std::string out = stdoutOf([&] {
        // The frame returns with the registration in flight.
        lobby.looping();
        EXPECT_TRUE(lobby.registerRequest);
        // Frames 60 ms apart: the client keeps getting lobby states.
        EXPECT_TRUE(testnet::waitUntil(
            [&] { return received.count(net::LobbyStateMessage::messageType) >= 5; },
            [&] {
                lobby.now += 60;
                lobby.looping();
                client->looping(received.handler());
            }));
    });
    allOut += out;
    EXPECT_EQ(out, "");
    ASSERT_TRUE(lobby.registerRequest);
    EXPECT_FALSE(lobby.registerRequest->done());
    EXPECT_TRUE(lobby.registerError.empty());
}
