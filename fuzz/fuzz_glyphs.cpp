// Reads arbitrary glyph files of the bitmap font and compares the reader with
// a model of the format written here, line by line:
//
//  - a file is rejected exactly when one of its "char" lines is malformed
//    (shorter than 94 characters, or a column that holds no number), and the
//    error names the file and the first such line;
//  - a file that is read gives exactly the glyphs of the model (a later line
//    for a character code replacing the earlier one);
//  - every glyph read, written again as a "char" line of the usual layout and
//    read back, comes out unchanged.
//
// Input: the bytes of the glyph file. Each input is written to one file made
// at start in the temporary folder, since the reader takes a file name.
#include "zarvo/bitfont.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <unistd.h>

namespace {

using zarvo::CharPosition;
using zarvo::GlyphFileError;

using Glyphs = std::map<int, CharPosition>;

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "fuzz_glyphs: %s\n", what.c_str());
    std::abort();
}

// The file every input is written to: a descriptor kept open on a file that
// has no name in any folder, so that nothing is left behind however the run
// ends, and the name under which the reader opens it.
int fileDescriptor = -1;
std::string& filePath() {
    static std::string path;
    return path;
}

void writeFile(std::string_view text) {
    bool written = ftruncate(fileDescriptor, 0) == 0;
    std::size_t done = 0;
    while (written && done < text.size()) {
        const ssize_t n = pwrite(fileDescriptor, text.data() + done, text.size() - done,
                                 static_cast<off_t>(done));
        written = n > 0;
        done += written ? static_cast<std::size_t>(n) : 0;
    }
    if (!written) {
        fail("cannot write " + filePath());
    }
}

// ---- the model of the format ------------------------------------------------

// The columns of a "char" line: 0-based, end exclusive; the code first, then
// x, y, width, height, xoff, yoff, advance.
struct Column {
    std::size_t begin;
    std::size_t end;
};
constexpr Column columns[8] = {{8, 12},  {15, 18}, {23, 26}, {35, 38},
                               {48, 51}, {62, 65}, {76, 79}, {91, 94}};
constexpr std::size_t charLineLength = 94;

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The column's number: blanks around it, an optional sign, at least one digit
// and nothing else.
std::optional<int> numberIn(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isBlank(text.back())) {
        text.remove_suffix(1);
    }
    int sign = 1;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        sign = text.front() == '-' ? -1 : 1;
        text.remove_prefix(1);
    }
    if (text.empty()) {
        return std::nullopt;
    }
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + (c - '0');
    }
    return sign * value;
}

struct Model {
    Glyphs glyphs;
    std::size_t firstBadLine = 0; // 1-based; 0: none
};

Model model(std::string_view file) {
    Model result;
    std::size_t lineNumber = 0;
    while (!file.empty()) {
        const std::size_t feed = file.find('\n');
        const std::string_view line = file.substr(0, feed);
        file = feed == std::string_view::npos ? std::string_view() : file.substr(feed + 1);
        ++lineNumber;
        if (line.substr(0, 4) != "char" || line.substr(0, 5) == "chars") {
            continue;
        }
        std::optional<int> values[8];
        bool wellFormed = line.size() >= charLineLength;
        for (std::size_t i = 0; wellFormed && i < 8; ++i) {
            values[i] = numberIn(line.substr(columns[i].begin, columns[i].end - columns[i].begin));
            wellFormed = values[i].has_value();
        }
        if (!wellFormed) {
            result.firstBadLine = lineNumber;
            return result;
        }
        result.glyphs[*values[0]] = CharPosition{*values[1], *values[2], *values[3], *values[4],
                                                 *values[5], *values[6], *values[7]};
    }
    return result;
}

// ---- checks --------------------------------------------------------------------

std::string describe(const Glyphs& glyphs) {
    std::string text;
    for (const auto& [code, g] : glyphs) {
        text += " " + std::to_string(code) + ":{" + std::to_string(g.x) + "," +
                std::to_string(g.y) + "," + std::to_string(g.width) + "," +
                std::to_string(g.height) + "," + std::to_string(g.xoff) + "," +
                std::to_string(g.yoff) + "," + std::to_string(g.advance) + "}";
    }
    return text;
}

bool equal(const CharPosition& a, const CharPosition& b) {
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height &&
           a.xoff == b.xoff && a.yoff == b.yoff && a.advance == b.advance;
}

bool equal(const Glyphs& a, const Glyphs& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j) {
        if (i->first != j->first || !equal(i->second, j->second)) {
            return false;
        }
    }
    return true;
}

Glyphs parse() {
    const auto read = CharPosition::parse(filePath());
    return Glyphs(read.begin(), read.end());
}

// A "char" line in the usual layout: each key word ends where its column
// begins, each value stands left-aligned in its column.
std::string charLine(int code, const CharPosition& g) {
    static const char* const words[8] = {
        "char id=", "x=", "y=", "width=", "height=", "xoffset=", "yoffset=", "xadvance="};
    const int values[8] = {code, g.x, g.y, g.width, g.height, g.xoff, g.yoff, g.advance};
    std::string line(charLineLength, ' ');
    for (std::size_t i = 0; i < 8; ++i) {
        const std::string word = words[i];
        const std::string value = std::to_string(values[i]);
        if (value.size() > columns[i].end - columns[i].begin) {
            fail("glyph value " + value + " cannot have been read from its column");
        }
        line.replace(columns[i].begin - word.size(), word.size(), word);
        line.replace(columns[i].begin, value.size(), value);
    }
    return line + " page=0  chnl=15";
}

// The message names the file and, after it, the line.
void checkNamesFileAndLine(const std::string& message, std::size_t line) {
    const std::size_t file = message.find(filePath());
    if (file == std::string::npos) {
        fail("the error does not name the file: " + message);
    }
    const std::size_t word = message.find("line ", file + filePath().size());
    std::size_t end = word == std::string::npos ? word : word + 5;
    while (end != std::string::npos && end < message.size() && message[end] >= '0' &&
           message[end] <= '9') {
        ++end;
    }
    if (word == std::string::npos || end == word + 5 ||
        message.substr(word + 5, end - word - 5) != std::to_string(line)) {
        fail("the error does not name line " + std::to_string(line) +
             ", the first malformed one: " + message);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
    // A folder in memory where there is one: the file is written twice per
    // input.
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::is_directory("/dev/shm", error)
                                             ? std::filesystem::path("/dev/shm")
                                             : std::filesystem::temp_directory_path();
    std::string path = (folder / "zorquil_fuzz_glyphs_XXXXXX").string();
    fileDescriptor = mkstemp(path.data());
    if (fileDescriptor < 0) {
        fail("cannot make a file in " + folder.string());
    }
    unlink(path.c_str());
    filePath() = "/proc/self/fd/" + std::to_string(fileDescriptor);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view file(reinterpret_cast<const char*>(data), size);
    writeFile(file);
    const Model expected = model(file);

    Glyphs glyphs;
    try {
        glyphs = parse();
    } catch (const GlyphFileError& error) {
        if (expected.firstBadLine == 0) {
            fail(std::string("a well-formed file was rejected: ") + error.what());
        }
        checkNamesFileAndLine(error.what(), expected.firstBadLine);
        return 0;
    }
    if (expected.firstBadLine != 0) {
        fail("a file whose line " + std::to_string(expected.firstBadLine) +
             " is malformed was read as" + describe(glyphs));
    }
    if (!equal(glyphs, expected.glyphs)) {
        fail("read" + describe(glyphs) + " where the lines give" + describe(expected.glyphs));
    }

    std::string again = "info face=\"again\"\nchars count=" + std::to_string(glyphs.size()) + "\n";
    for (const auto& [code, g] : glyphs) {
        again += charLine(code, g) + "\n";
    }
    writeFile(again);
    Glyphs reread;
    try {
        reread = parse();
    } catch (const GlyphFileError& error) {
        fail(std::string("glyphs written again were rejected: ") + error.what());
    }
    if (!equal(reread, glyphs)) {
        fail("glyphs written again read back as" + describe(reread) + " instead of" +
             describe(glyphs));
    }
    return 0;
}
