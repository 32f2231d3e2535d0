// Checks the shipped game content: data/definitions.sdl as the real loader reads
// it, and every texture that the content and the game ask for, as the build
// lays them out in the run folder.

#include "zarvo/data/definitions.hpp"
#include "zarvo/data/loader.hpp"

#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using zarvo::data::BuildingType;
using zarvo::data::Definitions;
using zarvo::data::UnitType;

// Textures the game itself asks for by name, besides those the content names.
const std::vector<std::string> codeTextures = {"ground", "ground_power", "projectile", "explosion",
                                               "sparks", "bar_white",    "bot_new"};

class GameContent : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // The game reads "data/..." relative to its working directory.
        if (chdir(ZORQUIL_RUN_DIR) != 0) {
            loadError = "cannot enter the run folder " ZORQUIL_RUN_DIR;
            return;
        }
        try {
            definitions = std::make_unique<Definitions>(zarvo::data::loadDefinitions());
        } catch (const std::exception& e) {
            loadError = e.what();
        }
    }
    static void TearDownTestSuite() { definitions.reset(); }

    void SetUp() override { ASSERT_NE(definitions, nullptr) << loadError; }

    static const BuildingType& building(const std::string& name) {
        auto it = definitions->buildings.find(name);
        if (it == definitions->buildings.end()) {
            throw std::runtime_error("no building kind " + name);
        }
        return *it->second;
    }

    static std::vector<const BuildingType*> actionBar() {
        std::vector<const BuildingType*> bar;
        for (const std::string& name : definitions->playerInfo.actionBar) {
            bar.push_back(&building(name));
        }
        return bar;
    }

    static std::unique_ptr<Definitions> definitions;
    static std::string loadError;
};

std::unique_ptr<Definitions> GameContent::definitions;
std::string GameContent::loadError;

TEST_F(GameContent, StartBaseEarnsDevelopsActivatesAndIsCaptured) {
    const BuildingType& base = building("Base1");
    EXPECT_GT(base.income, 0);
    // Development of at least 7 makes the power wave that announces readiness.
    EXPECT_GE(base.maxDevelopment, 7);
    ASSERT_NE(base.spawnType, nullptr);
    EXPECT_GT(base.spawnCount, 0);
    ASSERT_NE(base.developTo, nullptr);
    EXPECT_TRUE(base.overtakable);
    ASSERT_NE(base.destroyTo, nullptr);
    // A captured base is still a base: it earns and can be activated again.
    EXPECT_GT(base.destroyTo->income, 0);
    EXPECT_GE(base.destroyTo->maxDevelopment, 7);
}

TEST_F(GameContent, BaseDevelopmentChainStaysActivatableAndCapturable) {
    // Every kind that a base can develop into can itself be activated, earns,
    // and is captured (not removed) when destroyed; the chain ends in a loop,
    // since each kind names a successor.
    std::set<const BuildingType*> seen;
    const BuildingType* type = &building("Base1");
    while (type != nullptr && seen.insert(type).second) {
        SCOPED_TRACE(type->graphicName);
        EXPECT_GE(type->maxDevelopment, 0);
        EXPECT_GT(type->income, 0);
        EXPECT_TRUE(type->overtakable);
        EXPECT_NE(type->destroyTo, nullptr);
        type = type->developTo;
    }
    EXPECT_NE(type, nullptr) << "the development chain of Base1 ends in a kind without developTo";
    EXPECT_GE(seen.size(), 2u) << "Base1 should develop into a further kind";
}

TEST_F(GameContent, ActionBarOffersDistinctRoles) {
    const std::vector<std::string>& names = definitions->playerInfo.actionBar;
    ASSERT_GE(names.size(), 5u);
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), names.size())
        << "an action-bar kind is listed twice";

    bool income = false, armour = false, areaDamage = false, spawnsSpawners = false;
    std::set<const UnitType*> unitKinds;
    for (const BuildingType* type : actionBar()) {
        SCOPED_TRACE(type->graphicName);
        EXPECT_FALSE(type->buttonName.empty());
        EXPECT_GT(type->cost, 0);
        // Unit producers must be able to reach activation.
        if (type->spawnType != nullptr && type->spawnCount > 0) {
            EXPECT_GE(type->maxDevelopment, 0);
            unitKinds.insert(type->spawnType);
            const UnitType& unit = *type->spawnType;
            areaDamage = areaDamage || (unit.areaDamage > 0 && unit.areaDamageRadius > 0);
            spawnsSpawners = spawnsSpawners || (unit.spawnType != nullptr && unit.spawnCount > 0);
            armour = armour || unit.armor > 0;
        } else {
            income = income || type->income > 0;
        }
        armour = armour || type->armor > 0;
    }
    EXPECT_TRUE(income) << "no income building without units";
    EXPECT_GE(unitKinds.size(), 2u) << "fewer than two kinds of unit on the bar";
    EXPECT_TRUE(areaDamage) << "no building whose units deal area damage";
    EXPECT_TRUE(spawnsSpawners) << "no building whose units spawn further units";
    EXPECT_TRUE(armour) << "no armoured building or unit";
}

TEST_F(GameContent, StartMoneyForcesAChoice) {
    const auto& info = definitions->playerInfo;
    EXPECT_GT(info.baseIncome, 0);
    int cheapest = std::numeric_limits<int>::max(), total = 0;
    for (const BuildingType* type : actionBar()) {
        cheapest = std::min(cheapest, type->cost);
        total += type->cost;
    }
    // Something can be built at once, but not everything.
    EXPECT_GE(info.startResources, cheapest);
    EXPECT_LT(info.startResources, total);
}

TEST_F(GameContent, EveryReferenceNamesADefinedKind) {
    // The loader creates a default record for a name that is referenced but
    // never defined; such a record has no picture. Every record here must
    // come from a definition of its own.
    for (const auto& [name, unit] : definitions->units) {
        EXPECT_FALSE(unit->graphicName.empty()) << "unit kind '" << name << "' is never defined";
    }
    for (const auto& [name, type] : definitions->buildings) {
        EXPECT_FALSE(type->graphicName.empty())
            << "building kind '" << name << "' is never defined";
    }
}

TEST_F(GameContent, EveryUnitAgesAwayAndSpawningEnds) {
    for (const auto& [name, unit] : definitions->units) {
        SCOPED_TRACE(name);
        // Ageing goes through the armour: an ageing step that the armour eats
        // up would make the unit immortal.
        EXPECT_GT(unit->maxLive / unit->movementIterations, unit->armor);
        EXPECT_GT(unit->maxLive / unit->fightIterations, unit->armor);
        EXPECT_GT(unit->directDamage + unit->areaDamage, 0) << "a unit that cannot hurt";
        if (unit->spawnType != nullptr && unit->spawnCount > 0) {
            EXPECT_GT(unit->spawnIterations, 0);
        }
        // Units that spawn units must not form a loop, or a wave would grow
        // without bound.
        std::set<const UnitType*> chain{unit.get()};
        for (const UnitType* next = unit.get(); next->spawnType && next->spawnCount > 0;) {
            next = next->spawnType;
            ASSERT_TRUE(chain.insert(next).second) << "spawn loop through " << next->graphicName;
        }
    }
}

// A texture as the game loads it, converted to RGBA bytes for inspection.
struct Picture {
    explicit Picture(const std::string& name) {
        SDL_Surface* loaded = IMG_Load(("data/" + name + ".png").c_str());
        if (loaded != nullptr) {
            surface = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
            SDL_FreeSurface(loaded);
        }
    }
    ~Picture() { SDL_FreeSurface(surface); }
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;

    int w() const { return surface->w; }
    int h() const { return surface->h; }
    const Uint8* at(int x, int y) const {
        return static_cast<const Uint8*>(surface->pixels) + y * surface->pitch + x * 4;
    }
    // Fully transparent at the corner of the given region.
    bool clearCorner(int x0, int y0) const { return at(x0, y0)[3] == 0; }
    // Over the visible pixels of a region: the greatest spread between colour
    // channels (0 for pure greys) and the mean brightness.
    void tone(int x0, int y0, int rw, int rh, int& spread, double& brightness) const {
        spread = 0;
        double sum = 0;
        int count = 0;
        for (int y = y0; y < y0 + rh; ++y) {
            for (int x = x0; x < x0 + rw; ++x) {
                const Uint8* p = at(x, y);
                if (p[3] < 128) {
                    continue;
                }
                int hi = std::max({p[0], p[1], p[2]}), lo = std::min({p[0], p[1], p[2]});
                spread = std::max(spread, hi - lo);
                sum += hi;
                ++count;
            }
        }
        brightness = count > 0 ? sum / count : 0;
    }

    SDL_Surface* surface = nullptr;
};

// Tinted pictures must be grey (the tint alone gives them colour) and light
// (a dark picture swallows the owner's colour).
void expectTintable(const Picture& p, int x0, int y0, int rw, int rh) {
    int spread;
    double brightness;
    p.tone(x0, y0, rw, rh, spread, brightness);
    EXPECT_LE(spread, 24) << "tinted picture is not grey";
    EXPECT_GE(brightness, 150) << "tinted picture is too dark";
}

class ContentTextures : public GameContent {
  protected:
    static void SetUpTestSuite() {
        GameContent::SetUpTestSuite();
        IMG_Init(IMG_INIT_PNG);
    }
};

TEST_F(ContentTextures, EveryNamedTextureLoads) {
    std::set<std::string> names(codeTextures.begin(), codeTextures.end());
    for (const auto& [name, unit] : definitions->units) {
        names.insert(unit->graphicName);
    }
    for (const auto& [name, type] : definitions->buildings) {
        names.insert(type->graphicName);
        names.insert(type->buttonName);
    }
    for (const std::string& name : names) {
        Picture p(name);
        EXPECT_NE(p.surface, nullptr) << "data/" << name << ".png: " << IMG_GetError();
    }
}

TEST_F(ContentTextures, MapAndEffectTextures) {
    for (const char* name : {"ground", "ground_power"}) {
        SCOPED_TRACE(name);
        Picture p(name);
        ASSERT_NE(p.surface, nullptr);
        // Tiles are scaled by 2/3 and must stay at least one unit wide.
        EXPECT_GE(p.w(), 2);
        EXPECT_GE(p.h(), 2);
        expectTintable(p, 0, 0, p.w(), p.h());
    }
    for (const char* name : {"projectile", "explosion", "sparks"}) {
        SCOPED_TRACE(name);
        Picture p(name);
        ASSERT_NE(p.surface, nullptr);
        // Drawn into squares (shots also rotated): square, clear around the shape.
        EXPECT_EQ(p.w(), p.h());
        EXPECT_TRUE(p.clearCorner(0, 0));
        expectTintable(p, 0, 0, p.w(), p.h());
    }
}

TEST_F(ContentTextures, BarHasItsThreeSliceSize) {
    Picture p("bar_white");
    ASSERT_NE(p.surface, nullptr);
    EXPECT_EQ(p.w(), 28);
    EXPECT_EQ(p.h(), 26);
    expectTintable(p, 0, 0, p.w(), p.h());
    // The middle slice is stretched: every column of it must look alike.
    for (int x = 7; x <= 21; ++x) {
        for (int y = 0; y < 26; ++y) {
            EXPECT_EQ(std::vector<Uint8>(p.at(x, y), p.at(x, y) + 4),
                      std::vector<Uint8>(p.at(6, y), p.at(6, y) + 4))
                << "column " << x << " row " << y;
        }
    }
}

// Checks a unit picture against the drawing rules: a single picture drawn at
// its pixel size, or a 3 x 2 sheet drawn at a tenth of the cell size, with
// the tinted body in the lower row. `size` is the box it stands for.
void expectUnitPicture(const std::string& name, int graphicType, int size) {
    SCOPED_TRACE(name);
    Picture p(name);
    ASSERT_NE(p.surface, nullptr);
    int cellW = p.w(), cellH = p.h(), drawnW = p.w();
    if (graphicType != 0) {
        EXPECT_EQ(p.w() % 3, 0);
        EXPECT_EQ(p.h() % 2, 0);
        cellW = p.w() / 3;
        cellH = p.h() / 2;
        drawnW = cellW / 10;
        EXPECT_TRUE(p.clearCorner(0, 0)) << "overlay cell";
        EXPECT_TRUE(p.clearCorner(0, cellH)) << "body cell";
        expectTintable(p, 0, cellH, cellW, cellH);
    } else {
        EXPECT_TRUE(p.clearCorner(0, 0));
        expectTintable(p, 0, 0, cellW, cellH);
    }
    // The picture should cover its box, not shrink to a dot or swamp its
    // neighbours.
    EXPECT_GE(drawnW * 4, size * 3);
    EXPECT_LE(drawnW, size * 2);
}

TEST_F(ContentTextures, UnitPicturesFollowTheirDrawingRule) {
    for (const auto& [name, unit] : definitions->units) {
        expectUnitPicture(unit->graphicName, unit->graphicType, unit->size);
    }
    // The lobby's faction emblem: a sheet shown as a unit of size 5.
    expectUnitPicture("bot_new", 1, 5);
}

TEST_F(ContentTextures, BuildingPicturesFollowTheirDrawingRule) {
    for (const auto& [name, type] : definitions->buildings) {
        SCOPED_TRACE(name);
        Picture p(type->graphicName);
        ASSERT_NE(p.surface, nullptr);
        int drawnW = type->graphicType == 0 ? p.w() : p.w() / 10;
        EXPECT_GE(drawnW * 4, type->size * 3);
        EXPECT_LE(drawnW, type->size * 2);
        EXPECT_TRUE(p.clearCorner(0, 0));
        expectTintable(p, 0, 0, p.w(), p.h());
    }
    for (const BuildingType* type : actionBar()) {
        SCOPED_TRACE(type->buttonName);
        Picture p(type->buttonName);
        ASSERT_NE(p.surface, nullptr);
        // Stretched over a square button.
        EXPECT_EQ(p.w(), p.h());
    }
}

} // namespace
