#include "zarvo/ui/serverlist.hpp"

#include "screens_fixture.hpp"
#include "support/master_server.hpp"
#include "support/net_fixtures.hpp"

#include "zarvo/ui/lobby.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <dlfcn.h>

#include <algorithm>
#include <future>
#include <memory>
#include <string>
#include <vector>

// Every texture this test program destroys is logged while a log is set:
// the program supplies SDL_DestroyTexture itself (the game's code and the
// widget library call this one) and passes each call on to SDL's.
namespace {
std::vector<SDL_Texture*>* destroyedTextures = nullptr;
} // namespace

extern "C" void SDLCALL SDL_DestroyTexture(SDL_Texture* texture) {
    using Destroy = void(SDLCALL*)(SDL_Texture*);
    static const auto sdlDestroy =
        reinterpret_cast<Destroy>(dlsym(RTLD_NEXT, "SDL_DestroyTexture"));
    if (destroyedTextures != nullptr && texture != nullptr) {
        destroyedTextures->push_back(texture);
    }
    sdlDestroy(texture);
}

using namespace zarvo;
using namespace zarvo::ui;
using zarvo::testing::click;
using zarvo::testing::down;
using zarvo::testing::MasterServerProcess;
using zarvo::testing::Rgb;
using zarvo::testing::textOf;
using zarvo::testing::up;

namespace {

// The screen that opened the list.
using MenuStandIn = zarvo::testing::BareScreen;

// A list whose join actions only record the address they were made for.
class RecordingList : public ServerList {
  public:
    using ServerList::ServerList;
    std::vector<std::string> joined;
    std::function<void()> joinAction(std::string ip) override {
        return [this, ip] { joined.push_back(ip); };
    }
};

class ServerListTest : public zarvo::testing::ScreenTest {
  public:
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }

    void SetUp() override {
        ScreenTest::SetUp();
        MasterServerProcess::startOnce(server, {});
        server->setMode(MasterServerProcess::Mode::normal);
        server->clear();
        menu = std::make_shared<MenuStandIn>();
        list = make<ServerList>();
    }

    template <class List> std::shared_ptr<List> make() {
        auto l = std::make_shared<List>(menu);
        l->masterServer = MasterServer{server->host(), "", server->caFile()};
        l->ticks = [this] { return now; };
        return l;
    }

    // One frame's work, with more frames at the same clock value while a
    // fetch is in flight, until its result has been taken up; returns what
    // they printed.
    std::string frame(ServerList& l) {
        ::testing::internal::CaptureStdout();
        l.looping();
        EXPECT_TRUE(testnet::waitUntil([&] { return !l.listRequest; }, [&] { l.looping(); }));
        std::string printed = ::testing::internal::GetCapturedStdout();
        l.draw(canvas.renderer());
        return printed;
    }
    // Exactly one frame; returns what it printed.
    std::string singleFrame(ServerList& l) {
        ::testing::internal::CaptureStdout();
        l.looping();
        std::string printed = ::testing::internal::GetCapturedStdout();
        l.draw(canvas.renderer());
        return printed;
    }

    static std::vector<std::string> rowTexts(const ServerList& l) {
        std::vector<std::string> out;
        for (const auto& e : l.entries) {
            out.push_back(textOf(e.label));
        }
        return out;
    }

    static MasterServerProcess* server;
    std::uint32_t now = 1000;
    std::shared_ptr<MenuStandIn> menu;
    std::shared_ptr<ServerList> list;
};

MasterServerProcess* ServerListTest::server = nullptr;

const std::string name40 = "A lobby name of exactly forty characters";

// A list reply of count servers "10.<i / 256>.<i % 256>.1" named "game <i>",
// followed by extra bytes under a key the list ignores.
std::string listReply(int count, std::size_t extra = 0) {
    nlohmann::json servers = nlohmann::json::array();
    for (int i = 0; i < count; ++i) {
        servers.push_back(
            {{"ip", "10." + std::to_string(i / 256) + "." + std::to_string(i % 256) + ".1"},
             {"name", "game " + std::to_string(i)}});
    }
    return nlohmann::json{{"servers", servers}, {"padding", std::string(extra, 'x')}}.dump();
}

} // namespace

TEST_F(ServerListTest, RowsFromTheReply) {
    server->addServer("10.0.0.5", name40);
    server->addServer("game.host.example.org", "short");
    std::string printed = frame(*list);
    ASSERT_EQ(list->entries.size(), 2u) << list->notice.text;
    EXPECT_EQ(rowTexts(*list), (std::vector<std::string>{"        10.0.0.5 " + name40.substr(0, 30),
                                                         "game.host.example.org short"}));
    EXPECT_TRUE(list->notice.empty());

    // Title, rows and buttons where they belong.
    EXPECT_EQ(textOf(list->titleLabel), "Server List");
    EXPECT_EQ(textOf(list->backButton), "Back");
    EXPECT_EQ(textOf(list->entries[1].joinButton), "Join");
    EXPECT_EQ(list->backButton.rect().y, 520);
    EXPECT_EQ(list->entries[1].joinButton.rect().x, 520);
    EXPECT_EQ(list->entries[1].joinButton.rect().y, 140);
    EXPECT_EQ(canvas.at(618, 141), Rgb(ui::colorFg)) << "row 1's Join face";
    EXPECT_EQ(canvas.at(618, 181), Rgb(ui::colorBg)) << "no row 2";
    EXPECT_EQ(canvas.at(30, 10), Rgb(ui::colorBg)) << "the panel";
    EXPECT_EQ(canvas.at(769, 589), Rgb(ui::colorBg)) << "the panel";
}

TEST_F(ServerListTest, EmptyListShowsBackAlone) {
    frame(*list);
    EXPECT_TRUE(list->entries.empty());
    EXPECT_TRUE(list->notice.empty()) << list->notice.text;
    EXPECT_EQ(canvas.at(600, 115), Rgb(ui::colorBg));
    EXPECT_EQ(canvas.at(140, 545), Rgb(ui::colorFg)) << "Back's face";
}

TEST_F(ServerListTest, FetchesWhenShownThenEvery5000ms) {
    server->addServer("10.0.0.1", "one");
    frame(*list);
    ASSERT_EQ(list->entries.size(), 1u);
    EXPECT_EQ(list->ticksOfLastUpdate, 1000u);
    server->addServer("10.0.0.2", "two");
    for (std::uint32_t t : {1001u, 3000u, 6000u}) {
        now = t;
        EXPECT_EQ(frame(*list), "") << "no fetch at " << t;
        EXPECT_EQ(list->entries.size(), 1u);
    }
    now = 6001;
    EXPECT_NE(frame(*list), "");
    EXPECT_EQ(list->entries.size(), 2u);
    EXPECT_EQ(list->ticksOfLastUpdate, 6001u);
    now = 11001;
    EXPECT_EQ(frame(*list), "");
    now = 11002;
    EXPECT_NE(frame(*list), "");
}

TEST_F(ServerListTest, ShrinkAndGrowKeepTheRowsButtons) {
    auto recording = make<RecordingList>();
    server->addServer("10.0.0.1", "one");
    server->addServer("10.0.0.2", "two");
    server->addServer("10.0.0.3", "three");
    frame(*recording);
    ASSERT_EQ(recording->entries.size(), 3u);

    // Row 1's Join is pressed before a refresh and released after it: the
    // click joins the game that row 1 shows then.
    SDL_Rect row1 = recording->entries[1].joinButton.rect();
    recording->on(down(row1.x + 5, row1.y + 5));
    server->clear();
    server->addServer("10.0.0.9", "nine");
    server->addServer("10.0.0.8", "eight");
    now += 5001;
    frame(*recording);
    ASSERT_EQ(recording->entries.size(), 2u) << "shrunk from three rows";
    EXPECT_TRUE(recording->entries[1].joinButton.pressedDown);
    recording->on(up(row1.x + 5, row1.y + 5));
    EXPECT_EQ(recording->joined, (std::vector<std::string>{"10.0.0.8"}));

    // Growing keeps row 0's pressed button.
    SDL_Rect row0 = recording->entries[0].joinButton.rect();
    recording->on(down(row0.x + 5, row0.y + 5));
    server->addServer("10.0.0.7", "seven");
    server->addServer("10.0.0.6", "six");
    now += 5001;
    frame(*recording);
    ASSERT_EQ(recording->entries.size(), 4u);
    EXPECT_TRUE(recording->entries[0].joinButton.pressedDown);
    EXPECT_FALSE(recording->entries[3].joinButton.pressedDown);
    EXPECT_EQ(textOf(recording->entries[3].label), "        10.0.0.6 six");
    recording->on(up(row0.x + 5, row0.y + 5));
    EXPECT_EQ(recording->joined, (std::vector<std::string>{"10.0.0.8", "10.0.0.9"}));

    // Shrinking to one drops rows 1 to 3.
    server->clear();
    server->addServer("10.0.0.5", "five");
    now += 5001;
    frame(*recording);
    EXPECT_EQ(rowTexts(*recording), (std::vector<std::string>{"        10.0.0.5 five"}));
}

TEST_F(ServerListTest, FailuresAreShownAndTheListWorksOn) {
    struct Case {
        const char* name;
        std::function<void(ServerListTest&)> breakIt;
        const char* shown;         // the start of the notice after "Server list: "
        const char* mentions = ""; // a part of the notice
    };
    const Case cases[] = {
        {"no master server", [](ServerListTest& t) { t.list->masterServer.host.reset(); },
         "no master server configured"},
        {"status 500",
         [](ServerListTest&) { server->setMode(MasterServerProcess::Mode::error500); }, ""},
        {"not JSON", [](ServerListTest&) { server->setReplyBody("<html>busy</html>"); },
         "the reply is not JSON"},
        {"no servers key", [](ServerListTest&) { server->setReplyBody("{\"games\": []}"); },
         "the reply has no \"servers\" list"},
        {"servers not a list", [](ServerListTest&) { server->setReplyBody("{\"servers\": 5}"); },
         "the reply has no \"servers\" list"},
        {"a JSON list", [](ServerListTest&) { server->setReplyBody("[1, 2]"); },
         "the reply has no \"servers\" list"},
        {"element without name",
         [](ServerListTest&) { server->setReplyBody(R"({"servers": [{"ip": "1.2.3.4"}]})"); },
         "server 0 of the reply has no text \"name\""},
        {"ip not text",
         [](ServerListTest&) {
             server->setReplyBody(R"({"servers": [{"ip": "1.2.3.4", "name": "a"},
                                                  {"ip": 5, "name": "b"}]})");
         },
         "server 1 of the reply has no text \"ip\""},
        {"element not an object",
         [](ServerListTest&) { server->setReplyBody(R"({"servers": ["1.2.3.4"]})"); },
         "server 0 of the reply has no text \"ip\""},
        {"a reply over 1 MB, valid but for its size",
         [](ServerListTest&) { server->setReplyBody(listReply(1, 1024 * 1024)); }, "GET https://",
         "/serverlist/list.php failed: reply larger than 1 MB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        server->addServer("10.0.0.1", "kept");
        frame(*list);
        ASSERT_EQ(list->entries.size(), 1u);

        c.breakIt(*this);
        now += 5001;
        std::string printed = frame(*list);
        EXPECT_EQ(rowTexts(*list), (std::vector<std::string>{"        10.0.0.1 kept"}))
            << "the last good rows stay";
        std::string expected = std::string("Server list: ") + c.shown;
        EXPECT_EQ(list->notice.text.rfind(expected, 0), 0u) << list->notice.text;
        EXPECT_GT(list->notice.text.size(), std::string("Server list: ").size());
        EXPECT_NE(list->notice.text.find(c.mentions), std::string::npos) << list->notice.text;
        EXPECT_NE(printed.find(list->notice.text + "\n"), std::string::npos) << printed;
        EXPECT_EQ(list->notice.text.find("test-code"), std::string::npos);
        EXPECT_EQ(list->nextUI(), list);

        // The next try follows the cadence and clears the message.
        server->setMode(MasterServerProcess::Mode::normal);
        server->clear();
        server->addServer("10.0.0.2", "new");
        list->masterServer.host = server->host();
        now += 5000;
        frame(*list);
        EXPECT_FALSE(list->notice.empty()) << "no fetch yet";
        now += 1;
        frame(*list);
        EXPECT_TRUE(list->notice.empty()) << list->notice.text;
        EXPECT_EQ(rowTexts(*list), (std::vector<std::string>{"        10.0.0.2 new"}));
    }
}

TEST_F(ServerListTest, HangingMasterServerTimesOut) {
    server->addServer("10.0.0.1", "kept");
    frame(*list);
    server->setMode(MasterServerProcess::Mode::hang);
    now += 5001;
    frame(*list); // frames until the request's time limit has passed
    EXPECT_EQ(list->entries.size(), 1u);
    EXPECT_EQ(list->notice.text.rfind("Server list: ", 0), 0u) << list->notice.text;
    server->setMode(MasterServerProcess::Mode::normal);
}

TEST_F(ServerListTest, AHangingMasterServerHoldsUpNeitherTheFrameNorBack) {
    server->addServer("10.0.0.1", "kept");
    frame(*list);
    server->setMode(MasterServerProcess::Mode::error500);
    now += 5001;
    frame(*list);
    const std::string notice = list->notice.text;
    ASSERT_FALSE(notice.empty());

    // The frame returns with the fetch in flight; rows and notice stay.
    server->setMode(MasterServerProcess::Mode::hang);
    now += 5001;
    EXPECT_EQ(singleFrame(*list), "");
    EXPECT_TRUE(list->listRequest);
    now += 5001;
    EXPECT_EQ(singleFrame(*list), "");
    EXPECT_TRUE(list->listRequest);
    EXPECT_EQ(rowTexts(*list), (std::vector<std::string>{"        10.0.0.1 kept"}));
    EXPECT_EQ(list->notice.text, notice);

    // Back hands over after the frame; the fetch goes with it.
    click(*list, list->backButton.rect());
    EXPECT_EQ(singleFrame(*list), "");
    EXPECT_EQ(list->nextUI(), menu);
    EXPECT_FALSE(list->listRequest);
    EXPECT_EQ(list->notice.text, notice);
}

TEST_F(ServerListTest, JoinOpensTheClientLobbyOrShowsTheFailure) {
    std::unique_ptr<net::HostConnector> host = testnet::makeHost();
    list->port = host->port();
    server->addServer("127.0.0.1", "mine");
    frame(*list);
    ASSERT_EQ(list->entries.size(), 1u);
    SDL_Rect join = list->entries[0].joinButton.rect();

    // The join waits for the host's id while the host is polled here.
    ASSERT_TRUE(zarvo::testing::runBeside([&] { click(*list, join); },
                                          [&] { host->looping(testnet::ignoreMessage); }));
    auto lobby = std::dynamic_pointer_cast<LobbyUI>(list->nextUI());
    ASSERT_NE(lobby, nullptr) << list->notice.text;
    EXPECT_EQ(lobby->lobbyControl->localId(), 2);
    for (const Slot& slot : lobby->lobbyControl->getLobbyState().slots) {
        EXPECT_EQ(slot.id, 0) << "no slot is taken";
    }

    // With the host gone the join fails on the list, which stays.
    lobby.reset();
    host.reset();
    ::testing::internal::CaptureStdout();
    click(*list, join);
    std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(list->nextUI(), list);
    EXPECT_EQ(list->notice.text.rfind("Could not join 127.0.0.1: ", 0), 0u) << list->notice.text;
    EXPECT_EQ(printed, list->notice.text + "\n");
    EXPECT_EQ(list->entries.size(), 1u);

    // Back still returns to the screen that opened the list.
    click(*list, list->backButton.rect());
    EXPECT_EQ(list->nextUI(), menu);
}

TEST_F(ServerListTest, TheConsoleGetsASummaryNotTheBody) {
    const std::string body = listReply(3, 5000);
    server->setReplyBody(body);
    const std::string printed = frame(*list);
    ASSERT_EQ(list->entries.size(), 3u) << list->notice.text;
    EXPECT_EQ(printed,
              "Server list: 3 servers in a reply of " + std::to_string(body.size()) + " bytes\n");

    // A reply with more servers than the list keeps says so.
    const std::string many = listReply(1000);
    server->setReplyBody(many);
    now += 5001;
    EXPECT_EQ(frame(*list), "Server list: 1000 servers in a reply of " +
                                std::to_string(many.size()) + " bytes; showing the first " +
                                std::to_string(ServerList::maxEntries) + "\n");
}

TEST_F(ServerListTest, KeepsNoMoreRowsThanTheTallestWindowShows) {
    server->setReplyBody(listReply(5000));
    frame(*list);
    ASSERT_EQ(list->entries.size(), ServerList::maxEntries) << list->notice.text;
    EXPECT_EQ(textOf(list->entries.front().label), "        10.0.0.1 game 0");
    const int last = static_cast<int>(ServerList::maxEntries) - 1;
    EXPECT_EQ(textOf(list->entries.back().label), "      10." + std::to_string(last / 256) + "." +
                                                      std::to_string(last % 256) + ".1 game " +
                                                      std::to_string(last));

    // In a window of the tallest height the list is made for, the last kept
    // row is shown and one more would lie below the window.
    ui::screenHeight = ServerList::tallestWindow;
    list->draw(canvas.renderer());
    const SDL_Rect lastRow = list->entries.back().label.rect;
    EXPECT_LT(lastRow.y, ServerList::tallestWindow);
    EXPECT_GE(lastRow.y + 40, ServerList::tallestWindow);
    EXPECT_NE(list->entries.back().label.renderedBuffer.texture, nullptr);
}

TEST_F(ServerListTest, DrawsOnlyTheRowsInsideTheWindow) {
    server->setReplyBody(listReply(20));
    frame(*list);
    ASSERT_EQ(list->entries.size(), 20u) << list->notice.text;
    // Rows whose top lies inside the window are drawn (row 12, at y 580, only
    // partly); the rest get no text textures.
    auto drawn = [&] {
        std::vector<int> rows;
        for (std::size_t i = 0; i < list->entries.size(); ++i) {
            const auto& entry = list->entries[i];
            const bool label = entry.label.renderedBuffer.texture != nullptr;
            const bool join = entry.joinButton.label.renderedBuffer.texture != nullptr;
            EXPECT_EQ(label, join) << "row " << i;
            if (label) {
                rows.push_back(static_cast<int>(i));
            }
        }
        return rows;
    };
    std::vector<int> expected{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    EXPECT_EQ(drawn(), expected);
    EXPECT_EQ(canvas.at(618, 581), Rgb(ui::colorFg)) << "row 12's Join face";

    // A taller window draws more rows.
    ui::screenHeight = 700;
    list->draw(canvas.renderer());
    expected.insert(expected.end(), {13, 14});
    EXPECT_EQ(drawn(), expected);

    // Rows that are not drawn are laid out all the same, so that their
    // buttons take presses only at their own places, below the window.
    EXPECT_EQ(list->entries[19].joinButton.rect().y, 100 + 40 * 19);
}

TEST_F(ServerListTest, NamesAreCutAtCharacterBoundaries) {
    const std::string a = "\xC3\xA4";            // 2 bytes
    const std::string euro = "\xE2\x82\xAC";     // 3 bytes
    const std::string face = "\xF0\x9F\x98\x80"; // 4 bytes
    auto times = [](const std::string& s, int n) {
        std::string out;
        for (int i = 0; i < n; ++i) {
            out += s;
        }
        return out;
    };
    const struct {
        std::string ip;
        std::string name;
        std::string row;
    } cases[] = {
        {"10.0.0.1", std::string(29, 'n') + a, "        10.0.0.1 " + std::string(29, 'n')},
        {"10.0.0.2", std::string(28, 'n') + euro + "x", "        10.0.0.2 " + std::string(28, 'n')},
        {"10.0.0.3", std::string(27, 'n') + face, "        10.0.0.3 " + std::string(27, 'n')},
        {"10.0.0.4", std::string(26, 'n') + face + "x",
         "        10.0.0.4 " + std::string(26, 'n') + face},
        {"10.0.0.5", times(a, 20), "        10.0.0.5 " + times(a, 15)},
        {"10.0.0.6", times(euro, 11), "        10.0.0.6 " + times(euro, 10)},
        {"10.0.0.7", std::string("ab\0cd", 5), "        10.0.0.7 ab"},
        // An address that does not fit the 256-byte label is cut too, at a
        // character boundary.
        {std::string(255, 'h') + a, "name", std::string(255, 'h')},
        {std::string(250, 'h'), "name", std::string(250, 'h') + " name"},
        {std::string(253, 'h'), euro + "x", std::string(253, 'h') + " "},
    };
    for (const auto& c : cases) {
        server->addServer(c.ip, c.name);
    }
    frame(*list);
    ASSERT_EQ(list->entries.size(), std::size(cases)) << list->notice.text;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(textOf(list->entries[i].label), cases[i].row) << "row " << i;
    }
}

// ---- text textures of rows that go ---------------------------------------------------------

namespace {

// Logs the textures destroyed during its life.
class DestroyLog {
  public:
    DestroyLog() { destroyedTextures = &log; }
    ~DestroyLog() { destroyedTextures = nullptr; }
    DestroyLog(const DestroyLog&) = delete;
    DestroyLog& operator=(const DestroyLog&) = delete;

    // How often texture was destroyed so far.
    long count(SDL_Texture* texture) const { return std::count(log.begin(), log.end(), texture); }

  private:
    std::vector<SDL_Texture*> log;
};

// The label and Join textures of rows [first, last).
std::vector<SDL_Texture*> rowTextures(const ServerList& l, std::size_t first, std::size_t last) {
    std::vector<SDL_Texture*> out;
    for (std::size_t i = first; i < last; ++i) {
        out.push_back(l.entries[i].label.renderedBuffer.texture);
        out.push_back(l.entries[i].joinButton.label.renderedBuffer.texture);
    }
    return out;
}

} // namespace

TEST_F(ServerListTest, AFetchThatShrinksTheListFreesTheRowsItDrops) {
    for (const char* ip : {"10.0.0.1", "10.0.0.2", "10.0.0.3", "10.0.0.4"}) {
        server->addServer(ip, "game");
    }
    frame(*list);
    ASSERT_EQ(list->entries.size(), 4u) << list->notice.text;
    const std::vector<SDL_Texture*> kept = rowTextures(*list, 0, 1);
    const std::vector<SDL_Texture*> dropped = rowTextures(*list, 1, 4);

    DestroyLog log;
    server->clear();
    server->addServer("10.0.0.1", "game");
    now += 5001;
    frame(*list);
    ASSERT_EQ(list->entries.size(), 1u);
    now += 5001;
    frame(*list);
    for (SDL_Texture* texture : dropped) {
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(log.count(texture), 1) << texture;
    }
    // The row that stays keeps its texts.
    EXPECT_EQ(rowTextures(*list, 0, 1), kept);
    for (SDL_Texture* texture : kept) {
        EXPECT_EQ(log.count(texture), 0) << texture;
    }
}

TEST_F(ServerListTest, HandingOverFreesEveryTextOfTheListOnce) {
    server->addServer("10.0.0.1", "one");
    server->addServer("10.0.0.2", "two");
    frame(*list);
    ASSERT_EQ(list->entries.size(), 2u) << list->notice.text;
    std::vector<SDL_Texture*> texts = rowTextures(*list, 0, 2);
    texts.push_back(list->titleLabel.renderedBuffer.texture);
    texts.push_back(list->backButton.label.renderedBuffer.texture);

    DestroyLog log;
    click(*list, list->backButton.rect());
    frame(*list);
    // The frame is drawn with every text; they go when the list hands over.
    for (SDL_Texture* texture : texts) {
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(log.count(texture), 0) << texture;
    }
    EXPECT_EQ(list->nextUI(), menu);
    for (SDL_Texture* texture : texts) {
        EXPECT_EQ(log.count(texture), 1) << texture;
    }
    EXPECT_EQ(list->entries[0].label.renderedBuffer.texture, nullptr);
    // The list going away destroys nothing more.
    list.reset();
    for (SDL_Texture* texture : texts) {
        EXPECT_EQ(log.count(texture), 1) << texture;
    }
}
