/*
 * Screen tests for the lobby. LobbyScreenTest drives a single host lobby built over a
 * LobbyControlHost with no network connector. It clicks buttons and sends keys, then reads the
 * shared LobbyState, the button texts and canvas pixels. NetworkLobbyTest adds a client lobby
 * joined over loopback and steps both screens on the test thread, each with looping then draw. Any
 * effect that crosses from one screen to the other is awaited with framesUntil or waitUntil rather
 * than read at once. One test talks to the host through a raw peer instead of a client screen, to
 * check what the host sends when the match starts and in which order.
 */
#include "zarvo/ui/lobby.hpp"

#include "screens_fixture.hpp"
#include "support/net_fixtures.hpp"

#include "zarvo/control/game.hpp"
#include "zarvo/ui/gameui.hpp"
#include "zarvo/ui/inputbox.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using namespace zarvo;
using namespace zarvo::ui;
using zarvo::testing::click;
using zarvo::testing::key;
using zarvo::testing::Rgb;
using zarvo::testing::ScopedEnv;
using zarvo::testing::textOf;

namespace {

// Copies an encoded message into a vector so it can be compared with what receiveFrame returns.
template <std::size_t N> std::vector<std::uint8_t> bytes(const std::array<std::uint8_t, N>& a) {
    return {a.begin(), a.end()};
}

// Standard output of what runs inside.
template <class Run> std::string stdoutOf(Run run) {
    ::testing::internal::CaptureStdout();
    // If run throws, the capture is ended before rethrowing, so stdout is not left redirected.
    try {
        run();
    } catch (...) {
        ::testing::internal::GetCapturedStdout();
        throw;
    }
    return ::testing::internal::GetCapturedStdout();
}

// A lobby screen over a host control without network (connection id 1).
struct HostLobby {
    // Shared with the control; tests edit it directly to set up slots.
    std::shared_ptr<LobbyState> state = std::make_shared<LobbyState>(LobbyState::fresh());
    // Borrowed from the unique_ptr that the screen takes over; it stays valid only while screen
    // lives.
    control::LobbyControlHost* control = nullptr;
    std::shared_ptr<LobbyUI> screen;

    HostLobby() {
        // A null connector: this host runs with no network.
        auto c = std::make_unique<control::LobbyControlHost>(state, nullptr);
        control = c.get();
        screen = std::make_shared<LobbyUI>(std::move(c));
    }
};

class LobbyScreenTest : public zarvo::testing::ScreenTest {
  protected:
    void drawFrame(UILayer& screen) { screen.draw(canvas.renderer()); }

    // Pixels of rect that differ from the panel's fill: the notice's text.
    int inkIn(SDL_Rect rect) {
        // Reads the canvas once. The index y * width + x is not checked, so each rect must lie
        // inside the canvas.
        const std::vector<Rgb> pixels = canvas.pixels();
        int ink = 0;
        for (int y = rect.y; y < rect.y + rect.h; ++y) {
            for (int x = rect.x; x < rect.x + rect.w; ++x) {
                const Rgb p = pixels[static_cast<std::size_t>(y * canvas.width() + x)];
                ink += p == Rgb(ui::colorBg) ? 0 : 1;
            }
        }
        return ink;
    }
};

} // namespace

TEST_F(LobbyScreenTest, HostCyclesFactionsThroughAllEight) {
    HostLobby lobby;
    drawFrame(*lobby.screen);
    ASSERT_EQ(lobby.screen->slotButtons.size(), 3u);
    EXPECT_EQ(textOf(lobby.screen->slotButtons[0][0]), "Amber Autocracy");
    // Slot 0 starts at faction 0, and each click advances it by one. After click n the index is n
    // % 8, so the eighth click wraps back to 0.
    for (int click = 1; click <= 8; ++click) {
        zarvo::testing::click(*lobby.screen, lobby.screen->getFactionButtonRect(0));
        drawFrame(*lobby.screen);
        int expected = click % 8;
        EXPECT_EQ(lobby.state->slots[0].factionIndex, expected) << "click " << click;
        EXPECT_EQ(textOf(lobby.screen->slotButtons[0][0]), factions[expected].name);
    }
    // The other slots keep their factions.
    EXPECT_EQ(lobby.state->slots[1].factionIndex, 1);
    EXPECT_EQ(lobby.state->slots[2].factionIndex, 2);
}

TEST_F(LobbyScreenTest, LayoutAndColours) {
    HostLobby lobby;
    lobby.state->slots[1].factionIndex = 6; // Ruby Renegades, (255, 30, 0)
    drawFrame(*lobby.screen);
    // At 800 x 600 the panel spans (30, 10) to (769, 589), with its frame two pixels further out.
    EXPECT_EQ(canvas.at(30, 10), Rgb(ui::colorBg)) << "panel's top-left corner";
    EXPECT_EQ(canvas.at(769, 589), Rgb(ui::colorBg)) << "panel's bottom-right corner";
    EXPECT_EQ(canvas.at(28, 8), Rgb(ui::colorBorderLo)) << "panel's frame";
    for (int i = 0; i < 3; ++i) {
        SDL_Rect faction = lobby.screen->getFactionButtonRect(i);
        SDL_Rect selection = lobby.screen->getSelectionButtonRect(i);
        // Faction buttons sit at x 80 and slot buttons at x 350, in rows every 40 pixels from y
        // 50. The pixel just inside each button's top-right corner shows the button face.
        EXPECT_EQ(faction.x, 80);
        EXPECT_EQ(selection.x, 350);
        EXPECT_EQ(faction.y, 50 + 40 * i);
        EXPECT_EQ(canvas.at(faction.x + faction.w - 2, faction.y + 1), Rgb(ui::colorFg));
        EXPECT_EQ(canvas.at(selection.x + selection.w - 2, selection.y + 1), Rgb(ui::colorFg));
    }
    // Start at {W - 140, H - 50, 100, 30}, the register button left of it.
    EXPECT_EQ(canvas.at(660 + 98, 550 + 28), Rgb(ui::colorFg));
    // Start is 100 wide from 660 = 800 - 140; the register button starts at 460 and reaches at
    // least column 653.
    EXPECT_EQ(canvas.at(460 + 193, 550 + 28), Rgb(ui::colorFg));
    EXPECT_EQ(textOf(lobby.screen->startButton), "Start");
    EXPECT_EQ(textOf(lobby.screen->registerButton), "Private");

    // The faction icon of slot 1 at {50, 92, 20, 20} is tinted red: its
    // pixels have far more red than blue, and the icon stays inside its box.
    zarvo::testing::Canvas& c = canvas;
    int reddish = 0;
    for (int y = 92; y < 112; ++y) {
        for (int x = 50; x < 70; ++x) {
            Rgb p = c.at(x, y);
            if (p.r > 120 && p.b < 60) {
                ++reddish;
            }
        }
    }
    EXPECT_GT(reddish, 10);
    // Columns 45 and 75 stay panel fill over rows 80 to 121, so no icon spills out of its 20-pixel
    // box.
    for (int y = 80; y < 122; ++y) {
        EXPECT_EQ(c.at(45, y), Rgb(ui::colorBg)) << "left of the icons, row " << y;
        EXPECT_EQ(c.at(75, y), Rgb(ui::colorBg)) << "between icon and button, row " << y;
    }

    // The slot rows stay put in a larger window; panel and Start follow it.
    ui::screenWidth = 1000;
    ui::screenHeight = 700;
    canvas.fill(zarvo::testing::black);
    lobby.screen->draw(canvas.renderer());
    EXPECT_EQ(lobby.screen->startButton.rect().x, 860);
    EXPECT_EQ(lobby.screen->startButton.rect().y, 650);
    EXPECT_EQ(lobby.screen->registerButton.rect().x, 660);
    EXPECT_EQ(canvas.at(969, 689), Rgb(ui::colorBg));
    EXPECT_EQ(canvas.at(973, 693), zarvo::testing::black);
}

TEST_F(LobbyScreenTest, SelectionTexts) {
    struct Case {
        int localSlotIds[3];
        const char* texts[3];
    };
    // The host's local id is 1.
    const Case cases[] = {
        {{1, 2, 0}, {"(selected)", "(remote)", ""}},
        {{0, 0, 0}, {"", "", ""}},
        {{3, 0, 1}, {"(remote)", "", "(selected)"}},
    };
    for (const Case& c : cases) {
        HostLobby lobby;
        for (int i = 0; i < 3; ++i) {
            lobby.state->slots[i].id = c.localSlotIds[i];
        }
        drawFrame(*lobby.screen);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(textOf(lobby.screen->slotButtons[i][1]), c.texts[i])
                << "ids " << c.localSlotIds[0] << c.localSlotIds[1] << c.localSlotIds[2]
                << ", slot " << i;
        }
    }
}

TEST_F(LobbyScreenTest, HostTakesTheClickedSlot) {
    HostLobby lobby;
    drawFrame(*lobby.screen);
    // Clicking a slot button moves the host's id there; taking slot 0 afterwards empties slot 2.
    zarvo::testing::click(*lobby.screen, lobby.screen->getSelectionButtonRect(2));
    EXPECT_EQ(lobby.state->slots[2].id, 1);
    zarvo::testing::click(*lobby.screen, lobby.screen->getSelectionButtonRect(0));
    EXPECT_EQ(lobby.state->slots[0].id, 1);
    EXPECT_EQ(lobby.state->slots[2].id, 0) << "a player holds one slot";
    drawFrame(*lobby.screen);
    EXPECT_EQ(textOf(lobby.screen->slotButtons[0][1]), "(selected)");
    EXPECT_EQ(textOf(lobby.screen->slotButtons[2][1]), "");
}

TEST_F(LobbyScreenTest, RegisterToggleWithPrompt) {
    // With the master server variable unset, registering cannot reach any server.
    ScopedEnv noMaster("ZORQUIL_MASTER_SERVER", std::nullopt);
    HostLobby lobby;
    drawFrame(*lobby.screen);
    SDL_Rect reg = lobby.screen->registerButton.rect();

    // Abort: the lobby stays private.
    zarvo::testing::click(*lobby.screen, reg);
    // The register click makes the lobby's next screen a prompt layered over the lobby itself and
    // prefilled with Servername.
    auto prompt = std::dynamic_pointer_cast<InputDialog>(lobby.screen->nextUI());
    ASSERT_NE(prompt, nullptr);
    EXPECT_EQ(textOf(prompt->requestLabel), "Name of Server:");
    EXPECT_EQ(prompt->text(), "Servername");
    EXPECT_EQ(prompt->layer, lobby.screen);
    prompt->on(key(SDL_SCANCODE_ESCAPE));
    // Escape returns to the lobby. The lobby then returns itself from nextUI, so the prompt is not
    // offered twice.
    EXPECT_EQ(prompt->nextUI(), lobby.screen);
    EXPECT_FALSE(lobby.control->isRegistered());
    EXPECT_EQ(textOf(lobby.screen->registerButton), "Private");
    EXPECT_EQ(lobby.screen->nextUI(), lobby.screen) << "the prompt was handed over once";

    // Accept a 20-byte name: public, the button shows its first 12 bytes.
    zarvo::testing::click(*lobby.screen, reg);
    prompt = std::dynamic_pointer_cast<InputDialog>(lobby.screen->nextUI());
    ASSERT_NE(prompt, nullptr);
    // The name is 20 bytes; the button text keeps only its first 12 after the prefix.
    prompt->text() = "Twenty byte name ok!";
    prompt->on(key(SDL_SCANCODE_RETURN));
    EXPECT_EQ(prompt->nextUI(), lobby.screen);
    EXPECT_TRUE(lobby.control->isRegistered());
    EXPECT_EQ(lobby.control->serverName, "Twenty byte name ok!");
    EXPECT_EQ(textOf(lobby.screen->registerButton), "Public: Twenty byte ");

    // A second click makes it private without a prompt.
    zarvo::testing::click(*lobby.screen, reg);
    EXPECT_EQ(lobby.screen->nextUI(), lobby.screen);
    EXPECT_FALSE(lobby.control->isRegistered());
    EXPECT_EQ(textOf(lobby.screen->registerButton), "Private");
}

TEST_F(LobbyScreenTest, AFailedRegistrationIsShownUntilTheLobbyTurnsPrivate) {
    ScopedEnv noMaster("ZORQUIL_MASTER_SERVER", std::nullopt);
    HostLobby lobby;
    // fromEnvironment is called with the variable unset, so the next looping fails to register and
    // sets registerNotice. The line it prints is captured and discarded.
    lobby.control->masterServer = zarvo::MasterServer::fromEnvironment();
    lobby.control->activateRegister();
    stdoutOf([&] { lobby.screen->looping(); });
    EXPECT_EQ(lobby.screen->registerNotice.text,
              "error registering to server: no master server configured");
    drawFrame(*lobby.screen);
    // Ink in the notice's rectangle shows that the failure text was drawn.
    EXPECT_GT(inkIn(lobby.screen->registerNoticeRect()), 0) << "the failure is drawn";

    // Turning private clears the notice at the next looping, and the rectangle is plain fill
    // again.
    lobby.control->deactivateRegister();
    lobby.screen->looping();
    EXPECT_TRUE(lobby.screen->registerNotice.empty());
    drawFrame(*lobby.screen);
    EXPECT_EQ(inkIn(lobby.screen->registerNoticeRect()), 0);
}

TEST_F(LobbyScreenTest, APlayerJoiningWhileTheHostNamesItsLobbyIsGreeted) {
    ScopedEnv noMaster("ZORQUIL_MASTER_SERVER", std::nullopt);
    auto state = std::make_shared<LobbyState>(LobbyState::fresh());
    std::shared_ptr<net::HostConnector> connector = testnet::makeHost();
    auto screen =
        std::make_shared<LobbyUI>(std::make_unique<control::LobbyControlHost>(state, connector));
    drawFrame(*screen);
    // Opens the register prompt while a real connector is listening.
    click(*screen, screen->registerButton.rect());
    auto prompt = std::dynamic_pointer_cast<InputDialog>(screen->nextUI());
    ASSERT_NE(prompt, nullptr);

    // The host types its lobby's name; the prompt's frames run meanwhile.
    int joinedId = 0;
    std::string failure;
    // While the prompt is driven, a client connects on another thread. Id 2 shows that the host
    // answered the newcomer while only the prompt was being driven. Any connection error is kept
    // for the failure message.
    ASSERT_TRUE(zarvo::testing::runBeside(
        [&, port = connector->port()] {
            try {
                net::ClientConnector client(testnet::loopback(port), 5000);
                joinedId = client.getLocalConnectionId();
            } catch (const std::exception& e) {
                failure = e.what();
            }
        },
        [&] { prompt->looping(); }));
    EXPECT_EQ(joinedId, 2) << "the newcomer got no id while the prompt was open: " << failure;
    // Nothing of the lobby itself ran: the slots are as they were.
    EXPECT_EQ(*state, LobbyState::fresh());
}

TEST_F(LobbyScreenTest, HostStartsWithStartOrReturnAndGetsItsGameScreen) {
    struct Case {
        const char* name;
        bool byKey;
        int hostSlot;
    };
    // Both ways to start, each from a different host slot.
    const Case cases[] = {{"Start in slot 0", false, 0}, {"Return in slot 2", true, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HostLobby lobby;
        lobby.control->selectSlot(c.hostSlot);
        drawFrame(*lobby.screen);
        // Escape and the keypad's Enter must not start the match.
        lobby.screen->on(key(SDL_SCANCODE_ESCAPE));
        lobby.screen->on(key(SDL_SCANCODE_KP_ENTER));
        EXPECT_FALSE(lobby.control->isGameStart()) << "Escape and the keypad's Enter do nothing";
        if (c.byKey) {
            lobby.screen->on(key(SDL_SCANCODE_RETURN));
        } else {
            zarvo::testing::click(*lobby.screen, lobby.screen->startButton.rect());
        }
        ASSERT_TRUE(lobby.control->isGameStart());
        auto game = std::dynamic_pointer_cast<GameUI>(lobby.screen->nextUI());
        ASSERT_NE(game, nullptr);
        // The game is controlled from the host's slot and lists itself as its only player
        // controller. Only that slot's player is active.
        EXPECT_EQ(game->getControlledPlayerIndex(), c.hostSlot);
        ASSERT_EQ(game->control->playerControllers.size(), 1u);
        EXPECT_EQ(game->control->playerControllers[0], game.get());
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(game->control->world->players[i]->active, i == c.hostSlot);
        }
    }
}

TEST_F(LobbyScreenTest, PromptOpenedInTheStartFrameIsDropped) {
    HostLobby lobby;
    lobby.control->selectSlot(0);
    drawFrame(*lobby.screen);
    // The register click and Return land in the same frame. The start wins, the pending prompt is
    // dropped, and once the screen is released the weak pointer shows nothing still holds the
    // lobby.
    zarvo::testing::click(*lobby.screen, lobby.screen->registerButton.rect());
    lobby.screen->on(key(SDL_SCANCODE_RETURN));
    std::weak_ptr<UILayer> watch = lobby.screen;
    auto game = std::dynamic_pointer_cast<GameUI>(lobby.screen->nextUI());
    ASSERT_NE(game, nullptr);
    EXPECT_EQ(lobby.screen->constructedNext, nullptr);
    lobby.screen.reset();
    EXPECT_TRUE(watch.expired()) << "neither the lobby nor the dropped prompt lives on";
}

// ---- host and client over the network --------------------------------------------------

namespace {

// A host lobby screen on a free port and a client lobby screen joined to it,
// both driven frame by frame on this thread.
class NetworkLobbyTest : public LobbyScreenTest {
  protected:
    void SetUp() override {
        LobbyScreenTest::SetUp();
        auto state = std::make_shared<LobbyState>(LobbyState::fresh());
        std::shared_ptr<net::HostConnector> connector = testnet::makeHost();
        auto control = std::make_unique<control::LobbyControlHost>(state, connector);
        hostControl = control.get();
        host = std::make_shared<LobbyUI>(std::move(control));
        // The host takes slot 0 before the client joins.
        hostControl->selectSlot(0);

        // The client's constructor waits for its id while the host is driven.
        ASSERT_TRUE(zarvo::testing::runBeside(
            [&, port = connector->port()] {
                // joinLobby connects to the host's port and must return a lobby screen for the
                // client.
                client = joinLobby("127.0.0.1", port, std::nullopt, 25000);
            },
            [&] { host->looping(); }));
        ASSERT_NE(client, nullptr);
    }

    // One frame on both screens; the canvas shows the client's.
    void frame() {
        host->looping();
        host->draw(canvas.renderer());
        client->looping();
        client->draw(canvas.renderer());
    }

    // Steps frames until done holds; returns false if waitUntil gives up first.
    bool framesUntil(const std::function<bool()>& done) {
        return testnet::waitUntil(done, [&] { frame(); });
    }

    // Drives the client's lobby until it hands over to another screen; the
    // client's own screen when none comes.
    std::shared_ptr<UILayer> clientsNextScreen() {
        // Starts equal to the client, so the wait ends on the first screen that differs.
        std::shared_ptr<UILayer> next = client;
        testnet::waitUntil([&] { return next != client; },
                           [&] {
                               client->looping();
                               next = client->nextUI();
                           });
        return next;
    }

    control::LobbyControlHost* hostControl = nullptr;
    std::shared_ptr<LobbyUI> host;
    std::shared_ptr<LobbyUI> client;
};

} // namespace

TEST_F(NetworkLobbyTest, ClientSeesRemoteHostAndTakesASlot) {
    frame();
    // Once the state arrives, the host's slot 0 shows as remote on the client and slot 1 is empty.
    ASSERT_TRUE(framesUntil([&] { return textOf(client->slotButtons[0][1]) == "(remote)"; }));
    EXPECT_EQ(textOf(client->slotButtons[1][1]), "");
    // The client has no register button; its faction buttons change nothing.
    EXPECT_EQ(canvas.at(460 + 5, 550 + 5), Rgb(ui::colorBg));
    // A faction click on the client and a click where the register button would be leave slot 1 at
    // faction 1 on both sides and open no prompt.
    zarvo::testing::click(*client, client->getFactionButtonRect(1));
    zarvo::testing::click(*client, client->registerButton.rect());
    frame();
    EXPECT_EQ(client->lobbyControl->getLobbyState().slots[1].factionIndex, 1);
    EXPECT_EQ(hostControl->getLobbyState().slots[1].factionIndex, 1);
    EXPECT_EQ(client->nextUI(), client) << "no prompt on a client";

    // The client takes slot 1. The client then sees it as selected and the host sees it as remote,
    // while the host keeps slot 0.
    zarvo::testing::click(*client, client->getSelectionButtonRect(1));
    ASSERT_TRUE(framesUntil([&] { return textOf(client->slotButtons[1][1]) == "(selected)"; }));
    ASSERT_TRUE(framesUntil([&] { return textOf(host->slotButtons[1][1]) == "(remote)"; }));
    EXPECT_EQ(textOf(host->slotButtons[0][1]), "(selected)");

    // The host's faction change reaches the client.
    zarvo::testing::click(*host, host->getFactionButtonRect(2));
    // Slot 2 goes from faction 2 to faction 3, so the client's button must show factions[3].
    ASSERT_TRUE(framesUntil(
        [&] { return textOf(client->slotButtons[2][0]) == std::string(factions[3].name); }));
}

TEST_F(NetworkLobbyTest, OnlyTheHostStartsAndEachGetsItsOwnIndex) {
    frame(); // the slot buttons exist from the first draw on
    // The client takes slot 2; the host's state shows a non-zero id there once it has handled the
    // request.
    zarvo::testing::click(*client, client->getSelectionButtonRect(2));
    ASSERT_TRUE(framesUntil([&] { return hostControl->getLobbyState().slots[2].id != 0; }));

    // Start and Return on the client do nothing.
    frame();
    zarvo::testing::click(*client, client->startButton.rect());
    client->on(key(SDL_SCANCODE_RETURN));
    // Five frames give any start from the client time to show; none does.
    for (int i = 0; i < 5; ++i) {
        frame();
    }
    EXPECT_FALSE(client->lobbyControl->isGameStart());
    EXPECT_FALSE(hostControl->isGameStart());
    EXPECT_EQ(client->nextUI(), client);

    // Return on the host starts at once, so its game comes from this very nextUI.
    host->on(key(SDL_SCANCODE_RETURN));
    auto hostGame = std::dynamic_pointer_cast<GameUI>(host->nextUI());
    ASSERT_NE(hostGame, nullptr);
    EXPECT_EQ(hostGame->getControlledPlayerIndex(), 0);

    // The client plays slot 2. Only slots 0 and 2 are occupied, so player 1 is inactive.
    auto clientGame = std::dynamic_pointer_cast<GameUI>(clientsNextScreen());
    ASSERT_NE(clientGame, nullptr);
    EXPECT_EQ(clientGame->getControlledPlayerIndex(), 2);
    EXPECT_EQ(clientGame->control->playerControllers.at(0), clientGame.get());
    EXPECT_TRUE(clientGame->control->world->players[0]->active);
    EXPECT_FALSE(clientGame->control->world->players[1]->active);
    EXPECT_TRUE(clientGame->control->world->players[2]->active);
}

TEST_F(NetworkLobbyTest, AHostWithoutASlotIsToldToTakeOneAndNothingIsSent) {
    frame();
    // The client takes slot 0, the host's.
    zarvo::testing::click(*client, client->getSelectionButtonRect(0));
    // The client now holds slot 0, so the host has no slot.
    ASSERT_TRUE(framesUntil([&] { return textOf(host->slotButtons[0][1]) == "(remote)"; }));

    // Start and Return are both refused, and the notice is set instead.
    zarvo::testing::click(*host, host->startButton.rect());
    host->on(key(SDL_SCANCODE_RETURN));
    EXPECT_FALSE(hostControl->isGameStart());
    EXPECT_EQ(host->notice.text, "take a slot to start");
    EXPECT_EQ(host->nextUI(), host) << "the lobby goes on";
    host->draw(canvas.renderer());
    EXPECT_GT(inkIn(LobbyUI::noticeRect), 0) << "the notice is drawn";

    // No start went out: a later change of the host's reaches the client, and
    // the client saw no start before it.
    zarvo::testing::click(*host, host->getFactionButtonRect(2));
    ASSERT_TRUE(framesUntil(
        [&] { return client->lobbyControl->getLobbyState().slots[2].factionIndex == 3; }));
    EXPECT_FALSE(client->lobbyControl->isGameStart());
    EXPECT_EQ(client->nextUI(), client);

    // Once the host holds a slot, the notice goes and Return starts.
    zarvo::testing::click(*host, host->getSelectionButtonRect(1));
    // One frame lets the host's new slot take effect and clears the notice.
    frame();
    EXPECT_TRUE(host->notice.empty());
    host->draw(canvas.renderer());
    EXPECT_EQ(inkIn(LobbyUI::noticeRect), 0);
    host->on(key(SDL_SCANCODE_RETURN));
    auto hostGame = std::dynamic_pointer_cast<GameUI>(host->nextUI());
    ASSERT_NE(hostGame, nullptr);
    // The host plays slot 1 and the client slot 0.
    EXPECT_EQ(hostGame->getControlledPlayerIndex(), 1);
    auto clientGame = std::dynamic_pointer_cast<GameUI>(clientsNextScreen());
    ASSERT_NE(clientGame, nullptr);
    EXPECT_EQ(clientGame->getControlledPlayerIndex(), 0);
}

TEST_F(NetworkLobbyTest, AClientWithoutASlotIsToldTheMatchStartedWithoutIt) {
    frame();
    // The client never took a slot, and the host starts straight away.
    host->on(key(SDL_SCANCODE_RETURN));
    ASSERT_NE(std::dynamic_pointer_cast<GameUI>(host->nextUI()), nullptr);
    // Kept so the host's connections can still be watched after its lobby has handed over.
    auto hostConnector =
        std::static_pointer_cast<net::HostConnector>(hostControl->networkConnector());

    // At each step the client stays on its lobby while waiting for the notice.
    ASSERT_TRUE(testnet::waitUntil([&] { return !client->notice.empty(); },
                                   [&] {
                                       client->looping();
                                       client->draw(canvas.renderer());
                                       EXPECT_EQ(client->nextUI(), client);
                                   }));
    EXPECT_EQ(client->notice.text, "The match has started without you");
    client->draw(canvas.renderer());
    EXPECT_GT(inkIn(LobbyUI::noticeRect), 0);

    // It takes no further part: its connection is closed, and the screen
    // stays, drawn, with its buttons and Return doing nothing.
    EXPECT_EQ(client->lobbyControl->networkConnector(), nullptr);
    // The host's connector is polled by hand, with its messages ignored, until the client's
    // connection is gone.
    ASSERT_TRUE(testnet::waitUntil([&] { return hostConnector->connectedCount() == 0; },
                                   [&] { hostConnector->looping(testnet::ignoreMessage); }));
    // A slot click and Return after that change nothing: the screen stays, and slot 0 still shows
    // the host as remote.
    zarvo::testing::click(*client, client->getSelectionButtonRect(1));
    client->on(key(SDL_SCANCODE_RETURN));
    for (int i = 0; i < 3; ++i) {
        client->looping();
        client->draw(canvas.renderer());
        EXPECT_EQ(client->nextUI(), client);
    }
    EXPECT_EQ(client->notice.text, "The match has started without you");
    EXPECT_EQ(textOf(client->slotButtons[0][1]), "(remote)");
}

TEST_F(NetworkLobbyTest, AClientSeesThatTheHostIsGone) {
    frame();
    ASSERT_TRUE(framesUntil([&] { return textOf(client->slotButtons[0][1]) == "(remote)"; }));
    EXPECT_TRUE(client->notice.empty());
    // hostControl points into the control that host owns, so it is cleared before host is
    // released.
    hostControl = nullptr;
    host.reset(); // the host's program ends: its connections close

    // The client keeps running until it notices the lost connection; its lobby stays its next
    // screen throughout.
    ASSERT_TRUE(testnet::waitUntil([&] { return !client->notice.empty(); },
                                   [&] {
                                       client->looping();
                                       client->draw(canvas.renderer());
                                   }));
    EXPECT_EQ(client->notice.text, "Connection to host lost");
    client->draw(canvas.renderer());
    EXPECT_GT(inkIn(LobbyUI::noticeRect), 0);
    EXPECT_EQ(client->nextUI(), client);
}

TEST_F(LobbyScreenTest, TheHostsMatchIsTheStateItSentWithTheStart) {
    auto state = std::make_shared<LobbyState>(LobbyState::fresh());
    std::shared_ptr<net::HostConnector> connector = testnet::makeHost();
    auto control = std::make_unique<control::LobbyControlHost>(state, connector);
    control::LobbyControlHost& hostControl = *control;
    auto host = std::make_shared<LobbyUI>(std::move(control));
    // A raw peer connects to the host's port, and the host's connector is polled until it has
    // accepted it.
    testnet::RawPeer peer(connector->port());
    ASSERT_TRUE(testnet::waitUntil([&] { return connector->acceptedCount() == 1; },
                                   [&] { connector->looping(testnet::ignoreMessage); }));
    // The first frame the host sends to the new peer must match these bytes exactly.
    ASSERT_EQ(peer.receiveFrame(), (std::vector<std::uint8_t>{0, 0, 0, 2, 0, 0, 0, 2}));
    hostControl.selectSlot(0);
    // Slot 1 holds connection 2, the peer; sent is a copy of the state taken before the frame
    // below.
    hostControl.setSlotId(1, 2);
    const LobbyState sent = *state; // {1, 2, 0}, factions 0, 1, 2
    drawFrame(*host);

    // The client moves to slot 2 just as the host presses Return: its request
    // waits in the host's queue before the frame.
    peer.sendFrame(net::encodeMessage(net::LobbyTakeSlotRequest{2}));
    ASSERT_TRUE(peer.waitUntilAcknowledged());

    // The frame: Return, then clicks on a faction and a slot, then the poll,
    // the draw and the hand-over.
    std::shared_ptr<UILayer> next;
    // All of this happens in one frame. Return starts the match, so the later faction and slot
    // clicks and the queued request leave it unchanged.
    const std::string out = stdoutOf([&] {
        host->on(key(SDL_SCANCODE_RETURN));
        zarvo::testing::click(*host, host->getFactionButtonRect(0));
        zarvo::testing::click(*host, host->getSelectionButtonRect(2));
        host->looping();
        drawFrame(*host);
        next = host->nextUI();
    });
    // The request is dropped with one line; then the match loads.
    EXPECT_EQ(out, "Dropped a lobby message from connection 2: the match has started\nLoading\n");

    auto game = std::dynamic_pointer_cast<GameUI>(next);
    ASSERT_NE(game, nullptr);
    // The match follows sent: player activity matches sent's ids, and colours match factions 0, 1
    // and 2 despite the faction click after Return.
    EXPECT_EQ(game->getControlledPlayerIndex(), 0);
    const auto& players = game->control->world->players;
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(players[i]->active, sent.slots[i].id != 0);
        EXPECT_EQ(Rgb(players[i]->color), Rgb(factions[static_cast<std::size_t>(i)].color));
    }
    // The client built its match from the same state: the one it was sent.
    EXPECT_EQ(peer.receiveFrame(), bytes(net::encodeMessage(net::LobbyStateMessage{sent})));
    // The start message follows the state message.
    EXPECT_EQ(peer.receiveFrame(), bytes(net::encodeMessage(net::LobbyStartMessage{})));
}

TEST_F(LobbyScreenTest, UnknownFactionFromTheHostShowsGrey) {
    HostLobby lobby;
    lobby.state->slots[0].factionIndex = 11; // only a faulty host sends this
    // Index 11 is past the eight factions, so the button falls back to unknownFaction's name.
    drawFrame(*lobby.screen);
    EXPECT_EQ(textOf(lobby.screen->slotButtons[0][0]), std::string(unknownFaction.name));
}
