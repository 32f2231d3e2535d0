// Feeds arbitrary frames through the frame reader, arriving in chunks, and
// every payload it completes to the game control's message handler (as a host
// that checks senders, or as a client) and to the host's and the client's
// lobby controls, and applies the ticks the game messages complete. Every
// payload must be taken or dropped with a line; a crash, an assertion or a
// sanitizer report is a fault.
//
// Input: one byte of settings, then the bytes of the frames as they arrive.
// Settings bit 0: the game control is a host (checks senders) or a client;
// bit 1: apply ticks; bits 2-3: sender of the first frame (the k-th frame
// comes from connection (k + that) % 4, 0 being nobody's); bits 4-7: bytes per
// arriving chunk, minus one.
#include "zarvo/control/game.hpp"
#include "zarvo/control/lobby.hpp"
#include "zarvo/game/building.hpp"
#include "zarvo/net.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace control = zarvo::control;
namespace game = zarvo::game;

// The shipped content: from the run folder, else from the source tree.
std::string contentPath() {
    if (std::filesystem::exists("data/definitions.sdl")) {
        return "data/definitions.sdl";
    }
    return (std::filesystem::path(__FILE__).parent_path() / ".." / "data" / "definitions.sdl")
        .string();
}

control::GameControl& theControl() {
    static std::unique_ptr<control::GameControl> gameControl = [] {
        zarvo::LobbyState lobby = zarvo::LobbyState::fresh();
        for (int i = 0; i < 3; ++i) {
            lobby.slots[i].id = i + 1;
        }
        return control::makeGameControl(lobby, nullptr, contentPath());
    }();
    return *gameControl;
}

// A fresh world for every input, so that each run starts alike: three
// players with start money, each owning one start building.
void resetMatch(control::GameControl& c, bool host) {
    std::vector<std::unique_ptr<game::Player>> players;
    for (int i = 0; i < 3; ++i) {
        players.push_back(std::make_unique<game::Player>(zarvo::factions[i].color));
        players.back()->active = i != 2;
        players.back()->money = c.definitions.playerInfo.startResources;
    }
    c.world = std::make_unique<game::World>(std::move(players));
    const auto& base = *c.definitions.buildings.at("Base1");
    c.world->addObject(new game::Building(base, 6, 6, c.world->players[0]));
    c.world->addObject(new game::Building(base, 40, 32, c.world->players[1]));
    c.world->addObject(new game::Building(base, 40, 6, c.world->players[2]));
    c.playerActions.clear();
    c.nextPlayerActions.clear();
    c.playerConnectionIds.clear();
    if (host) {
        c.playerConnectionIds = {1, 2, 0};
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    control::GameControl& c = theControl();
    const std::uint8_t settings = data[0];
    resetMatch(c, (settings & 1) != 0);
    const bool applyTicks = (settings & 2) != 0;
    const int firstSender = (settings >> 2) & 3;
    const std::size_t chunk = static_cast<std::size_t>(settings >> 4) + 1;

    auto hostState = std::make_shared<zarvo::LobbyState>(zarvo::LobbyState::fresh());
    auto clientState = std::make_shared<zarvo::LobbyState>(zarvo::LobbyState::fresh());
    control::LobbyControlHost lobbyHost(hostState, nullptr);
    lobbyHost.selectSlot(0);
    control::LobbyControlClient lobbyClient(clientState, nullptr);

    zarvo::net::FrameAssembler frames;
    int frameCount = 0;
    int ticks = 0;
    std::size_t pos = 1;
    while (pos < size || frames.hasFrame()) {
        if (!frames.hasFrame() && pos < size) {
            auto space = frames.space();
            const std::size_t n = std::min({chunk, size - pos, space.size()});
            std::copy(data + pos, data + pos + n, space.begin());
            frames.received(n);
            pos += n;
        }
        const auto next = frames.next();
        if (!next) {
            continue;
        }
        // A copy of exactly the payload, so that the sanitizer sees any read
        // past its end.
        const std::vector<std::uint8_t> payload(next->begin(), next->end());
        const int sender = (frameCount++ + firstSender) % 4;
        c.onMessage(payload, sender);
        lobbyHost.onMessage(payload, sender);
        lobbyClient.onMessage(payload, 1);
        for (const auto& slot : clientState->slots) {
            (void)zarvo::getFaction(slot);
        }
        if (applyTicks && ticks < 4) {
            c.looping();
            ticks += c.update() ? 1 : 0;
        }
    }
    return 0;
}
