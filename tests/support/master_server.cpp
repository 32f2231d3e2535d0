/*
 * Runs the Python master-server script as a child process and talks to it in JSON lines over two
 * pipes: commands go to its standard input, and each one is answered by one line on its standard
 * output. The constructor starts python3 with the code and lifetime options, then waits for the
 * first line, which names the port and the CA file. stop closes the command pipe, reaps the child
 * and closes the reply pipe, and the destructor calls it. readLine keeps partial reads in
 * pending_, so a line split across reads, or several lines in one read, still comes out one line
 * at a time. command writes one line and takes the next reply line, so each command must get
 * exactly one answer or later replies are misread.
 */
#include "support/master_server.hpp"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <stdexcept>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zarvo::testing {

namespace {

// The script lies beside this source file, in the source tree.
std::string scriptPath() {
    // The macro must expand to a string literal, which the compiler joins with the path that
    // follows.
    return ZORQUIL_SOURCE_DIR "/tests/support/master_server.py";
}

// Takes the descriptor by reference and sets it to -1, so a second call, as from stop and then the
// destructor, does nothing.
void closeFd(int& fd) {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

} // namespace

// Delegates with default Options.
MasterServerProcess::MasterServerProcess() : MasterServerProcess(Options{}) {}

MasterServerProcess::MasterServerProcess(Options options) : options_(std::move(options)) {
    // Writing to a child that has ended must not kill the test.
    std::signal(SIGPIPE, SIG_IGN);

    // in carries commands to the child and out carries its replies. O_CLOEXEC keeps the original
    // pipe descriptors out of the child; the dup2 copies onto stdin and stdout drop that flag and
    // survive the exec.
    int in[2];
    int out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) {
        throw std::runtime_error("master server: pipe failed");
    }
    const std::string script = scriptPath();
    const std::string lifetime = std::to_string(options_.lifetimeSeconds);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    // argv points into the strings held by args, so args must stay alive until posix_spawnp
    // returns.
    std::vector<std::string> args{"python3",     script,       "--code",
                                  options_.code, "--lifetime", lifetime};
    std::vector<char*> argv;
    for (auto& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    // posix_spawnp looks up python3 on PATH and returns an error number rather than setting errno.
    const int spawned = ::posix_spawnp(&pid_, "python3", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        pid_ = -1;
        ::close(in[0]);
        ::close(in[1]);
        ::close(out[0]);
        ::close(out[1]);
        throw std::runtime_error("master server: python3 could not be started");
    }
    ::close(in[0]);
    ::close(out[1]);
    // The parent keeps only the write end of in and the read end of out. Its copies of the child's
    // ends are closed, so when the child exits, reads from fromChild_ see end of file instead of
    // blocking.
    toChild_ = in[1];
    fromChild_ = out[0];

    try {
        // Making the certificate takes a moment; a loaded machine may take long.
        const auto start = nlohmann::json::parse(readLine(60000));
        // at throws when a key is missing. A constructor that throws never runs the destructor, so
        // the catch stops the child itself before rethrowing.
        port_ = start.at("port").get<std::uint16_t>();
        caFile_ = start.at("ca").get<std::string>();
    } catch (...) {
        stop();
        throw;
    }
}

MasterServerProcess::~MasterServerProcess() {
    stop();
}

void MasterServerProcess::stop() {
    // Closing its command pipe ends the child; it then removes its folder.
    closeFd(toChild_);
    // Polls waitpid every 20 ms for up to 20 seconds, then sends SIGKILL and waits without
    // WNOHANG, so the child is reaped either way.
    if (pid_ > 0) {
        int status = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (::waitpid(pid_, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        pid_ = -1;
    }
    // Closed only after the child has been reaped.
    closeFd(fromChild_);
}

std::string MasterServerProcess::readLine(int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // A complete line already buffered is returned without polling; the rest of the buffer
        // stays in pending_ for the next call.
        const auto newline = pending_.find('\n');
        if (newline != std::string::npos) {
            std::string line = pending_.substr(0, newline);
            pending_.erase(0, newline + 1);
            return line;
        }
        // The remaining time is recomputed on each pass, so several short reads together never
        // wait longer than timeoutMs.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        if (left <= 0) {
            throw std::runtime_error("master server: no answer in time");
        }
        pollfd pfd{fromChild_, POLLIN, 0};
        const int ready = ::poll(&pfd, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        // A poll that timed out returns 0 and goes back to the deadline check, which then throws.
        if (ready <= 0) {
            continue;
        }
        char buffer[4096];
        const ssize_t got = ::read(fromChild_, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        // A read of 0 is end of file: the child has closed its output or ended.
        if (got <= 0) {
            throw std::runtime_error("master server: the process ended");
        }
        pending_.append(buffer, static_cast<std::size_t>(got));
    }
}

std::string MasterServerProcess::command(const std::string& json) {
    // The newline ends the command. The loop resends after partial writes. Because SIGPIPE is
    // ignored, writing to a child that has ended fails with an error and throws instead of killing
    // the process.
    const std::string line = json + "\n";
    std::size_t sent = 0;
    while (sent < line.size()) {
        const ssize_t n = ::write(toChild_, line.data() + sent, line.size() - sent);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            throw std::runtime_error("master server: the process ended");
        }
        sent += static_cast<std::size_t>(n);
    }
    // Every command waits for exactly one reply line, for up to 30 seconds.
    return readLine(30000);
}

void MasterServerProcess::setMode(Mode mode) {
    // Any mode other than normal and error500 is sent as "hang".
    const char* name = mode == Mode::normal ? "normal" : mode == Mode::error500 ? "500" : "hang";
    command(nlohmann::json{{"cmd", "mode"}, {"mode", name}}.dump());
}

void MasterServerProcess::setReplyBody(const std::string& body) {
    command(nlohmann::json{{"cmd", "mode"}, {"mode", "body"}, {"body", body}}.dump());
}

std::vector<MasterServerProcess::Registration> MasterServerProcess::registrations() {
    // The reply must be a JSON array of objects with ip, name, query and accepted. at throws when
    // any of these is missing.
    const auto reply = nlohmann::json::parse(command(R"({"cmd": "registrations"})"));
    std::vector<Registration> result;
    for (const auto& entry : reply) {
        result.push_back({entry.at("ip").get<std::string>(), entry.at("name").get<std::string>(),
                          entry.at("query").get<std::string>(), entry.at("accepted").get<bool>()});
    }
    return result;
}

void MasterServerProcess::addServer(const std::string& ip, const std::string& name) {
    command(nlohmann::json{{"cmd", "add"}, {"ip", ip}, {"name", name}}.dump());
}

void MasterServerProcess::clear() {
    // The reply line is read and discarded, which keeps later commands paired with their own
    // answers.
    command(R"({"cmd": "clear"})");
}

} // namespace zarvo::testing
