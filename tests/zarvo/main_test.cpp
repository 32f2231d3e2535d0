/*
 * Tests the game's main loop, its choice of first screen from the command line and the built game
 * as a child process. MainLoop tests drive a loop by hand on an off-screen canvas: input events,
 * window events and frames pass through and are checked against a log kept by a recording screen.
 * BeginLoop tests open a real SDL window and font, and call makeFirstScreen against live local
 * hosts and clients. The process tests fork and exec the executable with headless drivers and
 * check its standard output, standard error and exit status. The ui screen size and mouse flags
 * are globals that these tests share, so each fixture sets them again.
 */
#include "zarvo/mainloop.hpp"

#include "support/net_fixtures.hpp"
#include "ui/canvas.hpp"
#include "ui/screens_fixture.hpp"

#include "zarvo/control/lobby.hpp"
#include "zarvo/net.hpp"
#include "zarvo/ui/lobby.hpp"
#include "zarvo/ui/mainmenu.hpp"

#include <SDL_ttf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace zarvo;
using zarvo::testing::Canvas;
using zarvo::testing::Rgb;

namespace fs = std::filesystem;

namespace {

// A screen that records what reaches it, in order, and hands over to `next`
// once `next` is set.
class RecordingLayer : public ui::UILayer {
  public:
    // Each entry is prefixed with `name`, so one shared log shows both which screen got a call and
    // in what order relative to the other screen.
    explicit RecordingLayer(std::string name, std::vector<std::string>& log)
        : name_(std::move(name)), log_(log) {}

    // While empty, nextUI keeps this screen current; once set, the next call to nextUI hands over
    // to it.
    std::shared_ptr<ui::UILayer> next;

    void looping() override { log_.push_back(name_ + ".looping"); }
    void on(pelmsdl::MouseButtonDown ev) override {
        log_.push_back(name_ + ".down " + std::to_string(ev.x));
    }
    void on(pelmsdl::MouseButtonUp ev) override {
        log_.push_back(name_ + ".up " + std::to_string(ev.x));
    }
    void on(SDL_MouseMotionEvent ev) override {
        log_.push_back(name_ + ".motion " + std::to_string(ev.x));
    }
    void on(SDL_MouseWheelEvent ev) override {
        log_.push_back(name_ + ".wheel " + std::to_string(ev.y));
    }
    void on(pelmsdl::KeyDown ev) override {
        log_.push_back(name_ + ".key " + std::to_string(ev.keysym.scancode));
    }
    void onTextInput(SDL_TextInputEvent ev) override {
        log_.push_back(name_ + ".text " + std::string(ev.text));
    }
    // Draws a blue 2x2 square in the top-left corner, which
    // FrameUpdatesClearsDrawsPresentsAndSwitches reads back at pixel (1, 1).
    void draw(SDL_Renderer* display) override {
        log_.push_back(name_ + ".draw");
        // What the screen draws must survive until presentation: the loop
        // clears before drawing, not after.
        SDL_SetRenderDrawColor(display, 0, 0, 255, 255);
        SDL_Rect r{0, 0, 2, 2};
        SDL_RenderFillRect(display, &r);
    }
    // shared_from_this needs the layer to be owned by a shared_ptr, which is why the tests always
    // build layers with make_shared.
    std::shared_ptr<ui::UILayer> nextUI() override {
        log_.push_back(name_ + ".nextUI");
        return next ? next : shared_from_this();
    }

  private:
    std::string name_;
    std::vector<std::string>& log_;
};

// Builds a window event with only the fields MainLoop reads set; everything else is
// zero-initialised.
SDL_WindowEvent windowEvent(Uint8 event, int data1 = 0, int data2 = 0) {
    SDL_WindowEvent ev{};
    ev.type = SDL_WINDOWEVENT;
    ev.event = event;
    ev.data1 = data1;
    ev.data2 = data2;
    return ev;
}

// Each test starts from an 800x600 screen with the mouse inside it, screen A current and drawing
// going to a 20x20 off-screen canvas.
class MainLoopTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ui::screenWidth = 800;
        ui::screenHeight = 600;
        ui::mouseInWindow = true;
        first = std::make_shared<RecordingLayer>("A", log);
        loop.uiLayer = first;
        loop.display = canvas.renderer();
    }

    // Declared before `first` and `loop`, so the log outlives every layer that writes to it:
    // members are destroyed in reverse order.
    std::vector<std::string> log;
    Canvas canvas{20, 20};
    std::shared_ptr<RecordingLayer> first;
    MainLoop loop;
};

} // namespace

// Uses a MainLoop of its own, because the fixture's loop already has a display and a screen set.
TEST_F(MainLoopTest, InitialValues) {
    MainLoop fresh;
    EXPECT_TRUE(fresh.args.empty());
    EXPECT_EQ(fresh.display, nullptr);
    EXPECT_EQ(fresh.uiLayer, nullptr);
    EXPECT_TRUE(fresh.keepLooping);
}

// Each handler logs the one field the test set, so a value that went to the wrong handler would
// show up in the log.
TEST_F(MainLoopTest, InputEventsGoToTheCurrentScreen) {
    pelmsdl::MouseButtonDown down{};
    down.x = 1;
    pelmsdl::MouseButtonUp up{};
    up.x = 2;
    SDL_MouseMotionEvent motion{};
    motion.x = 3;
    SDL_MouseWheelEvent wheel{};
    wheel.y = 4;
    pelmsdl::KeyDown key{};
    key.keysym.scancode = SDL_SCANCODE_ESCAPE;
    SDL_TextInputEvent text{};
    text.text[0] = 'q';
    loop.on(down);
    loop.on(up);
    loop.on(motion);
    loop.on(wheel);
    loop.on(key);
    loop.on(text);
    // The key is logged as its numeric scancode, so SDL_SCANCODE_ESCAPE shows up as 41.
    EXPECT_EQ(log, (std::vector<std::string>{"A.down 1", "A.up 2", "A.motion 3", "A.wheel 4",
                                             "A.key 41", "A.text q"}));
}

// Window events are applied one after another, and each row gives the state expected after its own
// event.
TEST_F(MainLoopTest, WindowEvents) {
    struct Step {
        Uint8 event;
        int data1, data2;
        int width, height;
        bool inWindow;
    };
    // The RESIZED rows show sizes clamped to at least 1: (0, 0) gives 1x1 and (-5, 3) gives 1x3.
    const Step steps[] = {
        {SDL_WINDOWEVENT_RESIZED, 1024, 700, 1024, 700, true},
        {SDL_WINDOWEVENT_LEAVE, 0, 0, 1024, 700, false},
        {SDL_WINDOWEVENT_SIZE_CHANGED, 300, 200, 1024, 700, false}, // ignored
        {SDL_WINDOWEVENT_FOCUS_LOST, 0, 0, 1024, 700, false},       // ignored
        {SDL_WINDOWEVENT_ENTER, 0, 0, 1024, 700, true},
        {SDL_WINDOWEVENT_RESIZED, 0, 0, 1, 1, true},
        {SDL_WINDOWEVENT_RESIZED, -5, 3, 1, 3, true},
        {SDL_WINDOWEVENT_CLOSE, 0, 0, 1, 3, true}, // ignored: only quit ends the loop
    };
    // SCOPED_TRACE prints the event code on failure, so the failing row can be found.
    for (const Step& s : steps) {
        SCOPED_TRACE(static_cast<int>(s.event));
        loop.on(windowEvent(s.event, s.data1, s.data2));
        EXPECT_EQ(ui::screenWidth, s.width);
        EXPECT_EQ(ui::screenHeight, s.height);
        EXPECT_EQ(ui::mouseInWindow, s.inWindow);
        EXPECT_TRUE(loop.keepLooping);
    }
    EXPECT_TRUE(log.empty()) << "window events never reach a screen";
}

// The quit event only clears keepLooping; the current frame still runs and no screen receives
// anything.
TEST_F(MainLoopTest, QuitEndsTheLoopAfterTheFrame) {
    SDL_QuitEvent quit{};
    quit.type = SDL_QUIT;
    loop.on(quit);
    EXPECT_FALSE(loop.keepLooping);
    EXPECT_TRUE(log.empty());
}

TEST_F(MainLoopTest, FrameUpdatesClearsDrawsPresentsAndSwitches) {
    // The canvas starts white, so black at (10, 10) shows the loop cleared it, not that the canvas
    // was black to begin with.
    canvas.fill(Rgb(255, 255, 255));
    loop.looping();
    // Within one frame the screen is updated, then drawn, then asked for its successor.
    EXPECT_EQ(log, (std::vector<std::string>{"A.looping", "A.draw", "A.nextUI"}));
    EXPECT_TRUE(canvas.at(1, 1) == Rgb(0, 0, 255)) << "what the screen drew";
    EXPECT_TRUE(canvas.at(10, 10) == Rgb(0, 0, 0)) << "the rest is cleared to black";
    EXPECT_EQ(loop.uiLayer, first);
}

// Shows that a handover takes effect only between frames: the event before frame n goes to A, and
// everything after it goes to B.
TEST_F(MainLoopTest, NextFramesEventsReachTheNewScreen) {
    auto second = std::make_shared<RecordingLayer>("B", log);
    std::weak_ptr<RecordingLayer> watchFirst = first;
    first->next = second;
    pelmsdl::KeyDown key{};
    key.keysym.scancode = SDL_SCANCODE_A;

    loop.on(key);
    loop.looping(); // frame n: A hands over at its end
    EXPECT_EQ(loop.uiLayer, second);
    loop.on(key);
    loop.looping(); // frame n + 1: B gets everything
    EXPECT_EQ(log, (std::vector<std::string>{"A.key 4", "A.looping", "A.draw", "A.nextUI",
                                             "B.key 4", "B.looping", "B.draw", "B.nextUI"}));

    // The replaced screen lives on only while something else refers to it.
    first.reset();
    // Only the loop held A besides `first`; B does not refer back to A, so A is destroyed once the
    // loop has moved on and `first` is reset.
    EXPECT_TRUE(watchFirst.expired());
}

namespace {

// A screen that only counts its frames.
class CountingLayer : public ui::UILayer {
  public:
    // Counts calls to looping, one per frame, so the pacing tests can check how many frames ran.
    int frames = 0;
    void looping() override { ++frames; }
    void on(pelmsdl::MouseButtonDown) override {}
    void on(pelmsdl::MouseButtonUp) override {}
    void on(SDL_MouseMotionEvent) override {}
    void on(SDL_MouseWheelEvent) override {}
    void on(pelmsdl::KeyDown) override {}
    void onTextInput(SDL_TextInputEvent) override {}
    void draw(SDL_Renderer*) override {}
    // Never hands over, so the same layer stays current for the whole pacing run.
    std::shared_ptr<ui::UILayer> nextUI() override { return shared_from_this(); }
};

} // namespace

// Presenting to a renderer without a window waits for no display, as with the
// headless drivers: the loop itself keeps to 60 frames a second. Counted over
// half a second of wall time; an unpaced loop makes thousands of frames.
TEST_F(MainLoopTest, PresentingWithoutADisplayStillKeepsTo60FramesASecond) {
    // No pacer clock is injected here, so frames are timed by wall-clock time.
    auto counting = std::make_shared<CountingLayer>();
    loop.uiLayer = counting;
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(500)) {
        loop.looping();
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GE(counting->frames, 2);
    // At 60 frames a second, 0.5 s allows about 30 frames; the + 2 leaves room for the first,
    // unwaited frame and rounding, so the bound is about 32.
    EXPECT_LE(counting->frames, 60 * seconds + 2) << "over " << seconds << " s";
}

// The same with the pacer's clock in the test's hand: each frame after the
// first waits for what is left of the display's frame time (1/60 s here, as
// the renderer has no window to tell a refresh rate).
TEST_F(MainLoopTest, FrameWaitsForTheRestOfTheDisplaysFrameTime) {
    using std::chrono::nanoseconds;
    // A fake clock: the pacer reads `now`, and each wait it asks for is recorded and moves `now`
    // forward instead of sleeping.
    nanoseconds now{0};
    std::vector<nanoseconds> waits;
    loop.pacer = pelmsdl::FramePacer([&] { return now; },
                                     [&](nanoseconds d) {
                                         waits.push_back(d);
                                         now += d;
                                     });
    // The first frame has no previous frame to measure from, so it records no wait.
    loop.looping();
    now += std::chrono::milliseconds(5); // a frame's work
    loop.looping();
    loop.looping();
    // The second frame used 5 ms of the 16666666 ns frame time, so it waits 11666666 ns; the third
    // follows with no time spent, so it waits the full frame.
    EXPECT_EQ(waits,
              (std::vector<nanoseconds>{nanoseconds(16666666 - 5000000), nanoseconds(16666666)}));
    EXPECT_EQ(log,
              (std::vector<std::string>{"A.looping", "A.draw", "A.nextUI", "A.looping", "A.draw",
                                        "A.nextUI", "A.looping", "A.draw", "A.nextUI"}));
}

// ---- opening the window ----------------------------------------------------------------

class BeginLoopTest : public ::testing::Test {
  protected:
    // SDL video, events and TTF are initialised once for the whole suite; a failure stops every
    // test in it.
    static void SetUpTestSuite() {
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS), 0) << SDL_GetError();
        ASSERT_EQ(TTF_Init(), 0) << SDL_GetError();
    }
};

// beginLoop must open a resizable window titled "Zorquil" at the current ui screen size, load a
// font and set blend drawing.
TEST_F(BeginLoopTest, OpensTheWindowAndLoadsTheFont) {
    ui::screenWidth = 800;
    ui::screenHeight = 600;
    MainLoop loop;
    loop.beginLoop();
    ASSERT_NE(loop.uiLayer, nullptr);
    ASSERT_NE(loop.display, nullptr);
    EXPECT_NE(ui::font, nullptr);
    SDL_Window* window = SDL_RenderGetWindow(loop.display);
    ASSERT_NE(window, nullptr);
    EXPECT_STREQ(SDL_GetWindowTitle(window), "Zorquil");
    int w = 0, h = 0;
    SDL_GetWindowSize(window, &w, &h);
    EXPECT_EQ(w, 800);
    EXPECT_EQ(h, 600);
    // Resizing is allowed so that the RESIZED window events MainLoop handles can happen.
    EXPECT_NE(SDL_GetWindowFlags(window) & SDL_WINDOW_RESIZABLE, 0u);
    SDL_BlendMode mode = SDL_BLENDMODE_NONE;
    SDL_GetRenderDrawBlendMode(loop.display, &mode);
    EXPECT_EQ(mode, SDL_BLENDMODE_BLEND);
    // Without arguments the first screen is the main menu; it stays current.
    EXPECT_NE(std::dynamic_pointer_cast<ui::MainMenu>(loop.uiLayer), nullptr);
    loop.looping();
    // After one frame the main menu still returns itself as the next screen.
    EXPECT_EQ(loop.uiLayer->nextUI(), loop.uiLayer);
}

TEST_F(BeginLoopTest, RejectedCommandLineOpensNoWindow) {
    MainLoop loop;
    // A single argument is not an accepted form, so beginLoop must throw before it creates a
    // display or a screen.
    loop.args = {"1"};
    ::testing::internal::CaptureStdout();
    try {
        loop.beginLoop();
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Invalid usage");
    }
    // The usage text goes to standard output before the exception is thrown, which is why the test
    // captures stdout.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Invalid usgae\n");
    EXPECT_EQ(loop.display, nullptr);
    EXPECT_EQ(loop.uiLayer, nullptr);
}

// ---- the first screen from the command line -------------------------------------------

TEST_F(BeginLoopTest, FirstScreenOfEachForm) {
    // makeFirstScreen opens network connections for the server and client forms, so the network
    // library is initialised first.
    pelmsdl::initNet();
    EXPECT_NE(std::dynamic_pointer_cast<ui::MainMenu>(makeFirstScreen({})), nullptr);

    // The host takes the slot that was asked for, before any window exists.
    struct Case {
        const char* slot;
        int index;
    };
    // Slot texts may carry a sign: "+2" picks slot 2 and "-0" picks slot 0.
    for (Case c : {Case{"0", 0}, Case{"1", 1}, Case{"+2", 2}, Case{"-0", 0}}) {
        SCOPED_TRACE(c.slot);
        std::shared_ptr<ui::UILayer> first = testnet::openOnFreePort([&](std::uint16_t port) {
            return makeFirstScreen({c.slot, "server"}, port);
        });
        auto lobby = std::dynamic_pointer_cast<ui::LobbyUI>(first);
        ASSERT_NE(lobby, nullptr);
        ASSERT_NE(dynamic_cast<control::LobbyControlHost*>(lobby->lobbyControl.get()), nullptr);
        for (int i = 0; i < 3; ++i) {
            // The host appears in the lobby with id 1, in the chosen slot only; the other slots
            // hold id 0.
            EXPECT_EQ(lobby->lobbyControl->getLobbyState().slots[i].id, i == c.index ? 1 : 0);
        }
    }

    // A client connects, gets its id and asks for its slot.
    std::unique_ptr<net::HostConnector> host = testnet::makeHost();
    std::shared_ptr<ui::UILayer> joined;
    std::vector<int> requested;
    // Counts only slot requests, checked by message size, and expects them to come from connection
    // 2, the first client after the host's own id 1.
    auto recordRequests = [&](net::Bytes message, int sender) {
        if (net::hasMessageSize<net::LobbyTakeSlotRequest>(message)) {
            EXPECT_EQ(sender, 2);
            requested.push_back(net::decodeMessage<net::LobbyTakeSlotRequest>(message).slotIndex);
        }
        return true;
    };
    // The host's loop runs beside the client's makeFirstScreen, so the connection can be accepted
    // while that call is still running.
    ASSERT_TRUE(zarvo::testing::runBeside(
        [&, port = host->port()] {
            joined = makeFirstScreen({"2", "client", "127.0.0.1"}, port);
        },
        [&] { host->looping(recordRequests); }));
    // The slot request can arrive after makeFirstScreen returns, so the host keeps being polled
    // until one shows up.
    ASSERT_TRUE(testnet::waitUntil([&] { return !requested.empty(); },
                                   [&] { host->looping(recordRequests); }));
    EXPECT_EQ(requested, std::vector<int>{2});
    auto client = std::dynamic_pointer_cast<ui::LobbyUI>(joined);
    ASSERT_NE(client, nullptr);
    EXPECT_EQ(client->lobbyControl->localId(), 2);
}

// A failure to open the network names where: the port that could not be
// listened on, or the host and port that could not be reached.
TEST_F(BeginLoopTest, NetworkFailuresNameThePortOrTheHost) {
    // Covers both network forms: the server's port is taken, or the client's target cannot be
    // reached or named.
    pelmsdl::initNet();
    // A port taken by a listener of the test's own.
    std::unique_ptr<net::HostConnector> holder = testnet::makeHost();
    const std::uint16_t taken = holder->port();
    // A port with nothing listening on it: one that was free a moment ago.
    const std::uint16_t closed = testnet::makeHost()->port();
    // Each case gives the arguments, the port passed to makeFirstScreen and the exact start
    // expected in the error message.
    struct Case {
        std::vector<std::string> args;
        std::uint16_t port;
        std::string start;
    };
    const Case cases[] = {
        {{"0", "server"},
         taken,
         "Could not start the server on port " + std::to_string(taken) + ": "},
        {{"1", "client", "127.0.0.1"},
         closed,
         "Could not connect to 127.0.0.1 on port " + std::to_string(closed) + ": "},
        {{"2", "client", "no-such-host.invalid"},
         closed,
         "Could not connect to no-such-host.invalid on port " + std::to_string(closed) + ": "},
    };
    // The trace shows the last argument, either "server" or the host name.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        try {
            makeFirstScreen(c.args, c.port);
            ADD_FAILURE() << "no exception";
        } catch (const pelmsdl::SDLNetException& e) {
            const std::string message = e.what();
            // rfind at position 0 tests whether the message starts with the expected text.
            EXPECT_EQ(message.rfind(c.start, 0), 0u) << message;
            EXPECT_GT(message.size(), c.start.size()) << "the library's text follows";
        }
    }
}

// Every case must throw: a SlotNumberError for a bad slot text, or the usage runtime_error for a
// bad form.
TEST_F(BeginLoopTest, SlotNumberChecks) {
    struct Case {
        std::vector<std::string> args;
        const char* error; // null: "Invalid usage" after "Invalid usgae"
    };
    // "2147483648" is one past the largest 32-bit int and "-2147483649" one below the smallest;
    // "2147483647" fits but is still no slot.
    const Case cases[] = {
        {{"x", "server"}, "not a slot number: \"x\""},
        {{"x"}, "not a slot number: \"x\""},
        {{"1x", "server"}, "not a slot number: \"1x\""},
        {{"", "server"}, "not a slot number: \"\""},
        {{"+", "server"}, "not a slot number: \"+\""},
        {{"+-1", "server"}, "not a slot number: \"+-1\""},
        {{" 1", "server"}, "not a slot number: \" 1\""},
        {{"2147483648", "server"}, "slot number out of the 32-bit range: \"2147483648\""},
        {{"-2147483649", "client", "x"}, "slot number out of the 32-bit range: \"-2147483649\""},
        {{"3", "server"}, "slot number 3 is not a slot: the lobby has slots 0, 1 and 2"},
        {{"-1", "client", "127.0.0.1"},
         "slot number -1 is not a slot: the lobby has slots 0, 1 and 2"},
        {{"2147483647", "server"},
         "slot number 2147483647 is not a slot: the lobby has slots 0, 1 and 2"},
        {{"7"}, nullptr}, // the form is checked before the range
        {{"1", "Server"}, nullptr},
        {{"1", "client"}, nullptr},
        {{"1", "server", "more"}, nullptr},
        {{"1", "client", "a", "b"}, nullptr},
        {{"1", "host"}, nullptr},
    };
    for (const Case& c : cases) {
        std::string joined;
        for (const std::string& a : c.args) {
            joined += "[" + a + "]";
        }
        SCOPED_TRACE(joined);
        ::testing::internal::CaptureStdout();
        try {
            // Each case fails while its arguments are checked, so the port is never used.
            makeFirstScreen(c.args, 1); // port 1: nothing is ever opened
            ADD_FAILURE() << "no exception";
        } catch (const SlotNumberError& e) {
            EXPECT_NE(c.error, nullptr);
            EXPECT_EQ(std::string(e.what()), c.error ? c.error : "");
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(c.error, nullptr) << e.what();
            EXPECT_STREQ(e.what(), "Invalid usage");
        }
        // A slot error prints nothing; only the usage error writes its line to standard output.
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.error ? "" : "Invalid usgae\n");
    }
}

// ---- the executable -------------------------------------------------------------------------

namespace {

// exited and status come from waitpid; status stays -1 when the child did not exit normally, for
// example when a signal killed it.
struct RunResult {
    std::string out;
    std::string err;
    bool exited = false;
    int status = -1;
    bool timedOut = false;
};

// Changes to the child's environment: a name and its value, or no value to
// remove the variable.
using EnvChanges = std::vector<std::pair<std::string, std::optional<std::string>>>;

// Runs the game in `dir` with the dummy video driver, then the changes of
// `env`. Once `sendTermAfter` bytes of standard output have arrived (never if
// it is 0), it sends SIGTERM. Everything is bounded: after `limit` the child
// is killed and the result says so.
RunResult runGame(const fs::path& dir, const std::vector<std::string>& args,
                  std::size_t sendTermAfter, std::chrono::seconds limit = std::chrono::seconds(30),
                  std::atomic<pid_t>* childPid = nullptr, const EnvChanges& env = {}) {
    // Each pipe carries one child stream: index 0 reads and index 1 writes.
    RunResult result;
    int outPipe[2], errPipe[2];
    if (pipe(outPipe) != 0 || pipe(errPipe) != 0) {
        ADD_FAILURE() << "pipe failed";
        return result;
    }
    pid_t pid = fork();
    // In the child, standard output and error go to the write ends; all four pipe ends are then
    // closed so the parent alone holds the readers.
    if (pid == 0) {
        dup2(outPipe[1], 1);
        dup2(errPipe[1], 2);
        close(outPipe[0]);
        close(errPipe[0]);
        close(outPipe[1]);
        close(errPipe[1]);
        // Status 126 marks a folder the child could not enter and 127 an exec that failed, both
        // from _exit so no parent state is flushed twice.
        if (chdir(dir.c_str()) != 0) {
            _exit(126);
        }
        // The dummy drivers are set first, so the changes in `env` can override or remove them.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        for (const auto& [name, value] : env) {
            if (value) {
                setenv(name.c_str(), value->c_str(), 1);
            } else {
                unsetenv(name.c_str());
            }
        }
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(ZORQUIL_EXE));
        for (const std::string& a : args) {
            argv.push_back(const_cast<char*>(a.c_str()));
        }
        argv.push_back(nullptr);
        execv(ZORQUIL_EXE, argv.data());
        _exit(127);
    }
    // The parent closes its write ends; otherwise the reads would never see end of file once the
    // child exits.
    close(outPipe[1]);
    close(errPipe[1]);
    if (childPid != nullptr) {
        *childPid = pid;
    }

    // One deadline covers both reading and reaping the child.
    auto deadline = std::chrono::steady_clock::now() + limit;
    bool termSent = false;
    bool outOpen = true, errOpen = true;
    // Reads until both streams reach end of file, which happens once the child and anything it
    // passed the pipes to have closed them.
    while (outOpen || errOpen) {
        if (std::chrono::steady_clock::now() > deadline) {
            result.timedOut = true;
            break;
        }
        pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
        // The 100 ms poll timeout lets the deadline be checked even when the child is silent; an
        // interrupted poll simply loops again.
        if (poll(fds, 2, 100) < 0 && errno != EINTR) {
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if ((i == 0 && !outOpen) || (i == 1 && !errOpen)) {
                continue;
            }
            // POLLHUP is included so that a closed pipe is read once more, returns 0 and is marked
            // closed.
            if (fds[i].revents & (POLLIN | POLLHUP)) {
                char buf[4096];
                ssize_t n = read(fds[i].fd, buf, sizeof buf);
                if (n <= 0) {
                    (i == 0 ? outOpen : errOpen) = false;
                } else {
                    (i == 0 ? result.out : result.err).append(buf, static_cast<std::size_t>(n));
                }
            }
        }
        // SIGTERM is sent at most once, as soon as output reaches `sendTermAfter` bytes; with
        // 4096-byte reads the count may pass the threshold in one step.
        if (!termSent && sendTermAfter > 0 && result.out.size() >= sendTermAfter) {
            kill(pid, SIGTERM);
            termSent = true;
        }
    }
    close(outPipe[0]);
    close(errPipe[0]);

    int status = 0;
    while (true) {
        // Polls without blocking every 20 ms so that a child which ignores SIGTERM is killed at
        // the deadline instead of hanging the test.
        pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid) {
            break;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            result.timedOut = true;
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            break;
        }
        usleep(20000);
    }
    // A child killed by a signal has exited false and status -1.
    result.exited = WIFEXITED(status);
    result.status = result.exited ? WEXITSTATUS(status) : -1;
    return result;
}

// The exact standard output the game writes before anything else in every run these tests make.
const std::string startupLines = "init(29233)\nInitialized\nHello World\n";

// A folder to run the game in, removed afterwards.
class TempDir {
  public:
    // mkdtemp fills in the XXXXXX in place; the empty data folder gives the game somewhere to look
    // for its font without finding one.
    TempDir() {
        char templ[] = "/tmp/zorquil_main_XXXXXX";
        path_ = mkdtemp(templ) ? templ : "";
        fs::create_directories(path_ / "data");
    }
    // Removes the folder and anything a test wrote into it.
    ~TempDir() { fs::remove_all(path_); }
    const fs::path& path() const { return path_; }

  private:
    fs::path path_;
};

// SDL's error text for opening `file` as a font, seen from `dir`.
std::string fontError(const fs::path& dir, const std::string& file) {
    // The font path is relative, so it is opened from `dir`, the same folder the child process is
    // run in, and the test's own folder is restored afterwards.
    fs::path previous = fs::current_path();
    fs::current_path(dir);
    // TTF must be initialised for TTF_OpenFont, and the test runs outside BeginLoopTest's suite
    // setup.
    TTF_Init();
    TTF_Font* f = TTF_OpenFont(file.c_str(), 18);
    std::string error = SDL_GetError();
    fs::current_path(previous);
    EXPECT_EQ(f, nullptr);
    return error;
}

} // namespace

// SIGTERM is sent once every start-up line has arrived; the game treats it as a quit and exits
// with status 0.
TEST(GameProcessTest, PrintsStartupLinesAndEndsWithStatus0OnQuit) {
    RunResult r = runGame(ZORQUIL_RUN_DIR, {}, startupLines.size());
    ASSERT_FALSE(r.timedOut) << "stdout: " << r.out << "\nstderr: " << r.err;
    EXPECT_EQ(r.out, startupLines);
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.status, 0) << r.err;
}

// A font that cannot be loaded ends the game only after the start-up lines, with status 1 and
// SDL's own error text.
TEST(GameProcessTest, FontFailureEndsWithStatus1AndSDLsMessage) {
    struct Case {
        const char* name;
        const char* content; // null: no font file at all
    };
    const Case cases[] = {{"garbage font", "this is not a font"}, {"missing font", nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        if (c.content != nullptr) {
            std::ofstream(dir.path() / "data" / "inconsolata.ttf") << c.content;
        }
        // The expected text is produced in this process from the same relative path, so the test
        // does not depend on SDL's exact wording.
        std::string expected = fontError(dir.path(), "data/inconsolata.ttf");
        ASSERT_FALSE(expected.empty());
        RunResult r = runGame(dir.path(), {}, 0);
        ASSERT_FALSE(r.timedOut);
        EXPECT_EQ(r.out, startupLines);
        EXPECT_TRUE(r.exited);
        EXPECT_EQ(r.status, 1);
        // Standard error holds exactly one line: the exception's type name, then SDL's message.
        EXPECT_EQ(r.err, "pelmsdl::SDLTTFException: " + expected + "\n");
    }
}

// Each bad command line must end with status 1 after the start-up lines, with the usage text on
// stdout only for form errors.
TEST(GameProcessTest, BadCommandLinesEndBeforeTheWindow) {
    // The folder has no font: a start that got as far as the window and the
    // font would end with the font's error instead.
    TempDir dir;
    const std::string usage = "std::runtime_error: Invalid usage\n";
    struct Case {
        std::vector<std::string> args;
        std::string out; // after the start-up lines
        std::string err;
    };
    // "4294967296" is 2 to the 32nd, outside the 32-bit range even on the client form.
    const Case cases[] = {
        {{"1"}, "Invalid usgae\n", usage},
        {{"1", "Server"}, "Invalid usgae\n", usage},
        {{"1", "client"}, "Invalid usgae\n", usage},
        {{"1", "server", "more"}, "Invalid usgae\n", usage},
        {{"x", "server"}, "", "zarvo::SlotNumberError: not a slot number: \"x\"\n"},
        {{"4294967296", "client", "127.0.0.1"},
         "",
         "zarvo::SlotNumberError: slot number out of the 32-bit range: \"4294967296\"\n"},
        {{"3", "server"},
         "",
         "zarvo::SlotNumberError: slot number 3 is not a slot: the lobby has slots 0, 1 and 2\n"},
    };
    // The trace shows the first argument and the argument count, which is enough to tell the cases
    // apart.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " (" + std::to_string(c.args.size()) + " arguments)");
        RunResult r = runGame(dir.path(), c.args, 0);
        ASSERT_FALSE(r.timedOut);
        EXPECT_EQ(r.out, startupLines + c.out);
        EXPECT_TRUE(r.exited);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, c.err);
    }
}

// The network forms use the game port itself (see the test's resource lock).

TEST(GameProcessTest, UnreachableHostOrTakenPortEndsBeforeTheWindow) {
    // Initialised so the test itself can hold the game port for the server case.
    pelmsdl::initNet();
    TempDir dir; // no font, as above
    // The message names the port, or the host and the port, before the
    // network library's own text.
    struct Case {
        std::vector<std::string> args;
        bool holdGamePort;
        const char* start;
    };
    const Case cases[] = {
        {{"1", "client", "127.0.0.1"},
         false,
         "pelmsdl::SDLNetException: Could not connect to 127.0.0.1 on port 11112: "},
        {{"1", "client", "no-such-host.invalid"},
         false,
         "pelmsdl::SDLNetException: Could not connect to no-such-host.invalid on port 11112: "},
        {{"0", "server"},
         true,
         "pelmsdl::SDLNetException: Could not start the server on port 11112: "},
    };
    for (const Case& c : cases) {
        // For three arguments this picks the host (index 2); for two it wraps to index 0, the slot
        // "0".
        SCOPED_TRACE(c.args[2 % c.args.size()]);
        std::unique_ptr<net::HostConnector> holder;
        if (c.holdGamePort) {
            // Holding net::gamePort here makes the child's server fail to listen on it.
            holder = std::make_unique<net::HostConnector>(net::gamePort);
        }
        RunResult r = runGame(dir.path(), c.args, 0);
        ASSERT_FALSE(r.timedOut);
        EXPECT_EQ(r.out, startupLines);
        EXPECT_TRUE(r.exited);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err.rfind(c.start, 0), 0u) << r.err;
        EXPECT_GT(r.err.size(), std::string(c.start).size() + 1) << "the library's text follows";
        // A single newline means the error is one line with nothing printed after it.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
}

namespace {

// The game as a child process that runs until the test ends it.
class GameChild {
  public:
    // runGame blocks until the child ends, so it runs on its own thread with a 90 s limit and
    // publishes the child's pid through pid_.
    explicit GameChild(std::vector<std::string> args) {
        result_ = std::async(std::launch::async, [this, args] {
            return runGame(ZORQUIL_RUN_DIR, args, 0, std::chrono::seconds(90), &pid_);
        });
    }
    ~GameChild() { finish(); }

    // Asks the game to quit (as closing the window does) and waits for it.
    RunResult finish() {
        // After one call to finish the future is consumed, so a later call, such as the one from
        // the destructor, does nothing.
        if (!result_.valid()) {
            return {};
        }
        // pid_ is set only after fork returns in the runner thread; waiting for it keeps the
        // SIGTERM from going to pid 0.
        testnet::waitUntil([&] { return pid_.load() > 0; });
        kill(pid_.load(), SIGTERM);
        return result_.get();
    }

  private:
    std::atomic<pid_t> pid_{0};
    std::future<RunResult> result_;
};

} // namespace

// The "+2" slot text must give the host slot 2, on the fixed game port.
TEST(GameProcessTest, ServerFormHostsOnTheGamePortInTheGivenSlot) {
    pelmsdl::initNet();
    GameChild game({"+2", "server"});
    // Join the hosted lobby and read its state.
    std::unique_ptr<net::ClientConnector> client;
    // Retries until the child listens; each failed attempt throws SDLNetException and counts as
    // not ready yet.
    ASSERT_TRUE(testnet::waitUntil([&] {
        try {
            client =
                std::make_unique<net::ClientConnector>(testnet::loopback(net::gamePort), 25000);
            return true;
        } catch (const pelmsdl::SDLNetException&) {
            return false; // not listening yet
        }
    }));
    // The hosting game holds connection id 1, so the first client to join gets 2.
    EXPECT_EQ(client->getLocalConnectionId(), 2);
    std::optional<LobbyState> state;
    ASSERT_TRUE(testnet::waitUntil(
        [&] { return state.has_value(); },
        [&] {
            client->looping([&](net::Bytes message, int) {
                if (net::hasMessageSize<net::LobbyStateMessage>(message)) {
                    state = net::decodeMessage<net::LobbyStateMessage>(message).lobbyState;
                }
                return true;
            });
        }));
    EXPECT_EQ(state->slots[0].id, 0);
    EXPECT_EQ(state->slots[1].id, 0);
    // Slots 0 and 1 are free (id 0); the host's id 1 is in slot 2.
    EXPECT_EQ(state->slots[2].id, 1) << "the host holds slot 2";
    RunResult r = game.finish();
    EXPECT_EQ(r.out, startupLines);
    EXPECT_EQ(r.status, 0) << r.err;
}

// The test plays the host on the game port and checks that the child joins by the name "localhost"
// and asks for slot 1.
TEST(GameProcessTest, ClientFormJoinsTheHostByNameAndAsksForItsSlot) {
    pelmsdl::initNet();
    net::HostConnector host(net::gamePort);
    // The host exists before the child starts, so the child's connection can be accepted on its
    // first attempt.
    GameChild game({"1", "client", "localhost"});
    std::vector<std::pair<int, int>> requests; // sender, slot
    ASSERT_TRUE(testnet::waitUntil(
        [&] { return !requests.empty(); },
        [&] {
            host.looping([&](net::Bytes message, int sender) {
                if (net::hasMessageSize<net::LobbyTakeSlotRequest>(message)) {
                    requests.emplace_back(
                        sender, net::decodeMessage<net::LobbyTakeSlotRequest>(message).slotIndex);
                }
                return true;
            });
        }));
    // Exactly one request, from connection 2, for slot 1.
    EXPECT_EQ(requests, (std::vector<std::pair<int, int>>{{2, 1}}));
    RunResult r = game.finish();
    EXPECT_EQ(r.out, startupLines);
    EXPECT_EQ(r.status, 0) << r.err;
}

// Without a display SDL falls back to a driver that shows nothing; the game
// then ends with a clear error instead of running with no visible window.
TEST(GameProcessTest, NoDisplayEndsWithStatus1) {
    // Only runs where there is no /dev/dri, so SDL can find no display at all.
    if (fs::exists("/dev/dri")) {
        GTEST_SKIP() << "this machine has a console display SDL could open";
    }
    // Removing SDL_VIDEODRIVER cancels runGame's dummy default, and clearing DISPLAY and
    // WAYLAND_DISPLAY leaves SDL no display to use.
    RunResult r = runGame(ZORQUIL_RUN_DIR, {}, 0, std::chrono::seconds(30), nullptr,
                          {{"SDL_VIDEODRIVER", std::nullopt},
                           {"DISPLAY", std::nullopt},
                           {"WAYLAND_DISPLAY", std::nullopt}});
    ASSERT_FALSE(r.timedOut) << "stdout: " << r.out << "\nstderr: " << r.err;
    EXPECT_EQ(r.out, startupLines);
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.status, 1);
    // SDL may report on the displays it tried before the game's own line.
    const std::string line =
        "pelmsdl::SDLException: no display: set DISPLAY, or SDL_VIDEODRIVER for a headless run\n";
    ASSERT_GE(r.err.size(), line.size()) << r.err;
    // Only the end of stderr is compared, because SDL may print its own lines first.
    EXPECT_EQ(r.err.substr(r.err.size() - line.size()), line) << r.err;
}

// An explicit request for a headless driver is honoured.
TEST(GameProcessTest, RequestedHeadlessDriverRuns) {
    // Both headless drivers must start normally and quit with status 0 on SIGTERM, even with
    // DISPLAY unset.
    for (const char* driver : {"dummy", "offscreen"}) {
        SCOPED_TRACE(driver);
        RunResult r = runGame(ZORQUIL_RUN_DIR, {}, startupLines.size(), std::chrono::seconds(30),
                              nullptr, {{"SDL_VIDEODRIVER", driver}, {"DISPLAY", std::nullopt}});
        ASSERT_FALSE(r.timedOut) << "stdout: " << r.out << "\nstderr: " << r.err;
        EXPECT_EQ(r.out, startupLines);
        EXPECT_EQ(r.status, 0) << r.err;
    }
}
