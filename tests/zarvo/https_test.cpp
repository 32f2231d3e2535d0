/*
 * Tests the HTTPS client: query escaping, master-server settings read from the environment, the
 * blocking httpsGet, and the polled HttpsRequest, which must end exactly as httpsGet does.
 * HttpsTest starts one local master server for the whole suite and resets its mode and records
 * before each test. Tests switch the server's mode (normal, error500, hang) or its reply body to
 * produce each outcome. Every failure is checked through the HttpError message, which must name
 * the URL but never its query.
 */
#include "zarvo/https.hpp"

#include "support/master_server.hpp"
#include "support/net_fixtures.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <optional>
#include <string>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using zarvo::HttpError;
using zarvo::httpsGet;
using zarvo::MasterServer;
using zarvo::testing::MasterServerProcess;

namespace {

// A port on 127.0.0.1 that nothing listens on: bound once, then released.
int unusedPort() {
    // Binding to port 0 lets the kernel pick a free port, getsockname reads that port back, and
    // closing the socket leaves nothing listening, so connecting there is refused.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t size = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    ::close(fd);
    // sin_port is in network byte order.
    return ntohs(address.sin_port);
}

// The message of the HttpError that get raises; fails the test when none.
template <class Get> std::string httpErrorOf(Get get) {
    // Only HttpError is caught; any other exception escapes and fails the test as an error.
    try {
        get();
    } catch (const HttpError& error) {
        return error.what();
    }
    // Reached only when get returned normally.
    ADD_FAILURE() << "no HttpError";
    return {};
}

// One server for the whole suite: starting it makes a certificate.
class HttpsTest : public ::testing::Test {
  protected:
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }
    void SetUp() override {
        // Setting the mode and clearing the records undoes whatever the previous test changed, so
        // every test starts with normal replies and no registrations.
        MasterServerProcess::startOnce(server, {"s3cr3t-Code", 900});
        server->setMode(MasterServerProcess::Mode::normal);
        server->clear();
    }

    // pathAndQuery must start with '/'; an empty one gives the bare base URL that the failure
    // cases use.
    std::string url(const std::string& pathAndQuery) const {
        return "https://" + server->host() + pathAndQuery;
    }

    static MasterServerProcess* server;
};

MasterServerProcess* HttpsTest::server = nullptr;

} // namespace

// Each byte outside letters, digits and "-_.~" becomes %XX. For example, "My Game & co" becomes
// "My%20Game%20%26%20co", the two bytes of a UTF-8 letter become two escapes, and an embedded NUL
// becomes %00.
TEST(EscapeQueryComponent, EncodesEverythingButUnreservedCharacters) {
    const struct {
        std::string text;
        std::string escaped;
    } cases[] = {
        {"My Game & co", "My%20Game%20%26%20co"},
        {"", ""},
        {"Servername", "Servername"},
        {"a-b_c.d~e", "a-b_c.d~e"},
        {"a=b?c/d#e+f%", "a%3Db%3Fc%2Fd%23e%2Bf%25"},
        {"\xC3\xA4", "%C3%A4"},
        {std::string("a\0b", 3), "a%00b"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(zarvo::escapeQueryComponent(c.text), c.escaped) << c.text;
    }
}

// The variables are process-wide, so the test unsets them at the end and later tests see no master
// server.
TEST(MasterServerSettings, ComeFromTheEnvironment) {
    ::setenv("ZORQUIL_MASTER_SERVER", "example.invalid:8443", 1);
    ::setenv("ZORQUIL_MASTER_CODE", "a b&c", 1);
    ::setenv("ZORQUIL_MASTER_CA", "/some/ca.pem", 1);
    const auto settings = MasterServer::fromEnvironment();
    // The code goes into the query escaped as well: "a b&c" becomes a%20b%26c.
    EXPECT_EQ(settings.registerUrl("My Game & co"),
              "https://example.invalid:8443/serverlist/register.php?code=a%20b%26c"
              "&name=My%20Game%20%26%20co");
    EXPECT_EQ(settings.listUrl(), "https://example.invalid:8443/serverlist/list.php");
    EXPECT_EQ(settings.caFile, "/some/ca.pem");

    // Unset and empty both mean: no master server.
    ::unsetenv("ZORQUIL_MASTER_SERVER");
    ::setenv("ZORQUIL_MASTER_CA", "", 1);
    const auto unset = MasterServer::fromEnvironment();
    // An empty CA setting counts as no CA file.
    EXPECT_FALSE(unset.host);
    EXPECT_FALSE(unset.caFile);
    EXPECT_EQ(httpErrorOf([&] { unset.registerUrl("x"); }), "no master server configured");
    EXPECT_EQ(httpErrorOf([&] { unset.listUrl(); }), "no master server configured");
    ::setenv("ZORQUIL_MASTER_SERVER", "", 1);
    EXPECT_FALSE(MasterServer::fromEnvironment().host);

    ::unsetenv("ZORQUIL_MASTER_SERVER");
    ::unsetenv("ZORQUIL_MASTER_CODE");
    ::unsetenv("ZORQUIL_MASTER_CA");
}

TEST_F(HttpsTest, GetsTheBodyAndSendsTheQueryAsGiven) {
    const std::string query =
        "code=s3cr3t-Code&name=" + zarvo::escapeQueryComponent("My Game & co");
    // The register page answers "done" when the code matches the one the server was started with,
    // and "wrong code" otherwise, as the next test relies on.
    EXPECT_EQ(httpsGet(url("/serverlist/register.php?" + query), server->caFile()), "done");

    const auto registrations = server->registrations();
    ASSERT_EQ(registrations.size(), 1u);
    EXPECT_EQ(registrations[0].query, "code=s3cr3t-Code&name=My%20Game%20%26%20co");
    EXPECT_EQ(registrations[0].name, "My Game & co");
    // The server records the address the request came from.
    EXPECT_EQ(registrations[0].ip, "127.0.0.1");

    const auto list =
        nlohmann::json::parse(httpsGet(url("/serverlist/list.php"), server->caFile()));
    EXPECT_EQ(list, nlohmann::json::parse(
                        R"({"servers": [{"ip": "127.0.0.1", "name": "My Game & co"}]})"));
}

TEST_F(HttpsTest, TrustsTheCertificateUnderEitherName) {
    // The certificate names localhost and 127.0.0.1: both pass.
    EXPECT_EQ(httpsGet("https://" + server->hostByName() + "/serverlist/register.php?code=x",
                       server->caFile()),
              "wrong code");
}

TEST_F(HttpsTest, RefusesAServerItCannotVerify) {
    // Without the CA file the self-signed certificate is not trusted.
    const auto message = httpErrorOf([&] { httpsGet(url("/serverlist/list.php"), std::nullopt); });
    EXPECT_NE(message.find("certificate"), std::string::npos) << message;
}

TEST_F(HttpsTest, RefusesPlainHttp) {
    // Only requires that an HttpError is thrown; the message is not checked.
    httpErrorOf(
        [&] { httpsGet("http://" + server->host() + "/serverlist/list.php", std::nullopt); });
}

// Every failure kind must leave the query out of the message, because the query carries the
// registration code.
TEST_F(HttpsTest, FailuresRaiseHttpErrorWithoutTheQuery) {
    const std::string secret = "?code=s3cr3t-Code&name=Lobby";
    // Nothing listens on this port, so the connection is refused.
    const auto absent = "https://127.0.0.1:" + std::to_string(unusedPort());

    const struct {
        const char* what;
        MasterServerProcess::Mode mode;
        std::string base;
        std::string path;
        std::string mentions;
    } cases[] = {
        {"status 500", MasterServerProcess::Mode::error500, url(""), "/serverlist/register.php",
         "500"},
        {"status 404", MasterServerProcess::Mode::normal, url(""), "/nothing.php", "404"},
        {"no server", MasterServerProcess::Mode::normal, absent, "/serverlist/register.php", ""},
        {"no reply within the time limit", MasterServerProcess::Mode::hang, url(""),
         "/serverlist/register.php", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        server->setMode(c.mode);
        const auto message =
            httpErrorOf([&] { httpsGet(c.base + c.path + secret, server->caFile()); });
        EXPECT_NE(message.find(c.base + c.path), std::string::npos) << message;
        // An empty mentions string is found at position 0, so this check always passes for the "no
        // server" and time-limit cases.
        EXPECT_NE(message.find(c.mentions), std::string::npos) << message;
        EXPECT_EQ(message.find("s3cr3t"), std::string::npos) << message;
        // With no '?' in the message, no part of any query can appear in it.
        EXPECT_EQ(message.find('?'), std::string::npos) << message;
    }
}

// The body is returned byte for byte, trailing newline included, and an empty body is a valid
// reply rather than an error.
TEST_F(HttpsTest, AnyBodyWithStatus200IsReturnedWhole) {
    server->setReplyBody("done\n");
    EXPECT_EQ(httpsGet(url("/serverlist/register.php?code=x"), server->caFile()), "done\n");
    server->setReplyBody("");
    EXPECT_EQ(httpsGet(url("/serverlist/list.php"), server->caFile()), "");
}

TEST_F(HttpsTest, RefusesRepliesOverTheSizeLimit) {
    const std::string secret = "?code=s3cr3t-Code&name=Lobby";
    const std::size_t mb = 1024 * 1024;
    const struct {
        std::size_t limit;
        std::size_t bodySize;
        const char* refusal; // empty: the body is returned whole
    } cases[] = {
        {zarvo::defaultMaxReplyBytes, mb, ""},
        {zarvo::defaultMaxReplyBytes, mb + 1, "reply larger than 1 MB"},
        {zarvo::defaultMaxReplyBytes, 8 * mb, "reply larger than 1 MB"},
        {100, 100, ""},
        {100, 101, "reply larger than 100 bytes"},
        {3 * mb, 3 * mb + 1, "reply larger than 3 MB"},
        {0, 0, ""},
        {0, 1, "reply larger than 0 bytes"},
    };
    // A body of exactly the limit passes and one more byte is refused. The reason reads "1 MB" or
    // "3 MB" when the limit is a whole number of megabytes, and "100 bytes" or "0 bytes"
    // otherwise.
    EXPECT_EQ(zarvo::defaultMaxReplyBytes, mb);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.bodySize) + " bytes, limit " + std::to_string(c.limit));
        const std::string body(c.bodySize, 'd');
        server->setReplyBody(body);
        for (const std::string& path :
             {"/serverlist/register.php" + secret, std::string("/serverlist/list.php")}) {
            // An empty refusal means the full body is expected.
            if (*c.refusal == '\0') {
                EXPECT_EQ(httpsGet(url(path), server->caFile(), c.limit), body);
                continue;
            }
            const auto message =
                httpErrorOf([&] { httpsGet(url(path), server->caFile(), c.limit); });
            // The message is "GET", then the URL cut at '?', then " failed: " and the reason. Both
            // the query path and the plain path are checked.
            EXPECT_EQ(message,
                      "GET " + url(path.substr(0, path.find('?'))) + " failed: " + c.refusal);
        }
    }
}

// ---- a request beside the caller ----------------------------------------------------------

namespace {

// The outcome of a GET: the body, or the HttpError's message after "error: ".
template <class Get> std::string outcomeOf(Get get) {
    // The prefixes keep a returned body distinct from an error message, so the two outcomes
    // compare as plain strings.
    try {
        return "body: " + get();
    } catch (const HttpError& error) {
        return std::string("error: ") + error.what();
    }
}

// Polls request until it has ended (bounded) and returns its outcome.
std::string outcomeOf(zarvo::HttpsRequest& request) {
    // waitUntil gives up after a bounded wait; poll returns true once the request has ended.
    EXPECT_TRUE(testnet::waitUntil([&] { return request.poll(); }));
    EXPECT_TRUE(request.done());
    // take gives the body or throws the request's HttpError.
    return outcomeOf([&] { return request.take(); });
}

} // namespace

TEST_F(HttpsTest, ARequestBesideTheCallerEndsAsHttpsGetDoes) {
    const std::string secret = "?code=s3cr3t-Code&name=Lobby";
    const auto absent = "https://127.0.0.1:" + std::to_string(unusedPort());
    const std::string big(1024 * 1024 + 1, 'd');
    const struct {
        const char* what;
        MasterServerProcess::Mode mode;
        std::optional<std::string> body; // set: both pages answer 200 with it
        std::string url;
        bool trusted; // the CA file is given
        std::size_t limit;
    } cases[] = {
        {"a registration", MasterServerProcess::Mode::normal, std::nullopt,
         url("/serverlist/register.php" + secret), true, zarvo::defaultMaxReplyBytes},
        {"an empty body", MasterServerProcess::Mode::normal, "", url("/serverlist/list.php"), true,
         zarvo::defaultMaxReplyBytes},
        {"status 500", MasterServerProcess::Mode::error500, std::nullopt,
         url("/serverlist/register.php" + secret), true, zarvo::defaultMaxReplyBytes},
        {"status 404", MasterServerProcess::Mode::normal, std::nullopt,
         url("/nothing.php" + secret), true, zarvo::defaultMaxReplyBytes},
        {"no server", MasterServerProcess::Mode::normal, std::nullopt,
         absent + "/serverlist/register.php" + secret, true, zarvo::defaultMaxReplyBytes},
        {"an untrusted certificate", MasterServerProcess::Mode::normal, std::nullopt,
         url("/serverlist/register.php" + secret), false, zarvo::defaultMaxReplyBytes},
        {"plain HTTP", MasterServerProcess::Mode::normal, std::nullopt,
         "http://" + server->host() + "/serverlist/register.php" + secret, true,
         zarvo::defaultMaxReplyBytes},
        {"over 1 MB", MasterServerProcess::Mode::normal, big,
         url("/serverlist/register.php" + secret), true, zarvo::defaultMaxReplyBytes},
        {"over 100 bytes", MasterServerProcess::Mode::normal, std::string(101, 'd'),
         url("/serverlist/list.php"), true, 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Cases with a body keep the mode left by the previous case, so each of them follows a
        // normal-mode case.
        if (c.body) {
            server->setReplyBody(*c.body);
        } else {
            server->setMode(c.mode);
        }
        const std::optional<std::string> ca =
            c.trusted ? std::optional<std::string>(server->caFile()) : std::nullopt;
        // The blocking call's outcome is the reference that the polled request must match.
        const std::string expected = outcomeOf([&] { return httpsGet(c.url, ca, c.limit); });
        zarvo::HttpsRequest request(c.url, ca, c.limit);
        const std::string got = outcomeOf(request);
        // The prefix and length are compared instead of the whole string, which keeps failure
        // output short when bodies reach 1 MB.
        EXPECT_EQ(got.substr(0, 200), expected.substr(0, 200));
        EXPECT_EQ(got.size(), expected.size());
        EXPECT_EQ(got.find("s3cr3t"), std::string::npos) << got.substr(0, 200);
    }
}

TEST_F(HttpsTest, AHangingRequestStaysInFlightWithoutHoldingTheCaller) {
    server->setMode(MasterServerProcess::Mode::hang);
    {
        zarvo::HttpsRequest request(url("/serverlist/list.php"), server->caFile());
        // Each poll returns at once; the request is still waiting for its reply.
        for (int i = 0; i < 3; ++i) {
            // poll returns at once while no reply has come, even though the server never answers.
            EXPECT_FALSE(request.poll());
        }
        EXPECT_FALSE(request.done());
    } // abandoned here
    // The server serves on; a new request is answered.
    server->setMode(MasterServerProcess::Mode::normal);
    // Destroying the pending request does not block the caller or the server. The list is empty
    // because SetUp cleared the registrations.
    zarvo::HttpsRequest again(url("/serverlist/list.php"), server->caFile());
    EXPECT_EQ(outcomeOf(again), R"(body: {"servers": []})");
}
