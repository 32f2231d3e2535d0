// Lockstep over real loopback connections: a host and two clients in one
// process, each with its own game control and a scripted controller that
// offers its actions on frames of its own, must agree on the world after
// every tick, and agree with the scripted match played in one control. A
// client that forges another player's action gets nothing applied and
// nothing relayed.

#include "scriptedmatch.hpp"
#include "support/net_fixtures.hpp"

#include "zarvo/control/game.hpp"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <memory>
#include <vector>

using zarvo::control::Action;
using zarvo::control::GameControl;
using zarvo::control::makeGameControl;
namespace net = zarvo::net;
namespace tools = zarvo::tools;

namespace {

// A host and two clients (connections 2 and 3) in the scripted lobby, each
// with its own game control.
struct ThreePeers {
    ThreePeers() {
        host = testnet::makeHost();
        clients[0] = testnet::joinClient(*host);
        clients[1] = testnet::joinClient(*host);
        EXPECT_EQ(clients[0]->getLocalConnectionId(), 2);
        EXPECT_EQ(clients[1]->getLocalConnectionId(), 3);
        const zarvo::LobbyState lobby = tools::scriptedLobby();
        controls[0] = makeGameControl(lobby, host);
        controls[1] = makeGameControl(lobby, clients[0]);
        controls[2] = makeGameControl(lobby, clients[1]);
    }

    std::shared_ptr<net::HostConnector> host;
    std::array<std::shared_ptr<net::ClientConnector>, 2> clients;
    std::array<std::unique_ptr<GameControl>, 3> controls;
};

} // namespace

TEST(Lockstep, ThreePeersAgreeEveryTickWithTheSingleProcessMatch) {
    constexpr int ticks = 2000;
    ThreePeers peers;
    const auto script = tools::standardScript(peers.controls[0]->definitions);
    std::vector<std::unique_ptr<tools::ScriptedController>> controllers;
    for (int p = 0; p < 3; ++p) {
        // Each peer holds its offers back by a different number of frames.
        controllers.push_back(std::make_unique<tools::ScriptedController>(*peers.controls[p]->world,
                                                                          p, script, 2 * p + 1));
        peers.controls[p]->playerControllers.push_back(controllers.back().get());
    }

    std::array<std::vector<std::uint64_t>, 3> prints;
    const bool done = testnet::waitUntil(
        [&] {
            for (const auto& p : prints) {
                if (p.size() < ticks) {
                    return false;
                }
            }
            return true;
        },
        [&] {
            for (int p = 0; p < 3; ++p) {
                GameControl& c = *peers.controls[p];
                c.looping();
                if (prints[p].size() < ticks && c.update()) {
                    prints[p].push_back(zarvo::game::fingerprint(*c.world));
                }
            }
        },
        std::chrono::seconds(300));
    ASSERT_TRUE(done) << "ticks done: " << prints[0].size() << ", " << prints[1].size() << ", "
                      << prints[2].size();

    tools::ScriptedMatch single(script);
    for (int t = 0; t < ticks; ++t) {
        single.step();
        ASSERT_EQ(prints[1][t], prints[0][t]) << "client 2 differs after tick " << t + 1;
        ASSERT_EQ(prints[2][t], prints[0][t]) << "client 3 differs after tick " << t + 1;
        ASSERT_EQ(single.fingerprint(), prints[0][t])
            << "the single-process match differs after tick " << t + 1;
    }
    // Every player built and fought: the match is not idle.
    EXPECT_GT(peers.controls[0]->world->objects.size(), 12u);
}

// Client 2 (player 1) sends an action for player 2, whose slot connection 3
// holds. The host drops it and relays nothing to connection 3, while the
// client's own action still goes through.
TEST(Lockstep, ForgedActionIsNeitherAppliedNorRelayed) {
    ThreePeers peers;
    GameControl& host = *peers.controls[0];
    GameControl& third = *peers.controls[2];

    const auto forged = net::encodeMessage(net::ActionMessage(2, Action{2, 640, 96}));
    const auto own = net::encodeMessage(net::ActionMessage(1, Action{2, 640, 512}));
    peers.clients[0]->send(forged);
    peers.clients[0]->send(own);

    // The host takes both frames; connection 3 then sees the relayed one.
    ASSERT_TRUE(testnet::waitUntil(
        [&] { return !third.playerActions.empty() && !third.playerActions[1].isInvalid(); },
        [&] {
            host.looping();
            third.looping();
        }));
    EXPECT_EQ(host.playerActions[1], (Action{2, 640, 512}));
    EXPECT_TRUE(host.playerActions[2].isInvalid());
    EXPECT_TRUE(host.nextPlayerActions[2].isInvalid());
    EXPECT_EQ(third.playerActions[1], (Action{2, 640, 512}));
    EXPECT_TRUE(third.playerActions[2].isInvalid());
    EXPECT_TRUE(third.nextPlayerActions[2].isInvalid());

    // Player 2's tick is still missing on every peer: no tick runs.
    host.onMessage(net::encodeMessage(net::ActionMessage(0, Action{1, 0, 0})), 1);
    EXPECT_FALSE(host.update());
    EXPECT_EQ(host.world->iteration, 0);
}
