// Prints the world fingerprint after every tick of the scripted match, one
// hexadecimal value per line, so that builds and processes can be compared.
// Usage: match_fingerprints OUTPUT [ticks]   (run where data/ is, the run folder)

#include "scriptedmatch.hpp"

#include <exception>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
    try {
        if (argc < 2) {
            std::cerr << "usage: match_fingerprints OUTPUT [ticks]" << std::endl;
            return 2;
        }
        const int ticks = argc > 2 ? std::stoi(argv[2]) : 600;
        // The simulation prints its own diagnostic lines on standard output,
        // so the fingerprints go to a file of their own.
        std::ofstream out(argv[1]);
        for (std::uint64_t print : zarvo::tools::runStandardMatch(ticks)) {
            out << std::hex << std::setw(16) << std::setfill('0') << print << '\n';
        }
        out.close();
        if (!out) {
            std::cerr << "error: cannot write " << argv[1] << std::endl;
            return 1;
        }
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "error: " << e.what() << std::endl;
        return 1;
    }
}
