// The frame loop's dispatch and frame boundaries, driven by events pushed
// into SDL's queue, and the input records.
#include "pelmsdl/events.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace {

// Records every call as a line of text into a log it does not own, so the
// calls stay visible after the loop has finished with its own copy.
struct Recorder {
    std::vector<std::string>* log = nullptr;
    bool keepLooping = true;
    bool stopInBeginLoop = false;
    bool stopOnQuit = false;
    int stopAfterFrames = 1; // clears keepLooping in that many looping() calls
    int frames = 0;
    int handled = 0; // events handled by this copy
    // Events pushed from looping() after the first frame, to reach frame two.
    std::vector<SDL_Event> pushAfterFirstFrame;

    void beginLoop() {
        log->push_back("begin");
        if (stopInBeginLoop) {
            keepLooping = false;
        }
    }
    void looping() {
        ++frames;
        log->push_back("looping " + std::to_string(handled));
        if (frames == 1) {
            for (SDL_Event& e : pushAfterFirstFrame) {
                SDL_PushEvent(&e);
            }
        }
        if (frames >= stopAfterFrames) {
            keepLooping = false;
        }
    }
    void note(const std::string& line) {
        ++handled;
        log->push_back(line);
    }
    void on(const SDL_QuitEvent&) {
        note("quit");
        if (stopOnQuit) {
            keepLooping = false;
        }
    }
    void on(const SDL_WindowEvent& e) { note("window " + std::to_string(e.event)); }
    void on(const pelmsdl::KeyDown& e) { note("keydown " + std::to_string(e.keysym.scancode)); }
    void on(const SDL_TextInputEvent& e) { note(std::string("text ") + e.text); }
    void on(const SDL_MouseMotionEvent& e) {
        note("motion " + std::to_string(e.xrel) + " " + std::to_string(e.yrel));
    }
    void on(const pelmsdl::MouseButtonDown& e) {
        note("down " + std::to_string(e.button) + " " + std::to_string(e.x) + " " +
             std::to_string(e.y));
    }
    void on(const pelmsdl::MouseButtonUp& e) {
        note("up " + std::to_string(e.button) + " " + std::to_string(e.x) + " " +
             std::to_string(e.y));
    }
    void on(const SDL_MouseWheelEvent& e) { note("wheel " + std::to_string(e.y)); }
};

SDL_Event quitEvent() {
    SDL_Event e{};
    e.type = SDL_QUIT;
    return e;
}

SDL_Event keyEvent(Uint32 type, SDL_Scancode scancode) {
    SDL_Event e{};
    e.type = type;
    e.key.keysym.scancode = scancode;
    return e;
}

SDL_Event buttonEvent(Uint32 type, Uint8 button, int x, int y) {
    SDL_Event e{};
    e.type = type;
    e.button.button = button;
    e.button.x = x;
    e.button.y = y;
    return e;
}

class PelmsdlEventLoop : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS), 0) << SDL_GetError();
        SDL_EventState(SDL_TEXTINPUT, SDL_ENABLE);
        SDL_EventState(SDL_TEXTEDITING, SDL_ENABLE);
        SDL_PumpEvents();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        recorder.log = &log;
    }
    void TearDown() override { SDL_Quit(); }

    void push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); }

    std::vector<std::string> log;
    Recorder recorder;
};

using Lines = std::vector<std::string>;

TEST_F(PelmsdlEventLoop, EmptyFrameStillLoopsOnce) {
    pelmsdl::eventLoop(recorder);
    EXPECT_EQ(log, (Lines{"begin", "looping 0"}));
}

TEST_F(PelmsdlEventLoop, StoppedBeforeTheFirstFrame) {
    recorder.stopInBeginLoop = true;
    push(quitEvent());
    pelmsdl::eventLoop(recorder);
    EXPECT_EQ(log, (Lines{"begin"}));
}

TEST_F(PelmsdlEventLoop, KeyReleaseReachesNothing) {
    push(buttonEvent(SDL_MOUSEBUTTONDOWN, 1, 12, 34));
    push(keyEvent(SDL_KEYUP, SDL_SCANCODE_A));
    pelmsdl::eventLoop(recorder);
    EXPECT_EQ(log, (Lines{"begin", "down 1 12 34", "looping 1"}));
}

TEST_F(PelmsdlEventLoop, QuitFinishesTheFrame) {
    recorder.stopOnQuit = true;
    recorder.stopAfterFrames = 100;
    push(quitEvent());
    push(keyEvent(SDL_KEYDOWN, SDL_SCANCODE_B));
    pelmsdl::eventLoop(recorder);
    EXPECT_EQ(log,
              (Lines{"begin", "quit", "keydown " + std::to_string(SDL_SCANCODE_B), "looping 2"}));
}

TEST_F(PelmsdlEventLoop, DispatchTable) {
    SDL_Event window{};
    window.type = SDL_WINDOWEVENT;
    window.window.event = SDL_WINDOWEVENT_RESIZED;
    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    std::strcpy(text.text.text, "hi");
    SDL_Event editing{};
    editing.type = SDL_TEXTEDITING;
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.xrel = -3;
    motion.motion.yrel = 4;
    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.y = -1;
    SDL_Event user{};
    user.type = SDL_USEREVENT;

    push(window);
    push(keyEvent(SDL_KEYDOWN, SDL_SCANCODE_ESCAPE));
    push(keyEvent(SDL_KEYUP, SDL_SCANCODE_ESCAPE));
    push(text);
    push(editing);
    push(motion);
    push(buttonEvent(SDL_MOUSEBUTTONDOWN, 3, 5, 6));
    push(buttonEvent(SDL_MOUSEBUTTONUP, 2, 7, 8));
    push(wheel);
    push(user);
    push(quitEvent());
    pelmsdl::eventLoop(recorder);
    EXPECT_EQ(log,
              (Lines{"begin", "window " + std::to_string(SDL_WINDOWEVENT_RESIZED),
                     "keydown " + std::to_string(SDL_SCANCODE_ESCAPE), "text hi", "motion -3 4",
                     "down 3 5 6", "up 2 7 8", "wheel -1", "quit", "looping 8"}));
}

TEST_F(PelmsdlEventLoop, OneHandlerCopyAcrossFrames) {
    // Events pushed during the first frame's looping() arrive in the second
    // frame, handled by the same copy: its count goes on from the first frame.
    recorder.stopAfterFrames = 2;
    recorder.pushAfterFirstFrame = {keyEvent(SDL_KEYDOWN, SDL_SCANCODE_C)};
    push(buttonEvent(SDL_MOUSEBUTTONUP, 1, 0, 0));
    pelmsdl::eventLoop(recorder);
    EXPECT_EQ(log, (Lines{"begin", "up 1 0 0", "looping 1",
                          "keydown " + std::to_string(SDL_SCANCODE_C), "looping 2"}));
    // The loop worked on its own copy.
    EXPECT_EQ(recorder.handled, 0);
    EXPECT_EQ(recorder.frames, 0);
    EXPECT_TRUE(recorder.keepLooping);
}

TEST(PelmsdlEventRecords, CopyEverySdlField) {
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.timestamp = 1234;
    key.key.windowID = 5;
    key.key.state = SDL_PRESSED;
    key.key.repeat = 1;
    key.key.keysym.scancode = SDL_SCANCODE_Q;
    key.key.keysym.sym = SDLK_q;
    key.key.keysym.mod = KMOD_LSHIFT;
    const pelmsdl::KeyDown k = pelmsdl::eventKeyDown(key);
    EXPECT_EQ(k.type, static_cast<Uint32>(SDL_KEYDOWN));
    EXPECT_EQ(k.timestamp, 1234u);
    EXPECT_EQ(k.windowID, 5u);
    EXPECT_EQ(k.state, SDL_PRESSED);
    EXPECT_EQ(k.repeat, 1);
    EXPECT_EQ(k.keysym.scancode, SDL_SCANCODE_Q);
    EXPECT_EQ(k.keysym.sym, SDLK_q);
    EXPECT_EQ(k.keysym.mod, KMOD_LSHIFT);

    SDL_Event button{};
    button.type = SDL_MOUSEBUTTONDOWN;
    button.button.timestamp = 99;
    button.button.windowID = 2;
    button.button.which = 3;
    button.button.button = SDL_BUTTON_RIGHT;
    button.button.state = SDL_PRESSED;
    button.button.clicks = 2;
    button.button.x = -7;
    button.button.y = 600;
    const auto expectSame = [](const SDL_MouseButtonEvent& got, const SDL_MouseButtonEvent& sent) {
        EXPECT_EQ(got.type, sent.type);
        EXPECT_EQ(got.timestamp, sent.timestamp);
        EXPECT_EQ(got.windowID, sent.windowID);
        EXPECT_EQ(got.which, sent.which);
        EXPECT_EQ(got.button, sent.button);
        EXPECT_EQ(got.state, sent.state);
        EXPECT_EQ(got.clicks, sent.clicks);
        EXPECT_EQ(got.x, sent.x);
        EXPECT_EQ(got.y, sent.y);
    };
    expectSame(pelmsdl::eventMouseButtonDown(button), button.button);
    button.type = SDL_MOUSEBUTTONUP;
    button.button.state = SDL_RELEASED;
    button.button.x = 11;
    expectSame(pelmsdl::eventMouseButtonUp(button), button.button);
}

// ---- frame pacing ----------------------------------------------------------------

// Frames that take the given times (ms) in turn, on a clock that only the
// frames' work and the pacer's waits move; the slots are 10 ms apart.
struct PacingCase {
    const char* name;
    std::vector<int> work;
    std::vector<std::pair<int, int>> waits; // frame, ms: each wait asked for
};

void PrintTo(const PacingCase& c, std::ostream* os) {
    *os << c.name;
}

class PelmsdlFramePacer : public ::testing::TestWithParam<PacingCase> {};

TEST_P(PelmsdlFramePacer, WaitsOutTheRestOfEachFrame) {
    using std::chrono::milliseconds;
    using std::chrono::nanoseconds;
    const PacingCase& c = GetParam();
    nanoseconds now{0};
    std::vector<std::pair<int, nanoseconds>> waits;
    int frame = 0;
    pelmsdl::FramePacer pacer([&] { return now; },
                              [&](nanoseconds d) {
                                  waits.emplace_back(frame, d);
                                  now += d;
                              });
    for (int work : c.work) {
        ++frame;
        now += milliseconds(work);
        pacer.endFrame(milliseconds(10));
    }
    std::vector<std::pair<int, nanoseconds>> expected;
    for (auto [f, ms] : c.waits) {
        expected.emplace_back(f, milliseconds(ms));
    }
    EXPECT_EQ(waits, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Frames, PelmsdlFramePacer,
    ::testing::Values(
        // The first frame has nothing to wait for; then 10 ms from frame to frame.
        PacingCase{"QuickFrames", {2, 2, 1}, {{2, 8}, {3, 9}}},
        // A frame that takes its whole slot (as one whose presentation waited
        // for vsync does) waits no more.
        PacingCase{"FullFrames", {10, 10, 10}, {}},
        // Late by less than a slot: no wait, and the next frame keeps to the
        // slots, catching up.
        PacingCase{"LateFrame", {2, 2, 15, 2}, {{2, 8}, {4, 3}}},
        // More than a slot behind: the slots start afresh, no race to catch up.
        PacingCase{"FarBehind", {2, 2, 25, 2, 2}, {{2, 8}, {4, 8}, {5, 8}}}),
    [](const auto& info) { return std::string(info.param.name); });

// Whatever the frames take, the loop never shows more than one frame per
// period, plus two, over any stretch of time.
TEST(PelmsdlFramePacerBound, NeverMoreThanOneFramePerPeriod) {
    using std::chrono::microseconds;
    using std::chrono::nanoseconds;
    nanoseconds now{0};
    pelmsdl::FramePacer pacer([&] { return now; }, [&](nanoseconds d) { now += d; });
    std::vector<nanoseconds> ends;
    unsigned seed = 12345;
    for (int i = 0; i < 2000; ++i) {
        seed = seed * 1103515245u + 12345u;
        now += microseconds((seed >> 8) % 25000); // 0 to 25 ms of work
        pacer.endFrame(microseconds(10000));
        ends.push_back(now);
    }
    const nanoseconds period = microseconds(10000);
    for (std::size_t i = 0; i < ends.size(); ++i) {
        for (std::size_t j = i; j < ends.size() && j < i + 50; ++j) {
            const auto frames = static_cast<long long>(j - i + 1);
            ASSERT_LE(frames, (ends[j] - ends[i]) / period + 2) << i << " to " << j;
        }
    }
}

} // namespace
