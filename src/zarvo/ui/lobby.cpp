#include "zarvo/ui/lobby.hpp"

#include "zarvo/control/game.hpp"
#include "zarvo/data/definitions.hpp"
#include "zarvo/game/unit.hpp"
#include "zarvo/num.hpp"
#include "zarvo/ui/gameui.hpp"
#include "zarvo/ui/inputbox.hpp"

#include <pelmsdl/ext/net.hpp>
#include <pelmsdl/input.hpp>

#include <algorithm>
#include <cassert>
#include <utility>

namespace zarvo::ui {

namespace {
constexpr SDL_Scancode scancodeReturn = SDL_SCANCODE_RETURN; // 40
constexpr int slotCount = 3;
constexpr const char* takeSlotText = "take a slot to start";
constexpr const char* hostLostText = "Connection to host lost";
constexpr const char* startedWithoutText = "The match has started without you";
} // namespace

LobbyUI::LobbyUI(std::unique_ptr<control::LobbyControl> control)
    : lobbyControl(std::move(control)) {
    assert(lobbyControl != nullptr);
    startButton.setText("Start");
    registerButton.setText("Private");
    startButton.onClick = [this] { tryStart(); };
    registerButton.onClick = [this] { toggleRegister(); };
}

control::LobbyControlHost* LobbyUI::host() {
    return dynamic_cast<control::LobbyControlHost*>(lobbyControl.get());
}

control::LobbyControlClient* LobbyUI::client() {
    return dynamic_cast<control::LobbyControlClient*>(lobbyControl.get());
}

bool LobbyUI::takesInput() {
    // Once the match has started (or gone on without this player), the lobby
    // is over: a click in the rest of the frame changes nothing.
    return !outOfMatch && !lobbyControl->isGameStart();
}

void LobbyUI::createSlotButtons() {
    slotButtons.assign(slotCount, {});
    for (int i = 0; i < slotCount; ++i) {
        auto& pair = slotButtons[static_cast<std::size_t>(i)];
        pair[0].rect() = getFactionButtonRect(i);
        pair[0].onClick = getFactionButtonAction(i);
        pair[1].rect() = getSelectionButtonRect(i);
        pair[1].onClick = getSelectionAction(i);
    }
}

std::function<void()> LobbyUI::getFactionButtonAction(int slot) {
    return [this, slot] {
        if (control::LobbyControlHost* h = host()) {
            Slot& s = h->getLobbyState().slots.at(static_cast<std::size_t>(slot));
            s.factionIndex = (s.factionIndex + 1) % static_cast<int>(factions.size());
        }
    };
}

std::function<void()> LobbyUI::getSelectionAction(int slot) {
    return [this, slot] { lobbyControl->selectSlot(slot); };
}

void LobbyUI::tryStart() {
    control::LobbyControlHost* h = host();
    if (h == nullptr) {
        return;
    }
    // A client may have taken the host's slot: a match without the host's
    // player cannot be started from here.
    if (control::slotHeldBy(h->getLobbyState(), h->localId()) < 0) {
        notice.show(takeSlotText);
        return;
    }
    notice.clear();
    h->startGame();
}

void LobbyUI::toggleRegister() {
    control::LobbyControlHost* h = host();
    if (h == nullptr) {
        return;
    }
    if (h->isRegistered()) {
        h->deactivateRegister();
        registerButton.setText("Private");
        return;
    }
    auto prompt = std::make_shared<InputDialog>("Name of Server:", shared_from_this());
    prompt->text() = h->serverName;
    prompt->onAccept = [this, h, p = prompt.get()] {
        h->serverName = p->text();
        h->activateRegister();
        registerButton.label.reset();
        registerButton.label.charBuffer.format("Public: %.12s", h->serverName.c_str());
    };
    constructedNext = prompt;
}

void LobbyUI::drawFactionUnit(SDL_Renderer* renderer, SDL_Rect rect, pelmsdl::Color3 color) {
    data::UnitType type;
    type.graphicName = "bot_new";
    type.graphicType = 1;
    type.size = 5;
    game::drawUnit(renderer, type, rect, color, Num::fromDouble(static_cast<double>(rect.w) / 5));
}

std::shared_ptr<UILayer> LobbyUI::createGame() {
    // A prompt opened in the frame of the start is dropped with this screen.
    constructedNext.reset();
    // The state the match starts from: on the host the one it sent with the
    // start, so that every peer builds the same world.
    const LobbyState& state = lobbyControl->matchState();
    const int index = control::slotHeldBy(state, lobbyControl->localId());
    // The host starts only while it holds a slot and a client without one
    // leaves in nextUI: only a programming error comes here without a slot.
    assert(index >= 0 && index < slotCount && "Enforcement failed");
    std::unique_ptr<control::GameControl> gameControl =
        control::makeGameControl(state, lobbyControl->networkConnector());
    auto gameUI = std::make_shared<GameUI>(std::move(gameControl), index);
    gameUI->control->playerControllers.push_back(gameUI.get());
    return gameUI;
}

SDL_Rect LobbyUI::getFactionButtonRect(int slot) {
    return {80, 50 + 40 * slot, 200, 28};
}

SDL_Rect LobbyUI::getSelectionButtonRect(int slot) {
    return {350, 50 + 40 * slot, 200, 28};
}

void LobbyUI::looping() {
    if (outOfMatch) {
        return;
    }
    lobbyControl->looping();
    if (control::LobbyControlClient* c = client();
        c != nullptr && c->connectionLost() && notice.empty()) {
        notice.show(hostLostText);
    }
    if (control::LobbyControlHost* h = host()) {
        // The control has printed the failure already; the screen shows it.
        registerNotice.text = h->isRegistered() && !h->registerError.empty()
                                  ? "error registering to server: " + h->registerError
                                  : std::string();
    }
    if (notice.text == takeSlotText &&
        control::slotHeldBy(lobbyControl->getLobbyState(), lobbyControl->localId()) >= 0) {
        notice.clear();
    }
}

void LobbyUI::coveredLooping() {
    if (control::LobbyControlHost* h = host()) {
        h->keepConnectionsOpen();
    }
}

// Every button of the screen gets the press or release; the register button
// exists on the host only.
template <class Event> void LobbyUI::handleButtons(Event ev) {
    if (!takesInput()) {
        return;
    }
    for (auto& pair : slotButtons) {
        pair[0].handle(ev);
        pair[1].handle(ev);
    }
    startButton.handle(ev);
    if (host() != nullptr) {
        registerButton.handle(ev);
    }
}

void LobbyUI::on(pelmsdl::MouseButtonDown ev) {
    handleButtons(ev);
}

void LobbyUI::on(pelmsdl::MouseButtonUp ev) {
    handleButtons(ev);
}

void LobbyUI::on(pelmsdl::KeyDown ev) {
    if (takesInput() && ev.keysym.scancode == scancodeReturn) {
        tryStart();
    }
}

void LobbyUI::draw(SDL_Renderer* renderer) {
    const LobbyState& state = lobbyControl->getLobbyState();
    pelmsdl::MouseState mouse = pelmsdl::getMouseState();
    drawUIBox(renderer, {30, 10, screenWidth - 60, screenHeight - 20});
    if (slotButtons.size() != slotCount) {
        createSlotButtons();
    }
    for (int i = 0; i < slotCount; ++i) {
        const Slot& slot = state.slots[static_cast<std::size_t>(i)];
        auto& pair = slotButtons[static_cast<std::size_t>(i)];
        Faction faction = getFaction(slot);

        pair[0].label.reset();
        pair[0].label.charBuffer.format("%.*s", static_cast<int>(faction.name.size()),
                                        faction.name.data());
        pair[0].draw(renderer, mouse);

        const char* slotState = "";
        if (slot.id == lobbyControl->localId()) {
            slotState = "(selected)";
        } else if (slot.id != 0) {
            slotState = "(remote)";
        }
        pair[1].setText(slotState);
        pair[1].draw(renderer, mouse);

        SDL_Rect factionRect = getFactionButtonRect(i);
        drawFactionUnit(renderer, {factionRect.x - 30, factionRect.y + 2, 20, 20}, faction.color);
    }
    startButton.rect() = {screenWidth - 140, screenHeight - 50, 100, 30};
    startButton.draw(renderer, pelmsdl::getMouseState());
    if (host() != nullptr) {
        registerButton.rect() = {screenWidth - 340, screenHeight - 50, 195, 30};
        registerButton.draw(renderer, pelmsdl::getMouseState());
    }
    notice.draw(renderer, noticeRect, 2);
    registerNotice.draw(renderer, registerNoticeRect(), 2);
}

SDL_Rect LobbyUI::registerNoticeRect() const {
    return {80, screenHeight - 110, std::max(1, screenWidth - 160), 50};
}

std::shared_ptr<UILayer> LobbyUI::nextUI() {
    if (outOfMatch) {
        return shared_from_this();
    }
    if (lobbyControl->isGameStart()) {
        control::LobbyControlClient* c = client();
        if (c != nullptr && control::slotHeldBy(c->matchState(), c->localId()) < 0) {
            // A client that holds no slot in the final state is no player of
            // the match: it says so, closes its connection (it would only be
            // sent the others' actions) and stays on this screen until the
            // window closes.
            c->leave();
            outOfMatch = true;
            notice.show(startedWithoutText);
            return shared_from_this();
        }
        return createGame();
    }
    if (constructedNext) {
        return std::exchange(constructedNext, nullptr);
    }
    return shared_from_this();
}

// ---- making a lobby -------------------------------------------------------------------

std::shared_ptr<LobbyUI> hostLobby(int slot, std::uint16_t port) {
    assert(slot >= 0 && slot < slotCount);
    auto state = std::make_shared<LobbyState>(LobbyState::fresh());
    auto connector = std::make_shared<net::HostConnector>(port);
    auto control = std::make_unique<control::LobbyControlHost>(state, connector);
    control::LobbyControlHost& hostControl = *control;
    auto screen = std::make_shared<LobbyUI>(std::move(control));
    hostControl.selectSlot(slot);
    return screen;
}

std::shared_ptr<LobbyUI> joinLobby(const std::string& host, std::uint16_t port,
                                   std::optional<int> slot, std::uint32_t idTimeoutMs) {
    assert(!slot || (*slot >= 0 && *slot < slotCount));
    auto state = std::make_shared<LobbyState>(LobbyState::fresh());
    IPaddress address = pelmsdl::resolve(host, port);
    auto connector = std::make_shared<net::ClientConnector>(address, idTimeoutMs);
    auto control = std::make_unique<control::LobbyControlClient>(state, connector);
    if (slot) {
        control->selectSlot(*slot);
    }
    return std::make_shared<LobbyUI>(std::move(control));
}

} // namespace zarvo::ui
