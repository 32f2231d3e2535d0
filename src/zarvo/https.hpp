// HTTPS GET, blocking or beside the frame loop, and the master server's
// settings.
//
// Settings (environment variables):
//   ZORQUIL_MASTER_SERVER  host of the master server, optionally "host:port"
//   ZORQUIL_MASTER_CODE    access code of the registration request (a secret:
//                          never printed, logged or shown)
//   ZORQUIL_MASTER_CA      a CA file to trust (for a master server with a
//                          certificate of its own, as in the tests)
// Certificate and host-name checks are always on.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace zarvo {

// A failed request: transport failure, time-out, a status outside 200 to 299,
// or a reply body over the size limit. The message never contains the URL's
// query.
class HttpError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The largest reply body httpsGet accepts unless told otherwise: 1 MB.
inline constexpr std::size_t defaultMaxReplyBytes = 1024 * 1024;

// GETs url and returns the whole body. Time limits: connect 3 s, whole
// request 10 s. caFile, when set, is trusted for the server's certificate.
// A body of more than maxReplyBytes bytes is not read further: the request
// fails with "reply larger than <limit>".
std::string httpsGet(const std::string& url, const std::optional<std::string>& caFile,
                     std::size_t maxReplyBytes = defaultMaxReplyBytes);

// One GET with httpsGet's options and outcomes that runs beside its caller:
// the constructor starts it, poll() advances it without ever waiting, and
// take() hands over its result once it has ended. A frame loop polls it once
// a frame. Destroying it abandons the request at once, whatever state it is
// in (resolving, connecting, waiting for the reply); nothing of it is
// reported afterwards.
class HttpsRequest {
  public:
    // Starts GETting url. Raises HttpError when the request cannot be set up.
    HttpsRequest(const std::string& url, const std::optional<std::string>& caFile,
                 std::size_t maxReplyBytes = defaultMaxReplyBytes);
    ~HttpsRequest();
    HttpsRequest(const HttpsRequest&) = delete;
    HttpsRequest& operator=(const HttpsRequest&) = delete;

    // Advances the request as far as it goes without waiting; true once it
    // has ended, successfully or not.
    bool poll();
    // True once the request has ended (as the last poll found).
    bool done() const;
    // The body of an ended request, or the HttpError httpsGet would raise
    // for it. Only after done(), and once.
    std::string take();

  private:
    struct Transfer;
    std::unique_ptr<Transfer> transfer;
};

// Percent-encodes text as a URL query component (libcurl's escaping).
std::string escapeQueryComponent(std::string_view text);

struct MasterServer {
    std::optional<std::string> host; // "host" or "host:port"; none: not configured
    std::string code;                // access code; never printed
    std::optional<std::string> caFile;

    // Read from the environment; an unset or empty variable counts as unset.
    static MasterServer fromEnvironment();

    // "https://<host>/serverlist/register.php?code=<escaped code>&name=<escaped
    // name>". It holds the access code: never print it. Raises HttpError
    // "no master server configured" without a host.
    std::string registerUrl(std::string_view serverName) const;
    // "https://<host>/serverlist/list.php". Raises HttpError "no master server
    // configured" without a host.
    std::string listUrl() const;
};

} // namespace zarvo
