// Mouse and keyboard state queries.
#include "pelmsdl/input.hpp"

#include <gtest/gtest.h>

namespace {

// mouseStateFromMask is checked without SDL running, so any mask can be fed in directly, including
// combinations that one real mouse report would rarely carry.
TEST(PelmsdlInput, MouseButtonsFromMask) {
    struct Case {
        std::uint32_t mask;
        bool left, middle, right;
    };
    const Case cases[] = {
        {0, false, false, false},
        {SDL_BUTTON_LMASK, true, false, false},
        {SDL_BUTTON_MMASK, false, true, false},
        {SDL_BUTTON_RMASK, false, false, true},
        {SDL_BUTTON_LMASK | SDL_BUTTON_RMASK, true, false, true},
        {SDL_BUTTON_LMASK | SDL_BUTTON_MMASK | SDL_BUTTON_RMASK, true, true, true},
        // The side buttons are not reported.
        {SDL_BUTTON_X1MASK | SDL_BUTTON_X2MASK, false, false, false},
        {SDL_BUTTON_MMASK | SDL_BUTTON_X1MASK, false, true, false},
    };
    for (const Case& c : cases) {
        // The coordinates 17 and -4, one of them negative, show that the position passes through
        // untouched whatever the mask holds.
        const pelmsdl::MouseState s = pelmsdl::mouseStateFromMask(17, -4, c.mask);
        EXPECT_EQ(s.x, 17);
        EXPECT_EQ(s.y, -4);
        // The mask is streamed into the failure message so that a failing row of the table can be
        // told apart from the others.
        EXPECT_EQ(s.left, c.left) << "mask " << c.mask;
        EXPECT_EQ(s.middle, c.middle) << "mask " << c.mask;
        EXPECT_EQ(s.right, c.right) << "mask " << c.mask;
    }
}

class PelmsdlInputState : public ::testing::Test {
  protected:
    // Each test here gets a freshly started video subsystem; an ASSERT failing in SetUp stops the
    // test before its body runs.
    void SetUp() override { ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError(); }
    void TearDown() override { SDL_Quit(); }
};

TEST_F(PelmsdlInputState, MousePositionFollowsThePointer) {
    // The window is 200 by 100, so the warp target (123, 45) lies inside it.
    SDL_Window* window = SDL_CreateWindow("input", 0, 0, 200, 100, 0);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    // Without a platform warp the dummy driver records the move as pointer
    // motion in that window.
    SDL_WarpMouseInWindow(window, 123, 45);
    // Pumping events lets SDL process the recorded motion before the state is read; without it the
    // position could still be the old one.
    SDL_PumpEvents();
    const pelmsdl::MouseState s = pelmsdl::getMouseState();
    EXPECT_EQ(s.x, 123);
    EXPECT_EQ(s.y, 45);
    EXPECT_FALSE(s.left);
    EXPECT_FALSE(s.middle);
    EXPECT_FALSE(s.right);
    SDL_DestroyWindow(window);
}

// The span must point into SDL's own array rather than a copy, so that later key changes show
// through it.
TEST_F(PelmsdlInputState, KeyboardStateIsSdlsOwnArray) {
    const std::span<const Uint8> keys = pelmsdl::getKeyboardState();
    int count = 0;
    const Uint8* own = SDL_GetKeyboardState(&count);
    EXPECT_EQ(keys.data(), own);
    EXPECT_EQ(keys.size(), static_cast<std::size_t>(count));
    // This keeps the indexing by SDL_SCANCODE_RIGHT on the next line inside the span.
    EXPECT_GE(keys.size(), static_cast<std::size_t>(SDL_SCANCODE_RIGHT) + 1);
    EXPECT_EQ(keys[SDL_SCANCODE_RIGHT], 0) << "no key is held under the dummy driver";
}

} // namespace
