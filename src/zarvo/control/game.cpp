/*
 * Runs the lockstep tick loop that turns player actions into simulation steps. looping() lets the
 * network connector deliver peer messages to onMessage(), then polls the local controllers; each
 * offered action fills that player's slot and is sent to peers. onMessage() checks a peer's action
 * and stores it in the current tick's slot or, when that is taken, in the next tick's slot.
 * update() runs a tick only once every active player has an action: it applies the actions in
 * player order, advances the world, moves the next-tick actions forward and relays any held-back
 * messages. makeGameControl() builds the world from the lobby slots and places the opening
 * buildings.
 */
#include "zarvo/control/game.hpp"

#include "zarvo/data/loader.hpp"
#include "zarvo/game/building.hpp"
#include "zarvo/peerlines.hpp"

#include <SDL.h>

#include <algorithm>
#include <cassert>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <stdexcept>
#include <string>

namespace zarvo::control {

namespace {

// One console line, flushed at once so that tests and users see it.
void printLine(const std::string& line) {
    std::cout << line << std::endl;
}

// The opening layout: cell positions of the twelve "Base1" buildings and
// their owners (-1: neutral), in the order they join the object list.
struct StartBuilding {
    int cx, cy, owner;
};
// Owners index World::players, so this layout needs at least three players; makeStartBuildings
// asserts that.
constexpr StartBuilding startLayout[] = {
    {6, 6, 0},   {12, 6, 0},  {40, 32, 1}, {34, 32, 1},  {6, 32, -1}, {40, 6, 2},
    {6, 29, -1}, {40, 9, -1}, {6, 18, -1}, {40, 18, -1}, {23, 4, -1}, {23, 34, -1},
};

} // namespace

// Numbers the update ticks in the console log; thread_local, so every GameControl on one thread
// shares one counter.
int& updateCounter() {
    thread_local int counter = 0;
    return counter;
}

GameControl::GameControl(std::unique_ptr<game::World> world,
                         std::shared_ptr<net::NetworkConnector> networkConnector,
                         const std::string& definitionsPath)
    : world(std::move(world)), networkConnector(std::move(networkConnector)),
      definitions(data::loadDefinitions(definitionsPath)) {
    assert(this->world != nullptr);
    // Starts the waiting clock here, so waitingFor() stays quiet until the first tick is overdue.
    ticksOfLastUpdate = now();
    // An unset or empty variable leaves the fingerprint log off; "a" appends, so several runs can
    // share one file.
    if (const char* path = std::getenv("ZORQUIL_FINGERPRINT_LOG"); path != nullptr && *path) {
        fingerprintLog = std::fopen(path, "a");
        if (fingerprintLog == nullptr) {
            // A diagnostic aid only: the match goes on without it.
            std::fprintf(stderr, "cannot open the fingerprint log %s\n", path);
        }
    }
}

GameControl::~GameControl() {
    if (fingerprintLog != nullptr) {
        std::fclose(fingerprintLog);
    }
}

// makeGameControl calls this before the opening buildings are placed.
void GameControl::doInit() {
    for (game::Player* player : world->players) {
        player->money = definitions.playerInfo.startResources;
    }
}

// Messages are delivered before the action vectors are sized to the player count, which is why
// onMessage() grows them itself.
void GameControl::looping() {
    if (networkConnector) {
        networkConnector->looping(
            [this](net::Bytes message, int senderId) { return onMessage(message, senderId); });
    }

    const std::size_t playerCount = world->players.size();
    assert(playerActions.size() <= playerCount && nextPlayerActions.size() <= playerCount);
    if (playerActions.size() < playerCount) {
        playerActions.resize(playerCount);
    }
    if (nextPlayerActions.size() < playerCount) {
        nextPlayerActions.resize(playerCount);
    }
    assert(playerActions.size() == nextPlayerActions.size());

    // A controller whose player already holds an action for this tick is not asked again; its
    // offer stays pending and reset() runs only after an action is stored and sent.
    for (PlayerController* controller : playerControllers) {
        const int p = controller->getControlledPlayerIndex();
        assert(p >= 0 && static_cast<std::size_t>(p) < playerCount);
        Action& place = playerActions[static_cast<std::size_t>(p)];
        if (!place.isInvalid()) {
            continue;
        }
        const Action action = controller->getAction();
        if (action.isInvalid()) {
            continue;
        }
        place = action;
        if (networkConnector) {
            const auto bytes = net::encodeMessage(net::ActionMessage(p, action));
            networkConnector->send(bytes);
        }
        controller->reset();
    }
}

// Example: with playerConnectionIds {1, 0, 3}, player 2 accepts connection 3 only, and player 1
// accepts nobody.
bool GameControl::senderMayAct(int p, int senderId) const {
    // On a client every message comes from the host, which has checked it.
    if (playerConnectionIds.empty()) {
        return true;
    }
    // An empty slot (id 0) has nobody who may act for it.
    return static_cast<std::size_t>(p) < playerConnectionIds.size() &&
           playerConnectionIds[static_cast<std::size_t>(p)] != 0 &&
           playerConnectionIds[static_cast<std::size_t>(p)] == senderId;
}

// Returns true when the action is stored for the current tick, or for the next tick on a client;
// false when it is malformed, for an unknown or foreign player, held back on the host, or a third
// action before the tick ran.
bool GameControl::onMessage(net::Bytes message, int senderId) {
    // Every line here is about what a peer sent: bounded, so that no peer
    // can flood the console.
    if (!net::hasMessageSize<net::ActionMessage>(message)) {
        printAboutConnection(senderId, [&] {
            return "Invalid messag in game conntrol " + net::formatBytes(message);
        });
        return false;
    }
    const net::ActionMessage received = net::decodeMessage<net::ActionMessage>(message);
    const int p = received.playerIndex;
    const std::size_t playerCount = world->players.size();
    if (p < 0 || static_cast<std::size_t>(p) >= playerCount) {
        printAboutConnection(senderId, [&] {
            return "Action for an unknown player dropped: " + net::formatBytes(message);
        });
        return false;
    }
    if (!senderMayAct(p, senderId)) {
        printAboutConnection(senderId, [&] {
            return "Action for player " + std::to_string(p) + " from connection " +
                   std::to_string(senderId) + " dropped: " + net::formatBytes(message);
        });
        return false;
    }

    const std::size_t index = static_cast<std::size_t>(p);
    // Needed because the connector can deliver a message before looping() has sized the vectors.
    if (playerActions.size() <= index) {
        playerActions.resize(index + 1);
    }
    if (nextPlayerActions.size() <= index) {
        nextPlayerActions.resize(index + 1);
    }
    // Keeps at most two actions per player, because a peer can be one tick ahead; a third before
    // this tick runs cannot be placed.
    if (playerActions[index].isInvalid()) {
        playerActions[index] = received.action();
    } else if (nextPlayerActions[index].isInvalid()) {
        nextPlayerActions[index] = received.action();
        if (!playerConnectionIds.empty()) {
            // On the host: relayed after the current tick (see DeferredRelay).
            DeferredRelay relay{{}, senderId};
            std::copy(message.begin(), message.end(), relay.message.begin());
            deferredRelays.push_back(relay);
            // On the host, a next-tick action is held back here; relayDeferred() sends it once
            // update() has moved it forward.
            return false;
        }
    } else {
        printAboutConnection(senderId, [&] {
            return "FATAL: desync. ActionMessage cannot be handled: " + net::formatBytes(message);
        });
        return false;
    }
    return true;
}

// Returns false and changes nothing while any active player lacks an action. Inactive players need
// none: their invalid action is skipped below because it is neither 2 nor a build id.
bool GameControl::update() {
    const std::size_t playerCount = world->players.size();
    if (playerActions.size() < playerCount) {
        return false;
    }
    for (std::size_t i = 0; i < playerCount; ++i) {
        if (playerActions[i].isInvalid() && world->players[i]->active) {
            return false;
        }
    }
    // Example: an active player's Action(1003, 200, 136) at counter 7 prints "U7 : Action(1003,
    // 200, 136)".
    for (std::size_t i = 0; i < playerCount; ++i) {
        if (world->players[i]->active && !playerActions[i].isNop()) {
            printLine("U" + std::to_string(updateCounter()) + " : " + playerActions[i].toString());
        }
    }
    ++updateCounter();
    ticksOfLastUpdate = now();
    // The rate meter keeps the ticks of the last second only.
    while (!recentTicks.empty() && ticksOfLastUpdate - recentTicks.front() >= rateWindowMs) {
        recentTicks.pop_front();
    }
    recentTicks.push_back(ticksOfLastUpdate);

    // Player order is the tie-break: a building placed here is in the world
    // when a later player's build in the same tick is checked.
    for (std::size_t i = 0; i < playerCount; ++i) {
        game::Player* player = world->players[i];
        const Action& action = playerActions[i];
        if (action.isNop()) {
            continue;
        }
        if (action.id == 2) {
            world->tryActivation(action.x, action.y, player);
            continue;
        }
        if (!action.isActionBar()) {
            continue;
        }
        const data::BuildingType* type = getBuildingTypeFromId(action.id);
        if (type == nullptr) {
            continue;
        }
        // The point is snapped to the grid before the cost and space checks, so canBuild() checks
        // where the building would really stand.
        const auto [xpos, ypos] = calculateActionPosition(type->size, action.x, action.y);
        if (player->money < type->cost) {
            continue;
        }
        if (!game::canBuild(*world, Num(xpos), Num(ypos), type->size, player, false)) {
            continue;
        }
        // Money is taken only after both checks pass, so a refused build costs nothing.
        player->money -= type->cost;
        auto* building = world->make<game::Building>(*type, Num(xpos), Num(ypos), player);
        building->stunned = type->startStun;
        world->addObject(building);
    }

    // The world advances once per tick, after every player's action has been applied.
    world->updateWorld(definitions);

    assert(playerActions.size() == nextPlayerActions.size());
    // Actions that arrived early become this coming tick's; the next-tick slots are cleared for
    // later arrivals.
    for (std::size_t i = 0; i < playerActions.size(); ++i) {
        playerActions[i] = nextPlayerActions[i];
        nextPlayerActions[i] = Action{};
    }
    // Relayed only now, after the shift, so peers never receive a third action for a tick that has
    // not yet run.
    relayDeferred();

    // One line per tick, the iteration and a 16-digit hex fingerprint, flushed at once so that
    // logs from different peers can be compared line by line even after a crash.
    if (fingerprintLog != nullptr) {
        std::fprintf(fingerprintLog, "%d %016" PRIx64 "\n", world->iteration,
                     game::fingerprint(*world));
        std::fflush(fingerprintLog);
    }
    return true;
}

void GameControl::relayDeferred() {
    if (deferredRelays.empty()) {
        return;
    }
    if (auto* host = dynamic_cast<net::HostConnector*>(networkConnector.get())) {
        for (const DeferredRelay& relay : deferredRelays) {
            host->propagateExcept(relay.message, relay.senderId);
        }
    }
    deferredRelays.clear();
}

// Empty until more than waitingAfterMs have passed since the last tick; after that, lists active
// players with no action for the current tick.
std::vector<int> GameControl::waitingFor(std::uint64_t now) const {
    std::vector<int> waiting;
    if (now - ticksOfLastUpdate <= waitingAfterMs) {
        return waiting;
    }
    const std::size_t playerCount = world->players.size();
    for (std::size_t i = 0; i < playerCount; ++i) {
        const bool missing = i >= playerActions.size() || playerActions[i].isInvalid();
        if (missing && world->players[i]->active) {
            waiting.push_back(static_cast<int>(i));
        }
    }
    return waiting;
}

// Only a client can lose its host; the host or a game without a connector gives false.
bool GameControl::hostConnectionLost() const {
    const auto* client = dynamic_cast<const net::ClientConnector*>(networkConnector.get());
    return client != nullptr && !client->connected();
}

// A lost host connection takes precedence; an empty string means there is nothing to show.
// Example: "Waiting for Red, player 4".
std::string GameControl::waitingNotice(std::uint64_t now) const {
    if (hostConnectionLost()) {
        return "Connection to host lost";
    }
    const std::vector<int> waiting = waitingFor(now);
    if (waiting.empty()) {
        return {};
    }
    std::string notice = "Waiting for ";
    for (std::size_t i = 0; i < waiting.size(); ++i) {
        notice += (i == 0 ? "" : ", ") + playerName(waiting[i]);
    }
    return notice;
}

// recentTicks is trimmed only in update(), so older entries are filtered out here against now.
int GameControl::ticksPerSecond(std::uint64_t now) const {
    const auto recent = [now](std::uint64_t t) { return now - t < rateWindowMs; };
    return static_cast<int>(std::count_if(recentTicks.begin(), recentTicks.end(), recent));
}

// Falls back to "player 3" and so on when the lobby gave no name.
std::string GameControl::playerName(int p) const {
    if (p >= 0 && static_cast<std::size_t>(p) < playerNames.size()) {
        return playerNames[static_cast<std::size_t>(p)];
    }
    return "player " + std::to_string(p);
}

// Build ids index the action bar from 1000: id 1003 is entry 3. An id outside the bar, or an entry
// that names no known building, gives nullptr.
const data::BuildingType* GameControl::getBuildingTypeFromId(int id) const {
    // 64-bit so that ids near the bottom of the int range cannot overflow.
    const std::int64_t index = static_cast<std::int64_t>(id) - 1000;
    const auto& bar = definitions.playerInfo.actionBar;
    if (index < 0 || index >= static_cast<std::int64_t>(bar.size())) {
        return nullptr;
    }
    auto found = definitions.buildings.find(bar[static_cast<std::size_t>(index)]);
    if (found == definitions.buildings.end()) {
        return nullptr;
    }
    return found->second.get();
}

// Integer division truncates toward zero. Size 32 (q = 2, even): x = 23 gives 16 and x = 24 gives
// 32. Size 16 (q = 1, odd): x = 23 gives 24.
std::pair<int, int> GameControl::calculateActionPosition(int actionSize, int x, int y) {
    // The coordinates come from peers: computed in 64 bits so that points at
    // the ends of the int range cannot overflow; such points lie far off the
    // map, and the conversion back wraps alike on every peer.
    const std::int64_t q = actionSize / 16;
    const std::int64_t lx = x;
    const std::int64_t ly = y;
    std::int64_t xpos;
    std::int64_t ypos;
    if (q % 2 == 0) {
        xpos = ((lx + 8) / 16) * 16;
        ypos = ((ly + 8) / 16) * 16;
    } else {
        xpos = (lx / 16) * 16 + 8;
        ypos = (ly / 16) * 16 + 8;
    }
    return {static_cast<int>(xpos), static_cast<int>(ypos)};
}

// Makes one Player per lobby slot, active when the slot's id is not 0. The players get their start
// money before the opening buildings are placed.
std::unique_ptr<GameControl>
makeGameControl(const LobbyState& lobbyState,
                std::shared_ptr<net::NetworkConnector> networkConnector,
                const std::string& definitionsPath) {
    std::vector<std::unique_ptr<game::Player>> players;
    std::vector<std::string> names;
    for (const Slot& slot : lobbyState.slots) {
        const Faction faction = getFaction(slot);
        auto player = std::make_unique<game::Player>(faction.color);
        player->active = slot.id != 0;
        players.push_back(std::move(player));
        names.emplace_back(faction.name);
    }
    auto world = std::make_unique<game::World>(std::move(players));

    // The host (connection 1) accepts each player's actions only from the
    // connection holding that player's slot.
    const bool host = networkConnector && networkConnector->getLocalConnectionId() == 1;

    auto control = std::make_unique<GameControl>(std::move(world), std::move(networkConnector),
                                                 definitionsPath);
    control->doInit();
    control->playerNames = std::move(names);
    if (host) {
        for (const Slot& slot : lobbyState.slots) {
            control->playerConnectionIds.push_back(slot.id);
        }
    }

    game::World& w = *control->world;
    for (game::GameObject* building : makeStartBuildings(control->definitions, w.players)) {
        w.addObject(building);
    }
    return control;
}

// Throws data::ContentError when the content lacks "Base1". The buildings are allocated with new
// and returned as raw pointers; makeGameControl hands each one to World::addObject.
std::vector<game::GameObject*> makeStartBuildings(const data::Definitions& definitions,
                                                  const std::vector<game::Player*>& players) {
    assert(players.size() >= 3);
    auto base = definitions.buildings.find("Base1");
    if (base == definitions.buildings.end()) {
        throw data::ContentError("the content has no building kind \"Base1\"");
    }
    std::vector<game::GameObject*> buildings;
    for (const StartBuilding& s : startLayout) {
        game::Player* owner = s.owner < 0 ? nullptr : players[static_cast<std::size_t>(s.owner)];
        buildings.push_back(new game::Building(*base->second, s.cx, s.cy, owner));
    }
    return buildings;
}

} // namespace zarvo::control
