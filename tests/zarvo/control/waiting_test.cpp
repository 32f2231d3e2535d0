// What the lockstep control tells the screen about a match that does not go
// on: whom it waits for once no tick has been applied for a second, and a
// client's lost connection to its host. The clock is scripted; the lost
// connection is a real one on 127.0.0.1.

#include "support/net_fixtures.hpp"

#include "zarvo/control/game.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

using zarvo::LobbyState;
using zarvo::control::Action;
using zarvo::control::GameControl;
using zarvo::control::makeGameControl;

namespace {

// A match of the lobby over connector, on a clock that only the test moves.
struct ScriptedMatch {
    ScriptedMatch(const LobbyState& lobby,
                  std::shared_ptr<zarvo::net::NetworkConnector> connector = nullptr)
        : control(makeGameControl(lobby, std::move(connector))) {
        control->clock = [this] { return now; };
        control->ticksOfLastUpdate = now;
        control->looping(); // sizes the action lists
    }

    // Gives each player marked present its action for the current tick.
    void supply(const std::array<bool, 3>& present) {
        for (std::size_t i = 0; i < present.size(); ++i) {
            if (present[i]) {
                control->playerActions[i] = Action{1, 0, 0};
            }
        }
    }

    std::uint64_t now = 50000;
    std::unique_ptr<GameControl> control;
};

// Slot i holds faction i (Amber Autocracy, Sapphire Syndicate, Malachite
// Meritocracy) and connection i + 1.
LobbyState lobbyOf(bool slot2Taken = true) {
    LobbyState lobby = LobbyState::fresh();
    for (int i = 0; i < 3; ++i) {
        lobby.slots[i].id = i + 1;
    }
    if (!slot2Taken) {
        lobby.slots[2].id = 0;
    }
    return lobby;
}

} // namespace

TEST(Waiting, NamesTheActivePlayersWhoseActionIsMissingOnceASecondHasPassed) {
    struct Case {
        const char* name;
        bool slot2Taken;
        int faction1;
        std::array<bool, 3> present;
        std::uint64_t elapsed;
        std::vector<int> waiting;
        std::string notice;
    };
    const Case cases[] = {
        {"OnePlayerMissing",
         true,
         1,
         {true, false, true},
         1001,
         {1}, //
         "Waiting for Sapphire Syndicate"},
        {"NotYetAtExactlyOneSecond", true, 1, {true, false, true}, 1000, {}, ""},
        {"SeveralInSlotOrder",
         true,
         1,
         {false, true, false},
         7000,
         {0, 2}, //
         "Waiting for Amber Autocracy, Malachite Meritocracy"},
        {"NamedByTheSlotsFaction",
         true,
         6,
         {true, false, true},
         1001,
         {1}, //
         "Waiting for Ruby Renegades"},
        {"EmptySlotNeverNamed", false, 1, {true, true, false}, 7000, {}, ""},
        {"OnlyTheActiveOnesOfSeveral",
         false,
         1,
         {false, false, false},
         7000,
         {0, 1}, //
         "Waiting for Amber Autocracy, Sapphire Syndicate"},
        {"NothingMissing", true, 1, {true, true, true}, 7000, {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LobbyState lobby = lobbyOf(c.slot2Taken);
        lobby.slots[1].factionIndex = c.faction1;
        ScriptedMatch match(lobby);
        match.supply(c.present);
        match.now += c.elapsed;
        EXPECT_EQ(match.control->waitingFor(match.control->now()), c.waiting);
        EXPECT_EQ(match.control->waitingNotice(match.control->now()), c.notice);
        EXPECT_FALSE(match.control->hostConnectionLost());
    }
}

TEST(Waiting, MeasuredFromTheLastAppliedTick) {
    ScriptedMatch match(lobbyOf());
    match.supply({true, true, true});
    match.now += 3000; // late, but nobody is missing
    ASSERT_TRUE(match.control->update());

    // The next tick lacks player 1's action.
    match.supply({true, false, true});
    match.now += 1000;
    EXPECT_EQ(match.control->waitingNotice(match.control->now()), "");
    match.now += 1;
    EXPECT_EQ(match.control->waitingNotice(match.control->now()), "Waiting for Sapphire Syndicate");
}

TEST(Waiting, ClientWhoseHostIsGoneSaysSoAtOnce) {
    std::shared_ptr<zarvo::net::HostConnector> host = testnet::makeHost();
    std::shared_ptr<zarvo::net::ClientConnector> client = testnet::joinClient(*host);
    ScriptedMatch match(lobbyOf(), client);
    match.supply({false, true, false});
    match.now += 1001;
    EXPECT_FALSE(match.control->hostConnectionLost());
    EXPECT_EQ(match.control->waitingNotice(match.now),
              "Waiting for Amber Autocracy, Malachite Meritocracy");

    host.reset(); // the host's program ends
    ASSERT_TRUE(testnet::waitUntil([&] { return !client->connected(); },
                                   [&] { match.control->looping(); }));
    EXPECT_TRUE(match.control->hostConnectionLost());
    // Nothing more can come: this replaces the waiting notice, and needs no
    // second to pass.
    EXPECT_EQ(match.control->waitingNotice(match.now), "Connection to host lost");
    match.control->ticksOfLastUpdate = match.now;
    EXPECT_EQ(match.control->waitingNotice(match.now), "Connection to host lost");
}

TEST(Waiting, HostWhoseClientIsGoneWaitsForItsFaction) {
    std::shared_ptr<zarvo::net::HostConnector> host = testnet::makeHost();
    auto client = testnet::joinClient(*host);
    ASSERT_EQ(client->getLocalConnectionId(), 2);
    ScriptedMatch match(lobbyOf(/*slot2Taken=*/false), host);

    client.reset();
    ASSERT_TRUE(testnet::waitUntil([&] { return host->connectedCount() == 0; },
                                   [&] { match.control->looping(); }));
    match.supply({true, false, false});
    match.now += 1001;
    EXPECT_FALSE(match.control->hostConnectionLost());
    EXPECT_EQ(match.control->waitingNotice(match.now), "Waiting for Sapphire Syndicate");
}
