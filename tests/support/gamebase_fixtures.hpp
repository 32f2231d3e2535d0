#pragma once
// Test helpers for the world and its objects: a configurable map object, a
// process-wide software renderer whose pixels can be read back, and a scratch
// working directory whose data/ folder holds generated textures.

#include "zarvo/game/base.hpp"

#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace gamebase_test {

using zarvo::Num;
using zarvo::game::Color;
using zarvo::game::GameObject;
using zarvo::game::Player;
using zarvo::game::World;

// A map object whose rules are set by the test: it dies when live drops to 0
// or below, and counts how often the world calls it.
class TestObject : public GameObject {
  public:
    TestObject(Num x, Num y, Player* owner, int side = 16) : GameObject(x, y, owner), side(side) {}

    void preUpdate(World&) override { ++preUpdates; }
    void update(World& world) override {
        ++updates;
        if (onUpdate) {
            onUpdate(world, *this);
        }
    }
    void damage(int amount, Player* cause) override {
        live -= amount;
        hits.push_back(cause);
    }
    void activate(World&) override { ++activations; }
    // A flow source at its centre in every player's grid.
    void influenceFlowfields(World&, std::vector<zarvo::FlowGrid>& grids,
                             zarvo::CostField&) override {
        ++influences;
        for (zarvo::FlowGrid& grid : grids) {
            zarvo::putSource(grid, x, y);
        }
    }
    bool toRemove() const override {
        ++toRemoveCalls;
        return live <= 0;
    }
    int size() const override { return side; }
    void hashState(zarvo::game::Hasher& h) const override {
        h.addText("TestObject");
        h.addInt(live);
    }

    int side;
    int live = 1;
    std::function<void(World&, TestObject&)> onUpdate;
    int preUpdates = 0;
    int updates = 0;
    int activations = 0;
    int influences = 0;
    mutable int toRemoveCalls = 0;
    std::vector<Player*> hits;
};

inline std::vector<std::unique_ptr<Player>> makePlayers(int count) {
    static const Color colors[] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}};
    std::vector<std::unique_ptr<Player>> players;
    for (int i = 0; i < count; ++i) {
        players.push_back(std::make_unique<Player>(colors[i % 4]));
    }
    return players;
}

// A world of three players (red, green, blue) whose flow data belongs to the
// test: the worker's first computation has been waited for, so the grids can
// be read and objects added by hand.
class ThreePlayerWorldTest : public ::testing::Test {
  protected:
    void SetUp() override {
        world = std::make_unique<World>(makePlayers(3));
        world->flowWorker.wait();
        red = world->players[0];
        green = world->players[1];
        blue = world->players[2];
    }

    std::unique_ptr<World> world;
    Player* red = nullptr;
    Player* green = nullptr;
    Player* blue = nullptr;
};

// Writes a w x h PNG of one colour.
inline void writePng(const std::filesystem::path& path, int w, int h, Color c) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
    if (s == nullptr) {
        throw std::runtime_error(SDL_GetError());
    }
    SDL_FillRect(s, nullptr, SDL_MapRGBA(s->format, c.r, c.g, c.b, 255));
    const int rc = IMG_SavePNG(s, path.string().c_str());
    SDL_FreeSurface(s);
    if (rc != 0) {
        throw std::runtime_error(SDL_GetError());
    }
}

// Starts SDL's video (dummy driver under the test runner) and PNG support,
// makes a scratch directory with data/ground.png and data/ground_power.png
// (64 x 64 white) and makes it the working directory. Once per process.
inline const std::filesystem::path& scratchDir() {
    // Removes the directory when the process ends.
    struct Scratch {
        std::filesystem::path path;
        ~Scratch() {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    };
    static const Scratch dir{[] {
        if (SDL_Init(SDL_INIT_VIDEO) != 0) {
            throw std::runtime_error(SDL_GetError());
        }
        IMG_Init(IMG_INIT_PNG);
        std::string pattern =
            (std::filesystem::temp_directory_path() / "gamebase_test_XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("mkdtemp failed");
        }
        std::filesystem::path d(pattern);
        std::filesystem::create_directories(d / "data");
        writePng(d / "data" / "ground.png", 64, 64, {255, 255, 255});
        writePng(d / "data" / "ground_power.png", 64, 64, {255, 255, 255});
        std::filesystem::current_path(d);
        return d;
    }()};
    return dir.path;
}

// One software renderer over an 800 x 600 surface for the whole process: the
// texture cache keeps textures of the first renderer that asked for them.
inline SDL_Renderer* testRenderer() {
    static SDL_Renderer* renderer = [] {
        scratchDir();
        SDL_Surface* target =
            SDL_CreateRGBSurfaceWithFormat(0, 800, 600, 32, SDL_PIXELFORMAT_ARGB8888);
        SDL_Renderer* r = SDL_CreateSoftwareRenderer(target);
        if (r == nullptr) {
            throw std::runtime_error(SDL_GetError());
        }
        SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_BLEND);
        return r;
    }();
    return renderer;
}

inline void clear(SDL_Renderer* r, Color c) {
    SDL_SetRenderDrawColor(r, c.r, c.g, c.b, 255);
    SDL_RenderClear(r);
}

struct Pixel {
    int r, g, b;
    friend bool operator==(const Pixel&, const Pixel&) = default;
    friend std::ostream& operator<<(std::ostream& os, const Pixel& p) {
        return os << "(" << p.r << ", " << p.g << ", " << p.b << ")";
    }
};

inline Pixel pixelAt(SDL_Renderer* r, int x, int y) {
    SDL_Rect one{x, y, 1, 1};
    std::uint32_t value = 0;
    if (SDL_RenderReadPixels(r, &one, SDL_PIXELFORMAT_ARGB8888, &value, 4) != 0) {
        throw std::runtime_error(SDL_GetError());
    }
    return Pixel{static_cast<int>((value >> 16) & 0xff), static_cast<int>((value >> 8) & 0xff),
                 static_cast<int>(value & 0xff)};
}

} // namespace gamebase_test
