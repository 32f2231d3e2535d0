// Bitmap font: glyph file reader and text box.
#include "zarvo/bitfont.hpp"

#include <pelmsdl/video.hpp>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstring>
#include <exception>
#include <fstream>
#include <limits>
#include <string_view>

namespace zarvo {

namespace {

// The six characters isspace accepts in the C locale; columns are trimmed of them.
constexpr std::string_view whitespace = " \t\r\n\v\f";

// One fixed column of a "char" line.
struct Column {
    // 0-based character offset into the line.
    std::size_t begin;
    std::size_t end; // exclusive
    const char* name;
};

// The code sits at offsets 8 to 11; error messages print begin and the exclusive end, here "8 to
// 12".
constexpr Column codeColumn{8, 12, "character code"};
constexpr Column glyphColumns[] = {
    {15, 18, "x"},    {23, 26, "y"},    {35, 38, "width"},   {48, 51, "height"},
    {62, 65, "xoff"}, {76, 79, "yoff"}, {91, 94, "advance"},
};
// A shorter "char" line is refused before any column is read, so every substr starts inside the
// line.
constexpr std::size_t lineLength = 94; // the end of the last column

std::string where(const std::string& filename, std::size_t lineNumber) {
    return "glyph file \"" + filename + "\", line " + std::to_string(lineNumber) + ": ";
}

// A column's text, trimmed, as a decimal integer with an optional sign. The
// columns are at most four characters wide, so the value always fits.
int readColumn(const std::string& line, Column column, const std::string& filename,
               std::size_t lineNumber) {
    std::string_view text(line);
    // Widths are end - begin: 4 for the code column, 3 for each glyph column.
    text = text.substr(column.begin, column.end - column.begin);
    std::string_view raw = text;
    // An all-blank column trims to empty and is reported as not a number.
    std::size_t first = text.find_first_not_of(whitespace);
    text = first == std::string_view::npos
               ? std::string_view()
               : text.substr(first, text.find_last_not_of(whitespace) - first + 1);
    bool negative = false;
    std::string_view digits = text;
    if (!digits.empty() && (digits.front() == '-' || digits.front() == '+')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    // Example: "  -12" trims to "-12", sets negative and leaves digits "12"; "+" alone or "1 2"
    // fail.
    bool number = !digits.empty() && std::all_of(digits.begin(), digits.end(),
                                                 [](char c) { return c >= '0' && c <= '9'; });
    if (!number) {
        throw GlyphFileError(where(filename, lineNumber) + "the " + column.name + " (columns " +
                             std::to_string(column.begin) + " to " + std::to_string(column.end) +
                             ") is not a number: \"" + std::string(raw) + "\"");
    }
    // At most four digits, so value stays at most 9999 and the loop cannot overflow.
    int value = 0;
    for (char c : digits) {
        value = value * 10 + (c - '0');
    }
    return negative ? -value : value;
}

} // namespace

std::unordered_map<int, CharPosition> CharPosition::parse(const std::string& filename) {
    // Binary mode keeps a trailing \r in each line; on a long enough line it lies past the last
    // column or is trimmed as whitespace.
    std::ifstream in(filename, std::ios::binary);
    if (!in) {
        throw GlyphFileError("cannot open glyph file \"" + filename +
                             "\": " + std::strerror(errno));
    }
    std::unordered_map<int, CharPosition> glyphs;
    std::string line;
    std::size_t lineNumber = 0;
    // lineNumber counts every line, skipped ones too, so messages point at the file's own lines.
    while (std::getline(in, line)) {
        ++lineNumber;
        // Lines are matched by prefix: those starting with "char" are read, those starting with
        // "chars" and all others are skipped.
        if (!line.starts_with("char") || line.starts_with("chars")) {
            continue;
        }
        if (line.size() < lineLength) {
            throw GlyphFileError(where(filename, lineNumber) + "a \"char\" line needs " +
                                 std::to_string(lineLength) + " characters, this one has " +
                                 std::to_string(line.size()));
        }
        int code = readColumn(line, codeColumn, filename, lineNumber);
        // One slot per glyph column, filled in the order x, y, width, height, xoff, yoff, advance.
        int values[std::size(glyphColumns)];
        for (std::size_t i = 0; i < std::size(glyphColumns); ++i) {
            values[i] = readColumn(line, glyphColumns[i], filename, lineNumber);
        }
        // A repeated code overwrites the earlier entry: the last "char" line for a code wins.
        glyphs[code] = CharPosition{values[0], values[1], values[2], values[3],
                                    values[4], values[5], values[6]};
    }
    // getline sets failbit at end of file, the normal way out of the loop; only badbit means a
    // read error.
    if (in.bad()) {
        throw GlyphFileError("cannot read glyph file \"" + filename + "\" after line " +
                             std::to_string(lineNumber));
    }
    return glyphs;
}

// uncaughtAtStart_ records how many exceptions are in flight when the box is made, so the
// destructor can tell a box being unwound by a new exception from one built inside a handler.
template <bool Flag>
TextBoxTemplate<Flag>::TextBoxTemplate(SDL_Renderer* ren, SDL_Rect r, Font f, std::span<char32_t> b)
    : rect(r), dest(ren), font(std::move(f)), wordBuffer(b), x(r.x), y(r.y),
      uncaughtAtStart_(std::uncaught_exceptions()) {}

// noexcept(false) lets the final flush raise TextBoxError or SDLException out of an ordinary scope
// end.
template <bool Flag> TextBoxTemplate<Flag>::~TextBoxTemplate() noexcept(false) {
    if (std::uncaught_exceptions() > uncaughtAtStart_) {
        // The scope is being left by an exception: that one goes on, and a
        // second error from this last flush would end the program.
        try {
            flush();
        } catch (...) {
        }
        return;
    }
    flush();
}

template <bool Flag> void TextBoxTemplate<Flag>::advanceLine() {
    // y moves by the height of the line just finished; the new lineHeight starts from the 'g'
    // glyph: with height 10, yoff 3 and scale 1000 it is 13 + 2 = 15.
    y += lineHeight;
    x = rect.x;
    CharPosition g = dataOf(U'g');
    lineHeight = static_cast<std::uint32_t>(scaleVal(g.height + g.yoff) + 2);
}

template <bool Flag> void TextBoxTemplate<Flag>::flush() {
    // flush does not break lines: the whole word is drawn at the pen, so a word that runs past the
    // right edge raises from drawChar.
    assert(wordLength <= wordBuffer.size());
    // lineHeight only grows here, taking the pending word's height before its characters are
    // drawn.
    lineHeight = std::max(lineHeight, wordHeight);
    for (std::uint32_t i = 0; i < wordLength; ++i) {
        drawChar(wordBuffer[i]);
    }
    wordWidth = 0;
    wordHeight = 0;
    wordLength = 0;
}

template <bool Flag> void TextBoxTemplate<Flag>::drawChar(char32_t ch) {
    // A pen below the box drops the character without moving x; a pen exactly at rect.y + rect.h
    // still draws.
    if (y > rect.y + rect.h) {
        return; // below the box: dropped
    }
    CharPosition g = dataOf(ch);
    // The glyph's offsets and size all pass through scaleVal, so the source rectangle is stretched
    // by the scale.
    pelmsdl::renderCopy(dest, font.img, g.rect(),
                        SDL_Rect{x + scaleVal(g.xoff), y + scaleVal(g.yoff), scaleVal(g.width),
                                 scaleVal(g.height)});
    x += scaleVal(g.advance);
    // The test follows the move, so the glyph that crosses the edge has already been drawn when
    // the error is raised.
    if (x > rect.x + rect.w) {
        throw TextBoxError("character " + std::to_string(static_cast<std::uint32_t>(ch)) +
                           " moves the pen to " + std::to_string(x) +
                           ", past the right edge of its box at " +
                           std::to_string(rect.x + rect.w));
    }
}

template <bool Flag> void TextBoxTemplate<Flag>::drawImage(SDL_Texture* texture, SDL_Rect srcRect) {
    // Flushing first puts any pending word before the image on the line.
    flush();
    // The image takes its width plus 2 pixels; in a box at x 0 and w 100 with the pen at 80, a
    // 20-pixel image needs 102 and moves to a new line.
    if (x + srcRect.w + 2 > rect.x + rect.w) {
        advanceLine();
    }
    pelmsdl::renderCopy(dest, texture, srcRect, x + 1, y + 2);
    x += srcRect.w + 2;
    // The height plus 4 covers the 2-pixel drop at y + 2 and 2 more below; it joins lineHeight at
    // the next flush.
    wordHeight = std::max(wordHeight, static_cast<std::uint32_t>(srcRect.h + 4));
}

// Lookup order: the character's own glyph, then '?', then TextBoxError.
template <bool Flag> CharPosition TextBoxTemplate<Flag>::dataOf(char32_t ch) const {
    // Codes beyond the int range have no glyph of their own.
    if (ch <= static_cast<char32_t>(std::numeric_limits<int>::max())) {
        auto found = font.data.find(static_cast<int>(ch));
        if (found != font.data.end()) {
            return found->second;
        }
    }
    auto found = font.data.find('?');
    if (found == font.data.end()) {
        throw TextBoxError("the font has no glyph for character " +
                           std::to_string(static_cast<std::uint32_t>(ch)) +
                           " and no question mark to draw instead");
    }
    return found->second;
}

template <bool Flag> int TextBoxTemplate<Flag>::scaleVal(int a) const {
    // A 32-bit product that wraps rather than overflowing.
    int product =
        static_cast<int>(static_cast<std::uint32_t>(scale) * static_cast<std::uint32_t>(a));
    // scale is in thousandths: 1500 turns 10 into 15, and division truncates toward zero, so -3
    // becomes -4500 / 1000 = -4.
    return product / 1000;
}

// The member definitions live in this file, so this instantiation is what makes
// TextBoxTemplate<true> usable from other files.
template struct TextBoxTemplate<true>;

} // namespace zarvo
