// SDL2_ttf start-up, font loading and text rendered once into a texture.
#pragma once

#include "pelmsdl/system.hpp"
#include "pelmsdl/video.hpp"

#include <SDL_ttf.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace pelmsdl {

// TTF_Init(); a non-zero result raises SDLTTFException().
void initTTF();

// TTF_OpenFont(file, ptsize); a null result raises SDLTTFException() with
// SDL's error text.
TTF_Font* loadFont(std::string_view file, int ptsize);

// A text of up to `capacity` bytes together with the texture rendered from it.
// setText renders again only when the bytes change, so drawing an unchanged
// text every frame costs one comparison.
//
// The record is a plain value: copies share the texture handle. setText
// destroys the current texture when it puts a new one in its place, and
// release destroys it when its owner says so; the record never destroys its
// texture otherwise, not even when it goes away: labels and buttons are
// copied freely, and a destructor would destroy a shared texture more than
// once. The owner of the last copy calls release while the renderer still
// exists.
struct RenderedTextBuffer {
    static constexpr std::size_t capacity = 256;

    // The stored text (UTF-8 bytes) followed by a zero byte.
    char buffer[capacity + 1] = {};
    // Length of the stored text in bytes, at most capacity.
    std::uint32_t len = 0;
    // The texture of the stored text; null while the stored text is empty.
    SDL_Texture* texture = nullptr;

    // If text equals the stored bytes, nothing happens (a colour change alone
    // keeps the old texture). Otherwise stores its first min(capacity, size)
    // bytes, renders them blended in `color` (nothing is rendered for an empty
    // text), makes the new texture, destroys the old one and keeps the new.
    // A failed rendering raises SDLTTFException, a failed texture creation
    // SDLException; the record then holds the new text and its old texture.
    void setText(SDL_Renderer* display, TTF_Font* font, std::string_view text, Color4 color);
    // The same with alpha 255.
    void setText(SDL_Renderer* display, TTF_Font* font, std::string_view text, Color3 color);
    // Destroys the texture (if any) and forgets the text, so that the next
    // setText renders again. Copies that share the texture must not be drawn
    // afterwards.
    void release();
};

} // namespace pelmsdl
