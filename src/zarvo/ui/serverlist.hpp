// The server list: the open games known to the master server, fetched when
// the screen is shown and then every 5000 ms, each with a "Join" button. The
// fetch runs beside the frame loop: the screen takes input and draws while
// the master server is slow to answer.
#pragma once

#include "zarvo/https.hpp"
#include "zarvo/net.hpp"
#include "zarvo/ui/base.hpp"
#include "zarvo/ui/button.hpp"
#include "zarvo/ui/notice.hpp"

#include <pelmsdl/events.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zarvo::ui {

// One open game of the master server's list.
struct ServerInfo {
    std::string ip;
    std::string name;
};

// The games of a list reply: {"servers": [{"ip": text, "name": text}, ...]}
// (other keys are ignored), all of them, in the reply's order. A body that is
// not JSON or not of that shape raises BadServerList. The texts are valid
// UTF-8: the JSON reader refuses anything else.
std::vector<ServerInfo> parseServerList(std::string_view body);

// A game's row text, "%16s %.30s" of its address and name, except that no
// character is ever split: the name is cut to at most 30 bytes and the whole
// row to at most the label's 256 bytes, each at the last character boundary
// that fits. Each text counts up to its first zero byte, as with printf.
std::string rowText(const ServerInfo& server);

class BadServerList : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class ServerList : public UILayer {
  public:
    // Row i lies at y = firstRowY + rowPitch * i and is drawn while its top
    // lies inside the window.
    static constexpr int firstRowY = 100;
    static constexpr int rowPitch = 40;
    // The tallest window the list is made for; taller than any screen in
    // use.
    static constexpr int tallestWindow = 8192;
    // The list keeps at most the first maxEntries games of a reply: as many
    // rows as the tallest window shows (203).
    static constexpr std::size_t maxEntries = (tallestWindow - firstRowY + rowPitch - 1) / rowPitch;
    struct Entry {
        AlignedLabel label; // "%16s %.30s": the address, then the name
        Button joinButton;  // joins the row's game
    };

    // The screen that opened the list; "Back" returns to it.
    std::shared_ptr<UILayer> layer;
    // The successor, handed over once by nextUI.
    std::shared_ptr<UILayer> constructedNext;
    AlignedLabel titleLabel;
    Button backButton;
    // Clock value when the last fetch ended; 0: never fetched.
    std::uint32_t ticksOfLastUpdate = 0;
    // The fetch in flight, if any: at most one at a time. Handing over to
    // another screen or the list's end abandons it unanswered.
    std::optional<HttpsRequest> listRequest;
    // One row per game of the last good reply, at most maxEntries.
    std::vector<Entry> entries;
    // Why the last fetch or join failed; shown next to "Back" until the next
    // successful fetch.
    Notice notice;

    // Where the list comes from; read from the environment.
    MasterServer masterServer = MasterServer::fromEnvironment();
    // The port games are joined on: always the game port, except in tests.
    std::uint16_t port = net::gamePort;
    // The millisecond clock (SDL's).
    std::function<std::uint32_t()> ticks = SDL_GetTicks;

    explicit ServerList(std::shared_ptr<UILayer> l);
    // The buttons' actions refer to this screen, so it is never copied.
    ServerList(const ServerList&) = delete;
    ServerList& operator=(const ServerList&) = delete;

    // Starts a fetch when none is in flight and the list was never fetched
    // or the last fetch ended more than 5000 ms ago; takes up the result of
    // the fetch in flight once it is in.
    void looping() override;
    void on(pelmsdl::MouseButtonDown ev) override;
    void on(pelmsdl::MouseButtonUp ev) override;
    void on(SDL_MouseMotionEvent) override {}
    void on(SDL_MouseWheelEvent) override {}
    void on(pelmsdl::KeyDown) override {}
    void draw(SDL_Renderer* display) override;
    // Handing over to another screen abandons a fetch in flight and frees the
    // text textures of the rows, the title and "Back" (the frame's drawing is
    // done; the renderer is still there).
    std::shared_ptr<UILayer> nextUI() override;

    // The click action that joins the game at ip.
    virtual std::function<void()> joinAction(std::string ip);

    // One step of a fetch: starts the request when none is in flight (without
    // a master server the fetch fails at once) and returns whether the fetch
    // has ended. Once it has: the rows follow the reply (its first maxEntries
    // games; the texts of rows that go are freed), or, when the fetch or the
    // reply fails, the rows stay and the failure is shown. The console gets
    // one line with the reply's size and number of games, never the reply
    // itself. While the request is in flight, nothing changes.
    bool fetch();

  private:
    // Frees the text textures of entries [first, end).
    void releaseRows(std::size_t first);
};

} // namespace zarvo::ui
