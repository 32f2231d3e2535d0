#include "scriptedmatch.hpp"

#include <algorithm>
#include <set>
#include <stdexcept>
#include <utility>

namespace zarvo::tools {

namespace {

// The cells of the twelve start buildings, in the order of the opening
// layout: the activations aim at them.
struct Cell {
    int cx, cy;
};
constexpr Cell startCells[] = {
    {6, 6},  {12, 6}, {40, 32}, {34, 32}, {6, 32}, {40, 6},
    {6, 29}, {40, 9}, {6, 18},  {40, 18}, {23, 4}, {23, 34},
};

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
            const auto& s = startCells[(tick / 7 + player) % 12];
            script.push_back({tick, player, 2, s.cx * 16, s.cy * 16});
            const auto& sites = buildSites[player];
            const BuildSite site = sites[static_cast<std::size_t>(tick / 7) % sites.size()];
            script.push_back({tick + 1, player, 2, site.x, site.y});
        }
    }
    const auto byTickAndPlayer = [](const ScriptedAction& a, const ScriptedAction& b) {
        return a.tick != b.tick ? a.tick < b.tick : a.player < b.player;
    };
    std::stable_sort(script.begin(), script.end(), byTickAndPlayer);
    // A player acts once per tick: an action that meets another of the same
    // player moves on to that player's next free tick.
    std::set<std::pair<int, int>> taken;
    for (ScriptedAction& a : script) {
        while (!taken.insert({a.player, a.tick}).second) {
            ++a.tick;
        }
    }
    std::stable_sort(script.begin(), script.end(), byTickAndPlayer);
    return script;
}

LobbyState scriptedLobby() {
    LobbyState lobby = LobbyState::fresh();
    for (std::size_t i = 0; i < lobby.slots.size(); ++i) {
        lobby.slots[i].id = static_cast<std::int32_t>(i) + 1;
    }
    return lobby;
}

ScriptedController::ScriptedController(const game::World& world, int player,
                                       const std::vector<ScriptedAction>& script, int holdBack)
    : world_(world), player_(player), holdBack_(holdBack) {
    for (const ScriptedAction& a : script) {
        if (a.player == player) {
            actions_.push_back(a);
        }
    }
    std::stable_sort(
        actions_.begin(), actions_.end(),
        [](const ScriptedAction& a, const ScriptedAction& b) { return a.tick < b.tick; });
}

control::Action ScriptedController::getAction() {
    const int tick = world_.iteration;
    if (holdBack_ > 0) {
        const int frames = (tick * 7 + player_ * 3) % (holdBack_ + 1);
        if (framesAsked_++ < frames) {
            return control::Action{};
        }
    }
    auto found = std::lower_bound(actions_.begin(), actions_.end(), tick,
                                  [](const ScriptedAction& a, int t) { return a.tick < t; });
    if (found != actions_.end() && found->tick == tick) {
        return control::Action{found->id, found->x, found->y};
    }
    return control::Action{1, 0, 0};
}

ScriptedMatch::ScriptedMatch(const std::string& definitionsPath)
    : control_(control::makeGameControl(scriptedLobby(), nullptr, definitionsPath)),
      script_(standardScript(control_->definitions)) {
    addControllers();
}

ScriptedMatch::ScriptedMatch(std::vector<ScriptedAction> script, const std::string& definitionsPath)
    : control_(control::makeGameControl(scriptedLobby(), nullptr, definitionsPath)),
      script_(std::move(script)) {
    addControllers();
}

void ScriptedMatch::addControllers() {
    for (int player = 0; player < static_cast<int>(control_->world->players.size()); ++player) {
        controllers_.push_back(
            std::make_unique<ScriptedController>(*control_->world, player, script_));
        control_->playerControllers.push_back(controllers_.back().get());
    }
}

void ScriptedMatch::step() {
    control_->looping();
    if (!control_->update()) {
        throw std::logic_error("a scripted tick did not complete");
    }
}

std::uint64_t ScriptedMatch::fingerprint() const {
    return game::fingerprint(*control_->world);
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
