// The main menu: the first screen without command-line arguments. It greets
// the player, opens the server list, hosts a lobby or joins one by address.
#pragma once

#include "zarvo/net.hpp"
#include "zarvo/ui/base.hpp"
#include "zarvo/ui/button.hpp"
#include "zarvo/ui/notice.hpp"

#include <pelmsdl/events.hpp>

#include <cstdint>
#include <memory>
#include <string>

namespace zarvo::ui {

class MainMenu : public UILayer {
  public:
    // The successor a button has built; handed over once by nextUI.
    std::shared_ptr<UILayer> constructedNext;
    Button playerButton;     // "Hello <name>"; opens the name prompt
    Button serverButton;     // "Start Server"
    Button clientButton;     // "Connect to ..."; opens the address prompt
    Button serverListButton; // "Server List"
    // The player's name, shown on the greeting only.
    std::string name = "player";
    // Why the last attempt to host or join failed; shown under the buttons.
    Notice notice;
    // The port that "Start Server" listens on and "Connect to ..." connects
    // to: always the game port, except in tests.
    std::uint16_t port;

    explicit MainMenu(std::uint16_t port = net::gamePort);
    // The buttons' actions refer to this menu, so it is never copied.
    MainMenu(const MainMenu&) = delete;
    MainMenu& operator=(const MainMenu&) = delete;

    void looping() override {}
    void on(pelmsdl::MouseButtonDown ev) override;
    void on(pelmsdl::MouseButtonUp ev) override;
    void on(SDL_MouseMotionEvent) override {}
    void on(SDL_MouseWheelEvent) override {}
    void on(pelmsdl::KeyDown) override {}
    void draw(SDL_Renderer* renderer) override;
    std::shared_ptr<UILayer> nextUI() override;

    // The panel: 400 pixels wide, as high as the window.
    virtual SDL_Rect menuRect();
    virtual void openServerList();
    // Hosts a lobby in which this player holds slot 0. A port that cannot be
    // opened is shown on the menu, which stays.
    virtual void startServer();
    // Joins the lobby hosted at address (a name or a dotted address). A host
    // that cannot be reached, or that does not answer as a game host within
    // 10 s, is shown on the menu, which stays.
    virtual void connectClient(const std::string& address);

    // Where the notice is drawn: under the buttons, inside the panel.
    static constexpr SDL_Rect noticeRect{110, 470, 380, 110};

  private:
    void openNamePrompt();
    void openAddressPrompt();
};

} // namespace zarvo::ui
