#include "zarvo/control/lobby.hpp"

#include "zarvo/peerlines.hpp"

#include <SDL_timer.h>

#include <cassert>
#include <iostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace zarvo::control {

namespace {

void printLine(const std::string& line) {
    std::cout << line << std::endl;
}

// Bounded, as every line about what a peer sent.
void printInvalid(net::Bytes message, int senderId) {
    printAboutConnection(senderId, [&] { return "Invalid message: " + net::formatBytes(message); });
}

bool isSlotIndex(int slotIndex) {
    return slotIndex >= 0 && slotIndex < static_cast<int>(LobbyState{}.slots.size());
}

// Slot indices from the local player (the command line, the lobby screen).
void requireSlotIndex(int slotIndex) {
    if (!isSlotIndex(slotIndex)) {
        throw std::out_of_range("There is no lobby slot " + std::to_string(slotIndex) +
                                " (slots are 0 to 2)");
    }
}

constexpr std::uint32_t lobbyUpdateInterval = 50;
constexpr std::uint32_t registerInterval = 20000;
constexpr std::uint32_t registerRetryAfterFailure = 5000;

} // namespace

int slotHeldBy(const LobbyState& state, int id) {
    for (std::size_t i = 0; i < state.slots.size(); ++i) {
        if (state.slots[i].id == id) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

int LobbyControl::localId() {
    const auto connector = networkConnector();
    return connector ? connector->getLocalConnectionId() : 1;
}

// ---- host --------------------------------------------------------------------------------

LobbyControlHost::LobbyControlHost(std::shared_ptr<LobbyState> lobbyState,
                                   std::shared_ptr<net::HostConnector> hostConnector)
    : lobbyState(std::move(lobbyState)), hostConnector(std::move(hostConnector)) {
    assert(this->lobbyState);
}

std::uint32_t LobbyControlHost::getTicks() {
    return SDL_GetTicks();
}

void LobbyControlHost::looping() {
    const std::uint32_t now = getTicks();
    if (now > ticksOfLastLobbyUpdate + lobbyUpdateInterval) {
        ticksOfLastLobbyUpdate = now;
        sendLobbyUpdate();
    }

    if (hostConnector) {
        hostConnector->looping(
            [this](net::Bytes message, int senderId) { return onMessage(message, senderId); });
        forgetGoneConnections();
    }

    // A registration in flight is followed up every frame; a new one starts
    // when it is due. The match, once started, is not registered any more.
    if (registerRequest || (registerOnServerlist && !gameStart &&
                            (ticksOfLastRegisterUpdate == 0 ||
                             getTicks() > ticksOfLastRegisterUpdate + registerInterval) &&
                            !(lastRegisterFailed && getTicks() - ticksOfLastRegisterFailure <
                                                        registerRetryAfterFailure))) {
        registerOnce();
    }
}

void LobbyControlHost::registerOnce() {
    std::string body;
    try {
        if (!registerRequest) {
            registerRequest.emplace(masterServer.registerUrl(serverName), masterServer.caFile);
        }
        if (!registerRequest->poll()) {
            return;
        }
        body = registerRequest->take();
        registerRequest.reset();
    } catch (const HttpError& error) {
        registerRequest.reset();
        // The master server being away must not end the lobby: try again later.
        lastRegisterFailed = true;
        ticksOfLastRegisterFailure = getTicks();
        registerError = error.what();
        printLine("error registering to server");
        printLine(error.what());
        return;
    }
    if (body == "done") {
        lastRegisterFailed = false;
        registerError.clear();
        ticksOfLastRegisterUpdate = getTicks();
        printLine("(Re-)registered!");
    } else {
        // A master server that keeps refusing is asked again only after the
        // same pause as one that is away.
        lastRegisterFailed = true;
        ticksOfLastRegisterFailure = getTicks();
        registerError = "the master server refused the registration";
        printLine("error registering to server");
    }
}

const LobbyState& LobbyControlHost::matchState() {
    return startState ? *startState : *lobbyState;
}

void LobbyControlHost::selectSlot(int slotIndex) {
    requireSlotIndex(slotIndex);
    setSlotId(slotIndex, localId());
}

bool LobbyControlHost::onMessage(net::Bytes message, int senderId) {
    if (gameStart) {
        // The clients were sent the final state with the start; a request
        // still on its way must change neither the host's match nor theirs.
        printAboutConnection(senderId, [&] {
            return "Dropped a lobby message from connection " + std::to_string(senderId) +
                   ": the match has started";
        });
        return false;
    }
    if (net::isMessageType<net::LobbyStartMessage>(message)) {
        printAboutConnection(senderId, [&] {
            return "Dropped a start message from connection " + std::to_string(senderId) +
                   ": only the host starts the match";
        });
        return false;
    }
    if (net::isMessageType<net::LobbyStateMessage>(message)) {
        printAboutConnection(senderId, [&] {
            return "Dropped a lobby state from connection " + std::to_string(senderId) +
                   ": only the host owns the lobby state";
        });
        return false;
    }
    if (net::hasMessageSize<net::LobbyTakeSlotRequest>(message)) {
        const auto request = net::decodeMessage<net::LobbyTakeSlotRequest>(message);
        if (!isSlotIndex(request.slotIndex)) {
            printAboutConnection(senderId, [&] {
                return "Dropped a request of connection " + std::to_string(senderId) +
                       " for slot " + std::to_string(request.slotIndex) + ": there is no such slot";
            });
            return false;
        }
        // The slot goes to the connection the request came from. The request
        // is not relayed: the other clients learn the outcome from the next
        // state broadcast and have no use for the request itself, and a
        // relay would let one connection's flood of requests reach everyone.
        setSlotId(request.slotIndex, senderId);
        return false;
    }
    printInvalid(message, senderId);
    return false;
}

void LobbyControlHost::setSlotId(int slotIndex, int id) {
    assert(isSlotIndex(slotIndex));
    for (auto& slot : lobbyState->slots) {
        if (slot.id == id) {
            slot.id = 0;
        }
    }
    lobbyState->slots[static_cast<std::size_t>(slotIndex)].id = id;
}

void LobbyControlHost::startGame() {
    gameStart = true;
    // A match under way is no lobby to list: a registration in flight is
    // abandoned, and what it would have said is never shown.
    registerRequest.reset();
    startState = *lobbyState;
    sendLobbyUpdate();
    if (hostConnector) {
        hostConnector->send(net::encodeMessage(net::LobbyStartMessage{}));
        // Nobody can join a match under way: a newcomer would only be sent
        // every player's actions.
        hostConnector->refuseNewConnections();
    }
}

void LobbyControlHost::keepConnectionsOpen() {
    if (hostConnector) {
        hostConnector->flush();
        hostConnector->maybeAcceptConnection();
        forgetGoneConnections();
    }
}

void LobbyControlHost::forgetGoneConnections() {
    if (!hostConnector) {
        return;
    }
    const std::vector<int> gone = hostConnector->takeGoneConnections();
    // Once started, the match is built from the state sent with the start:
    // a player who leaves now is waited for there.
    if (gameStart) {
        return;
    }
    for (const int id : gone) {
        for (auto& slot : lobbyState->slots) {
            if (slot.id == id) {
                slot.id = 0;
            }
        }
    }
}

void LobbyControlHost::sendLobbyUpdate() {
    if (hostConnector) {
        hostConnector->send(net::encodeMessage(net::LobbyStateMessage{matchState()}));
    }
}

void LobbyControlHost::activateRegister() {
    registerOnServerlist = true;
    ticksOfLastRegisterUpdate = 0;
    lastRegisterFailed = false;
    // Registers afresh, under the current name.
    registerRequest.reset();
}

void LobbyControlHost::deactivateRegister() {
    registerOnServerlist = false;
    registerError.clear();
    // Private at once: a registration in flight is abandoned unanswered.
    registerRequest.reset();
}

// ---- client ------------------------------------------------------------------------------

LobbyControlClient::LobbyControlClient(std::shared_ptr<LobbyState> lobbyState,
                                       std::shared_ptr<net::ClientConnector> clientConnector)
    : lobbyState(std::move(lobbyState)), clientConnector(std::move(clientConnector)) {
    assert(this->lobbyState);
}

void LobbyControlClient::looping() {
    if (!clientConnector) {
        return;
    }
    // Every message that has arrived, up to and including the start: a
    // client whose frames come slower than the host's broadcasts catches up
    // at once instead of falling ever further behind, and every state sent
    // before the start is applied before it. What follows the start is left
    // for the match. The bound keeps a frame's work bounded whatever comes.
    const net::MessageHandler handler = [this](net::Bytes message, int senderId) {
        return onMessage(message, senderId);
    };
    for (int i = 0; i < maxMessagesPerFrame && !gameStart; ++i) {
        if (!clientConnector->receiveIncomingMessages(handler)) {
            return;
        }
    }
}

void LobbyControlClient::selectSlot(int slotIndex) {
    assert(clientConnector && "selectSlot on a client control needs a connector");
    requireSlotIndex(slotIndex);
    clientConnector->send(net::encodeMessage(net::LobbyTakeSlotRequest{slotIndex}));
}

int LobbyControlClient::localId() {
    return clientConnector ? clientConnector->getLocalConnectionId() : idAfterLeaving;
}

bool LobbyControlClient::connectionLost() const {
    return clientConnector && !clientConnector->connected();
}

void LobbyControlClient::leave() {
    if (clientConnector) {
        idAfterLeaving = clientConnector->getLocalConnectionId();
        // This control holds the only reference: the connection closes here.
        clientConnector.reset();
    }
}

bool LobbyControlClient::onMessage(net::Bytes message, int senderId) {
    // A start message carries nothing: its type alone counts.
    if (net::isMessageType<net::LobbyStartMessage>(message)) {
        gameStart = true;
        return true;
    }
    if (net::hasMessageSize<net::LobbyStateMessage>(message)) {
        // Kept as it comes; a faction index outside the table shows as the
        // unknown faction (getFaction).
        *lobbyState = net::decodeMessage<net::LobbyStateMessage>(message).lobbyState;
        return true;
    }
    printInvalid(message, senderId);
    return false;
}

} // namespace zarvo::control
