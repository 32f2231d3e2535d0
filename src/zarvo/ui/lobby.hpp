// The lobby screen, the same for the host and every client: the three slots
// with their factions and occupants, taking a slot, and on the host cycling
// factions, making the lobby public or private and starting the match.
#pragma once

#include "zarvo/control/lobby.hpp"
#include "zarvo/net.hpp"
#include "zarvo/ui/base.hpp"
#include "zarvo/ui/button.hpp"
#include "zarvo/ui/notice.hpp"

#include <pelmsdl/events.hpp>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zarvo::ui {

class LobbyUI : public UILayer {
  public:
    // The control this screen drives once per frame.
    std::unique_ptr<control::LobbyControl> lobbyControl;
    // Per slot: the faction button (0) and the selection button (1). Empty
    // until the first draw.
    std::vector<std::array<Button, 2>> slotButtons;
    Button startButton;    // "Start"
    Button registerButton; // "Private" / "Public: <name>"; host only
    // The successor (the server-name prompt); handed over once by nextUI.
    std::shared_ptr<UILayer> constructedNext;
    // What the player must know: a start refused for want of a slot (host),
    // a lost host or a match that started without this player (client).
    Notice notice;
    // Where the notice is drawn: under the slot rows, which do not move.
    static constexpr SDL_Rect noticeRect{80, 190, 470, 60};
    // Host only: why the public lobby's last registration failed, drawn above
    // the buttons until a registration succeeds or the lobby turns private.
    Notice registerNotice;
    SDL_Rect registerNoticeRect() const;

    explicit LobbyUI(std::unique_ptr<control::LobbyControl> control);
    // The buttons' actions refer to this screen, so it is never copied.
    LobbyUI(const LobbyUI&) = delete;
    LobbyUI& operator=(const LobbyUI&) = delete;

    void looping() override;
    void coveredLooping() override;
    void on(pelmsdl::MouseButtonDown ev) override;
    void on(pelmsdl::MouseButtonUp ev) override;
    void on(SDL_MouseMotionEvent) override {}
    void on(SDL_MouseWheelEvent) override {}
    // Return starts the match (host only).
    void on(pelmsdl::KeyDown ev) override;
    void draw(SDL_Renderer* renderer) override;
    // The game screen in the frame in which the match starts (a client that
    // holds no slot then stays, out of the match); else the constructed
    // successor once; else this screen.
    std::shared_ptr<UILayer> nextUI() override;

    virtual void createSlotButtons();
    // Host: the slot's faction becomes the next of the eight. Client: nothing.
    virtual std::function<void()> getFactionButtonAction(int slot);
    // The local player takes the slot (a client asks the host for it).
    virtual std::function<void()> getSelectionAction(int slot);
    // Host: starts the match, or, while the host holds no slot, says that it
    // must take one. Client: nothing.
    virtual void tryStart();
    // The faction's unit picture in rect, tinted in color.
    virtual void drawFactionUnit(SDL_Renderer* renderer, SDL_Rect rect, pelmsdl::Color3 color);
    // The match from the state the control started it with, with this
    // player's game screen as its local controller. This player must hold a
    // slot in that state ("Enforcement failed" otherwise).
    virtual std::shared_ptr<UILayer> createGame();
    virtual SDL_Rect getFactionButtonRect(int slot);
    virtual SDL_Rect getSelectionButtonRect(int slot);
    // Host: makes a public lobby private, or asks for a server name and makes
    // it public. Client: nothing.
    virtual void toggleRegister();

  private:
    // True once a match has started without this client: the control is no
    // longer driven and the screen only shows why.
    bool outOfMatch = false;

    // The host's control, or null on a client.
    control::LobbyControlHost* host();
    // The client's control, or null on the host.
    control::LobbyControlClient* client();
    // False from the start on: the lobby's buttons and keys do nothing.
    bool takesInput();
    template <class Event> void handleButtons(Event ev);
};

// A hosted lobby listening on port, in which the host holds slot `slot`
// (0 to 2). Raises the connector's error when the port cannot be opened.
std::shared_ptr<LobbyUI> hostLobby(int slot, std::uint16_t port = net::gamePort);

// The lobby hosted at host (a name or dotted address) on port. With a slot
// (0 to 2), that slot is asked for. Raises the connector's error when the host
// cannot be reached or does not answer as a game host within idTimeoutMs.
std::shared_ptr<LobbyUI> joinLobby(const std::string& host, std::uint16_t port,
                                   std::optional<int> slot, std::uint32_t idTimeoutMs = 10000);

} // namespace zarvo::ui
