/*
 * Turns an address into scheme, server with port, and path with query, then runs one libcurl
 * transfer for it. Perform sets up the handle, points the write and progress callbacks at a
 * Transfer on its own stack, and hands each event to the caller's Handler. OnResponse comes once,
 * before the first body bytes, or after a transfer that ended well without any. An exception from
 * the handler is caught inside the callback, turned into a refusal so libcurl stops, and thrown
 * again once libcurl returns.
 */
#include "download/HttpRequest.h"

#include <exception>

#include "util/Text.h"

namespace {

constexpr long kReceiveBufferSize = 100L * 1024;
constexpr const char* kAgent = "Vexlin";

struct Transfer {
    Transfer(HttpRequest::Handler& handler, CURL* easy) : handler(handler), easy(easy) {}

    HttpRequest::Handler& handler;
    CURL* easy;
    bool responded = false;
    std::exception_ptr error;

    // Setting `responded` first keeps the call after the transfer from reporting the response a
    // second time.
    bool Respond() {
        responded = true;
        long status = 0;
        curl_off_t length = -1;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        return handler.OnResponse(status, length);
    }

    // Runs one handler call inside libcurl, where no exception may pass.
    template <typename Call>
    bool Guarded(Call call) {
        // A caught exception becomes false, so the callback reports a failure and libcurl ends the
        // transfer.
        try {
            return call();
        } catch (...) {
            error = std::current_exception();
            return false;
        }
    }
};

// The first chunk reports the response first; if OnResponse refuses, OnBody is not called. For
// size 1 and count 4096, 4096 is returned on acceptance.
std::size_t OnWrite(char* data, std::size_t size, std::size_t count, void* userdata) {
    auto& transfer = *static_cast<Transfer*>(userdata);
    const std::size_t bytes = size * count;
    const bool accepted = transfer.Guarded([&] {
        return (transfer.responded || transfer.Respond()) && transfer.handler.OnBody(data, bytes);
    });
    return accepted ? bytes : CURL_WRITEFUNC_ERROR;
}

// Non-zero aborts the transfer. The four byte counters are not used.
int OnProgress(void* userdata, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto& transfer = *static_cast<Transfer*>(userdata);
    return transfer.Guarded([&] { return transfer.handler.KeepGoing(); }) ? 0 : 1;
}

}  // namespace

// Trace for "h?q": no scheme, so start is 0 and the scheme becomes "http". The object starts at 1,
// so the server is "h" and the object "?q" becomes "/?q". With no port, the server becomes "h:80".
HttpRequest::HttpRequest(const std::string& url, Verb verb) : m_verb(verb) {
    m_scheme = UrlScheme(url);
    std::size_t start = m_scheme.empty() ? 0 : m_scheme.size() + 3;
    if (m_scheme.empty()) m_scheme = "http";
    const std::size_t objectStart = url.find_first_of("/?", start);
    // When no '/' or '?' follows, the count is npos minus start, so substr takes the rest of the
    // address.
    m_server = url.substr(start, objectStart - start);
    m_object = objectStart == std::string::npos ? "/" : url.substr(objectStart);
    if (m_object.front() != '/') m_object = '/' + m_object;
    // A port follows the last colon, unless that colon is inside an IPv6 literal.
    const std::size_t colon = m_server.rfind(':');
    // In "[::1]:8080" the last colon follows ']', so it is a port. In "[::1]" it precedes ']', so
    // the default port is added.
    const std::size_t literalEnd = m_server.rfind(']');
    const bool hasPort =
        colon != std::string::npos && (literalEnd == std::string::npos || colon > literalEnd);
    // An empty server stays empty, so HasServer reports false.
    if (!m_server.empty() && !hasPort) m_server += m_scheme == "https" ? ":443" : ":80";
}

CURLcode HttpRequest::Perform(Handler& handler) {
    CURL* easy = m_easy.get();
    Transfer transfer(handler, easy);
    m_easy.PrepareGet(m_scheme + "://" + m_server + m_object);
    if (m_verb == Verb::Head) curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    // The range is open-ended: 1000 gives "1000-", from byte 1000 to the end. An offset of 0 sends
    // no Range header.
    const std::string range = std::to_string(m_from) + "-";
    if (m_from > 0) curl_easy_setopt(easy, CURLOPT_RANGE, range.c_str());
    m_headers.Add("Accept: */*");
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, m_headers.get());
    curl_easy_setopt(easy, CURLOPT_USERAGENT, kAgent);
    curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, kReceiveBufferSize);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, OnWrite);
    // `transfer` lives on this frame. The callbacks only run inside m_easy.Perform below.
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, OnProgress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &transfer);
    // Without this the progress callback, and with it KeepGoing, would never run.
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    const CURLcode code = m_easy.Perform();
    // A handler's exception takes precedence over libcurl's result code.
    if (transfer.error) std::rethrow_exception(transfer.error);
    // An empty body or a HEAD never reaches OnWrite, so the response is reported here, but only
    // when the transfer succeeded.
    if (code == CURLE_OK && !transfer.responded) transfer.Respond();
    return code;
}
