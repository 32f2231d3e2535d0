// Feeds arbitrary bytes to the SDLang reader and, when they parse, to the
// content loader's reading and checking steps. Any input must either be read
// or raise the reader's or the loader's own error; a crash, a sanitizer report
// or another exception is a fault.
#include "zarvo/data/loader.hpp"
#include "zarvo/data/sdlang.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace sdl = zarvo::data::sdlang;

// Runs the loader's queries over every tag of the tree.
void walk(const sdl::Tag& root) {
    std::vector<const sdl::Tag*> pending{&root};
    while (!pending.empty()) {
        const sdl::Tag* tag = pending.back();
        pending.pop_back();
        (void)tag->getValue<std::int32_t>(0);
        (void)tag->getValue<double>(0.0);
        (void)tag->getValue<std::string>("");
        (void)tag->getValue<bool>(false);
        (void)tag->getTag(tag->getName());
        for (const sdl::Tag* child : tag->defaultChildren()) {
            pending.push_back(child);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    sdl::Tag root;
    try {
        root = sdl::parseSource(text, "fuzz.sdl");
    } catch (const sdl::ParseError&) {
        return 0; // malformed input is expected
    }
    walk(root);
    try {
        zarvo::data::validateDefinitions(zarvo::data::readDefinitions(root));
    } catch (const sdl::TagNotFound&) {
        // a missing section
    } catch (const zarvo::data::ContentError&) {
        // a misnamed section child or content the game cannot run with
    }
    return 0;
}
