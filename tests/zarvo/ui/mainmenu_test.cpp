/*
 * Drives the main menu with clicks and keys on the shared software canvas, and checks what each
 * button hands over through nextUI. The name and address prompts, and the server list's Back, all
 * return to this same menu object. Starting a server opens a host lobby, and connecting opens a
 * client lobby. A failure to host or connect keeps the menu current and shows a notice that is
 * also printed to stdout. Network cases use real sockets; a join runs on a second thread while
 * this thread polls the host.
 */
#include "zarvo/ui/mainmenu.hpp"

#include "screens_fixture.hpp"
#include "support/net_fixtures.hpp"

#include "zarvo/ui/inputbox.hpp"
#include "zarvo/ui/lobby.hpp"
#include "zarvo/ui/serverlist.hpp"

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <string>

using namespace zarvo;
using namespace zarvo::ui;
using zarvo::testing::click;
using zarvo::testing::key;
using zarvo::testing::Rgb;
using zarvo::testing::textOf;

namespace {

class MainMenuTest : public zarvo::testing::ScreenTest {
  protected:
    // A shared_ptr, because the tests compare nextUI() and each sub-screen's layer against this
    // very pointer.
    std::shared_ptr<MainMenu> menu = std::make_shared<MainMenu>();

    // Clicks the greeting or "Connect to ..." and returns the prompt.
    std::shared_ptr<InputDialog> openPrompt(Button& button) {
        // Drawing first lays the buttons out, so the rect clicked next is the one the frame uses.
        menu->draw(canvas.renderer());
        click(*menu, button.rect());
        auto prompt = std::dynamic_pointer_cast<InputDialog>(menu->nextUI());
        // EXPECT rather than ASSERT, because gtest's ASSERT macros only work in functions
        // returning void; callers ASSERT on the result themselves.
        EXPECT_NE(prompt, nullptr);
        if (prompt) {
            EXPECT_EQ(prompt->layer, menu);
        }
        return prompt;
    }
};

} // namespace

TEST_F(MainMenuTest, LayoutTextsAndPanel) {
    // At 400 the lower buttons (380 and 420, each 30 high) end below the window, so the face
    // checks further down skip them.
    for (int height : {600, 700, 400}) {
        SCOPED_TRACE(height);
        ui::screenHeight = height;
        zarvo::testing::Canvas& c = canvas;
        c.fill(zarvo::testing::black);
        menu->draw(c.renderer());
        EXPECT_EQ(textOf(menu->playerButton), "Hello player");
        EXPECT_EQ(textOf(menu->serverListButton), "Server List");
        EXPECT_EQ(textOf(menu->serverButton), "Start Server");
        EXPECT_EQ(textOf(menu->clientButton), "Connect to ...");
        // The panel {100, 0, 400, H} runs down the whole window; its frame
        // lies outside it.
        EXPECT_EQ(c.at(100, 0), Rgb(ui::colorBg));
        EXPECT_EQ(c.at(499, height - 1), Rgb(ui::colorBg));
        // x 98 is two pixels left of the panel, on its frame; x 90 is beyond the frame and keeps
        // the black fill.
        EXPECT_EQ(c.at(98, height / 2), Rgb(ui::colorBorderLo));
        EXPECT_EQ(c.at(90, height / 2), zarvo::testing::black);
        // Buttons keep their places, top to bottom: greeting, list, server,
        // client; each face ends at x 419.
        const int ys[] = {300, 340, 380, 420};
        for (int y : ys) {
            // With height 400, only the buttons at 300 and 340 pass, since 330 and 370 are at most
            // 400.
            if (y + 30 <= height) {
                EXPECT_EQ(c.at(418, y + 15), Rgb(ui::colorFg)) << "button at y " << y;
                // x 418 lies inside a face, and x 420 is the first pixel past it, where the light
                // border is drawn.
                EXPECT_EQ(c.at(420, y + 15), Rgb(ui::colorBorderHi)) << "button at y " << y;
            }
        }
    }
    // Read after the loop, so at height 400: the positions do not follow the window height.
    EXPECT_EQ(menu->playerButton.rect().y, 300);
    EXPECT_EQ(menu->serverListButton.rect().y, 340);
    EXPECT_EQ(menu->serverButton.rect().y, 380);
    EXPECT_EQ(menu->clientButton.rect().y, 420);
}

TEST_F(MainMenuTest, NamePromptChangesTheGreeting) {
    struct Case {
        const char* name;
        bool accept;
        const char* typed;
        const char* greeting;
    };
    const Case cases[] = {
        {"accepted", true, "Zed", "Hello Zed"},
        {"accepted empty", true, "", "Hello "},
        {"aborted", false, "Zed", "Hello player"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh menu for each case, so a greeting set by an earlier case cannot carry over.
        menu = std::make_shared<MainMenu>();
        auto prompt = openPrompt(menu->playerButton);
        ASSERT_NE(prompt, nullptr);
        EXPECT_EQ(textOf(prompt->requestLabel), "Name:");
        EXPECT_EQ(prompt->text(), "player");
        EXPECT_EQ(prompt->inputBox.inputLabel.horizontalAlignment, Alignment::center);
        // text() yields a reference; assigning replaces the prefilled "player".
        prompt->text() = c.typed;
        prompt->on(key(c.accept ? SDL_SCANCODE_RETURN : SDL_SCANCODE_ESCAPE));
        // Both Return and Escape close the prompt back to the menu; only Return changes the
        // greeting.
        EXPECT_EQ(prompt->nextUI(), menu);
        menu->draw(canvas.renderer());
        EXPECT_EQ(textOf(menu->playerButton), c.greeting);
        EXPECT_EQ(menu->nextUI(), menu);
    }
}

TEST_F(MainMenuTest, AddressPromptStartsWithLocalhost) {
    auto prompt = openPrompt(menu->clientButton);
    ASSERT_NE(prompt, nullptr);
    EXPECT_EQ(textOf(prompt->requestLabel), "Connect to ...");
    EXPECT_EQ(prompt->text(), "localhost");
    // Unlike the centred name field, the address field is start-aligned.
    EXPECT_EQ(prompt->inputBox.inputLabel.horizontalAlignment, Alignment::start);
    prompt->on(key(SDL_SCANCODE_ESCAPE));
    EXPECT_EQ(prompt->nextUI(), menu);
    EXPECT_EQ(menu->nextUI(), menu) << "aborting connects nowhere";
}

TEST_F(MainMenuTest, ServerListAndBackReturnToTheSameMenu) {
    menu->draw(canvas.renderer());
    click(*menu, menu->serverListButton.rect());
    auto list = std::dynamic_pointer_cast<ServerList>(menu->nextUI());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->layer, menu);
    // A second call yields the menu itself, so the list is handed over only once.
    EXPECT_EQ(menu->nextUI(), menu) << "handed over once";
    list->draw(canvas.renderer());
    click(*list, list->backButton.rect());
    EXPECT_EQ(list->nextUI(), menu);
}

TEST_F(MainMenuTest, StartServerHostsInSlot0AndPortTakenIsShown) {
    // A port that is taken: the error stays on the menu, which works on.
    auto taken = testnet::makeHost();
    // A live host holds this port, so hosting on it must fail.
    menu->port = taken->port();
    menu->draw(canvas.renderer());
    ::testing::internal::CaptureStdout();
    click(*menu, menu->serverButton.rect());
    std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(menu->nextUI(), menu);
    ASSERT_FALSE(menu->notice.empty());
    // rfind with position 0 only matches at the start, so this is a starts-with test.
    EXPECT_EQ(menu->notice.text.rfind(
                  "Could not start the server on port " + std::to_string(menu->port) + ": ", 0),
              0u)
        << menu->notice.text;
    EXPECT_EQ(printed, menu->notice.text + "\n");
    menu->draw(canvas.renderer());
    SDL_Rect n = MainMenu::noticeRect;
    bool inkInNotice = false;
    // Any white pixel inside noticeRect counts as the notice's text.
    for (int y = n.y; y < n.y + n.h && !inkInNotice; ++y) {
        for (int x = n.x; x < n.x + n.w; ++x) {
            if (canvas.at(x, y) == Rgb(255, 255, 255)) {
                inkInNotice = true;
                break;
            }
        }
    }
    EXPECT_TRUE(inkInNotice) << "the message is drawn under the buttons";

    // Once the port is free the same menu hosts: slot 0 is the host's.
    std::uint16_t port = taken->port();
    // Destroying the host frees the port, so the second click on the same menu can bind it.
    taken.reset();
    click(*menu, menu->serverButton.rect());
    auto lobby = std::dynamic_pointer_cast<LobbyUI>(menu->nextUI());
    ASSERT_NE(lobby, nullptr);
    EXPECT_NE(dynamic_cast<control::LobbyControlHost*>(lobby->lobbyControl.get()), nullptr);
    const LobbyState& state = lobby->lobbyControl->getLobbyState();
    // The host's own id 1 fills slot 0; id 0 marks the empty slots.
    EXPECT_EQ(state.slots[0].id, 1);
    EXPECT_EQ(state.slots[1].id, 0);
    EXPECT_EQ(state.slots[2].id, 0);
    EXPECT_TRUE(menu->notice.empty());
    // It listens on the menu's port.
    EXPECT_THROW(net::HostConnector{port}, pelmsdl::SDLNetException);
}

TEST_F(MainMenuTest, ConnectFailuresAreShownAndTheMenuStays) {
    testnet::RawListener notAGame; // accepts, then sends no id
    std::uint16_t refusedPort = 0;
    {
        // Opening and then closing a host yields a port on which nothing listens afterwards.
        auto probe = testnet::makeHost();
        refusedPort = probe->port(); // closed again: nobody listens there
    }
    struct Case {
        const char* name;
        std::uint16_t port;
        const char* address;
        // The peer runs on a separate thread because connectClient blocks while it waits for the
        // host's answer.
        std::function<void()> peer; // run beside the attempt
    };
    const Case cases[] = {
        {"nobody listens", refusedPort, "127.0.0.1", {}},
        {"name does not resolve", refusedPort, "no-such-host.invalid", {}},
        {"not a game host", notAGame.port, "127.0.0.1",
         [&] {
             auto peer = notAGame.accept();
             peer->send({8, 0, 0, 0, 99, 0, 0, 0, 1}); // a frame that is no id
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        menu->port = c.port;
        std::future<void> peer;
        if (c.peer) {
            // std::launch::async forces a real thread; a deferred task would never run alongside
            // connectClient.
            peer = std::async(std::launch::async, c.peer);
        }
        ::testing::internal::CaptureStdout();
        menu->connectClient(c.address);
        std::string printed = ::testing::internal::GetCapturedStdout();
        if (peer.valid()) {
            // get() waits for the peer and rethrows any exception it raised.
            peer.get();
        }
        EXPECT_EQ(menu->nextUI(), menu);
        std::string expectedStart = std::string("Could not connect to ") + c.address + ": ";
        EXPECT_EQ(menu->notice.text.rfind(expectedStart, 0), 0u) << menu->notice.text;
        // The notice must carry a reason after the prefix.
        EXPECT_GT(menu->notice.text.size(), expectedStart.size());
        EXPECT_EQ(printed, menu->notice.text + "\n");
        menu->draw(canvas.renderer()); // still draws
    }
}

TEST_F(MainMenuTest, ConnectThroughThePromptJoinsWithoutASlot) {
    std::unique_ptr<net::HostConnector> host = testnet::makeHost();
    menu->port = host->port();
    auto prompt = openPrompt(menu->clientButton);
    ASSERT_NE(prompt, nullptr);
    prompt->text() = "127.0.0.1";
    prompt->on(key(SDL_SCANCODE_RETURN));
    // The join runs inside the prompt's nextUI and waits for the host's id.
    std::shared_ptr<UILayer> closed;
    ASSERT_TRUE(zarvo::testing::runBeside([&] { closed = prompt->nextUI(); },
                                          [&] { host->looping(testnet::ignoreMessage); }));
    EXPECT_EQ(closed, menu);
    auto lobby = std::dynamic_pointer_cast<LobbyUI>(menu->nextUI());
    ASSERT_NE(lobby, nullptr);
    EXPECT_EQ(dynamic_cast<control::LobbyControlHost*>(lobby->lobbyControl.get()), nullptr);
    // The host holds id 1, so the first client gets 2.
    EXPECT_EQ(lobby->lobbyControl->localId(), 2);
    for (const Slot& slot : lobby->lobbyControl->getLobbyState().slots) {
        EXPECT_EQ(slot.id, 0) << "the client takes no slot";
    }
}
