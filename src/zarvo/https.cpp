#include "zarvo/https.hpp"

#include <curl/curl.h>

#include <cassert>
#include <cstdlib>
#include <limits>
#include <memory>
#include <mutex>
#include <utility>

namespace zarvo {

namespace {

void initCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
            throw HttpError("HTTPS client could not be initialised");
        }
    });
}

struct EasyDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;

struct MultiDeleter {
    void operator()(CURLM* handle) const { curl_multi_cleanup(handle); }
};
using MultiHandle = std::unique_ptr<CURLM, MultiDeleter>;

EasyHandle newEasyHandle() {
    initCurlOnce();
    EasyHandle handle(curl_easy_init());
    if (!handle) {
        throw HttpError("HTTPS client could not be initialised");
    }
    return handle;
}

// The body as it arrives, up to its limit.
struct Reply {
    std::string body;
    std::size_t maxBytes = 0;
    bool tooLarge = false;
};

std::size_t appendBody(char* data, std::size_t size, std::size_t count, void* userData) {
    auto& reply = *static_cast<Reply*>(userData);
    const std::size_t n = size * count;
    if (n > reply.maxBytes - reply.body.size()) {
        // Taking less than was handed over makes libcurl end the transfer.
        reply.tooLarge = true;
        return 0;
    }
    reply.body.append(data, n);
    return n;
}

// "1 MB" for whole megabytes, else the number of bytes.
std::string sizeText(std::size_t bytes) {
    constexpr std::size_t mb = 1024 * 1024;
    if (bytes >= mb && bytes % mb == 0) {
        return std::to_string(bytes / mb) + " MB";
    }
    return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

// The URL without its query and fragment: what error messages may show. The
// query can carry the access code.
std::string withoutQuery(const std::string& url) {
    return url.substr(0, url.find_first_of("?#"));
}

// Removes every query value of url from text, in case a library message ever
// quotes one.
std::string redactQuery(std::string text, const std::string& url) {
    const auto query = url.find('?');
    if (query == std::string::npos) {
        return text;
    }
    std::size_t start = query + 1;
    while (start <= url.size()) {
        std::size_t end = url.find_first_of("&#", start);
        if (end == std::string::npos) {
            end = url.size();
        }
        const std::string pair = url.substr(start, end - start);
        const auto eq = pair.find('=');
        const std::string value = eq == std::string::npos ? pair : pair.substr(eq + 1);
        if (!value.empty()) {
            for (auto at = text.find(value); at != std::string::npos; at = text.find(value, at)) {
                text.replace(at, value.size(), "***");
                at += 3;
            }
        }
        if (end >= url.size() || url[end] == '#') {
            break;
        }
        start = end + 1;
    }
    return text;
}

template <class T> void setOption(CURL* handle, CURLoption option, T value) {
    if (curl_easy_setopt(handle, option, value) != CURLE_OK) {
        throw HttpError("HTTPS client option could not be set");
    }
}

// Sets curl up for a GET of url: HTTPS only, certificate and host-name
// checks on, connect within 3 s, the whole request within 10 s, the body into
// reply up to its limit, libcurl's own message into errorText.
void prepareGet(CURL* curl, const std::string& url, const std::optional<std::string>& caFile,
                Reply& reply, char* errorText) {
    setOption(curl, CURLOPT_URL, url.c_str());
    setOption(curl, CURLOPT_PROTOCOLS_STR, "https");
    setOption(curl, CURLOPT_HTTPGET, 1L);
    setOption(curl, CURLOPT_NOSIGNAL, 1L);
    setOption(curl, CURLOPT_CONNECTTIMEOUT_MS, 3000L);
    setOption(curl, CURLOPT_TIMEOUT_MS, 10000L);
    // The peer's certificate and its host name are always checked.
    setOption(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    setOption(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (caFile) {
        setOption(curl, CURLOPT_CAINFO, caFile->c_str());
    }
    setOption(curl, CURLOPT_ERRORBUFFER, errorText);
    setOption(curl, CURLOPT_WRITEFUNCTION, &appendBody);
    setOption(curl, CURLOPT_WRITEDATA, static_cast<void*>(&reply));
#if LIBCURL_VERSION_NUM >= 0x075700
    // An abandoned request that is still resolving its host name leaves the
    // resolver thread to end by itself instead of waiting for it. Only a
    // speed-up: a library without the option behaves as before.
    curl_easy_setopt(curl, CURLOPT_QUICK_EXIT, 1L);
#endif
}

// The outcome of a transfer that ended with result: the body, or an HttpError
// whose message names the URL without its query.
std::string resultOf(CURL* curl, CURLcode result, const std::string& url, Reply& reply,
                     const char* errorText) {
    const std::string where = withoutQuery(url);
    if (reply.tooLarge) {
        throw HttpError("GET " + where + " failed: reply larger than " + sizeText(reply.maxBytes));
    }
    if (result != CURLE_OK) {
        std::string reason = errorText[0] != '\0' ? errorText : curl_easy_strerror(result);
        throw HttpError(redactQuery("GET " + where + " failed: " + reason, url));
    }
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    if (status < 200 || status > 299) {
        throw HttpError("GET " + where + " answered with HTTP status " + std::to_string(status));
    }
    return std::move(reply.body);
}

std::optional<std::string> environment(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') {
        return std::nullopt;
    }
    return std::string(value);
}

} // namespace

std::string httpsGet(const std::string& url, const std::optional<std::string>& caFile,
                     std::size_t maxReplyBytes) {
    EasyHandle handle = newEasyHandle();
    Reply reply;
    reply.maxBytes = maxReplyBytes;
    char errorText[CURL_ERROR_SIZE] = {};
    prepareGet(handle.get(), url, caFile, reply, errorText);
    const CURLcode result = curl_easy_perform(handle.get());
    return resultOf(handle.get(), result, url, reply, errorText);
}

// ---- a request beside the frame loop ------------------------------------------------------

// What a request holds while it runs: libcurl keeps pointers to the reply and
// the error text, so they stay at one place for the request's life.
struct HttpsRequest::Transfer {
    std::string url;
    Reply reply;
    char errorText[CURL_ERROR_SIZE] = {};
    EasyHandle easy;
    MultiHandle multi;
    bool finished = false;
    // The outcome once finished: the body, or the failure's message.
    std::string body;
    std::optional<std::string> error;

    ~Transfer() { release(); }

    // Takes the transfer out of its multi handle and frees both. A transfer
    // still running is abandoned: its connection is closed without a word
    // more, and with CURLOPT_QUICK_EXIT a resolver thread still at work is
    // left to end by itself instead of being waited for.
    void release() {
        if (multi && easy) {
            curl_multi_remove_handle(multi.get(), easy.get());
        }
        easy.reset();
        multi.reset();
    }

    void finish(CURLcode result) {
        try {
            body = resultOf(easy.get(), result, url, reply, errorText);
        } catch (const HttpError& e) {
            error = e.what();
        }
        finished = true;
        release();
    }

    void fail(const std::string& reason) {
        error = redactQuery("GET " + withoutQuery(url) + " failed: " + reason, url);
        finished = true;
        release();
    }
};

HttpsRequest::HttpsRequest(const std::string& url, const std::optional<std::string>& caFile,
                           std::size_t maxReplyBytes)
    : transfer(std::make_unique<Transfer>()) {
    Transfer& t = *transfer;
    t.url = url;
    t.reply.maxBytes = maxReplyBytes;
    t.easy = newEasyHandle();
    prepareGet(t.easy.get(), url, caFile, t.reply, t.errorText);
    t.multi.reset(curl_multi_init());
    if (!t.multi || curl_multi_add_handle(t.multi.get(), t.easy.get()) != CURLM_OK) {
        // Not added: the easy handle must not be removed from it.
        t.multi.reset();
        throw HttpError("HTTPS client could not be initialised");
    }
    poll();
}

HttpsRequest::~HttpsRequest() = default;

bool HttpsRequest::poll() {
    Transfer& t = *transfer;
    if (t.finished) {
        return true;
    }
    int running = 0;
    const CURLMcode code = curl_multi_perform(t.multi.get(), &running);
    if (code != CURLM_OK) {
        t.fail(curl_multi_strerror(code));
        return true;
    }
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(t.multi.get(), &queued)) {
        if (message->msg == CURLMSG_DONE && message->easy_handle == t.easy.get()) {
            t.finish(message->data.result);
            break;
        }
    }
    return t.finished;
}

bool HttpsRequest::done() const {
    return transfer->finished;
}

std::string HttpsRequest::take() {
    assert(transfer->finished && "HttpsRequest::take before the request ended");
    if (transfer->error) {
        throw HttpError(*transfer->error);
    }
    return std::move(transfer->body);
}

std::string escapeQueryComponent(std::string_view text) {
    // A length of 0 would make libcurl measure the text with strlen.
    if (text.empty()) {
        return {};
    }
    if (text.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
        throw HttpError("text too long to be percent-encoded");
    }
    EasyHandle handle = newEasyHandle();
    char* escaped = curl_easy_escape(handle.get(), text.data(), static_cast<int>(text.size()));
    if (escaped == nullptr) {
        throw HttpError("text could not be percent-encoded");
    }
    std::string result(escaped);
    curl_free(escaped);
    return result;
}

MasterServer MasterServer::fromEnvironment() {
    MasterServer server;
    server.host = environment("ZORQUIL_MASTER_SERVER");
    server.code = environment("ZORQUIL_MASTER_CODE").value_or("");
    server.caFile = environment("ZORQUIL_MASTER_CA");
    return server;
}

std::string MasterServer::registerUrl(std::string_view serverName) const {
    if (!host) {
        throw HttpError("no master server configured");
    }
    return "https://" + *host + "/serverlist/register.php?code=" + escapeQueryComponent(code) +
           "&name=" + escapeQueryComponent(serverName);
}

std::string MasterServer::listUrl() const {
    if (!host) {
        throw HttpError("no master server configured");
    }
    return "https://" + *host + "/serverlist/list.php";
}

} // namespace zarvo
