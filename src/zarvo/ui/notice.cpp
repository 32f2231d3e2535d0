#include "zarvo/ui/notice.hpp"

#include <SDL_ttf.h>

#include <algorithm>
#include <cstddef>
#include <iostream>
#include <utility>

namespace zarvo::ui {

namespace {

bool isContinuationByte(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Bytes taken by the first n code points of s (all of s when it has fewer).
std::size_t prefixBytes(std::string_view s, std::size_t n) {
    std::size_t i = 0;
    for (std::size_t seen = 0; i < s.size(); ++seen) {
        if (seen == n) {
            return i;
        }
        ++i;
        while (i < s.size() && isContinuationByte(s[i])) {
            ++i;
        }
    }
    return i;
}

std::string_view trimBlanks(std::string_view s) {
    while (!s.empty() && s.front() == ' ') {
        s.remove_prefix(1);
    }
    while (!s.empty() && s.back() == ' ') {
        s.remove_suffix(1);
    }
    return s;
}

} // namespace

std::vector<std::string> wrapText(std::string_view message, int width, int maxLines) {
    std::vector<std::string> out;
    if (width < 1 || maxLines < 1) {
        return out;
    }
    const auto w = static_cast<std::size_t>(width);
    std::string_view rest = trimBlanks(message);
    while (!rest.empty() && out.size() < static_cast<std::size_t>(maxLines)) {
        std::size_t fit = prefixBytes(rest, w);
        std::size_t cut = fit;
        if (fit < rest.size()) {
            // Break at the last blank that keeps the line within the width;
            // a word longer than a whole line is broken where the line ends.
            std::size_t blank = rest.substr(0, fit + 1).rfind(' ');
            if (blank != std::string_view::npos && blank > 0) {
                cut = blank;
            }
        }
        out.emplace_back(trimBlanks(rest.substr(0, cut)));
        rest = trimBlanks(rest.substr(cut));
    }
    if (!rest.empty() && maxLines == 1) {
        // One line: keep both ends, since a failure's reason usually comes
        // last.
        std::string_view all = trimBlanks(message);
        std::size_t total = 0;
        for (char ch : all) {
            total += isContinuationByte(ch) ? 0 : 1;
        }
        std::size_t room = w > 3 ? w - 3 : 0;
        std::size_t head = room / 2;
        std::size_t tail = room - head;
        std::string line(all.substr(0, prefixBytes(all, head)));
        line += "...";
        line += all.substr(prefixBytes(all, total - tail));
        out.back() = line.substr(0, prefixBytes(line, w));
    } else if (!rest.empty()) {
        std::string& last = out.back();
        std::size_t keep = w > 3 ? prefixBytes(last, w - 3) : 0;
        last = std::string(trimBlanks(std::string_view(last).substr(0, keep))) + "...";
        last = last.substr(0, prefixBytes(last, w));
    }
    return out;
}

void Notice::show(std::string message) {
    std::cout << message << std::endl;
    text = std::move(message);
}

void Notice::draw(SDL_Renderer* display, SDL_Rect box, int maxLines) {
    if (text.empty() || font == nullptr) {
        return;
    }
    // The UI font is monospaced: one glyph's advance gives the line width in
    // characters.
    int charWidth = 0, charHeight = 0;
    if (TTF_SizeUTF8(font, "M", &charWidth, &charHeight) != 0 || charWidth <= 0) {
        return;
    }
    int lineSkip = std::max(1, TTF_FontLineSkip(font));
    int fitting = std::min(maxLines, box.h / lineSkip);
    std::vector<std::string> wrapped = wrapText(text, box.w / charWidth, std::max(1, fitting));
    lines.resize(wrapped.size());
    int blockHeight = static_cast<int>(wrapped.size()) * lineSkip;
    int top = box.y + std::max(0, (box.h - blockHeight) / 2);
    for (std::size_t i = 0; i < wrapped.size(); ++i) {
        Label& line = lines[i];
        line.x = box.x;
        line.y = top + static_cast<int>(i) * lineSkip;
        line.reset();
        line.charBuffer.write(wrapped[i]);
        line.draw(display);
    }
}

} // namespace zarvo::ui
