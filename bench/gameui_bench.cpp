// One frame of the game screen: a match opened from a full lobby (the twelve
// start buildings) with 1,000 units spread over the map, drawn by the software
// renderer into an 800 x 600 surface, with and without the placement grid of a
// selected 16-unit building (the grid asks the placement rule twice per cell,
// and the rule walks every object).
//
// The texture cache is per thread and keeps the textures of the renderer that
// first asked for them; each benchmark therefore draws on a thread of its own
// with a renderer of its own, whatever other benchmarks of this program did.
//
// Run from the run folder, where "data/..." resolves.

#include "zarvo/control/game.hpp"
#include "zarvo/game/unit.hpp"
#include "zarvo/lobby.hpp"
#include "zarvo/ui/base.hpp"
#include "zarvo/ui/gameui.hpp"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>
#include <benchmark/benchmark.h>

#include <array>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

using zarvo::Num;
using zarvo::game::Unit;

void startLibraries() {
    static const bool started = [] {
        if (SDL_Init(SDL_INIT_VIDEO) != 0) {
            throw std::runtime_error(SDL_GetError());
        }
        IMG_Init(IMG_INIT_PNG);
        if (TTF_Init() != 0) {
            throw std::runtime_error(TTF_GetError());
        }
        zarvo::ui::font = TTF_OpenFont("data/inconsolata.ttf", 18);
        if (zarvo::ui::font == nullptr) {
            throw std::runtime_error(TTF_GetError());
        }
        return true;
    }();
    (void)started;
}

// The match of a full lobby with `units` units of the content's kinds on a
// regular lattice over the map, owned by the three players in turn.
std::shared_ptr<zarvo::ui::GameUI> makeScreen(int units) {
    zarvo::LobbyState lobby;
    for (int i = 0; i < 3; ++i) {
        lobby.slots[static_cast<std::size_t>(i)] = {i, i + 1};
    }
    auto control = zarvo::control::makeGameControl(lobby, nullptr);
    auto screen = std::make_shared<zarvo::ui::GameUI>(std::move(control), 0);
    zarvo::game::World& world = *screen->control->world;
    const auto& kinds = screen->control->definitions.units;
    const char* names[] = {"Trooper", "Drone", "Lobber"};
    constexpr int cols = 40;
    for (int i = 0; i < units; ++i) {
        const auto& kind = *kinds.at(names[i % 3]);
        const int x = 20 + (i % cols) * 19;
        const int y = 20 + (i / cols) * 22;
        world.addObject(world.make<Unit>(kind, Num(x), Num(y), world.players[i % 3]));
    }
    return screen;
}

void drawFrames(benchmark::State& state, bool grid) {
    startLibraries();
    std::thread drawer([&state, grid] {
        SDL_Surface* target =
            SDL_CreateRGBSurfaceWithFormat(0, 800, 600, 32, SDL_PIXELFORMAT_ARGB8888);
        SDL_Renderer* display = target ? SDL_CreateSoftwareRenderer(target) : nullptr;
        if (display == nullptr) {
            state.SkipWithError(SDL_GetError());
            return;
        }
        SDL_SetRenderDrawBlendMode(display, SDL_BLENDMODE_BLEND);
        auto screen = makeScreen(1000);
        screen->selectedAction = grid ? 1000 : 0; // entry 0: the 16-unit Extractor
        pelmsdl::MouseState mouse;
        mouse.x = 400;
        mouse.y = 300;
        std::array<Uint8, SDL_NUM_SCANCODES> keys{};
        for (auto _ : state) {
            SDL_SetRenderDrawColor(display, 0, 0, 0, 255);
            SDL_RenderClear(display);
            screen->draw(display, mouse, keys);
        }
        state.counters["objects"] = static_cast<double>(screen->control->world->objects.size());
        // The textures of this thread's cache stay with the renderer; both
        // live until the process ends.
    });
    drawer.join();
}

void BM_GameScreenFrameWithGrid(benchmark::State& state) {
    drawFrames(state, true);
}

void BM_GameScreenFrameWithoutGrid(benchmark::State& state) {
    drawFrames(state, false);
}

} // namespace

BENCHMARK(BM_GameScreenFrameWithGrid)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GameScreenFrameWithoutGrid)->Unit(benchmark::kMillisecond)->UseRealTime();
