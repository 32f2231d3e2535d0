// A game screen over a match without network: three players (red, green,
// blue), the content file of the run folder, and the screen as player 0's
// controller. Each test process works in a scratch copy of the run folder's
// data/ in which some pictures are replaced by ones of known colours, so that
// drawing tests can read exact pixels back:
//   ground.png            fully transparent: the map colour shows unchanged
//   bar_white.png         opaque white: bars show their tint exactly
//   button_extractor.png  solid buttonColorExtractor (action-bar entry 0)
//   button_factory.png    solid buttonColorFactory (entry 1, spawns troopers)
// Textures are cached for the life of the process, so every drawing goes to
// the one 800 x 600 canvas that lives as long.
#pragma once

#include "zarvo/control/game.hpp"
#include "zarvo/game/base.hpp"
#include "zarvo/game/building.hpp"
#include "zarvo/ui/base.hpp"
#include "zarvo/ui/gameui.hpp"

#include "canvas.hpp"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace gameui_test {

namespace fs = std::filesystem;
using zarvo::Num;
using zarvo::control::Action;
using zarvo::control::GameControl;
using zarvo::game::Building;
using zarvo::game::Player;
using zarvo::game::World;
using zarvo::testing::Canvas;
using zarvo::testing::Rgb;
using zarvo::ui::GameUI;

inline const Rgb mapColor{66, 49, 33};
inline const Rgb buttonColorExtractor{200, 100, 0};
inline const Rgb buttonColorFactory{0, 100, 200};

inline void writeImage(const fs::path& path, int w, int h, Uint8 r, Uint8 g, Uint8 b, Uint8 a) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
    if (s == nullptr) {
        throw std::runtime_error(SDL_GetError());
    }
    SDL_FillRect(s, nullptr, SDL_MapRGBA(s->format, r, g, b, a));
    const int rc = IMG_SavePNG(s, path.c_str());
    SDL_FreeSurface(s);
    if (rc != 0) {
        throw std::runtime_error(SDL_GetError());
    }
}

// SDL, the scratch data folder, the UI font and the canvas; once per process.
class Environment : public ::testing::Environment {
  public:
    void SetUp() override {
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        IMG_Init(IMG_INIT_PNG);
        ASSERT_EQ(TTF_Init(), 0);
        char templ[] = "/tmp/zorquil_gameui_XXXXXX";
        ASSERT_NE(mkdtemp(templ), nullptr);
        dir_ = templ;
        fs::copy(fs::path(ZORQUIL_RUN_DIR) / "data", dir_ / "data", fs::copy_options::recursive);
        const fs::path data = dir_ / "data";
        writeImage(data / "ground.png", 64, 64, 0, 0, 0, 0);
        writeImage(data / "bar_white.png", 28, 26, 255, 255, 255, 255);
        writeImage(data / "button_extractor.png", 57, 57, buttonColorExtractor.r,
                   buttonColorExtractor.g, buttonColorExtractor.b, 255);
        writeImage(data / "button_factory.png", 57, 57, buttonColorFactory.r, buttonColorFactory.g,
                   buttonColorFactory.b, 255);
        previous_ = fs::current_path();
        fs::current_path(dir_);
        zarvo::ui::font = TTF_OpenFont("data/inconsolata.ttf", 18);
        ASSERT_NE(zarvo::ui::font, nullptr) << TTF_GetError();
        canvas() = new Canvas(800, 600);
    }
    void TearDown() override {
        // The canvas, the font and the cached textures stay until the process
        // ends; only the folder goes.
        fs::current_path(previous_);
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }

    static Canvas*& canvas() {
        static Canvas* c = nullptr;
        return c;
    }

  private:
    fs::path dir_;
    fs::path previous_;
};

inline std::vector<std::unique_ptr<Player>> threePlayers() {
    std::vector<std::unique_ptr<Player>> players;
    players.push_back(std::make_unique<Player>(zarvo::game::Color{255, 0, 0}));
    players.push_back(std::make_unique<Player>(zarvo::game::Color{0, 255, 0}));
    players.push_back(std::make_unique<Player>(zarvo::game::Color{0, 0, 255}));
    return players;
}

class GameUITest : public ::testing::Test {
  protected:
    void SetUp() override {
        zarvo::ui::screenWidth = 800;
        zarvo::ui::screenHeight = 600;
        zarvo::ui::mouseInWindow = true;
        auto control =
            std::make_unique<GameControl>(std::make_unique<World>(threePlayers()), nullptr);
        control->doInit();
        ui = std::make_shared<GameUI>(std::move(control), 0);
        ui->control->playerControllers.push_back(ui.get());
        keys.fill(0);
    }
    void TearDown() override {
        zarvo::ui::screenWidth = 800;
        zarvo::ui::screenHeight = 600;
        zarvo::ui::mouseInWindow = true;
    }

    World& world() { return *ui->control->world; }
    Player* player(int i) { return world().players[static_cast<std::size_t>(i)]; }
    Canvas& canvas() { return *Environment::canvas(); }

    // A building of its own kind (drawn as a plain box in its owner's
    // colour), added to the world.
    Building* addBuilding(int x, int y, Player* owner, int size = 32) {
        zarvo::data::BuildingType type;
        type.graphicName = "";
        type.size = size;
        type.maxLive = 1000;
        type.maxDevelopment = -1;
        auto* b = new Building(type, Num(x), Num(y), owner);
        world().addObject(b);
        return b;
    }

    static pelmsdl::MouseState mouseAt(int x, int y, bool middle = false) {
        pelmsdl::MouseState m;
        m.x = x;
        m.y = y;
        m.middle = middle;
        return m;
    }

    std::shared_ptr<GameUI> ui;
    std::array<Uint8, SDL_NUM_SCANCODES> keys{};
};

} // namespace gameui_test
