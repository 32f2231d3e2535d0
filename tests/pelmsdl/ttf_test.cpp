// The render-once text record: rendering only on a change of bytes, the
// empty text, the 256-byte cut, the texture replacement order, failures and
// release.
#include "pelmsdl/ext/ttf.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using pelmsdl::Color3;
using pelmsdl::Color4;
using pelmsdl::RenderedTextBuffer;

constexpr Color3 white{255, 255, 255};

// Counts SDL's live allocations and their peak, by wrapping SDL's own memory
// functions; blocks made before the wrappers were installed are freed through
// them harmlessly, since every call is passed on to the original function.
struct AllocationTracker {
    static inline SDL_malloc_func originalMalloc = nullptr;
    static inline SDL_calloc_func originalCalloc = nullptr;
    static inline SDL_realloc_func originalRealloc = nullptr;
    static inline SDL_free_func originalFree = nullptr;
    static inline long live = 0;
    static inline long peak = 0;

    static void grew() {
        ++live;
        peak = live > peak ? live : peak;
    }
    static void* trackedMalloc(size_t size) {
        void* p = originalMalloc(size);
        if (p != nullptr) {
            grew();
        }
        return p;
    }
    static void* trackedCalloc(size_t count, size_t size) {
        void* p = originalCalloc(count, size);
        if (p != nullptr) {
            grew();
        }
        return p;
    }
    static void* trackedRealloc(void* old, size_t size) {
        void* p = originalRealloc(old, size);
        if (old == nullptr && p != nullptr) {
            grew();
        }
        return p;
    }
    static void trackedFree(void* p) {
        if (p != nullptr) {
            --live;
        }
        originalFree(p);
    }

    static void install() {
        if (originalMalloc == nullptr) {
            SDL_GetMemoryFunctions(&originalMalloc, &originalCalloc, &originalRealloc,
                                   &originalFree);
            SDL_SetMemoryFunctions(trackedMalloc, trackedCalloc, trackedRealloc, trackedFree);
        }
    }
    // Restarts the peak at the current count and returns that count.
    static long startMeasuring() {
        peak = live;
        return live;
    }
};

class PelmsdlRenderedText : public ::testing::Test {
  protected:
    void SetUp() override {
        AllocationTracker::install();
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        ASSERT_NO_THROW(pelmsdl::initTTF());
        target = SDL_CreateRGBSurfaceWithFormat(0, 200, 60, 32, SDL_PIXELFORMAT_ARGB8888);
        ASSERT_NE(target, nullptr);
        renderer = SDL_CreateSoftwareRenderer(target);
        ASSERT_NE(renderer, nullptr) << SDL_GetError();
        font = pelmsdl::loadFont("data/inconsolata.ttf", 18);
        ASSERT_NE(font, nullptr);
    }

    void TearDown() override {
        if (font != nullptr) {
            TTF_CloseFont(font);
        }
        if (renderer != nullptr) {
            SDL_DestroyRenderer(renderer);
        }
        if (target != nullptr) {
            SDL_FreeSurface(target);
        }
        TTF_Quit();
        SDL_Quit();
    }

    // Number of pixels of the target that are not black after drawing the
    // record's texture at (0, 0) on a black background.
    int litPixels(const RenderedTextBuffer& text) {
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
        SDL_RenderClear(renderer);
        if (text.texture != nullptr) {
            pelmsdl::renderCopy(renderer, text.texture, 0, 0);
        }
        std::vector<std::uint32_t> pixels(200 * 60);
        EXPECT_EQ(SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, pixels.data(),
                                       200 * 4),
                  0);
        int lit = 0;
        for (std::uint32_t p : pixels) {
            lit += (p & 0xFFFFFF) != 0 ? 1 : 0;
        }
        return lit;
    }

    SDL_Surface* target = nullptr;
    SDL_Renderer* renderer = nullptr;
    TTF_Font* font = nullptr;
};

TEST_F(PelmsdlRenderedText, RendersTheText) {
    RenderedTextBuffer text;
    EXPECT_EQ(text.len, 0u);
    EXPECT_EQ(text.texture, nullptr);
    text.setText(renderer, font, "Hello", white);
    ASSERT_NE(text.texture, nullptr);
    EXPECT_EQ(text.len, 5u);
    EXPECT_STREQ(text.buffer, "Hello");
    int w = 0, h = 0;
    ASSERT_EQ(TTF_SizeUTF8(font, "Hello", &w, &h), 0);
    EXPECT_EQ(pelmsdl::width(text.texture), w);
    EXPECT_EQ(pelmsdl::height(text.texture), h);
    EXPECT_GT(litPixels(text), 0);
}

TEST_F(PelmsdlRenderedText, UnchangedTextRendersOnce) {
    RenderedTextBuffer text;
    text.setText(renderer, font, "Score 10", white);
    SDL_Texture* first = text.texture;
    ASSERT_NE(first, nullptr);
    const int allocations = SDL_GetNumAllocations();

    // The same bytes from another buffer, then with another colour: nothing
    // is rendered, created or destroyed.
    const std::string same = "Score 10";
    text.setText(renderer, font, same, white);
    EXPECT_EQ(text.texture, first);
    text.setText(renderer, font, same, Color4{255, 0, 0, 128});
    EXPECT_EQ(text.texture, first);
    EXPECT_EQ(SDL_GetNumAllocations(), allocations);
}

TEST_F(PelmsdlRenderedText, ChangedTextReplacesTheTexture) {
    RenderedTextBuffer text;
    text.setText(renderer, font, "Score 10", white);
    SDL_Texture* previous = text.texture;
    ASSERT_NE(previous, nullptr);
    // Changes in the last byte, in the length and back. The new texture is made
    // while the old one still exists, so it never takes over the old handle.
    for (const char* next : {"Score 11", "Score 110", "Score 11", "score 11"}) {
        text.setText(renderer, font, next, white);
        ASSERT_NE(text.texture, nullptr) << next;
        EXPECT_NE(text.texture, previous) << next;
        EXPECT_STREQ(text.buffer, next);
        EXPECT_GT(pelmsdl::width(text.texture), 0);
        previous = text.texture;
    }
}

TEST_F(PelmsdlRenderedText, NewTextureExistsBeforeTheOldIsDestroyed) {
    RenderedTextBuffer text;
    // Warm the glyph cache for every letter used below.
    text.setText(renderer, font, "abcd", white);
    text.setText(renderer, font, "", white);

    // From no texture to one: the peak holds the surface and the new texture.
    long base = AllocationTracker::startMeasuring();
    text.setText(renderer, font, "abc", white);
    const long firstPeak = AllocationTracker::peak - base;
    ASSERT_NE(text.texture, nullptr);

    // From one texture to another of the same size: on top of the old
    // texture, the peak again holds a surface and a whole new texture, so
    // both textures existed at once.
    base = AllocationTracker::startMeasuring();
    text.setText(renderer, font, "abd", white);
    const long changePeak = AllocationTracker::peak - base;
    EXPECT_GE(changePeak, firstPeak);
    // ... and afterwards only one of them is left.
    EXPECT_EQ(AllocationTracker::live, base);
}

TEST_F(PelmsdlRenderedText, ReplacedTexturesAreDestroyed) {
    RenderedTextBuffer text;
    // Warm the font's glyph cache so that only texture traffic is counted.
    text.setText(renderer, font, "abc", white);
    text.setText(renderer, font, "", white);
    ASSERT_EQ(text.texture, nullptr);
    const int baseline = SDL_GetNumAllocations();

    text.setText(renderer, font, "abc", white);
    ASSERT_NE(text.texture, nullptr);
    EXPECT_GT(SDL_GetNumAllocations(), baseline);
    text.setText(renderer, font, "cba", white);
    text.setText(renderer, font, "abc", white);
    // Going empty destroys the last texture: nothing of the three is left.
    text.setText(renderer, font, "", white);
    EXPECT_EQ(text.texture, nullptr);
    EXPECT_EQ(text.len, 0u);
    EXPECT_EQ(text.buffer[0], '\0');
    EXPECT_EQ(SDL_GetNumAllocations(), baseline);
}

TEST_F(PelmsdlRenderedText, EmptyTextOnAFreshRecordDoesNothing) {
    RenderedTextBuffer text;
    const int allocations = SDL_GetNumAllocations();
    text.setText(renderer, font, "", white);
    text.setText(renderer, font, std::string_view(), white);
    EXPECT_EQ(text.texture, nullptr);
    EXPECT_EQ(text.len, 0u);
    EXPECT_EQ(SDL_GetNumAllocations(), allocations);
}

TEST_F(PelmsdlRenderedText, LongTextIsCutTo256Bytes) {
    std::string longText;
    for (int i = 0; i < 300; ++i) {
        longText += static_cast<char>('a' + i % 26);
    }
    RenderedTextBuffer text;
    text.buffer[256] = 'x';
    text.setText(renderer, font, longText, white);
    EXPECT_EQ(text.len, 256u);
    EXPECT_EQ(std::string(text.buffer, 256), longText.substr(0, 256));
    EXPECT_EQ(text.buffer[256], '\0');
    ASSERT_NE(text.texture, nullptr);
    int w = 0, h = 0;
    ASSERT_EQ(TTF_SizeUTF8(font, text.buffer, &w, &h), 0);
    EXPECT_EQ(pelmsdl::width(text.texture), w);
}

TEST_F(PelmsdlRenderedText, FailedRenderingKeepsTheOldTexture) {
    RenderedTextBuffer text;
    text.setText(renderer, font, "old", white);
    SDL_Texture* old = text.texture;
    ASSERT_NE(old, nullptr);

    SDL_ClearError();
    try {
        text.setText(renderer, nullptr, "new", white);
        ADD_FAILURE() << "no exception";
    } catch (const pelmsdl::SDLTTFException& e) {
        EXPECT_STRNE(e.what(), "");
        EXPECT_STREQ(e.what(), SDL_GetError());
    }
    // The new text is stored, the previous texture still shown and alive.
    EXPECT_STREQ(text.buffer, "new");
    EXPECT_EQ(text.len, 3u);
    EXPECT_EQ(text.texture, old);
    int w = 0;
    EXPECT_EQ(SDL_QueryTexture(old, nullptr, nullptr, &w, nullptr), 0);
}

TEST_F(PelmsdlRenderedText, FailedTextureCreationKeepsTheOldTexture) {
    RenderedTextBuffer text;
    // "new" first, so that its glyphs are cached and only the failed call's
    // own allocations are counted.
    text.setText(renderer, font, "new", white);
    text.setText(renderer, font, "old", white);
    SDL_Texture* old = text.texture;
    ASSERT_NE(old, nullptr);
    const int allocations = SDL_GetNumAllocations();

    SDL_ClearError();
    try {
        text.setText(nullptr, font, "new", white);
        ADD_FAILURE() << "no exception";
    } catch (const pelmsdl::SDLTTFException&) {
        ADD_FAILURE() << "texture creation must raise the SDL exception";
    } catch (const pelmsdl::SDLException& e) {
        EXPECT_STREQ(e.what(), SDL_GetError());
    }
    EXPECT_STREQ(text.buffer, "new");
    EXPECT_EQ(text.texture, old);
    int w = 0;
    EXPECT_EQ(SDL_QueryTexture(old, nullptr, nullptr, &w, nullptr), 0);
    // The rendered surface was released on the way out.
    EXPECT_EQ(SDL_GetNumAllocations(), allocations);
}

TEST_F(PelmsdlRenderedText, CopiesShareTheTexture) {
    RenderedTextBuffer text;
    text.setText(renderer, font, "shared", white);
    RenderedTextBuffer copy = text;
    EXPECT_EQ(copy.texture, text.texture);
    EXPECT_STREQ(copy.buffer, "shared");
    // A copy going away leaves the texture alive for the others.
    { [[maybe_unused]] RenderedTextBuffer temporary = text; }
    int w = 0;
    EXPECT_EQ(SDL_QueryTexture(text.texture, nullptr, nullptr, &w, nullptr), 0);
}

TEST_F(PelmsdlRenderedText, ReleaseDestroysTheTextureAndForgetsTheText) {
    RenderedTextBuffer text;
    // Warm the glyph cache, so that only texture traffic is counted.
    text.setText(renderer, font, "abc", white);
    text.setText(renderer, font, "", white);
    const int baseline = SDL_GetNumAllocations();

    text.setText(renderer, font, "abc", white);
    ASSERT_NE(text.texture, nullptr);
    text.release();
    EXPECT_EQ(text.texture, nullptr);
    EXPECT_EQ(text.len, 0u);
    EXPECT_EQ(text.buffer[0], '\0');
    EXPECT_EQ(SDL_GetNumAllocations(), baseline);

    // The same text again renders again; a second release is harmless.
    text.setText(renderer, font, "abc", white);
    ASSERT_NE(text.texture, nullptr);
    EXPECT_STREQ(text.buffer, "abc");
    EXPECT_GT(pelmsdl::width(text.texture), 0);
    text.release();
    text.release();
    EXPECT_EQ(text.texture, nullptr);
    EXPECT_EQ(SDL_GetNumAllocations(), baseline);
}

} // namespace
