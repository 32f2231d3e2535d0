// Feeds arbitrary bytes to the SDLang reader. Any input must either parse or
// raise the reader's own error; a crash, a sanitizer report or another
// exception is a fault.
#include "zarvo/data/sdlang.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        zarvo::data::sdlang::Tag root = zarvo::data::sdlang::parseSource(text, "fuzz.sdl");
        // Walk the queries the loader uses over the whole tree.
        std::size_t stack = 0;
        const zarvo::data::sdlang::Tag* tag = &root;
        while (tag != nullptr && stack < 1000) {
            (void)tag->getValue<std::int32_t>(0);
            (void)tag->getValue<double>(0.0);
            (void)tag->getValue<std::string>("");
            (void)tag->getValue<bool>(false);
            (void)tag->getTag(tag->getName());
            std::vector<const zarvo::data::sdlang::Tag*> children = tag->defaultChildren();
            tag = children.empty() ? nullptr : children.back();
            ++stack;
        }
    } catch (const zarvo::data::sdlang::ParseError&) {
        // malformed input is expected
    }
    return 0;
}
