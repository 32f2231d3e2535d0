// Shared by the tests of the main menu, the server list and the lobby screen:
// SDL with the dummy video driver, the UI font, a window-sized software
// canvas, and clicks and keys as the frame loop hands them to a screen.
#pragma once

#include "canvas.hpp"

#include "zarvo/ui/base.hpp"
#include "zarvo/ui/button.hpp"

#include <pelmsdl/ext/net.hpp>

#include <SDL.h>
#include <SDL_ttf.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <thread>

namespace zarvo::testing {

// A screen that provides only the operations every screen must provide:
// draws nothing, ignores every event and stays current.
class BareScreen : public ui::UILayer {
  public:
    void looping() override {}
    void on(pelmsdl::MouseButtonDown) override {}
    void on(pelmsdl::MouseButtonUp) override {}
    void on(SDL_MouseMotionEvent) override {}
    void on(SDL_MouseWheelEvent) override {}
    void on(pelmsdl::KeyDown) override {}
    void draw(SDL_Renderer*) override {}
};

class ScreenTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER), 0) << SDL_GetError();
        ASSERT_EQ(TTF_Init(), 0) << SDL_GetError();
        pelmsdl::initNet();
        if (ui::font == nullptr) {
            ui::font = TTF_OpenFont("data/inconsolata.ttf", 18);
        }
        ASSERT_NE(ui::font, nullptr) << SDL_GetError();
        if (sharedCanvas() == nullptr) {
            sharedCanvas() = new Canvas(1000, 700);
        }
    }

    void SetUp() override {
        ui::screenWidth = 800;
        ui::screenHeight = 600;
        canvas.fill(black);
    }

    // One renderer for the whole test program: textures (labels, the texture
    // cache) belong to the renderer that made them. Larger than the window
    // so that larger windows can be drawn too.
    static Canvas*& sharedCanvas() {
        static Canvas* c = nullptr;
        return c;
    }

    Canvas& canvas = *sharedCanvas();
};

// A press and a release at the centre of rect.
template <class Screen> void click(Screen& screen, SDL_Rect rect) {
    screen.on(down(rect.x + rect.w / 2, rect.y + rect.h / 2));
    screen.on(up(rect.x + rect.w / 2, rect.y + rect.h / 2));
}

inline pelmsdl::KeyDown key(SDL_Scancode code) {
    pelmsdl::KeyDown ev{};
    ev.type = SDL_KEYDOWN;
    ev.keysym.scancode = code;
    return ev;
}

// The text a button shows.
inline std::string textOf(const ui::Button& button) {
    return std::string(button.label.charBuffer.data());
}
inline std::string textOf(const ui::AlignedLabel& label) {
    return std::string(label.charBuffer.data());
}

// Runs work on an SDL thread (SDL frees such a thread's own error state when
// it ends) while this thread calls step, until the work is done or 60 s have
// passed; an exception of the work is raised here. Joining a host that this
// thread polls needs this: the joining side waits for the host's answer.
inline bool runBeside(const std::function<void()>& work, const std::function<void()>& step) {
    struct Job {
        const std::function<void()>* work;
        std::exception_ptr error;
        std::atomic<bool> done{false};
    } job{&work, nullptr, {}};
    SDL_Thread* thread = SDL_CreateThread(
        [](void* data) {
            auto& j = *static_cast<Job*>(data);
            try {
                (*j.work)();
            } catch (...) {
                j.error = std::current_exception();
            }
            j.done = true;
            return 0;
        },
        "beside", &job);
    if (thread == nullptr) {
        ADD_FAILURE() << "SDL_CreateThread: " << SDL_GetError();
        return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!job.done && std::chrono::steady_clock::now() < deadline) {
        step();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (!job.done) {
        ADD_FAILURE() << "the work beside did not end within 60 s";
    }
    SDL_WaitThread(thread, nullptr);
    if (job.error) {
        std::rethrow_exception(job.error);
    }
    return true;
}

// Sets an environment variable (or removes it) for the life of the object.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            old_ = old;
        }
        set(value);
    }
    ~ScopedEnv() { set(old_); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    void set(const std::optional<std::string>& value) {
        if (value) {
            setenv(name_, value->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }
    const char* name_;
    std::optional<std::string> old_;
};

} // namespace zarvo::testing
