// A test master server: tests/support/master_server.py run as a child process.
//
//   zarvo::testing::MasterServerProcess server;            // code "test-code"
//   setenv("ZORQUIL_MASTER_SERVER", server.host().c_str(), 1);
//   setenv("ZORQUIL_MASTER_CA", server.caFile().c_str(), 1);
//   ...
//   server.registrations();   // what register.php received
//   server.setMode(MasterServerProcess::Mode::error500);
//
// It speaks HTTPS on 127.0.0.1 with a self-signed certificate made at start
// (valid for 127.0.0.1 and localhost); caFile() is that certificate. The child
// ends when this object is destroyed, and by itself when the test process
// dies (its command pipe closes) or after the lifetime.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace zarvo::testing {

class MasterServerProcess {
  public:
    struct Options {
        std::string code = "test-code"; // the access code register.php accepts
        int lifetimeSeconds = 900;      // the child ends by itself after this
    };

    // One register.php request as the server received it.
    struct Registration {
        std::string ip;    // the caller's address
        std::string name;  // the decoded name
        std::string query; // the raw query string, as sent
        bool accepted = false;
    };

    enum class Mode {
        normal,   // register.php and list.php answer as described
        error500, // every page answers status 500
        hang,     // every request gets no answer until the mode changes
    };

    MasterServerProcess();
    explicit MasterServerProcess(Options options);
    ~MasterServerProcess();
    MasterServerProcess(const MasterServerProcess&) = delete;

    // Starts a suite's shared server on first use. Called from each test's
    // SetUp, so that a server that cannot start fails the test; started in a
    // suite's set-up, it would only have the suite's tests skipped.
    static void startOnce(MasterServerProcess*& server, Options options) {
        if (server == nullptr) {
            server = new MasterServerProcess(std::move(options));
        }
    }
    MasterServerProcess& operator=(const MasterServerProcess&) = delete;

    // "127.0.0.1:<port>", as ZORQUIL_MASTER_SERVER takes it.
    std::string host() const { return "127.0.0.1:" + std::to_string(port_); }
    // "localhost:<port>": the same server by name.
    std::string hostByName() const { return "localhost:" + std::to_string(port_); }
    std::uint16_t port() const { return port_; }
    // The server's certificate, for ZORQUIL_MASTER_CA.
    const std::string& caFile() const { return caFile_; }
    const std::string& code() const { return options_.code; }

    void setMode(Mode mode);
    // Both pages answer status 200 with this body.
    void setReplyBody(const std::string& body);
    // Every register.php request so far, in order.
    std::vector<Registration> registrations();
    // Adds an entry to list.php's reply.
    void addServer(const std::string& ip, const std::string& name);
    // Forgets the list and the recorded requests.
    void clear();

  private:
    Options options_;
    pid_t pid_ = -1;
    int toChild_ = -1;
    int fromChild_ = -1;
    std::string pending_; // read from the child beyond the last line
    std::uint16_t port_ = 0;
    std::string caFile_;

    void stop();
    std::string command(const std::string& json);
    std::string readLine(int timeoutMs);
};

} // namespace zarvo::testing
