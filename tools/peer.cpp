// A headless peer: joins a lobby over TCP (as its host or as a client), and
// once all three slots are taken plays the standard scripted match in
// lockstep for a given number of ticks, without a window. With
// ZORQUIL_FINGERPRINT_LOG set, every applied tick is logged, so that the logs
// of several peers can be compared line by line.
//
// Usage (run where data/ is, the run folder):
//   peer host PORTFILE TICKS         listens on a free port of 127.0.0.1's
//                                    range, writes it to PORTFILE, takes slot 0
//                                    and starts the match once slots 1 and 2
//                                    are taken
//   peer client PORT SLOT TICKS      joins 127.0.0.1:PORT and takes SLOT
//
// The host ends once every player's actions for the tick after the last one
// have arrived (so nobody still waits for it); a client ends when the host
// has closed. Every wait is bounded.

#include "scriptedmatch.hpp"

#include "zarvo/control/game.hpp"
#include "zarvo/control/lobby.hpp"
#include "zarvo/net.hpp"

#include <pelmsdl/ext/net.hpp>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

namespace control = zarvo::control;
namespace net = zarvo::net;
namespace tools = zarvo::tools;

using Clock = std::chrono::steady_clock;

// The longest any phase may take before the peer gives up.
constexpr auto phaseLimit = std::chrono::seconds(120);

class Deadline {
  public:
    explicit Deadline(const char* what) : what_(what), end_(Clock::now() + phaseLimit) {}
    void check() const {
        if (Clock::now() > end_) {
            throw std::runtime_error(std::string("timed out: ") + what_);
        }
    }

  private:
    const char* what_;
    Clock::time_point end_;
};

// A short pause between frames, so that a waiting peer does not spin.
void nextFrame() {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

int parseInt(const std::string& text, const char* what) {
    std::size_t used = 0;
    int value = 0;
    try {
        value = std::stoi(text, &used);
    } catch (const std::exception&) {
        used = 0;
    }
    if (used != text.size() || text.empty()) {
        throw std::runtime_error(std::string("not a number for ") + what + ": " + text);
    }
    return value;
}

// Listens on the first free port of a range (each process starts at its own
// place in it) and writes the port to portFile for the clients.
std::shared_ptr<net::HostConnector> listen(const std::string& portFile) {
    std::uint16_t port =
        static_cast<std::uint16_t>(30000 + (static_cast<unsigned>(getpid()) * 131u) % 9000u);
    for (int attempt = 0; attempt < 500; ++attempt) {
        try {
            auto host = std::make_shared<net::HostConnector>(port);
            const std::string temporary = portFile + ".tmp";
            std::ofstream(temporary) << port << '\n';
            std::filesystem::rename(temporary, portFile);
            return host;
        } catch (const pelmsdl::SDLNetException&) {
            port = static_cast<std::uint16_t>(port >= 38990 ? 30000 : port + 1);
        }
    }
    throw std::runtime_error("no free port found");
}

bool allSlotsTaken(const zarvo::LobbyState& lobby) {
    for (const auto& slot : lobby.slots) {
        if (slot.id == 0) {
            return false;
        }
    }
    return true;
}

// Whether every active player's action for the tick being collected is there.
bool tickComplete(const control::GameControl& game) {
    if (game.playerActions.size() < game.world->players.size()) {
        return false;
    }
    for (std::size_t i = 0; i < game.world->players.size(); ++i) {
        if (game.world->players[i]->active && game.playerActions[i].isInvalid()) {
            return false;
        }
    }
    return true;
}

// Plays `ticks` ticks with a scripted controller for slot `slot`. Offers are
// held back for a few frames, differently on every peer.
void play(control::GameControl& game, int slot, int ticks) {
    const auto script = tools::standardScript(game.definitions);
    tools::ScriptedController controller(*game.world, slot, script, 1 + slot);
    game.playerControllers.push_back(&controller);
    Deadline deadline("playing the match");
    while (game.world->iteration < ticks) {
        game.looping();
        if (!game.update()) {
            nextFrame();
        }
        deadline.check();
    }
    // Offer the next tick's action too, so that the host can tell that this
    // peer is through.
    while (game.playerActions[static_cast<std::size_t>(slot)].isInvalid()) {
        game.looping();
        nextFrame();
        deadline.check();
    }
    game.playerControllers.clear();
}

int runHost(const std::string& portFile, int ticks) {
    auto connector = listen(portFile);
    auto lobbyState = std::make_shared<zarvo::LobbyState>(zarvo::LobbyState::fresh());
    control::LobbyControlHost lobby(lobbyState, connector);
    lobby.selectSlot(0);
    Deadline joining("waiting for two clients to take slots");
    while (!allSlotsTaken(*lobbyState)) {
        lobby.looping();
        nextFrame();
        joining.check();
    }
    lobby.startGame();

    auto game = control::makeGameControl(*lobbyState, connector);
    play(*game, 0, ticks);
    Deadline finishing("waiting for the clients' last actions");
    while (!tickComplete(*game)) {
        game->looping();
        nextFrame();
        finishing.check();
    }
    return 0;
}

int runClient(int port, int slot, int ticks) {
    pelmsdl::initNet();
    auto connector = std::make_shared<net::ClientConnector>(
        pelmsdl::resolve("127.0.0.1", static_cast<std::uint16_t>(port)));
    auto lobbyState = std::make_shared<zarvo::LobbyState>(zarvo::LobbyState::fresh());
    control::LobbyControlClient lobby(lobbyState, connector);
    lobby.selectSlot(slot);
    Deadline starting("waiting for the start");
    while (!lobby.isGameStart()) {
        lobby.looping();
        if (!connector->connected()) {
            throw std::runtime_error("the host closed before the start");
        }
        nextFrame();
        starting.check();
    }

    auto game = control::makeGameControl(*lobbyState, connector);
    play(*game, slot, ticks);
    Deadline finishing("waiting for the host to close");
    while (connector->connected()) {
        game->looping();
        nextFrame();
        finishing.check();
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    try {
        // A peer that vanishes must not end this one through SIGPIPE.
        std::signal(SIGPIPE, SIG_IGN);
        const std::string mode = argc > 1 ? argv[1] : "";
        if (mode == "host" && argc == 4) {
            pelmsdl::initNet();
            return runHost(argv[2], parseInt(argv[3], "TICKS"));
        }
        if (mode == "client" && argc == 5) {
            const int slot = parseInt(argv[3], "SLOT");
            if (slot < 1 || slot > 2) {
                throw std::runtime_error("a client takes slot 1 or 2");
            }
            return runClient(parseInt(argv[2], "PORT"), slot, parseInt(argv[4], "TICKS"));
        }
        std::cerr << "usage: peer host PORTFILE TICKS | peer client PORT SLOT TICKS" << std::endl;
        return 2;
    } catch (const std::exception& e) {
        std::cerr << "error: " << e.what() << std::endl;
        return 1;
    }
}
