// The lobby protocol on one peer. The host's control owns the lobby state:
// it hands out slots, broadcasts the state every 50 ms, starts the match and,
// while the lobby is public, registers it with the master server (beside the
// frame loop: a master server that is slow to answer never holds the lobby
// up). A client's control asks for slots, mirrors the host's state and
// notices the start.
#pragma once

#include "zarvo/https.hpp"
#include "zarvo/lobby.hpp"
#include "zarvo/net.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace zarvo::control {

// The first slot of state that connection id holds, or -1 when it holds none.
int slotHeldBy(const LobbyState& state, int id);

class LobbyControl {
  public:
    virtual ~LobbyControl() = default;

    virtual LobbyState& getLobbyState() = 0;
    virtual bool isGameStart() = 0;
    // The lobby's connection; handed on to the match. May be null (host only).
    virtual std::shared_ptr<net::NetworkConnector> networkConnector() = 0;
    // Once per frame.
    virtual void looping() = 0;
    // The local player takes slot slotIndex.
    virtual void selectSlot(int slotIndex) = 0;
    // This peer's connection id; 1 without a connector.
    virtual int localId();
    // The lobby state the match is built from once the control reports the
    // start: on the host the state it sent with the start, on a client the
    // state as the host last sent it.
    virtual const LobbyState& matchState() { return getLobbyState(); }
};

class LobbyControlHost : public LobbyControl {
  public:
    // hostConnector may be null: then nothing is sent or received.
    LobbyControlHost(std::shared_ptr<LobbyState> lobbyState,
                     std::shared_ptr<net::HostConnector> hostConnector);

    LobbyState& getLobbyState() override { return *lobbyState; }
    bool isGameStart() override { return gameStart; }
    std::shared_ptr<net::NetworkConnector> networkConnector() override { return hostConnector; }
    void looping() override;
    void selectSlot(int slotIndex) override;
    int localId() override { return 1; }
    const LobbyState& matchState() override;

    // The host side of the lobby protocol. senderId is the connection the
    // message came from; the answer says whether it is relayed, and no lobby
    // message is. Once the start has been sent, every message is dropped: the
    // clients already hold the final state.
    virtual bool onMessage(net::Bytes message, int senderId);
    // Gives slot slotIndex to connection id, taking any other slot from it.
    virtual void setSlotId(int slotIndex, int id);
    // Sends the final state and then the start to every client. The state
    // sent is kept: the match is built from it, whatever changes the shared
    // state afterwards.
    virtual void startGame();
    // The shared state, or after the start the state sent with the start.
    virtual void sendLobbyUpdate();
    // While a prompt covers the lobby and the control is not driven: players
    // who join are still greeted with their connection id, and what waits to
    // go out is still written, so that nobody's join runs out of time. Their
    // messages and the state broadcasts wait until the lobby runs again.
    void keepConnectionsOpen();
    virtual void activateRegister();
    virtual void deactivateRegister();
    virtual bool isRegistered() { return registerOnServerlist; }

    std::shared_ptr<LobbyState> lobbyState;
    std::shared_ptr<net::HostConnector> hostConnector;
    bool gameStart = false;
    // The state sent with the start; set by startGame.
    std::optional<LobbyState> startState;
    std::uint32_t ticksOfLastLobbyUpdate = 0;
    bool registerOnServerlist = false;
    std::string serverName = "Servername";
    std::uint32_t ticksOfLastRegisterUpdate = 0;
    // Clock value of the last registration that did not end in "done" (a
    // transport failure, an HTTP error status or another reply); the next try
    // waits at least 5000 ms.
    std::uint32_t ticksOfLastRegisterFailure = 0;
    bool lastRegisterFailed = false;
    // Why the last registration failed, for the lobby screen; empty after a
    // success and while the lobby is private. Never holds the access code.
    std::string registerError;
    // Where and how to register; read from the environment at construction.
    MasterServer masterServer = MasterServer::fromEnvironment();
    // The registration request in flight, if any: at most one at a time. It
    // runs beside the frame loop; going private, starting the match or the
    // control's end abandon it, and its result is then never looked at.
    std::optional<HttpsRequest> registerRequest;

  protected:
    // Empties the slots of connections that have closed or been dropped, so
    // that the next broadcast shows them free and a match started afterwards
    // has only the players who are there. Not after the start.
    void forgetGoneConnections();
    // The clock, in milliseconds (SDL_GetTicks).
    virtual std::uint32_t getTicks();
    // One step of a registration: starts the request when none is in flight
    // (a lobby without a master server fails at once), and once its result is
    // in, takes it up and prints its console lines. Never waits.
    void registerOnce();
};

class LobbyControlClient : public LobbyControl {
  public:
    // Messages from the host handled in one frame at most.
    static constexpr int maxMessagesPerFrame = 256;

    LobbyControlClient(std::shared_ptr<LobbyState> lobbyState,
                       std::shared_ptr<net::ClientConnector> clientConnector);

    LobbyState& getLobbyState() override { return *lobbyState; }
    bool isGameStart() override { return gameStart; }
    std::shared_ptr<net::NetworkConnector> networkConnector() override { return clientConnector; }
    void looping() override;
    void selectSlot(int slotIndex) override;
    // The connection id the host gave; kept after leaving.
    int localId() override;

    virtual bool onMessage(net::Bytes message, int senderId);
    // True once the host has closed the connection (or it broke).
    bool connectionLost() const;
    // Stops taking part: closes the connection to the host. The control is
    // not driven afterwards; localId stays what it was.
    void leave();

    std::shared_ptr<LobbyState> lobbyState;
    std::shared_ptr<net::ClientConnector> clientConnector;
    bool gameStart = false;

  private:
    // The id after leaving; 1 when there never was a connector.
    int idAfterLeaving = 1;
};

} // namespace zarvo::control
