// The program's spine: start-up of the SDL libraries and the frame loop that
// drives the current screen.
#pragma once

#include "zarvo/net.hpp"
#include "zarvo/ui/base.hpp"

#include <pelmsdl/events.hpp>

#include <SDL.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace zarvo {

// The handler of the frame loop. Every frame the loop hands it each pending
// event, which goes to the current screen, and then calls looping(), which
// updates, draws and presents the screen, waits for the rest of the display's
// frame time where presenting did not, and switches to the screen it names as
// its successor.
struct MainLoop {
    // The command-line arguments after the program's own name.
    std::vector<std::string> args;
    // The window's renderer; set by beginLoop.
    SDL_Renderer* display = nullptr;
    // The current screen.
    std::shared_ptr<ui::UILayer> uiLayer;
    bool keepLooping = true;
    // Keeps frames from coming faster than the window's display shows them.
    pelmsdl::FramePacer pacer;

    // Builds the first screen, then opens the window and its renderer and
    // loads the UI font.
    void beginLoop();

    void on(pelmsdl::MouseButtonDown ev);
    void on(pelmsdl::MouseButtonUp ev);
    void on(SDL_MouseMotionEvent ev);
    void on(SDL_MouseWheelEvent ev);
    void on(pelmsdl::KeyDown ev);
    void on(SDL_TextInputEvent ev);
    void on(SDL_WindowEvent ev);
    void on(SDL_QuitEvent ev);

    // Once per frame, after the frame's events.
    void looping();
};

// A first command-line argument that is not a slot number (an integer of the
// signed 32-bit range), or a slot number outside 0 to 2 in a network form.
class SlotNumberError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The screen the program starts with, chosen from the command line:
//   (nothing)                  the main menu
//   <slot> server              a lobby hosted on port, the host in that slot
//   <slot> client <host>       the lobby hosted at host on port; the slot is
//                              asked for
// The slot number is converted first (SlotNumberError). Any other argument
// list prints "Invalid usgae" and raises std::runtime_error("Invalid usage").
// The network forms raise the connectors' errors, of the same kind, when the
// port cannot be opened or the host cannot be reached; their messages start
// with "Could not start the server on port <port>: " or "Could not connect to
// <host> on port <port>: ".
std::shared_ptr<ui::UILayer> makeFirstScreen(const std::vector<std::string>& args,
                                             std::uint16_t port = net::gamePort);

// Starts the SDL libraries, prints the start-up lines and runs the frame loop
// until the window is closed. Returns the exit status.
int main(const std::vector<std::string>& args);

} // namespace zarvo
