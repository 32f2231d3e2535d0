// Program entry: runs the game and reports whatever error ends it.
#include "zarvo/mainloop.hpp"

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>
#include <typeinfo>
#include <vector>

namespace {

// The readable name of an exception's dynamic type.
std::string typeName(const std::exception& e) {
    const char* mangled = typeid(e).name();
    int status = 0;
    char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    std::string name = status == 0 && demangled != nullptr ? demangled : mangled;
    std::free(demangled);
    return name;
}

} // namespace

int main(int argc, char** argv) {
    try {
        return zarvo::main(std::vector<std::string>(argv + std::min(argc, 1), argv + argc));
    } catch (const std::exception& e) {
        std::cerr << typeName(e) << ": " << e.what() << std::endl;
        return 1;
    } catch (...) {
        std::cerr << "unknown exception" << std::endl;
        return 1;
    }
}
