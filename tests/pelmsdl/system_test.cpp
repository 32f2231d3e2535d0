// SDL start-up lines and failure, the exception family and sdlEnforce.
#include "pelmsdl/ext/net.hpp"
#include "pelmsdl/ext/ttf.hpp"
#include "pelmsdl/system.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

// With no argument, initSDL prints "init(flags)" and then "Initialized"; the number printed
// matches what SDL_WasInit reports afterwards.
TEST(PelmsdlSystem, InitSdlPrintsItsLines) {
    testing::internal::CaptureStdout();
    pelmsdl::initSDL();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "init(29233)\nInitialized\n");
    EXPECT_EQ(SDL_WasInit(SDL_INIT_EVERYTHING), 29233u);
    SDL_Quit();
}

TEST(PelmsdlSystem, InitSdlFailure) {
    // An unknown video driver makes SDL_Init(SDL_INIT_VIDEO) return -1.
    SDL_setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
    // Capture starts before the call, so both lines printed on the failure path are collected.
    testing::internal::CaptureStdout();
    try {
        pelmsdl::initSDL(SDL_INIT_VIDEO);
        ADD_FAILURE() << "no exception";
    } catch (const pelmsdl::SDLException& e) {
        // The exception carries its own fixed text, which is not the same as the line printed to
        // stdout.
        EXPECT_STREQ(e.what(), "Initialization failed");
    }
    const std::string out = testing::internal::GetCapturedStdout();
    // The flags are printed in decimal: SDL_INIT_VIDEO appears as 32.
    EXPECT_EQ(out, "init(32)\nInitiliziation failed\n");
    // This restores the dummy driver so that later tests in the same process can still start
    // video.
    SDL_setenv("SDL_VIDEODRIVER", "dummy", 1);
    SDL_Quit();
}

TEST(PelmsdlSystem, SdlEnforceFailsOnlyOnMinusOne) {
    // Zero, positive and negative values other than -1 are all returned unchanged.
    for (int value : {0, 1, 42, -2, -100}) {
        EXPECT_EQ(pelmsdl::sdlEnforce(value), value);
    }
    // The formatted error set here must come back word for word as the message of the thrown
    // exception.
    SDL_SetError("texture went missing %d", 7);
    try {
        pelmsdl::sdlEnforce(-1);
        ADD_FAILURE() << "no exception";
    } catch (const pelmsdl::SDLException& e) {
        EXPECT_STREQ(e.what(), "texture went missing 7");
    }
}

TEST(PelmsdlSystem, ExceptionMessages) {
    // A default-constructed exception takes the current error text at construction;
    // SDLTTFException reads the same text as SDLException.
    SDL_SetError("current error");
    EXPECT_STREQ(pelmsdl::SDLException().what(), "current error");
    EXPECT_STREQ(pelmsdl::SDLTTFException().what(), "current error");
    SDLNet_SetError("net error %s", "here");
    // The net exception reads the text set through SDLNet_SetError.
    EXPECT_STREQ(pelmsdl::SDLNetException().what(), "net error here");
    EXPECT_STREQ(pelmsdl::SDLException("given").what(), "given");
    EXPECT_STREQ(pelmsdl::SDLTTFException("given ttf").what(), "given ttf");
    EXPECT_STREQ(pelmsdl::SDLNetException("given net").what(), "given net");

    // The companions are caught as the wrapper's SDL exception.
    EXPECT_THROW(throw pelmsdl::SDLTTFException(), pelmsdl::SDLException);
    EXPECT_THROW(throw pelmsdl::SDLNetException(), pelmsdl::SDLException);
    EXPECT_THROW(throw pelmsdl::SDLException(), std::exception);
}

TEST(PelmsdlSystem, CenteredWindow) {
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    // Only the title and size are checked here; the centred position is not.
    SDL_Window* window = pelmsdl::createCenteredWindow(std::string("Zorquil test"), 320, 200, 0);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    EXPECT_STREQ(SDL_GetWindowTitle(window), "Zorquil test");
    int w = 0, h = 0;
    SDL_GetWindowSize(window, &w, &h);
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 200);
    SDL_DestroyWindow(window);

    // The title is passed as a terminated copy, so a view into a longer text
    // gives exactly its own characters.
    const std::string longer = "Titlebar and more";
    // substr(0, 5) gives "Title" as a view that is not terminated after its fifth character, so
    // the title must be copied before SDL reads it.
    window = pelmsdl::createWindow(std::string_view(longer).substr(0, 5), 10, 20, 64, 48, 0);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    EXPECT_STREQ(SDL_GetWindowTitle(window), "Title");
    SDL_DestroyWindow(window);
    SDL_Quit();
}

// Only a headless driver that nobody asked for counts as "no display"; SDL
// takes SDL_VIDEODRIVER as a comma-separated list and ignores case.
TEST(PelmsdlSystem, UnrequestedHeadlessDriver) {
    struct Case {
        const char* current;
        const char* requested;
        bool refused;
    } cases[] = {
        {"offscreen", nullptr, true},
        {"dummy", nullptr, true},
        {"dummy", "", true},
        {"offscreen", "x11", true},
        {"dummy", "dummy2", true},
        {"dummy", "dummy", false},
        {"offscreen", "offscreen", false},
        {"dummy", "DUMMY", false},
        {"offscreen", "x11,offscreen", false},
        {"dummy", "dummy,x11", false},
        {"x11", nullptr, false},
        {"wayland", "", false},
        {nullptr, nullptr, false},
    };
    for (const Case& c : cases) {
        // Null pointers are shown as placeholders in the trace, which labels each failing case
        // with its pair.
        SCOPED_TRACE(std::string(c.current ? c.current : "(none)") + " / " +
                     (c.requested ? c.requested : "(unset)"));
        EXPECT_EQ(pelmsdl::isUnrequestedHeadlessDriver(c.current, c.requested), c.refused);
    }
}

// The tests run with SDL_VIDEODRIVER=dummy: that passes; once the setting is
// gone, the same driver counts as a fallback and is refused.
TEST(PelmsdlSystem, RequireDisplay) {
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    // The driver check below depends on the tests running under the dummy driver.
    ASSERT_STREQ(SDL_GetCurrentVideoDriver(), "dummy");
    EXPECT_NO_THROW(pelmsdl::requireDisplay());
    // An empty setting is treated like an unset one, as in the {"dummy", "", true} case above.
    SDL_setenv("SDL_VIDEODRIVER", "", 1);
    try {
        pelmsdl::requireDisplay();
        ADD_FAILURE() << "no exception";
    } catch (const pelmsdl::SDLException& e) {
        EXPECT_STREQ(e.what(), "no display: set DISPLAY, or SDL_VIDEODRIVER for a headless run");
    }
    SDL_setenv("SDL_VIDEODRIVER", "dummy", 1);
    SDL_Quit();
}

TEST(PelmsdlSystem, CompanionStartUp) {
    EXPECT_NO_THROW(pelmsdl::initNet());
    EXPECT_NO_THROW(pelmsdl::initTTF());
    // A nonzero TTF_WasInit confirms that initTTF actually started the font library.
    EXPECT_NE(TTF_WasInit(), 0);
}

TEST(PelmsdlSystem, LoadFont) {
    ASSERT_NO_THROW(pelmsdl::initTTF());
    // The path is relative to the working directory the tests run in.
    TTF_Font* font = pelmsdl::loadFont("data/inconsolata.ttf", 18);
    ASSERT_NE(font, nullptr);
    EXPECT_GT(TTF_FontHeight(font), 0);
    TTF_CloseFont(font);

    // With the error cleared first, a non-empty message can only come from the failed load.
    SDL_ClearError();
    try {
        pelmsdl::loadFont("data/no-such-font.ttf", 18);
        ADD_FAILURE() << "no exception";
    } catch (const pelmsdl::SDLTTFException& e) {
        EXPECT_STRNE(e.what(), "");
        EXPECT_STREQ(e.what(), SDL_GetError());
    }
}

} // namespace
