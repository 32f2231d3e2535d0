// Feeds arbitrary frames through the frame reader, arriving in chunks, and
// every payload it completes to the host's and the client's lobby controls and
// to two game controls of one match: the host's, which checks who sent each
// action, and a client's, which is given what the host passes on. Complete
// ticks are applied on both. Besides crashes, assertions and sanitizer
// reports, these must hold, else the target aborts with a description:
//
//  - every payload is taken (the handler answers true and prints nothing) or
//    dropped with exactly one console line; the host's game control may also
//    keep an action for the next tick and relay it after the current one,
//    printing nothing; the host's lobby control relays nothing, and takes
//    silently exactly the well-formed requests for slots 0 to 2;
//  - after every payload, no connection holds two slots of the host's lobby;
//  - the client takes exactly the game messages the host took, applies a tick
//    exactly when the host does, and its world then has the host's
//    fingerprint.
//
// Input: one byte of settings, then the bytes of the frames as they arrive.
// Settings bits 0-1: which connection holds each lobby slot (see
// slotHolders); bits 2-3: sender of the first frame (the k-th frame comes from
// connection (k + that) % 4, 0 being nobody's); bits 4-7: bytes per arriving
// chunk, minus one.
//
// Speed: the two matches are built once (content, world, its flow worker
// thread) and put back to the start of a match for every input, and the
// ticks per input are capped. A world's flow computation, run on its worker
// after every tick, is waited for at once, so that nothing runs between
// inputs and no worker prints while a handler's lines are counted. The worlds
// here carry flow grids without cells: only units read the flow, and none
// can exist within the capped ticks from the start layout (the quickest
// building develops for far longer); a full flow computation under the
// fuzzer's instrumentation would cost tens of milliseconds a tick. At start
// the target checks that a match put back to its start runs tick for tick
// like a fresh one.
#include "zarvo/control/game.hpp"
#include "zarvo/control/lobby.hpp"
#include "zarvo/game/base.hpp"
#include "zarvo/game/unit.hpp"
#include "zarvo/net.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace {

namespace control = zarvo::control;
namespace game = zarvo::game;
namespace net = zarvo::net;

// Ticks applied per input at most. Far below the development of the quickest
// building, so that no unit can appear (see the top of this file).
constexpr int maxTicks = 8;

// The connection holding each lobby slot (0: empty, its player inactive), by
// settings bits 0-1. The host is connection 1; clients are 2 and up.
constexpr std::array<std::array<int, 3>, 4> slotHolders{{
    {1, 2, 0},
    {1, 2, 3},
    {1, 0, 3},
    {3, 2, 1},
}};

// The shipped content: from the working folder's data/ (a run folder), else
// from the source tree.
std::string contentPath() {
    if (std::filesystem::exists("data/definitions.sdl")) {
        return "data/definitions.sdl";
    }
    return ZORQUIL_SOURCE_DIR "/data/definitions.sdl";
}

// Console lines go to a buffer while the target runs, so that each handler's
// lines can be counted (and the fuzzer's own output stays readable).
class ConsoleCapture {
  public:
    ConsoleCapture() : saved_(std::cout.rdbuf(&buffer_)) {}
    ~ConsoleCapture() { std::cout.rdbuf(saved_); }
    ConsoleCapture(const ConsoleCapture&) = delete;
    ConsoleCapture& operator=(const ConsoleCapture&) = delete;

    void clear() { buffer_.str(std::string()); }
    std::string_view text() const { return buffer_.view(); }
    void restore() { std::cout.rdbuf(saved_); }

  private:
    std::stringbuf buffer_;
    std::streambuf* saved_;
};

ConsoleCapture* activeCapture = nullptr;

[[noreturn]] void fail(const std::string& what) {
    if (activeCapture != nullptr) {
        activeCapture->restore();
    }
    std::fprintf(stderr, "fuzz_messages: %s\n", what.c_str());
    std::abort();
}

// Whole lines only: the count of line feeds, none of them missing at the end.
int countLines(std::string_view text) {
    const int lines = static_cast<int>(std::count(text.begin(), text.end(), '\n'));
    if (!text.empty() && text.back() != '\n') {
        return -1;
    }
    return lines;
}

// A lobby whose slot i is held by connection holders[i].
zarvo::LobbyState lobbyWith(const std::array<int, 3>& holders) {
    zarvo::LobbyState lobby = zarvo::LobbyState::fresh();
    for (std::size_t i = 0; i < holders.size(); ++i) {
        lobby.slots[i].id = holders[i];
    }
    return lobby;
}

// One peer's match, put back to its start for every input.
class Match {
  public:
    Match() : control(control::makeGameControl(lobbyWith(slotHolders[0]), nullptr, contentPath())) {
        finishBackgroundWork();
    }

    // Back to the start of a match with these slot holders, as the host (which
    // checks who sends each player's actions) or as a client. The world's
    // thread and the content stay.
    void reset(const std::array<int, 3>& holders, bool host) {
        control::GameControl& c = *control;
        game::World& world = *c.world;
        finishBackgroundWork();
        for (game::GameObject* object : world.objects) {
            world.dispose(object);
        }
        world.objects.clear();
        world.random.seed(1);
        world.iteration = 0;
        world.powerWaves.clear();
        // Grids without cells (see the top of this file); one per player, as
        // the buildings expect.
        zarvo::FlowData& flow = world.flowWorker.data();
        flow.grids.assign(world.players.size(), zarvo::FlowGrid());
        flow.costfield.clear();
        for (std::size_t i = 0; i < world.players.size(); ++i) {
            world.players[i]->money = c.definitions.playerInfo.startResources;
            world.players[i]->active = holders[i] != 0;
        }
        for (game::GameObject* building :
             control::makeStartBuildings(c.definitions, world.players)) {
            world.addObject(building);
        }
        c.playerActions.clear();
        c.nextPlayerActions.clear();
        c.deferredRelays.clear();
        c.playerConnectionIds.clear();
        if (host) {
            c.playerConnectionIds.assign(holders.begin(), holders.end());
        }
    }

    // The world's flow computation of the last tick, done.
    void finishBackgroundWork() {
        if (control->world->flowWorker.working()) {
            control->world->flowWorker.wait();
        }
    }

    std::unique_ptr<control::GameControl> control;
};

struct State {
    Match host;
    Match client;
};

State* state = nullptr;

std::string describe(const char* handler, net::Bytes payload, int sender,
                     std::string_view console) {
    return std::string(handler) + ", payload " + net::formatBytes(payload) + " from connection " +
           std::to_string(sender) + ", printed \"" + std::string(console) + "\"";
}

// Taken means silent; dropped means exactly one line.
void checkTakenOrDroppedWithALine(const char* handler, bool taken, net::Bytes payload, int sender,
                                  std::string_view console) {
    const int lines = countLines(console);
    if (taken && lines != 0) {
        fail("taken with console output: " + describe(handler, payload, sender, console));
    }
    if (!taken && lines != 1) {
        fail("dropped without exactly one console line: " +
             describe(handler, payload, sender, console));
    }
}

void checkOneSlotPerConnection(const zarvo::LobbyState& state, net::Bytes payload, int sender) {
    for (std::size_t i = 0; i < state.slots.size(); ++i) {
        for (std::size_t j = i + 1; j < state.slots.size(); ++j) {
            if (state.slots[i].id != 0 && state.slots[i].id == state.slots[j].id) {
                fail("connection " + std::to_string(state.slots[i].id) + " holds slots " +
                     std::to_string(i) + " and " + std::to_string(j) + " after payload " +
                     net::formatBytes(payload) + " from connection " + std::to_string(sender));
            }
        }
    }
}

// A well-formed action for one of the match's players: the host may drop it
// for a reason of its own (the sender may not act for that player, or both
// places are full), which a client never sees.
bool isActionForAPlayer(net::Bytes payload, std::size_t playerCount) {
    if (!net::hasMessageSize<net::ActionMessage>(payload)) {
        return false;
    }
    const int p = net::decodeMessage<net::ActionMessage>(payload).playerIndex;
    return p >= 0 && static_cast<std::size_t>(p) < playerCount;
}

// The worlds here carry no flow grids, which a unit would need.
void checkNoUnits(const game::World& world) {
    for (const game::GameObject* object : world.objects) {
        if (dynamic_cast<const game::Unit*>(object) != nullptr) {
            fail("a unit appeared by tick " + std::to_string(world.iteration) +
                 ", but the target's worlds carry no flow grids: lower maxTicks");
        }
    }
}

// A scripted match: in each of four rounds every active player sends the
// actions of two ticks (the second one waits in the next place), then both
// ticks are applied. The actions build next to the player's base, activate and
// wait. Returns the fingerprint after every tick.
std::vector<std::uint64_t> runScript(control::GameControl& c, const std::array<int, 3>& holders) {
    constexpr std::array<std::array<int, 2>, 3> home{{{150, 100}, {560, 460}, {590, 100}}};
    auto actionOf = [&](int t, std::size_t p) {
        switch (t % 3) {
        case 0:
            return control::Action{1000 + (t / 3 + static_cast<int>(p)) % 2, home[p][0] + 17 * t,
                                   home[p][1] + 9 * t};
        case 1:
            return control::Action{2, home[p][0] - 40, home[p][1]};
        default:
            return control::Action{1, 0, 0};
        }
    };
    const std::size_t objectsAtStart = c.world->objects.size();
    std::vector<std::uint64_t> fingerprints;
    for (int round = 0; round < 4; ++round) {
        for (int t = 2 * round; t < 2 * round + 2; ++t) {
            for (std::size_t p = 0; p < holders.size(); ++p) {
                if (holders[p] != 0) {
                    c.onMessage(
                        net::encodeMessage(net::ActionMessage(static_cast<int>(p), actionOf(t, p))),
                        holders[p]);
                }
            }
        }
        c.looping();
        for (int tick = 0; tick < 2; ++tick) {
            if (!c.update()) {
                fail("the scripted match did not apply its tick " +
                     std::to_string(c.world->iteration));
            }
            fingerprints.push_back(game::fingerprint(*c.world));
        }
    }
    if (c.world->flowWorker.working()) {
        c.world->flowWorker.wait();
    }
    checkNoUnits(*c.world);
    if (c.world->objects.size() < objectsAtStart + 3) {
        fail("the scripted match built less than a building per player");
    }
    return fingerprints;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
    ConsoleCapture console;
    activeCapture = &console;
    state = new State();
    // Putting a match back to its start must leave nothing of what it played
    // (checked here once rather than for every input, as a fingerprint takes
    // longer than the handling of a few messages), and the grids without
    // cells must change no tick.
    const std::array<int, 3>& scripted = slotHolders[1];
    const auto fresh = control::makeGameControl(lobbyWith(scripted), nullptr, contentPath());
    const std::vector<std::uint64_t> expected = runScript(*fresh, scripted);
    for (int run = 0; run < 2; ++run) {
        state->host.reset(scripted, true);
        if (runScript(*state->host.control, scripted) != expected) {
            fail("a match put back to its start plays unlike a fresh one");
        }
    }
    for (const std::array<int, 3>& holders : slotHolders) {
        const auto start = control::makeGameControl(lobbyWith(holders), nullptr, contentPath());
        for (Match* match : {&state->host, &state->client}) {
            match->reset(holders, match == &state->host);
            if (game::fingerprint(*match->control->world) != game::fingerprint(*start->world)) {
                fail("a match put back to its start differs from a fresh one");
            }
        }
    }
    activeCapture = nullptr;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::uint8_t settings = data[0];
    const std::array<int, 3>& holders = slotHolders[settings & 3];
    const int firstSender = (settings >> 2) & 3;
    const std::size_t chunk = static_cast<std::size_t>(settings >> 4) + 1;

    ConsoleCapture console;
    activeCapture = &console;

    Match& hostMatch = state->host;
    Match& clientMatch = state->client;
    hostMatch.reset(holders, true);
    clientMatch.reset(holders, false);
    control::GameControl& host = *hostMatch.control;
    control::GameControl& client = *clientMatch.control;

    auto hostState = std::make_shared<zarvo::LobbyState>(zarvo::LobbyState::fresh());
    auto clientState = std::make_shared<zarvo::LobbyState>(zarvo::LobbyState::fresh());
    control::LobbyControlHost lobbyHost(hostState, nullptr);
    lobbyHost.selectSlot(0);
    control::LobbyControlClient lobbyClient(clientState, nullptr);

    const std::size_t playerCount = host.world->players.size();
    net::FrameAssembler frames;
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

        console.clear();
        if (lobbyHost.onMessage(payload, sender)) {
            fail("the host lobby relays " +
                 describe("host lobby", payload, sender, console.text()));
        }
        const bool slotRequest =
            net::hasMessageSize<net::LobbyTakeSlotRequest>(payload) &&
            static_cast<std::size_t>(
                net::decodeMessage<net::LobbyTakeSlotRequest>(payload).slotIndex) <
                hostState->slots.size();
        checkTakenOrDroppedWithALine("host lobby", slotRequest, payload, sender, console.text());
        checkOneSlotPerConnection(*hostState, payload, sender);

        console.clear();
        const bool lobbyClientTook = lobbyClient.onMessage(payload, 1);
        checkTakenOrDroppedWithALine("client lobby", lobbyClientTook, payload, 1, console.text());
        for (const auto& slot : clientState->slots) {
            (void)zarvo::getFaction(slot);
        }

        console.clear();
        const std::size_t deferredBefore = host.deferredRelays.size();
        const bool hostAnswer = host.onMessage(payload, sender);
        const bool hostDeferred = host.deferredRelays.size() > deferredBefore;
        if (hostDeferred && hostAnswer) {
            fail("host game control both relays now and defers " + net::formatBytes(payload));
        }
        // An action kept for the next tick is taken too; it is relayed later.
        const bool hostTook = hostAnswer || hostDeferred;
        checkTakenOrDroppedWithALine("host game control", hostTook, payload, sender,
                                     console.text());

        // What the host relays now reaches the client at once, and so do
        // payloads that every peer drops alike; a deferred action arrives
        // after the host's tick.
        if (hostAnswer || (!hostTook && !isActionForAPlayer(payload, playerCount))) {
            console.clear();
            const bool clientTook = client.onMessage(payload, 1);
            checkTakenOrDroppedWithALine("client game control", clientTook, payload, 1,
                                         console.text());
            if (clientTook != hostAnswer) {
                fail(std::string("the client ") + (clientTook ? "took" : "dropped") +
                     " what the host " + (hostAnswer ? "took" : "dropped") + ": " +
                     net::formatBytes(payload));
            }
        }

        if (ticks < maxTicks) {
            host.looping();
            client.looping();
            std::vector<control::GameControl::DeferredRelay> relays = host.deferredRelays;
            const bool hostTicked = host.update();
            const bool clientTicked = client.update();
            // The flow computations the ticks started run on the worlds'
            // workers, which may print; they end before the next console
            // line is counted.
            hostMatch.finishBackgroundWork();
            clientMatch.finishBackgroundWork();
            if (hostTicked != clientTicked) {
                fail(std::string("after payload ") + net::formatBytes(payload) + " the " +
                     (hostTicked ? "host" : "client") + " applied a tick and the " +
                     (hostTicked ? "client" : "host") + " did not");
            }
            if (hostTicked) {
                ++ticks;
                checkNoUnits(*host.world);
                if (game::fingerprint(*host.world) != game::fingerprint(*client.world)) {
                    fail("host and client worlds differ after tick " +
                         std::to_string(host.world->iteration) + ", the last payload " +
                         net::formatBytes(payload));
                }
                for (const auto& relay : relays) {
                    console.clear();
                    const bool clientTook = client.onMessage(relay.message, 1);
                    if (!clientTook || !console.text().empty()) {
                        fail("the client did not take a relayed action silently: " +
                             describe("client game control", relay.message, 1, console.text()));
                    }
                }
            }
        }
    }

    activeCapture = nullptr;
    return 0;
}
