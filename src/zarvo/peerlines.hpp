// Console lines that peers cause: what a connection sent that could not be
// used, how it went, why it was refused. A stranger decides how many of those
// there are, so while limits are set they are bounded: a few a second per
// source (a connection, or an address not yet given an id) and a few more in
// all. What is held back is counted, and once a second one line says how many
// lines were held back and about whom. Lines about the local player and the
// match's own events never come through here.
//
// A limit that is never reached changes nothing: every line prints as it is,
// at once. Without limits (the default, for tools and tests that read every
// line) every line prints.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>

namespace zarvo {

class PeerLines {
  public:
    struct Limits {
        int perSource; // lines a second about one source
        int total;     // lines a second about all of them together
    };
    // What the game uses: a line that prints a whole payload is over 1 KB,
    // so ten a second stay near 10 KB a second.
    static constexpr Limits gameLimits{3, 10};
    // Milliseconds of a monotonic clock.
    using Clock = std::function<std::uint64_t()>;

    // From now on lines are bounded by limits, measured on clock (the
    // steady clock when none is given). Starts a new second.
    void limit(Limits limits, Clock clock = {});
    // Every line prints again; what was held back is forgotten.
    void unlimit();
    bool limited() const { return limits_.has_value(); }

    // Prints the line that makeLine returns, about source ("connection 7",
    // "address 10.0.0.5"), when the limits allow it; otherwise counts it.
    // makeLine is called only for a line that prints.
    template <class MakeLine> void print(const std::string& source, MakeLine&& makeLine) {
        if (admit(source)) {
            printLine(makeLine());
        }
    }
    // Ends the current second once it has passed: prints the line about what
    // was held back, if anything was. Called once a frame, so that the count
    // comes even when the lines stop.
    void tick();

  private:
    // The second that began with the first line offered after the last one
    // ended; none is open while no line comes.
    struct Second {
        bool open = false;
        std::uint64_t start = 0;
        int printed = 0;
        std::map<std::string, int> printedBy;
        int held = 0;
        std::map<std::string, int> heldBy;
    };

    bool admit(const std::string& source);
    void endSecondIfOver(std::uint64_t now);
    static void printLine(const std::string& line);

    std::optional<Limits> limits_;
    Clock clock_;
    Second second_;
};

// The process's peer lines.
PeerLines& peerLines();

// "connection 7": the source of lines about a connection with an id.
std::string connectionSource(int connectionId);

// Prints the line that makeLine returns, about the connection with that id,
// within the process's limits.
template <class MakeLine> void printAboutConnection(int connectionId, MakeLine&& makeLine) {
    peerLines().print(connectionSource(connectionId), std::forward<MakeLine>(makeLine));
}

} // namespace zarvo
