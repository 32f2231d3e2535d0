// Runs long matches twice, once with the scans of a tick going through the
// object index and once walking the whole object list, and compares the world
// fingerprints after every tick. Prints one line per scenario with the ticks
// run, the largest object count and the time each variant took; exits 1 at the
// first difference.
//
// Usage: compare_scans [scenario ...]   (run where data/ is, the run folder)
// Scenarios: scripted, battle, battle-buildings, mortal, carriers (default all).

#include "battles.hpp"
#include "scriptedmatch.hpp"

#include "zarvo/data/loader.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace {

using zarvo::data::Definitions;
using zarvo::game::Scans;
using zarvo::game::World;
namespace battles = zarvo::tools::battles;
using Clock = std::chrono::steady_clock;

struct Outcome {
    int firstDifference = 0;
    int ticks = 0;
    std::size_t largestObjectCount = 0;
    double indexedSeconds = 0;
    double wholeListSeconds = 0;
};

// Both worlds tick by tick, each tick timed on its own.
Outcome compareWorlds(const Definitions& content, int ticks,
                      const std::function<std::unique_ptr<World>(Scans)>& make) {
    auto indexed = make(Scans::indexed);
    auto wholeList = make(Scans::wholeList);
    Outcome out;
    for (int t = 1; t <= ticks; ++t) {
        const auto t0 = Clock::now();
        indexed->updateWorld(content);
        const auto t1 = Clock::now();
        wholeList->updateWorld(content);
        const auto t2 = Clock::now();
        out.indexedSeconds += std::chrono::duration<double>(t1 - t0).count();
        out.wholeListSeconds += std::chrono::duration<double>(t2 - t1).count();
        out.ticks = t;
        out.largestObjectCount = std::max(out.largestObjectCount, indexed->objects.size());
        if (zarvo::game::fingerprint(*indexed) != zarvo::game::fingerprint(*wholeList)) {
            out.firstDifference = t;
            break;
        }
    }
    return out;
}

Outcome compareScripted(int ticks) {
    zarvo::tools::ScriptedMatch indexed;
    zarvo::tools::ScriptedMatch wholeList;
    indexed.world().scans = Scans::indexed;
    wholeList.world().scans = Scans::wholeList;
    Outcome out;
    for (int t = 1; t <= ticks; ++t) {
        const auto t0 = Clock::now();
        indexed.step();
        const auto t1 = Clock::now();
        wholeList.step();
        const auto t2 = Clock::now();
        out.indexedSeconds += std::chrono::duration<double>(t1 - t0).count();
        out.wholeListSeconds += std::chrono::duration<double>(t2 - t1).count();
        out.ticks = t;
        out.largestObjectCount = std::max(out.largestObjectCount, indexed.world().objects.size());
        if (indexed.fingerprint() != wholeList.fingerprint()) {
            out.firstDifference = t;
            break;
        }
    }
    return out;
}

} // namespace

int main(int argc, char** argv) {
    try {
        const Definitions content = zarvo::data::loadDefinitions("data/definitions.sdl");
        struct Scenario {
            std::string name;
            std::function<Outcome()> run;
        };
        const std::vector<Scenario> scenarios = {
            {"scripted", [] { return compareScripted(2000); }},
            {"battle",
             [&] {
                 return compareWorlds(content, 300, [&](Scans s) {
                     return battles::makeBattle(content, 2000, false, s);
                 });
             }},
            {"battle-buildings",
             [&] {
                 return compareWorlds(content, 300, [&](Scans s) {
                     return battles::makeBattle(content, 2000, true, s);
                 });
             }},
            {"mortal",
             [&] {
                 return compareWorlds(content, 400, [&](Scans s) {
                     return battles::makeBattle(content, 2000, true, s, false);
                 });
             }},
            {"carriers",
             [&] {
                 return compareWorlds(content, 300, [&](Scans s) {
                     return battles::makeCarrierCrowd(content, 300, s);
                 });
             }},
        };
        std::vector<std::string> wanted(argv + 1, argv + argc);
        bool allSame = true;
        for (const Scenario& s : scenarios) {
            if (!wanted.empty() &&
                std::find(wanted.begin(), wanted.end(), s.name) == wanted.end()) {
                continue;
            }
            const Outcome o = s.run();
            char line[256];
            std::snprintf(
                line, sizeof line,
                "%-17s ticks %4d  objects up to %5zu  indexed %8.1f ms/tick  "
                "whole list %8.1f ms/tick  %s",
                s.name.c_str(), o.ticks, o.largestObjectCount,
                1000.0 * o.indexedSeconds / std::max(1, o.ticks),
                1000.0 * o.wholeListSeconds / std::max(1, o.ticks),
                o.firstDifference == 0
                    ? "identical"
                    : ("DIFFERENT after tick " + std::to_string(o.firstDifference)).c_str());
            // The simulation writes its own lines to standard output, so the
            // results go to standard error.
            std::cerr << line << std::endl;
            allSame = allSame && o.firstDifference == 0;
        }
        return allSame ? 0 : 1;
    } catch (const std::exception& e) {
        std::cerr << "error: " << e.what() << std::endl;
        return 1;
    }
}
