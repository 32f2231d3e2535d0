#include "zarvo/mainloop.hpp"

#include <pelmsdl/ext/net.hpp>
#include <pelmsdl/ext/ttf.hpp>
#include <pelmsdl/system.hpp>
#include <pelmsdl/video.hpp>

#include "zarvo/peerlines.hpp"
#include "zarvo/ui/lobby.hpp"
#include "zarvo/ui/mainmenu.hpp"

#include <SDL_image.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <iostream>
#include <stdexcept>
#include <string_view>

namespace zarvo {

namespace {

// The first argument as a slot number: an optional sign and decimal digits,
// nothing else, within the signed 32-bit range.
int parseSlotNumber(const std::string& text) {
    // One optional sign, then digits only; from_chars takes no plus sign.
    std::string_view number = text;
    if (!number.empty() && number.front() == '+') {
        number.remove_prefix(1);
    }
    std::string_view digits = text;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
        digits.remove_prefix(1);
    }
    if (digits.empty() ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        throw SlotNumberError("not a slot number: \"" + text + "\"");
    }
    std::int32_t value = 0;
    std::from_chars_result r = std::from_chars(number.data(), number.data() + number.size(), value);
    if (r.ec != std::errc()) {
        throw SlotNumberError("slot number out of the 32-bit range: \"" + text + "\"");
    }
    return value;
}

// The slot of a network form; the lobby has slots 0 to 2 only.
int checkedSlot(int playerIndex) {
    if (playerIndex < 0 || playerIndex > 2) {
        throw SlotNumberError("slot number " + std::to_string(playerIndex) +
                              " is not a slot: the lobby has slots 0, 1 and 2");
    }
    return playerIndex;
}

// Runs open(); when it fails on the network, raises an error of the same kind
// whose message starts with `where`, so that the user learns which port or
// host it was about. Other errors pass unchanged.
template <typename Open> auto naming(const std::string& where, Open open) {
    try {
        return open();
    } catch (const pelmsdl::SDLNetException& e) {
        throw pelmsdl::SDLNetException(where + e.what());
    } catch (const pelmsdl::SDLException& e) {
        throw pelmsdl::SDLException(where + e.what());
    } catch (const net::NotAGameHost& e) {
        throw net::NotAGameHost(where + e.what());
    } catch (const net::ConnectionClosed& e) {
        throw net::ConnectionClosed(where + e.what());
    }
}

} // namespace

std::shared_ptr<ui::UILayer> makeFirstScreen(const std::vector<std::string>& args,
                                             std::uint16_t port) {
    int playerIndex = args.empty() ? 0 : parseSlotNumber(args[0]);
    if (args.empty()) {
        return std::make_shared<ui::MainMenu>(port);
    }
    // Worded as the main menu words its notices.
    if (args.size() == 2 && args[1] == "server") {
        const int slot = checkedSlot(playerIndex);
        return naming("Could not start the server on port " + std::to_string(port) + ": ",
                      [&] { return ui::hostLobby(slot, port); });
    }
    if (args.size() == 3 && args[1] == "client") {
        const int slot = checkedSlot(playerIndex);
        return naming("Could not connect to " + args[2] + " on port " + std::to_string(port) + ": ",
                      [&] { return ui::joinLobby(args[2], port, slot); });
    }
    std::cout << "Invalid usgae" << std::endl;
    throw std::runtime_error("Invalid usage");
}

void MainLoop::beginLoop() {
    // The first screen comes before the window: building it may fail (a bad
    // command line, an unreachable host), and then no window opens.
    uiLayer = makeFirstScreen(args);
    SDL_Window* window = pelmsdl::createCenteredWindow("Zorquil", ui::screenWidth, ui::screenHeight,
                                                       SDL_WINDOW_RESIZABLE);
    pelmsdl::requireDisplay();
    display = pelmsdl::createRenderer(window, SDL_RENDERER_PRESENTVSYNC);
    SDL_SetRenderDrawBlendMode(display, SDL_BLENDMODE_BLEND);
    ui::font = pelmsdl::loadFont("data/inconsolata.ttf", 18);
}

void MainLoop::on(pelmsdl::MouseButtonDown ev) {
    uiLayer->on(ev);
}
void MainLoop::on(pelmsdl::MouseButtonUp ev) {
    uiLayer->on(ev);
}
void MainLoop::on(SDL_MouseMotionEvent ev) {
    uiLayer->on(ev);
}
void MainLoop::on(SDL_MouseWheelEvent ev) {
    uiLayer->on(ev);
}
void MainLoop::on(pelmsdl::KeyDown ev) {
    uiLayer->on(ev);
}
void MainLoop::on(SDL_TextInputEvent ev) {
    uiLayer->onTextInput(ev);
}

void MainLoop::on(SDL_WindowEvent ev) {
    switch (ev.event) {
    case SDL_WINDOWEVENT_RESIZED:
        ui::screenWidth = std::max(1, ev.data1);
        ui::screenHeight = std::max(1, ev.data2);
        break;
    case SDL_WINDOWEVENT_LEAVE:
        ui::mouseInWindow = false;
        break;
    case SDL_WINDOWEVENT_ENTER:
        ui::mouseInWindow = true;
        break;
    default:
        break;
    }
}

void MainLoop::on(SDL_QuitEvent) {
    keepLooping = false;
}

void MainLoop::looping() {
    uiLayer->looping();
    pelmsdl::setColor(display, 0, 0, 0, 255);
    SDL_RenderClear(display);
    uiLayer->draw(display);
    SDL_RenderPresent(display);
    // Without vsync in effect (headless or virtual displays, some drivers)
    // presenting returns at once; the loop would then spin. Events that arrive
    // meanwhile wait in SDL's queue for the next frame, as they do while a
    // vsynced presentation waits.
    pacer.endFrame(pelmsdl::framePeriod(display));
    // The screen changes only here, so every event of a frame reaches the
    // same screen. A screen that is replaced lives on only where another one
    // still refers to it.
    uiLayer = uiLayer->nextUI();
    peerLines().tick();
}

int main(const std::vector<std::string>& args) {
    pelmsdl::initSDL();
    pelmsdl::initNet();
    pelmsdl::initTTF();
    IMG_Init(IMG_INIT_PNG);
    std::cout << "Hello World" << std::endl;
    // Strangers on the network must not be able to flood the console.
    peerLines().limit(PeerLines::gameLimits);
    MainLoop loop;
    loop.args = args;
    pelmsdl::eventLoop(loop);
    return 0;
}

} // namespace zarvo
