// Text drawn from a bitmap font: a glyph atlas texture plus a glyph file that
// gives each glyph's rectangle in the atlas and its placement, and a text box
// that lays glyphs and inline images out line by line inside a rectangle, at a
// per-mille scale.
//
// The glyph file is read line by line (lines end with a line feed). Only lines
// that begin with "char" and not with "chars" are read; their numbers stand
// in fixed columns (0-based, end exclusive):
//
//   character code  8 .. 12      width    35 .. 38     yoff     76 .. 79
//   x              15 .. 18      height   48 .. 51     advance  91 .. 94
//   y              23 .. 26      xoff     62 .. 65
//
// Each column, with surrounding white space removed, is a decimal integer with
// an optional sign; the words between the columns are not read. A later line
// with the same character code replaces the earlier one. A "char" line shorter
// than 94 characters, or a column that holds no number, makes the whole file
// invalid: GlyphFileError names the file and the line.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <unordered_map>

namespace zarvo {

// A glyph file that cannot be opened or read, or that holds a malformed
// "char" line. The message names the file and, for a bad line, its number.
class GlyphFileError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// A text box that cannot draw what it was given: a character for which the
// font has neither a glyph nor the question mark, or a glyph that moves the
// pen past the box's right edge.
class TextBoxError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct CharPosition {
    // Top-left corner and size of the glyph in the atlas.
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    // Offset from the pen to the glyph's top-left corner when drawn.
    int xoff = 0;
    int yoff = 0;
    // How far the pen moves right after the glyph.
    int advance = 0;

    // The glyph's rectangle in the atlas.
    SDL_Rect rect() const { return SDL_Rect{x, y, width, height}; }

    // Reads a glyph file: character code -> glyph. Raises GlyphFileError when
    // the file cannot be opened or read or holds a malformed "char" line.
    static std::unordered_map<int, CharPosition> parse(const std::string& filename);
};

// Glyphs and their atlas. The atlas texture belongs to the caller.
struct Font {
    std::unordered_map<int, CharPosition> data;
    SDL_Texture* img = nullptr;
};

// A box that draws words and inline images line by line from its pen
// position. The caller collects a word's characters in `wordBuffer` (keeping
// `wordLength`, `wordWidth` and `wordHeight`), decides where words end and
// where lines break, and calls flush() to draw the word.
//
// When the box goes out of scope it flushes, so a pending word is drawn. An
// error of that last flush reaches the caller, unless the scope is already
// being left by an exception, which then goes on instead.
//
// A box is not copied: each copy would draw the pending word again.
template <bool Flag> struct TextBoxTemplate {
    static_assert(Flag, "only the variant true of the text box exists");

    SDL_Rect rect;                  // the box: left, top, width, height
    SDL_Renderer* dest;             // where to draw
    Font font;                      // glyphs and atlas
    int scale = 1000;               // glyph scale in thousandths (1000: atlas size)
    std::span<char32_t> wordBuffer; // the caller's storage for the pending word
    std::uint32_t wordLength = 0;   // characters of the pending word
    std::uint32_t wordWidth = 0;    // width of the pending word
    std::uint32_t wordHeight = 0;   // height of the pending word
    int x;                          // the pen
    int y;
    std::uint32_t lineHeight = 0; // height of the current line

    // A box over r with the pen at its top-left corner, drawing to ren with
    // font f and collecting words in b.
    TextBoxTemplate(SDL_Renderer* ren, SDL_Rect r, Font f, std::span<char32_t> b);
    ~TextBoxTemplate() noexcept(false);
    TextBoxTemplate(const TextBoxTemplate&) = delete;
    TextBoxTemplate& operator=(const TextBoxTemplate&) = delete;

    // Starts a new line: y moves down by the current line's height, x goes
    // back to the left edge, and the new line starts with the height of a
    // descending lower-case g (scaled) plus 2 pixels. A font without a g
    // measures its question mark instead.
    void advanceLine();

    // Draws the pending word and forgets it; the line becomes at least as
    // high as the word.
    void flush();

    // Draws one glyph at the pen and moves the pen right by its advance.
    // Nothing happens while the pen is below the box. A glyph that moves the
    // pen past the box's right edge raises TextBoxError after it is drawn.
    void drawChar(char32_t ch);

    // Draws srcRect of texture unscaled, inline with the text, 1 pixel right
    // of and 2 pixels below the pen, after the pending word; starts a new line
    // first when the image does not fit on this one.
    void drawImage(SDL_Texture* texture, SDL_Rect srcRect);

    // The font's glyph for ch, or the question mark's when it has none.
    CharPosition dataOf(char32_t ch) const;

    // a scaled by `scale` thousandths, truncated toward zero.
    int scaleVal(int a) const;

  private:
    int uncaughtAtStart_;
};

extern template struct TextBoxTemplate<true>;

} // namespace zarvo
