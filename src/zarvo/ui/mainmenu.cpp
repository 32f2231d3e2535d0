/*
 * Builds the main menu, whose buttons each create a follow-up screen. That screen is stored in
 * constructedNext, and nextUI hands it over once on the following poll. The name and address
 * prompts get this menu as their underlying layer, so the menu becomes current again when they
 * close. An accepted address then calls connectClient, which fills constructedNext for the menu's
 * next poll. If hosting or joining throws, the error goes to the notice and no successor is set.
 */
#include "zarvo/ui/mainmenu.hpp"

#include "zarvo/ui/inputbox.hpp"
#include "zarvo/ui/lobby.hpp"
#include "zarvo/ui/serverlist.hpp"

#include <pelmsdl/input.hpp>

#include <exception>
#include <utility>

namespace zarvo::ui {

MainMenu::MainMenu(std::uint16_t port) : port(port) {
    playerButton.rect() = {120, 300, 300, 30};
    serverListButton.rect() = {120, 340, 300, 30};
    serverButton.rect() = {120, 380, 300, 30};
    clientButton.rect() = {120, 420, 300, 30};
    serverListButton.setText("Server List");
    serverButton.setText("Start Server");
    clientButton.setText("Connect to ...");
    // Each action captures this, which requires the menu to stay at a fixed address.
    playerButton.onClick = [this] { openNamePrompt(); };
    serverListButton.onClick = [this] { openServerList(); };
    serverButton.onClick = [this] { startServer(); };
    clientButton.onClick = [this] { openAddressPrompt(); };
}

SDL_Rect MainMenu::menuRect() {
    return {100, 0, 400, screenHeight};
}

void MainMenu::openServerList() {
    auto list = std::make_shared<ServerList>(shared_from_this());
    list->port = port;
    constructedNext = list;
}

void MainMenu::startServer() {
    try {
        // constructedNext is assigned only if hostLobby returns, so on an exception the menu stays
        // current and shows why.
        constructedNext = hostLobby(0, port);
        notice.clear();
    } catch (const std::exception& e) {
        notice.show("Could not start the server on port " + std::to_string(port) + ": " + e.what());
    }
}

void MainMenu::connectClient(const std::string& address) {
    try {
        constructedNext = joinLobby(address, port, std::nullopt);
        notice.clear();
    } catch (const std::exception& e) {
        notice.show("Could not connect to " + address + ": " + e.what());
    }
}

void MainMenu::openNamePrompt() {
    auto prompt = std::make_shared<InputDialog>("Name:", shared_from_this());
    prompt->text() = name;
    prompt->inputBox.inputLabel.horizontalAlignment = Alignment::center;
    // The prompt is captured as a plain pointer. The prompt owns this callback, so capturing a
    // shared_ptr would make the prompt keep itself alive.
    prompt->onAccept = [this, p = prompt.get()] { name = p->text(); };
    constructedNext = prompt;
}

void MainMenu::openAddressPrompt() {
    auto prompt = std::make_shared<InputDialog>("Connect to ...", shared_from_this());
    prompt->text() = "localhost";
    // Runs while the prompt's nextUI is executing. The prompt then returns this menu, and the
    // menu's next nextUI hands over the joined lobby.
    prompt->onAccept = [this, p = prompt.get()] { connectClient(p->text()); };
    constructedNext = prompt;
}

void MainMenu::on(pelmsdl::MouseButtonDown ev) {
    playerButton.handle(ev);
    serverListButton.handle(ev);
    serverButton.handle(ev);
    clientButton.handle(ev);
}

void MainMenu::on(pelmsdl::MouseButtonUp ev) {
    playerButton.handle(ev);
    serverListButton.handle(ev);
    serverButton.handle(ev);
    clientButton.handle(ev);
}

void MainMenu::draw(SDL_Renderer* renderer) {
    playerButton.label.reset();
    // The greeting is formatted anew each frame, so a name accepted in the prompt shows up
    // immediately.
    playerButton.label.charBuffer.format("Hello %s", name.c_str());
    drawUIBox(renderer, menuRect());
    pelmsdl::MouseState mouse = pelmsdl::getMouseState();
    playerButton.draw(renderer, mouse);
    serverListButton.draw(renderer, mouse);
    serverButton.draw(renderer, mouse);
    clientButton.draw(renderer, mouse);
    notice.draw(renderer, noticeRect, 5);
}

std::shared_ptr<UILayer> MainMenu::nextUI() {
    if (constructedNext) {
        // std::exchange empties the slot, so the successor is handed over once and the menu
        // returns itself afterwards.
        return std::exchange(constructedNext, nullptr);
    }
    return shared_from_this();
}

} // namespace zarvo::ui
