#include "scriptedmatch.hpp"

#include "zarvo/data/loader.hpp"
#include "zarvo/game/building.hpp"

#include <algorithm>
#include <stdexcept>

namespace zarvo::tools {

namespace {

// The start layout: cell positions of the twelve "Base1" buildings and their
// owners (-1: neutral), in list order.
struct StartBuilding {
    int cx, cy, owner;
};
constexpr StartBuilding startLayout[] = {
    {6, 6, 0},   {12, 6, 0},  {40, 32, 1}, {34, 32, 1},  {6, 32, -1}, {40, 6, 2},
    {6, 29, -1}, {40, 9, -1}, {6, 18, -1}, {40, 18, -1}, {23, 4, -1}, {23, 34, -1},
};

// Faction colours of the three slots.
constexpr game::Color playerColors[] = {{230, 60, 60}, {60, 120, 230}, {80, 200, 90}};

// Where each player builds: points around its start buildings, tried in turn.
struct BuildSite {
    int x, y;
};
const std::vector<BuildSite> buildSites[] = {
    {{96, 160}, {192, 160}, {160, 48}, {256, 96}, {48, 200}, {256, 180}, {144, 220}, {300, 140}},
    {{640, 448},
     {544, 448},
     {480, 512},
     {700, 420},
     {600, 560},
     {460, 440},
     {720, 500},
     {520, 380}},
    {{640, 160}, {560, 96}, {720, 96}, {560, 180}, {700, 200}, {480, 120}, {620, 230}, {520, 60}},
};

} // namespace

void snapBuildPosition(int size, int x, int y, int& xpos, int& ypos) {
    const int q = size / 16;
    if (q % 2 == 0) {
        xpos = ((x + 8) / 16) * 16;
        ypos = ((y + 8) / 16) * 16;
    } else {
        xpos = (x / 16) * 16 + 8;
        ypos = (y / 16) * 16 + 8;
    }
}

// Action-bar entries each player tries to build, in order, one try every 37
// ticks; a try without the money or the room does nothing. Player 1 saves for
// the unit kind that spawns units, player 2 goes for armour and area damage.
const std::vector<int> buildOrders[] = {
    {0, 1, 0, 2, 2, 4, 1, 3, 3, 0, 1, 2, 4, 0, 1, 3},
    {3, 3, 3, 3, 1, 0, 1, 2, 2, 4, 0, 1, 3, 2, 0, 4},
    {4, 0, 2, 2, 1, 3, 3, 0, 4, 1, 2, 0, 3, 1, 4, 2},
};

std::vector<ScriptedAction> standardScript(const data::Definitions& definitions) {
    std::vector<ScriptedAction> script;
    const int barSize = static_cast<int>(definitions.playerInfo.actionBar.size());
    for (int player = 0; player < 3; ++player) {
        const auto& sites = buildSites[player];
        const auto& order = buildOrders[player];
        for (std::size_t k = 0; k < order.size(); ++k) {
            const int tick = 5 + player + static_cast<int>(k) * 37;
            const BuildSite site = sites[k % sites.size()];
            script.push_back(
                {tick, player, 1000 + order[k] % std::max(1, barSize), site.x, site.y});
        }
    }
    // Activations: every few ticks each player clicks on its start buildings
    // and its build sites; only its own developed buildings respond.
    for (int tick = 3; tick < 2000; tick += 7) {
        for (int player = 0; player < 3; ++player) {
            const auto& s = startLayout[(tick / 7 + player) % 12];
            script.push_back({tick, player, 2, s.cx * 16, s.cy * 16});
            const auto& sites = buildSites[player];
            const BuildSite site = sites[static_cast<std::size_t>(tick / 7) % sites.size()];
            script.push_back({tick + 1, player, 2, site.x, site.y});
        }
    }
    std::stable_sort(script.begin(), script.end(),
                     [](const ScriptedAction& a, const ScriptedAction& b) {
                         return a.tick != b.tick ? a.tick < b.tick : a.player < b.player;
                     });
    return script;
}

ScriptedMatch::ScriptedMatch(const std::string& definitionsPath)
    : definitions_(data::loadDefinitions(definitionsPath)), script_(standardScript(definitions_)) {
    setUp();
}

ScriptedMatch::ScriptedMatch(const data::Definitions& definitions,
                             std::vector<ScriptedAction> script)
    : definitions_(definitions), script_(std::move(script)) {
    setUp();
}

void ScriptedMatch::setUp() {
    std::vector<std::unique_ptr<game::Player>> players;
    for (const game::Color& c : playerColors) {
        players.push_back(std::make_unique<game::Player>(c));
        players.back()->active = true;
        players.back()->money = definitions_.playerInfo.startResources;
    }
    world_ = std::make_unique<game::World>(std::move(players));
    auto base = definitions_.buildings.find("Base1");
    if (base == definitions_.buildings.end()) {
        throw std::runtime_error("the content has no building kind \"Base1\"");
    }
    for (const StartBuilding& s : startLayout) {
        game::Player* owner = s.owner < 0 ? nullptr : world_->players[s.owner];
        world_->objects.push_back(new game::Building(*base->second, s.cx, s.cy, owner));
    }
}

void ScriptedMatch::apply(const ScriptedAction& action) {
    game::Player* player = world_->players.at(action.player);
    if (action.id == 2) {
        world_->tryActivation(action.x, action.y, player);
        return;
    }
    const int index = action.id - 1000;
    const auto& bar = definitions_.playerInfo.actionBar;
    if (index < 0 || index >= static_cast<int>(bar.size())) {
        return;
    }
    auto found = definitions_.buildings.find(bar[index]);
    if (found == definitions_.buildings.end()) {
        return;
    }
    const data::BuildingType& type = *found->second;
    int xpos = 0;
    int ypos = 0;
    snapBuildPosition(type.size, action.x, action.y, xpos, ypos);
    if (player->money < type.cost) {
        return;
    }
    if (!game::canBuild(*world_, Num(xpos), Num(ypos), type.size, player, false)) {
        return;
    }
    player->money -= type.cost;
    auto* building = world_->make<game::Building>(type, Num(xpos), Num(ypos), player);
    building->stunned = type.startStun;
    world_->addObject(building);
}

void ScriptedMatch::step() {
    auto first = std::lower_bound(script_.begin(), script_.end(), ticksDone_,
                                  [](const ScriptedAction& a, int tick) { return a.tick < tick; });
    for (auto it = first; it != script_.end() && it->tick == ticksDone_; ++it) {
        apply(*it);
    }
    world_->updateWorld(definitions_);
    ++ticksDone_;
}

std::uint64_t ScriptedMatch::fingerprint() const {
    return game::fingerprint(*world_);
}

std::vector<std::uint64_t> runStandardMatch(int ticks, const std::string& definitionsPath) {
    ScriptedMatch match(definitionsPath);
    std::vector<std::uint64_t> prints;
    prints.reserve(static_cast<std::size_t>(ticks));
    for (int i = 0; i < ticks; ++i) {
        match.step();
        prints.push_back(match.fingerprint());
    }
    return prints;
}

} // namespace zarvo::tools
