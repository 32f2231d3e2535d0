// One match's lockstep control: collects one action per player and tick from
// the local controllers and the network, applies a complete tick in player
// order and runs the world one tick. Also the start of a match from the
// lobby's final state.
#pragma once

#include "zarvo/control/action.hpp"
#include "zarvo/data/definitions.hpp"
#include "zarvo/game/base.hpp"
#include "zarvo/lobby.hpp"
#include "zarvo/net.hpp"

#include <SDL.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zarvo::control {

class GameControl {
  public:
    // Loads the content (its errors propagate). networkConnector may be null:
    // a match without network.
    GameControl(std::unique_ptr<game::World> world,
                std::shared_ptr<net::NetworkConnector> networkConnector,
                const std::string& definitionsPath = "data/definitions.sdl");
    virtual ~GameControl();
    GameControl(const GameControl&) = delete;
    GameControl& operator=(const GameControl&) = delete;

    // Every player's money becomes the content's start money.
    virtual void doInit();
    // One frame: polls the network, collects the local controllers' actions.
    virtual void looping();
    // A game message from the network; the answer says whether a host relays
    // it now. An action kept for the host's next tick answers false and is
    // relayed once the host has applied the current tick.
    virtual bool onMessage(net::Bytes message, int senderId);
    // Applies the current tick if it is complete. With ZORQUIL_FINGERPRINT_LOG
    // set to a file name, every applied tick appends "<tick> <fingerprint>"
    // (hexadecimal) to that file.
    virtual bool update();
    // The action-bar entry's building kind, or null.
    virtual const data::BuildingType* getBuildingTypeFromId(int id) const;

    static std::pair<int, int> calculateActionPosition(int actionSize, int x, int y);

    // ---- what the screen shows of the match's progress ----
    // The clock value now (milliseconds).
    std::uint64_t now() const { return clock(); }
    // The active players whose action for the current tick is missing, in
    // player order, once more than waitingAfterMs have passed since the last
    // applied tick; empty before that.
    std::vector<int> waitingFor(std::uint64_t now) const;
    // On a client: the connection to the host has closed, so nothing more
    // can come.
    bool hostConnectionLost() const;
    // "Connection to host lost" once it is; else, while the match waits,
    // "Waiting for " and the names of the players it waits for; else empty.
    std::string waitingNotice(std::uint64_t now) const;
    // The ticks applied in the last second before now: the rate actually
    // achieved, 0 while the match waits.
    int ticksPerSecond(std::uint64_t now) const;
    // The name a notice gives player p: its faction's, or "player p" when
    // the control was not made from a lobby.
    std::string playerName(int p) const;

    static constexpr std::uint64_t waitingAfterMs = 1000;
    static constexpr std::uint64_t rateWindowMs = 1000;

    // Non-owning; controllers outlive the control's use of them.
    std::vector<PlayerController*> playerControllers;
    std::unique_ptr<game::World> world;
    std::shared_ptr<net::NetworkConnector> networkConnector;
    std::vector<Action> playerActions;
    std::vector<Action> nextPlayerActions;
    std::uint64_t ticksOfLastUpdate = 0;
    data::Definitions definitions;
    // The wall clock in milliseconds (SDL_GetTicks, widened). It times the
    // ticks and feeds what the screen shows; nothing of a tick's outcome
    // depends on it. Tests replace it.
    std::function<std::uint64_t()> clock = [] { return std::uint64_t{SDL_GetTicks()}; };
    // Each player's faction name, in player (lobby slot) order.
    std::vector<std::string> playerNames;
    // Which connection may send each player's actions (host only; empty: no
    // check, as on a client, where everything comes from the host).
    std::vector<int> playerConnectionIds;

    // Host only: actions that a client sent one tick ahead of the host, kept
    // in the next place. They are passed on to the other clients only once
    // the host has applied the current tick, so that no client ever holds
    // more than the two places can take, whatever a client sends.
    struct DeferredRelay {
        std::array<std::uint8_t, net::messageSize<net::ActionMessage>()> message;
        int senderId;
    };
    std::vector<DeferredRelay> deferredRelays;

  private:
    // Whether a message from senderId may carry player p's actions.
    bool senderMayAct(int p, int senderId) const;
    // Sends the deferred actions on to every client but their senders.
    void relayDeferred();

    std::FILE* fingerprintLog = nullptr;
    // Clock values of the ticks applied in the last second, oldest first.
    std::deque<std::uint64_t> recentTicks;
};

// Applied ticks of this thread's run, never reset.
int& updateCounter();

// The twelve "Base1" start buildings of a match in list order, at their cells
// and with their owners (players in slot order; the layout names players 0 to
// 2). Plain heap objects, for a world to own. Raises ContentError when the
// content has no "Base1".
std::vector<game::GameObject*> makeStartBuildings(const data::Definitions& definitions,
                                                  const std::vector<game::Player*>& players);

// The match from the lobby's final state: three players in slot order (active
// when the slot is taken, coloured by the slot's faction), the world, the
// control, start money and the twelve "Base1" start buildings. On the host
// (a connector whose local connection id is 1), each player's actions are
// accepted only from the connection holding its slot.
std::unique_ptr<GameControl>
makeGameControl(const LobbyState& lobbyState,
                std::shared_ptr<net::NetworkConnector> networkConnector,
                const std::string& definitionsPath = "data/definitions.sdl");

} // namespace zarvo::control
