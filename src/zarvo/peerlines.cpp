/*
 * Rate-limits peer-caused console lines in one-second windows. admit judges each line, first
 * closing a window that has lasted a second; a window opens with the first line offered and counts
 * lines printed and held, by source and in all. endSecondIfOver closes it and prints one summary
 * when anything was held, and tick lets a frame close it after lines stop.
 */
#include "zarvo/peerlines.hpp"

#include <chrono>
#include <iostream>
#include <utility>

namespace zarvo {

namespace {

constexpr std::uint64_t secondMs = 1000;

std::uint64_t steadyMs() {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
}

} // namespace

void PeerLines::limit(Limits limits, Clock clock) {
    limits_ = limits;
    // An empty clock is replaced by the steady clock in milliseconds.
    clock_ = clock ? std::move(clock) : Clock(steadyMs);
    second_ = {};
}

void PeerLines::unlimit() {
    limits_.reset();
    clock_ = nullptr;
    second_ = {};
}

bool PeerLines::admit(const std::string& source) {
    if (!limits_) {
        return true;
    }
    const std::uint64_t now = clock_();
    // Closing an old window first means a line arriving after a pause is judged against a fresh
    // one.
    endSecondIfOver(now);
    Second& second = second_;
    if (!second.open) {
        second.open = true;
        second.start = now;
    }
    int& bySource = second.printedBy[source];
    // With gameLimits {3, 10}, a fourth line about one source within the second is held, as is an
    // eleventh line in all.
    if (bySource < limits_->perSource && second.printed < limits_->total) {
        ++bySource;
        ++second.printed;
        return true;
    }
    ++second.held;
    ++second.heldBy[source];
    return false;
}

void PeerLines::tick() {
    if (limits_ && second_.open) {
        endSecondIfOver(clock_());
    }
}

void PeerLines::endSecondIfOver(std::uint64_t now) {
    if (!second_.open || now - second_.start < secondMs) {
        return;
    }
    // The window is taken and reset in one step, so the next line opens a new one.
    const Second second = std::exchange(second_, {});
    if (second.held == 0) {
        return;
    }
    std::string line = "Held back " + std::to_string(second.held) +
                       (second.held == 1 ? " console line" : " console lines") + " about ";
    if (second.heldBy.size() == 1) {
        line += second.heldBy.begin()->first;
    } else {
        // The source with the most; of several alike, the first by name.
        auto most = second.heldBy.begin();
        // The map is ordered by name and only a strictly larger count replaces most, so ties go to
        // the first name.
        for (auto it = second.heldBy.begin(); it != second.heldBy.end(); ++it) {
            if (it->second > most->second) {
                most = it;
            }
        }
        line += std::to_string(second.heldBy.size()) + " peers, most about " + most->first + " (" +
                std::to_string(most->second) + ")";
    }
    printLine(line);
}

void PeerLines::printLine(const std::string& line) {
    std::cout << line << std::endl;
}

PeerLines& peerLines() {
    static PeerLines lines;
    return lines;
}

std::string connectionSource(int connectionId) {
    return "connection " + std::to_string(connectionId);
}

} // namespace zarvo
