// The lobby protocol on one peer. The host's control owns the lobby state:
// it hands out slots, broadcasts the state every 50 ms, starts the match and,
// while the lobby is public, registers it with the master server. A client's
// control asks for slots, mirrors the host's state and notices the start.
#pragma once

#include "zarvo/https.hpp"
#include "zarvo/lobby.hpp"
#include "zarvo/net.hpp"

#include <cstdint>
#include <memory>
#include <string>

namespace zarvo::control {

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

    // The host side of the lobby protocol. senderId is the connection the
    // message came from; the answer says whether it is relayed.
    virtual bool onMessage(net::Bytes message, int senderId);
    // Gives slot slotIndex to connection id, taking any other slot from it.
    virtual void setSlotId(int slotIndex, int id);
    virtual void startGame();
    virtual void sendLobbyUpdate();
    virtual void activateRegister();
    virtual void deactivateRegister();
    virtual bool isRegistered() { return registerOnServerlist; }

    std::shared_ptr<LobbyState> lobbyState;
    std::shared_ptr<net::HostConnector> hostConnector;
    bool gameStart = false;
    std::uint32_t ticksOfLastLobbyUpdate = 0;
    bool registerOnServerlist = false;
    std::string serverName = "Servername";
    std::uint32_t ticksOfLastRegisterUpdate = 0;
    // Clock value of the last registration that failed in transport or with
    // an HTTP error status; the next try waits at least 5000 ms. A reply other
    // than "done" is tried again in the next frame.
    std::uint32_t ticksOfLastRegisterFailure = 0;
    bool lastRegisterFailed = false;
    // Where and how to register; read from the environment at construction.
    MasterServer masterServer = MasterServer::fromEnvironment();

  protected:
    // The clock, in milliseconds (SDL_GetTicks).
    virtual std::uint32_t getTicks();
    // One registration request and its console lines.
    void registerOnce();
};

class LobbyControlClient : public LobbyControl {
  public:
    LobbyControlClient(std::shared_ptr<LobbyState> lobbyState,
                       std::shared_ptr<net::ClientConnector> clientConnector);

    LobbyState& getLobbyState() override { return *lobbyState; }
    bool isGameStart() override { return gameStart; }
    std::shared_ptr<net::NetworkConnector> networkConnector() override { return clientConnector; }
    void looping() override;
    void selectSlot(int slotIndex) override;

    virtual bool onMessage(net::Bytes message, int senderId);

    std::shared_ptr<LobbyState> lobbyState;
    std::shared_ptr<net::ClientConnector> clientConnector;
    bool gameStart = false;
};

} // namespace zarvo::control
