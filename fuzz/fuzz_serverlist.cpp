// Feeds arbitrary bytes to the server list's reply reader and its row texts,
// and checks what must hold:
//
// - Reply: the input either parses into games or raises BadServerList (any
//   other exception is a fault). Every game's address and name is valid
//   UTF-8. Writing the games back as a list reply, in both of the JSON
//   writer's forms (UTF-8 as it is, or escaped to ASCII), and reading that
//   again gives the same games.
// - Row texts, for every parsed game and for raw texts cut from the input
//   (so also for texts that are not UTF-8): with A the address and N the name,
//   each up to its first zero byte, the row is cut(R, 256) where R is A padded
//   with blanks on the left to 16 bytes, one blank and cut(N, 30); it fits a
//   label's 256-byte buffer whole.
// - Cuts, cut(T, limit) for a text T longer than limit bytes: a prefix of T
//   of at least limit - 3 bytes that ends inside no well-formed UTF-8
//   sequence of T. When T is valid UTF-8, the cut is exactly its longest
//   prefix of whole characters that fits the limit, checked against a decoder
//   of this file. Texts that fit are kept whole.
//
// Input: the whole input is the reply body. For the raw texts, byte 0 gives
// the address's length (times two, so that addresses run past the label's
// 256 bytes), taken from byte 1 on; the rest is the name.
#include "zarvo/ui/base.hpp"
#include "zarvo/ui/serverlist.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using zarvo::ui::ServerInfo;

void check(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "fuzz_serverlist: %s\n", what);
        std::abort();
    }
}

// The length of the well-formed UTF-8 sequence (RFC 3629: no overlong forms,
// no surrogates, nothing above U+10FFFF) that starts at text[at], or none.
std::optional<std::size_t> wellFormedAt(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char b0 = byte(at);
    std::size_t length = 0;
    unsigned char low = 0x80; // bounds of the second byte
    unsigned char high = 0xBF;
    if (b0 < 0x80) {
        return 1;
    } else if (b0 >= 0xC2 && b0 <= 0xDF) {
        length = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        length = 3;
        low = b0 == 0xE0 ? 0xA0 : 0x80;
        high = b0 == 0xED ? 0x9F : 0xBF;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        length = 4;
        low = b0 == 0xF0 ? 0x90 : 0x80;
        high = b0 == 0xF4 ? 0x8F : 0xBF;
    } else {
        return std::nullopt;
    }
    if (at + length > text.size() || byte(at + 1) < low || byte(at + 1) > high) {
        return std::nullopt;
    }
    for (std::size_t i = 2; i < length; ++i) {
        if (byte(at + i) < 0x80 || byte(at + i) > 0xBF) {
            return std::nullopt;
        }
    }
    return length;
}

bool isValidUtf8(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        const auto length = wellFormedAt(text, at);
        if (!length) {
            return false;
        }
        at += *length;
    }
    return true;
}

// The longest prefix of whole characters of valid UTF-8 text within limit
// bytes.
std::string_view wholeCharacters(std::string_view text, std::size_t limit) {
    std::size_t end = 0;
    while (end < text.size()) {
        const std::size_t length = *wellFormedAt(text, end);
        if (end + length > limit) {
            break;
        }
        end += length;
    }
    return text.substr(0, end);
}

// cut is what became of text under a byte limit: see the top of the file.
void checkCut(std::string_view text, std::string_view cut, std::size_t limit) {
    check(text.substr(0, cut.size()) == cut, "a cut text is no prefix of the text");
    if (text.size() <= limit) {
        check(cut.size() == text.size(), "a text that fits was cut");
        return;
    }
    check(cut.size() <= limit, "a cut text is over its limit");
    check(cut.size() + 3 >= limit, "a cut went back more than three bytes");
    for (std::size_t start = cut.size() >= 3 ? cut.size() - 3 : 0; start < cut.size(); ++start) {
        const auto length = wellFormedAt(text, start);
        check(!length || start + *length <= cut.size(), "a cut splits a character");
    }
    if (isValidUtf8(text)) {
        check(cut == wholeCharacters(text, limit), "a cut of UTF-8 text is not the longest fit");
    }
}

std::string_view upToZero(const std::string& text) {
    return std::string_view(text.c_str());
}

void checkRow(const ServerInfo& server) {
    const std::string_view ip = upToZero(server.ip);
    const std::string_view name = upToZero(server.name);

    // The name's cut alone: without an address the row stays far below the
    // label's limit.
    const std::string nameOnly = zarvo::ui::rowText({"", server.name});
    const std::string blankAddress(17, ' ');
    check(nameOnly.substr(0, 17) == blankAddress, "a row does not start with its address");
    const std::string_view nameShown = std::string_view(nameOnly).substr(17);
    checkCut(name, nameShown, 30);

    // The whole row: the padded address, a blank and that name, cut to the
    // label's buffer, which it fits whole.
    const std::string row = zarvo::ui::rowText(server);
    std::string full(ip.size() < 16 ? 16 - ip.size() : 0, ' ');
    full += ip;
    full += ' ';
    full += nameShown;
    checkCut(full, row, zarvo::ui::CharBuffer::capacity);
    zarvo::ui::CharBuffer label;
    label.write(row);
    check(label.data() == row, "a row text does not fit its label's buffer");
}

std::string encode(const std::vector<ServerInfo>& servers, bool asciiOnly) {
    nlohmann::json list = nlohmann::json::array();
    for (const ServerInfo& server : servers) {
        list.push_back({{"ip", server.ip}, {"name", server.name}});
    }
    return nlohmann::json{{"servers", list}}.dump(-1, ' ', asciiOnly);
}

bool sameGames(const std::vector<ServerInfo>& a, const std::vector<ServerInfo>& b) {
    return std::equal(
        a.begin(), a.end(), b.begin(), b.end(),
        [](const ServerInfo& x, const ServerInfo& y) { return x.ip == y.ip && x.name == y.name; });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    std::optional<std::vector<ServerInfo>> servers;
    try {
        servers = zarvo::ui::parseServerList(input);
    } catch (const zarvo::ui::BadServerList&) {
        // not a list reply
    }
    if (servers) {
        for (const ServerInfo& server : *servers) {
            check(isValidUtf8(server.ip) && isValidUtf8(server.name),
                  "a parsed text is not valid UTF-8");
            checkRow(server);
        }
        for (bool asciiOnly : {false, true}) {
            check(sameGames(zarvo::ui::parseServerList(encode(*servers, asciiOnly)), *servers),
                  "games written back and read again differ");
        }
    }

    if (size > 0) {
        const std::size_t ipBytes = std::min<std::size_t>(2 * data[0], size - 1);
        checkRow({std::string(input.substr(1, ipBytes)), std::string(input.substr(1 + ipBytes))});
    }
    return 0;
}
