// SDL2_ttf start-up, font loading and the render-once text record.
#include "pelmsdl/ext/ttf.hpp"

#include <algorithm>
#include <string>

namespace pelmsdl {

void initTTF() {
    if (TTF_Init() != 0) {
        throw SDLTTFException();
    }
}

TTF_Font* loadFont(std::string_view file, int ptsize) {
    // Copied into a std::string to give TTF_OpenFont a zero-terminated path.
    const std::string path(file);
    TTF_Font* font = TTF_OpenFont(path.c_str(), ptsize);
    if (font == nullptr) {
        throw SDLTTFException();
    }
    return font;
}

void RenderedTextBuffer::setText(SDL_Renderer* display, TTF_Font* font, std::string_view text,
                                 Color4 color) {
    // The comparison covers length and bytes, so "ab" against a stored "abc" renders again.
    if (text == std::string_view(buffer, len)) {
        return;
    }

    // Example: a 300-byte text stores its first 256 bytes and len becomes 256; the zero byte
    // written after them makes buffer the C string that TTF_RenderUTF8_Blended reads.
    len = static_cast<std::uint32_t>(std::min(capacity, text.size()));
    text.copy(buffer, len);
    buffer[len] = '\0';

    SDL_Surface* surface = nullptr;
    if (len > 0) {
        surface =
            TTF_RenderUTF8_Blended(font, buffer, SDL_Color{color.r, color.g, color.b, color.a});
        if (surface == nullptr) {
            throw SDLTTFException();
        }
    }

    // created stays null for an empty text, so the old texture is destroyed and texture becomes
    // null, as the empty-text rule requires.
    SDL_Texture* created = nullptr;
    if (surface != nullptr) {
        try {
            created = fromSurface(display, surface);
        } catch (...) {
            // The surface is ours either way; do not leak it on the error path.
            pelmsdl::free(surface);
            throw;
        }
    }

    // The new texture exists before the old one goes.
    if (texture != nullptr) {
        SDL_DestroyTexture(texture);
    }
    texture = created;

    if (surface != nullptr) {
        pelmsdl::free(surface);
    }
}

void RenderedTextBuffer::setText(SDL_Renderer* display, TTF_Font* font, std::string_view text,
                                 Color3 color) {
    // Color3 carries no alpha, so 255 is supplied here.
    setText(display, font, text, Color4{color.r, color.g, color.b, 255});
}

void RenderedTextBuffer::release() {
    if (texture != nullptr) {
        SDL_DestroyTexture(texture);
        texture = nullptr;
    }
    // With len 0 and an empty string, any non-empty setText differs and renders, while an empty
    // one returns at once.
    len = 0;
    buffer[0] = '\0';
}

} // namespace pelmsdl
