// The lockstep control without network: collecting actions from local
// controllers and from messages, the two places per player, applying a tick,
// the sender checks of a host, and the opening layout of a match.

#include "zarvo/control/game.hpp"

#include "zarvo/game/building.hpp"
#include "zarvo/peerlines.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

using zarvo::LobbyState;
using zarvo::Num;
using zarvo::control::Action;
using zarvo::control::GameControl;
using zarvo::control::makeGameControl;
using zarvo::control::PlayerController;
using zarvo::game::Building;
using zarvo::game::Player;
using zarvo::game::World;
namespace net = zarvo::net;

namespace {

// A local controller whose offer the test sets; counts how it is used.
class TestController : public PlayerController {
  public:
    // The test sets pending directly, and the counters record how often the control asks the
    // controller and how often it resets it.
    explicit TestController(int index) : index(index) {}
    int getControlledPlayerIndex() override { return index; }
    // Every call is counted, even when the offered action is invalid and not taken.
    Action getAction() override {
        ++asked;
        return pending;
    }
    // Clears the offer to an invalid Action{}, so an action the control has taken is not offered a
    // second time.
    void reset() override {
        ++resets;
        pending = Action{};
    }

    int index;
    Action pending;
    int asked = 0;
    int resets = 0;
};

// Encodes an action for the given player exactly as a peer would send it, then copies it into the
// byte vector that onMessage takes.
std::vector<std::uint8_t> actionMessage(int player, Action a) {
    const auto bytes = net::encodeMessage(net::ActionMessage(player, a));
    return {bytes.begin(), bytes.end()};
}

// Player 2's active flag follows active2, while players 0 and 1 are always active.
std::vector<std::unique_ptr<Player>> threePlayers(bool active2 = true) {
    std::vector<std::unique_ptr<Player>> players;
    const zarvo::game::Color colors[] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    for (int i = 0; i < 3; ++i) {
        players.push_back(std::make_unique<Player>(colors[i]));
        players.back()->active = i < 2 || active2;
    }
    return players;
}

// A control over an empty three-player world (all active unless told), with
// the shipped content: actionBar Extractor (16, cost 80), Barracks, Artillery,
// Hive, Bastion.
std::unique_ptr<GameControl> bareControl(bool active2 = true) {
    // The null second argument means there is no network, so every action arrives through
    // controllers or through onMessage calls made by the test.
    return std::make_unique<GameControl>(std::make_unique<World>(threePlayers(active2)), nullptr);
}

// Lobby with every slot taken by connections 1, 2 and 3.
LobbyState fullLobby() {
    LobbyState lobby = LobbyState::fresh();
    for (int i = 0; i < 3; ++i) {
        lobby.slots[i].id = i + 1;
    }
    return lobby;
}

// The lines printed while f runs.
template <class F> std::vector<std::string> linesOf(F&& f) {
    // Everything printed to stdout while f runs is captured and split on newlines, so tests can
    // compare exact log lines.
    testing::internal::CaptureStdout();
    f();
    std::istringstream in(testing::internal::GetCapturedStdout());
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

std::string rgb(zarvo::game::Color c) {
    return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b);
}

} // namespace

// ---- Action --------------------------------------------------------------------------

TEST(Action, PrintedForm) {
    // The extreme ints show that the printed form is plain decimal with no clamping.
    EXPECT_EQ((Action{1003, 200, 136}).toString(), "Action(1003, 200, 136)");
    EXPECT_EQ((Action{-7, -1, 0}).toString(), "Action(-7, -1, 0)");
    EXPECT_EQ((Action{INT_MIN, INT_MAX, 0}).toString(), "Action(-2147483648, 2147483647, 0)");
}

TEST(Action, Kinds) {
    struct Case {
        int id;
        bool invalid, nop, bar;
    };
    // Id 0 is the invalid action and 1 the no-op. Ids 1000 to 1999 are action-bar builds, and any
    // other id, such as 2 or -1000, is none of the three.
    const Case cases[] = {{0, true, false, false},     {1, false, true, false},
                          {2, false, false, false},    {999, false, false, false},
                          {1000, false, false, true},  {1999, false, false, true},
                          {2000, false, false, false}, {-1000, false, false, false}};
    for (const Case& c : cases) {
        const Action a{c.id, 5, 5};
        EXPECT_EQ(a.isInvalid(), c.invalid) << c.id;
        EXPECT_EQ(a.isNop(), c.nop) << c.id;
        EXPECT_EQ(a.isActionBar(), c.bar) << c.id;
    }
}

// ---- pure helpers ------------------------------------------------------------------------

TEST(GameControl, CalculateActionPosition) {
    struct Case {
        int size, x, y, xpos, ypos;
    };
    // Even cell counts snap to a grid corner and odd counts to a cell centre, with a cell 16 wide.
    // Worked case: size 48 at x = -20 gives -8, because -20 / 16 truncates to -1 and -16 + 8 = -8.
    // Size 32 at x = -20 gives 0, where rounding down would give -16.
    const Case cases[] = {
        {32, 100, 100, 96, 96},                       // two cells: nearest grid corner
        {48, 100, 100, 104, 104},                     // three cells: centre of the cell
        {16, 100, 100, 104, 104},                     // one cell
        {8, 5, 12, 0, 16},                            // less than a cell counts as even
        {8, 100, 100, 96, 96},    {32, -20, 5, 0, 0}, // truncation toward zero, not rounding down
        {48, -20, 5, -8, 8},      {64, 23, 24, 16, 32},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GameControl::calculateActionPosition(c.size, c.x, c.y),
                  std::make_pair(c.xpos, c.ypos))
            << "size " << c.size << " at (" << c.x << ", " << c.y << ")";
    }
    // Points from a peer at the ends of the range give far-off positions
    // (the sanitizer build checks that nothing overflows).
    for (int size : {16, 32}) {
        // These are the extreme coordinates a peer could send; the only requirement here is that
        // the result lies far off the map.
        const auto [xpos, ypos] = GameControl::calculateActionPosition(size, INT_MAX, INT_MIN);
        EXPECT_TRUE(xpos > 1000 || xpos < -1000);
        EXPECT_LT(ypos, -1000);
    }
}

TEST(GameControl, BuildingTypeFromId) {
    auto control = bareControl();
    const auto& bar = control->definitions.playerInfo.actionBar;
    ASSERT_EQ(bar.size(), 5u);
    for (std::size_t i = 0; i < bar.size(); ++i) {
        // Id 1000 + i picks the i-th name on the action bar and looks it up among the building
        // kinds.
        const auto* type = control->getBuildingTypeFromId(1000 + static_cast<int>(i));
        ASSERT_NE(type, nullptr);
        EXPECT_EQ(type, control->definitions.buildings.at(bar[i]).get());
    }
    // Ids just outside 1000..1004, along with 0, -1 and the int extremes, must all yield null.
    for (int id : {999, 1005, 0, -1, INT_MIN, INT_MAX}) {
        EXPECT_EQ(control->getBuildingTypeFromId(id), nullptr) << id;
    }
    // An entry that names no building kind.
    control->definitions.playerInfo.actionBar.push_back("Nothing");
    // Id 1005 is now inside the bar, but its name has no definition, so the lookup still yields
    // null.
    EXPECT_EQ(control->getBuildingTypeFromId(1005), nullptr);
}

// ---- collecting and applying ------------------------------------------------------------

TEST(GameControl, NoTickBeforeTheFirstLooping) {
    auto control = bareControl();
    // looping has not run yet, so there are no action places, and update refuses to apply a tick.
    EXPECT_FALSE(control->update());
    EXPECT_EQ(control->world->iteration, 0);
}

TEST(GameControl, DoInitGivesStartMoney) {
    auto control = bareControl();
    // doInit sets every player's money to the configured start resources, inactive players
    // included.
    control->doInit();
    for (Player* p : control->world->players) {
        EXPECT_EQ(p->money, control->definitions.playerInfo.startResources);
    }
}

TEST(GameControl, InactivePlayerNeverHoldsTheTickUp) {
    auto control = bareControl(/*active2=*/false);
    TestController c0(0), c1(1);
    control->playerControllers = {&c0, &c1};
    c0.pending = {2, 10, 10};
    control->looping();
    // Only player 0 has an action so far, so the tick cannot be applied.
    EXPECT_FALSE(control->update()); // player 1 is missing
    c1.pending = {1, 0, 0};
    control->looping();

    std::vector<std::string> lines;
    bool applied = false;
    const int counter = zarvo::control::updateCounter();
    // The counter is read before update because each applied tick advances it by one, and the
    // printed line carries the value from before that step.
    lines = linesOf([&] { applied = control->update(); });
    ASSERT_TRUE(applied);
    EXPECT_EQ(control->world->iteration, 1);
    // Only the activation prints; the idle no-op and the inactive player's
    // empty place print nothing.
    ASSERT_EQ(lines.size(), 1u);
    // The log line is "U", the counter, " : ", and the action's printed form.
    EXPECT_EQ(lines[0], "U" + std::to_string(counter) + " : Action(2, 10, 10)");
    EXPECT_EQ(zarvo::control::updateCounter(), counter + 1);
}

TEST(GameControl, IdleTickPrintsNothingAndCountsUp) {
    auto control = bareControl();
    TestController c[] = {TestController(0), TestController(1), TestController(2)};
    for (auto& ci : c) {
        control->playerControllers.push_back(&ci);
    }
    const int counter = zarvo::control::updateCounter();
    for (int tick = 0; tick < 3; ++tick) {
        for (auto& ci : c) {
            ci.pending = {1, 0, 0};
        }
        auto lines = linesOf([&] {
            control->looping();
            EXPECT_TRUE(control->update());
        });
        // A no-op from every player prints nothing; front() is only read when this check fails.
        EXPECT_TRUE(lines.empty()) << lines.front();
    }
    EXPECT_EQ(zarvo::control::updateCounter(), counter + 3);
    EXPECT_EQ(control->world->iteration, 3);
    // Every place is empty again after the tick.
    for (const Action& a : control->playerActions) {
        EXPECT_TRUE(a.isInvalid());
    }
}

TEST(GameControl, LocalControllerNotAskedWhileItsPlayerHasAnAction) {
    auto control = bareControl();
    TestController c0(0);
    control->playerControllers = {&c0};
    c0.pending = {2, 1, 1};
    control->looping();
    // The controller is asked once, and because its action was valid it is reset after being
    // taken.
    EXPECT_EQ(c0.asked, 1);
    EXPECT_EQ(c0.resets, 1);
    EXPECT_EQ(control->playerActions[0], (Action{2, 1, 1}));

    // The tick is still incomplete: the next offer waits in the controller.
    c0.pending = {2, 3, 3};
    control->looping();
    control->looping();
    // While player 0's place is filled, further looping calls neither ask nor reset its
    // controller, so the new offer stays pending.
    EXPECT_EQ(c0.asked, 1);
    EXPECT_EQ(c0.resets, 1);
    EXPECT_EQ(control->playerActions[0], (Action{2, 1, 1}));
    EXPECT_TRUE(control->nextPlayerActions[0].isInvalid()); // local actions never go there

    // An invalid offer is not taken and not reset.
    TestController c1(1);
    control->playerControllers.push_back(&c1);
    // The invalid default offer is asked for but not stored, and no reset follows, so the
    // controller keeps its offer.
    control->looping();
    EXPECT_EQ(c1.asked, 1);
    EXPECT_EQ(c1.resets, 0);
    EXPECT_TRUE(control->playerActions[1].isInvalid());
}

TEST(GameControl, RemoteActionsUseTwoPlacesThenDesync) {
    auto control = bareControl();
    // looping sizes the current and next action lists to the three players before any message
    // arrives.
    control->looping();
    const auto first = actionMessage(1, {2, 1, 1});
    const auto second = actionMessage(1, {2, 2, 2});
    const auto third = actionMessage(1, {2, 3, 3});
    EXPECT_TRUE(control->onMessage(first, 1));
    EXPECT_TRUE(control->onMessage(second, 1));
    std::vector<std::string> lines;
    bool accepted = true;
    // Each remote player has two places, the current one and the next. A third action before a
    // tick finds both full, so onMessage rejects it and prints a desync line with the raw bytes.
    lines = linesOf([&] { accepted = control->onMessage(third, 1); });
    EXPECT_FALSE(accepted);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "FATAL: desync. ActionMessage cannot be handled: [0, 0, 7, 209, 0, 0, 0, "
                        "1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 3]");
    EXPECT_EQ(control->playerActions[1], (Action{2, 1, 1}));
    EXPECT_EQ(control->nextPlayerActions[1], (Action{2, 2, 2}));

    // After the tick the early action is current and the next place is free.
    control->onMessage(actionMessage(0, {1, 0, 0}), 1);
    control->onMessage(actionMessage(2, {1, 0, 0}), 1);
    // Output is captured only to keep the applied tick's log line out of the test output.
    linesOf([&] { ASSERT_TRUE(control->update()); });
    // Applying the tick moves the early action into the current place and empties the next one.
    EXPECT_EQ(control->playerActions[1], (Action{2, 2, 2}));
    EXPECT_TRUE(control->nextPlayerActions[1].isInvalid());
    // Players 0 and 2 have to send again before the next tick.
    EXPECT_FALSE(control->update()); // players 0 and 2 are missing again
}

TEST(GameControl, RemoteActionBeforeTheFirstSizing) {
    auto control = bareControl();
    // Before looping has run, storing player 1's action grows both lists to player index + 1.
    EXPECT_TRUE(control->onMessage(actionMessage(1, {1, 0, 0}), 1));
    EXPECT_EQ(control->playerActions.size(), 2u);
    EXPECT_EQ(control->nextPlayerActions.size(), 2u);
    EXPECT_EQ(control->playerActions[1], (Action{1, 0, 0}));
    control->looping();
    // looping then grows the lists to the player count and keeps the action already stored.
    EXPECT_EQ(control->playerActions.size(), 3u);
    EXPECT_EQ(control->nextPlayerActions.size(), 3u);
    EXPECT_EQ(control->playerActions[1], (Action{1, 0, 0}));
}

// ---- malformed and forged messages ---------------------------------------------------------

TEST(GameControl, MalformedMessagesAreDroppedWithALine) {
    auto control = bareControl();
    // A valid action message with one extra trailing byte.
    auto longer = actionMessage(0, {1, 0, 0});
    longer.push_back(0);
    auto shorter = actionMessage(0, {1, 0, 0});
    // A valid action message truncated to 16 bytes.
    shorter.resize(16);
    const auto lobbyState = net::encodeMessage(net::LobbyStateMessage{LobbyState::fresh()});
    const auto start = net::encodeMessage(net::LobbyStartMessage{});
    struct Case {
        std::vector<std::uint8_t> bytes;
        std::string line;
    };
    // Each case is one rejected message with the single line it must print. Malformed bytes and
    // other message kinds get the generic line; well-formed actions for a player index outside
    // 0..2 get the unknown-player line.
    const Case cases[] = {
        {longer, "Invalid messag in game conntrol " + net::formatBytes(longer)},
        {shorter, "Invalid messag in game conntrol [0, 0, 7, 209, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, "
                  "0]"},
        {{lobbyState.begin(), lobbyState.end()},
         "Invalid messag in game conntrol " + net::formatBytes(lobbyState)},
        {{start.begin(), start.end()}, "Invalid messag in game conntrol [0, 0, 3, 233]"},
        {{}, "Invalid messag in game conntrol []"},
        {actionMessage(3, {1, 0, 0}),
         "Action for an unknown player dropped: " + net::formatBytes(actionMessage(3, {1, 0, 0}))},
        {actionMessage(-1, {1, 0, 0}),
         "Action for an unknown player dropped: " + net::formatBytes(actionMessage(-1, {1, 0, 0}))},
        {actionMessage(INT_MAX, {1, 0, 0}),
         "Action for an unknown player dropped: " +
             net::formatBytes(actionMessage(INT_MAX, {1, 0, 0}))},
    };
    for (const Case& c : cases) {
        bool accepted = true;
        auto lines = linesOf([&] { accepted = control->onMessage(c.bytes, 1); });
        EXPECT_FALSE(accepted) << c.line;
        ASSERT_EQ(lines.size(), 1u) << c.line;
        EXPECT_EQ(lines[0], c.line);
    }
    // Nothing was stored, and the lists never grew past the players.
    EXPECT_LE(control->playerActions.size(), 3u);
    for (const Action& a : control->playerActions) {
        EXPECT_TRUE(a.isInvalid());
    }
}

// On the host, each player's actions come only from the connection holding
// its slot; a forged action for someone else is dropped, not stored.
TEST(GameControl, HostAcceptsActionsOnlyFromTheSlotHolder) {
    auto control = bareControl();
    // The index is the player and the value is the connection allowed to act for it. Once this
    // list is set, the sender check applies.
    control->playerConnectionIds = {1, 2, 3};
    control->looping();
    const auto forged = actionMessage(2, {2, 5, 5});
    bool accepted = true;
    // Connection 2 holds player 1's slot, so its action for player 2 is refused.
    auto lines = linesOf([&] { accepted = control->onMessage(forged, 2); });
    EXPECT_FALSE(accepted);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0],
              "Action for player 2 from connection 2 dropped: " + net::formatBytes(forged));
    EXPECT_TRUE(control->playerActions[2].isInvalid());

    // Nobody may act for the host's own player or for an empty slot.
    control->playerConnectionIds = {1, 2, 0};
    EXPECT_FALSE(control->onMessage(actionMessage(0, {1, 0, 0}), 2));
    // Connection 0 is not accepted for a slot whose id is 0.
    EXPECT_FALSE(control->onMessage(actionMessage(2, {1, 0, 0}), 0));
    EXPECT_TRUE(control->playerActions[0].isInvalid());
    EXPECT_TRUE(control->playerActions[2].isInvalid());

    // The slot holder is heard.
    EXPECT_TRUE(control->onMessage(actionMessage(1, {2, 5, 5}), 2));
    EXPECT_EQ(control->playerActions[1], (Action{2, 5, 5}));
}

// With the game's limits on, a flood of junk and forged actions prints a few
// lines about each connection and then one count a second; the match's own
// lines are not held back.
TEST(GameControl, PeersCannotFloodTheConsole) {
    std::uint64_t now = 0;
    // The injected clock starts at 0 and is moved by the test itself, so the once-a-second summary
    // comes out deterministically.
    zarvo::peerLines().limit(zarvo::PeerLines::gameLimits, [&] { return now; });
    // The destructor removes the limit even when an assertion leaves the test early, so later
    // tests print without limits.
    struct Unlimit {
        ~Unlimit() { zarvo::peerLines().unlimit(); }
    } unlimit;
    auto control = bareControl();
    control->playerConnectionIds = {1, 2, 3};
    control->looping();
    // Bytes that onMessage rejects as malformed.
    const std::vector<std::uint8_t> junk{0, 0, 19, 136, 1, 2, 3};
    // Connection 3 holds player 2's slot, so an action for player 0 from it is rejected as forged.
    const auto forged = actionMessage(0, {2, 5, 5});
    const auto lines = linesOf([&] {
        for (int i = 0; i < 100; ++i) {
            control->onMessage(junk, 2);
            control->onMessage(forged, 3);
        }
        // The places are filled directly so that one tick applies and prints its own line among
        // the held-back ones.
        control->playerActions = {Action{2, 1, 1}, Action{1, 0, 0}, Action{1, 0, 0}};
        EXPECT_TRUE(control->update());
        now = 1000;
        // Moving the clock to 1000 and ticking lets the limiter print its count of held-back
        // lines.
        zarvo::peerLines().tick();
    });
    const std::string junkLine = "Invalid messag in game conntrol [0, 0, 19, 136, 1, 2, 3]";
    const std::string forgedLine =
        "Action for player 0 from connection 3 dropped: " + net::formatBytes(forged);
    // Connections 2 and 3 each send 100 rejected messages, and 3 lines each get through. That
    // gives 6 lines, then the tick's line, then a summary of the 194 held back, 97 per connection.
    ASSERT_EQ(lines.size(), 8u);
    for (std::size_t i = 0; i < 6; i += 2) {
        EXPECT_EQ(lines[i], junkLine);
        EXPECT_EQ(lines[i + 1], forgedLine);
    }
    EXPECT_EQ(lines[6],
              "U" + std::to_string(zarvo::control::updateCounter() - 1) + " : Action(2, 1, 1)");
    // Both connections held back 97 lines, and the summary names connection 2.
    EXPECT_EQ(lines[7], "Held back 194 console lines about 2 peers, most about connection 2 (97)");
}

// ---- building -----------------------------------------------------------------------------

// Players 0 and 1 each own a Base1 with a free place between them where
// either may build an Extractor (size 16, cost 80); player 2 owns nothing.
// Base income is off, so money changes only by building.
class BuildTest : public testing::Test {
  protected:
    // Rebuilds the whole control, so tests that loop over cases call SetUp again to start from a
    // fresh world. baseIncome is zeroed after doInit, so the start money stays as set, and money
    // changes only by building.
    void SetUp() override {
        control = bareControl();
        control->doInit();
        control->definitions.playerInfo.baseIncome = 0;
        World& w = *control->world;
        const auto& base = *control->definitions.buildings.at("Base1");
        // The Building constructor takes grid cells; the comments give the resulting world
        // centres.
        w.addObject(new Building(base, 10, 10, w.players[0])); // (160, 160)
        w.addObject(new Building(base, 16, 10, w.players[1])); // (256, 160)
        controllers.clear();
        // The reserve keeps the controllers from moving while they are being added, because the
        // control holds raw pointers to them.
        controllers.reserve(3);
        for (int i = 0; i < 3; ++i) {
            controllers.emplace_back(i);
        }
        for (auto& c : controllers) {
            control->playerControllers.push_back(&c);
        }
    }

    // One tick with these actions (no-ops for the others).
    void tick(std::vector<Action> actions) {
        // Missing entries become no-ops, and invalid ones are replaced too, because an invalid
        // offer would never be taken and the tick would never complete.
        actions.resize(3, Action{1, 0, 0});
        for (int i = 0; i < 3; ++i) {
            controllers[i].pending = actions[i].isInvalid() ? Action{1, 0, 0} : actions[i];
        }
        linesOf([&] {
            control->looping();
            // Because actions were set for all three players, one looping call must be enough to
            // complete the tick.
            ASSERT_TRUE(control->update());
        });
    }

    // Extractors are found by matching the graphic name, since the bases use a different kind.
    std::vector<Building*> newExtractors() {
        std::vector<Building*> found;
        for (auto* o : control->world->objects) {
            auto* b = dynamic_cast<Building*>(o);
            if (b != nullptr && b->type.graphicName == extractor().graphicName) {
                found.push_back(b);
            }
        }
        return found;
    }
    const zarvo::data::BuildingType& extractor() {
        return *control->definitions.buildings.at("Extractor");
    }

    // Snaps to the cell centre (200, 152): the Extractor spans one cell.
    static constexpr Action buildBetween{1000, 205, 157};

    std::unique_ptr<GameControl> control;
    std::vector<TestController> controllers;
};

TEST_F(BuildTest, EitherPlayerAloneBuildsStunnedAndPays) {
    for (int player : {0, 1}) {
        SetUp();
        // 100 covers the Extractor's cost of 80.
        control->world->players[player]->money = 100;
        std::vector<Action> actions(3);
        actions[player] = buildBetween;
        tick(actions);
        auto built = newExtractors();
        ASSERT_EQ(built.size(), 1u) << "player " << player;
        EXPECT_EQ(built[0]->owner, control->world->players[player]);
        EXPECT_EQ(built[0]->x, Num(200));
        EXPECT_EQ(built[0]->y, Num(152));
        // Stunned from the start, one tick already gone.
        EXPECT_EQ(built[0]->stunned, extractor().startStun - 1);
        EXPECT_EQ(control->world->players[player]->money, 100 - extractor().cost);
    }
}

TEST_F(BuildTest, ContestedPlaceGoesToTheLowerIndexOnlyItPays) {
    control->world->players[0]->money = 100;
    control->world->players[1]->money = 100;
    // Both players ask for the same cell in the same tick. Lower player indices are served first,
    // so player 1's request finds the place taken and costs nothing.
    tick({buildBetween, buildBetween});
    auto built = newExtractors();
    ASSERT_EQ(built.size(), 1u);
    EXPECT_EQ(built[0]->owner, control->world->players[0]);
    EXPECT_EQ(control->world->players[0]->money, 100 - extractor().cost);
    EXPECT_EQ(control->world->players[1]->money, 100);
}

TEST_F(BuildTest, MoneyAndPlaceDecide) {
    struct Case {
        const char* what;
        int player;
        int money;
        Action action;
        bool builds;
    };
    // Worked bounds: cost 80 builds with 80 and fails with 79. Player 2 owns no building near the
    // place. Ids 1005 and 999 fall outside the five-entry bar. x = -100 lies off the map.
    const Case cases[] = {
        {"money exactly the cost", 0, 80, buildBetween, true},
        {"one short", 0, 79, buildBetween, false},
        {"no own building near", 2, 1000, buildBetween, false},
        {"id past the action bar", 0, 1000, {1005, 205, 157}, false},
        {"id below the action bar", 0, 1000, {999, 205, 157}, false},
        {"off the map", 0, 1000, {1000, -100, 157}, false},
    };
    for (const Case& c : cases) {
        SetUp();
        Player* p = control->world->players[c.player];
        p->money = c.money;
        const std::size_t objectsBefore = control->world->objects.size();
        std::vector<Action> actions(3);
        actions[c.player] = c.action;
        tick(actions);
        EXPECT_EQ(newExtractors().size(), c.builds ? 1u : 0u) << c.what;
        // A refused build must add no object at all, not only no Extractor.
        EXPECT_EQ(control->world->objects.size(), objectsBefore + (c.builds ? 1 : 0)) << c.what;
        EXPECT_EQ(p->money, c.builds ? c.money - extractor().cost : c.money) << c.what;
    }
}

// ---- diagnostics ---------------------------------------------------------------------------

TEST(GameControl, FingerprintLogHasOneLinePerAppliedTick) {
    // The file name contains the process id so that parallel test runs do not share a log.
    const auto path = std::filesystem::temp_directory_path() /
                      ("zorquil_fplog_" + std::to_string(::getpid()) + ".txt");
    std::filesystem::remove(path);
    ::setenv("ZORQUIL_FINGERPRINT_LOG", path.c_str(), 1);
    auto control = bareControl();
    ::unsetenv("ZORQUIL_FINGERPRINT_LOG");

    std::vector<std::string> expected;
    for (int t = 1; t <= 3; ++t) {
        for (int p = 0; p < 3; ++p) {
            // Remote no-ops for all three players complete each tick without any local
            // controllers.
            control->onMessage(actionMessage(p, {1, 0, 0}), 1);
        }
        control->looping();
        ASSERT_TRUE(control->update());
        char line[64];
        // Expected line format: the tick number, a space, and the world fingerprint as 16
        // zero-padded hex digits, taken after each tick is applied.
        std::snprintf(line, sizeof line, "%d %016llx", t,
                      static_cast<unsigned long long>(zarvo::game::fingerprint(*control->world)));
        expected.push_back(line);
    }
    EXPECT_FALSE(control->update()); // an incomplete tick writes nothing

    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    EXPECT_EQ(lines, expected);
    std::filesystem::remove(path);
}

// ---- match start ---------------------------------------------------------------------------

TEST(MakeGameControl, StartLayout) {
    LobbyState lobby = LobbyState::fresh();
    // Each slot holds a faction then a connection id, and an id of 0 leaves the slot free.
    lobby.slots[0] = {5, 1}; // only slot 0 taken, with faction 5
    lobby.slots[1] = {2, 0};
    lobby.slots[2] = {9, 0}; // no such faction: grey
    auto control = makeGameControl(lobby, nullptr);
    World& w = *control->world;

    ASSERT_EQ(w.players.size(), 3u);
    const zarvo::game::Color colors[] = {
        zarvo::factions[5].color, zarvo::factions[2].color, {128, 128, 128}};
    // Only the taken slot makes an active player. Colours come from the factions, with grey for an
    // unknown one, and every player starts with the start resources.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(w.players[i]->active, i == 0) << i;
        EXPECT_EQ(rgb(w.players[i]->color), rgb(colors[i])) << i;
        EXPECT_EQ(w.players[i]->money, control->definitions.playerInfo.startResources) << i;
    }
    // With no network the list stays empty, so onMessage applies no sender check.
    EXPECT_TRUE(control->playerConnectionIds.empty()); // no network: nobody to check

    struct Expected {
        int x, y, owner;
    };
    // The twelve bases are compared in the world's object order. Players 0 and 1 get two each,
    // player 2 gets one although inactive, and owner -1 marks the seven neutral bases.
    const Expected layout[] = {
        {96, 96, 0},   {192, 96, 0},   {640, 512, 1}, {544, 512, 1},  {96, 512, -1}, {640, 96, 2},
        {96, 464, -1}, {640, 144, -1}, {96, 288, -1}, {640, 288, -1}, {368, 64, -1}, {368, 544, -1},
    };
    ASSERT_EQ(w.objects.size(), 12u);
    const auto& base = *control->definitions.buildings.at("Base1");
    std::size_t i = 0;
    for (auto* o : w.objects) {
        auto* b = dynamic_cast<Building*>(o);
        ASSERT_NE(b, nullptr);
        const Expected& e = layout[i++];
        EXPECT_EQ(b->x, Num(e.x)) << i;
        EXPECT_EQ(b->y, Num(e.y)) << i;
        EXPECT_EQ(b->owner, e.owner < 0 ? nullptr : w.players[e.owner]) << i;
        EXPECT_EQ(b->type.graphicName, base.graphicName);
        EXPECT_EQ(b->type.size, base.size);
        EXPECT_EQ(b->live, base.maxLive);
        // Starting bases are not stunned, unlike newly built ones.
        EXPECT_LE(b->stunned, 0);
    }
    EXPECT_FALSE(control->update()); // nothing collected yet
}

TEST(MakeGameControl, SameLobbyGivesTheSameWorld) {
    auto a = makeGameControl(fullLobby(), nullptr);
    auto b = makeGameControl(fullLobby(), nullptr);
    // Building from equal lobbies must give identical worlds, which the fingerprint compares.
    EXPECT_EQ(zarvo::game::fingerprint(*a->world), zarvo::game::fingerprint(*b->world));
    LobbyState other = fullLobby();
    // Changing only one slot's faction must change the fingerprint.
    other.slots[1].factionIndex = 6;
    auto c = makeGameControl(other, nullptr);
    EXPECT_NE(zarvo::game::fingerprint(*a->world), zarvo::game::fingerprint(*c->world));
}
