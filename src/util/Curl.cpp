/*
 * Process-wide libcurl setup and the wrapper each request goes through. A CurlEasy constructor
 * runs InitCurl before taking this thread's idle handle, so global init and the share exist before
 * any transfer. PrepareGet reads the receive time-out and authority file as they stand at that
 * moment. Perform clears the error buffer PrepareGet registered, which Refusal later reads.
 */
#include "util/Curl.h"

#include <atomic>
#include <cstdlib>
#include <mutex>

#include "util/CurlIdleHandles.h"
#include "util/CurlShare.h"
#include "util/crash/HangWatchdog.h"
#include "util/Text.h"

namespace {

// LongestSilence adds it to the receive time-out: 60 + 30 = 90 s by default.
constexpr long kConnectTimeoutSeconds = 60;

std::atomic<long> g_receiveTimeoutSeconds = 30;

// The authorities HTTPS is verified against in place of the system's, for a
// run or a test with a private one; empty for the system's.
std::string g_authorityFile;

}  // namespace

void InitCurl() {
    static std::once_flag once;
    // g_authorityFile is written only here, so callers after InitCurl read it without a lock.
    std::call_once(once, [] {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        ProcessCurlShare();
        const char* authorities = std::getenv("VEXLIN_CA_FILE");
        if (authorities != nullptr) g_authorityFile = authorities;
    });
}

std::chrono::seconds SetReceiveTimeout(std::chrono::seconds timeout) {
    // exchange answers the old value: setting 5 s over 30 s returns 30 s, for a test to put back.
    return std::chrono::seconds(g_receiveTimeoutSeconds.exchange(timeout.count()));
}

std::chrono::seconds ReceiveTimeout() {
    return std::chrono::seconds(g_receiveTimeoutSeconds.load());
}

std::chrono::seconds LongestSilence() {
    return std::chrono::seconds(kConnectTimeoutSeconds + g_receiveTimeoutSeconds.load());
}

// The comma runs InitCurl first; the handle may still be null, which operator bool shows.
CurlEasy::CurlEasy() : m_handle((InitCurl(), TakeIdleCurlHandle())) {}

CurlEasy::~CurlEasy() {
    if (m_handle != nullptr) KeepIdleCurlHandle(m_handle);
}

void CurlEasy::PrepareGet(const std::string& url) {
    curl_easy_setopt(m_handle, CURLOPT_URL, EscapeUrlBytes(url).c_str());
    curl_easy_setopt(m_handle, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(m_handle, CURLOPT_SHARE, ProcessCurlShare());
    curl_easy_setopt(m_handle, CURLOPT_ERRORBUFFER, m_error);
    curl_easy_setopt(m_handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(m_handle, CURLOPT_FOLLOWLOCATION, 1L);
    // An https address may redirect only to https; an http one may go to either.
    curl_easy_setopt(m_handle, CURLOPT_REDIR_PROTOCOLS_STR, UrlScheme(url) == "https" ? "https" : "http,https");
    if (!g_authorityFile.empty()) {
        curl_easy_setopt(m_handle, CURLOPT_CAINFO, g_authorityFile.c_str());
    }
    curl_easy_setopt(m_handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(m_handle, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
    // A receive time-out: give up when no byte arrives for that long.
    curl_easy_setopt(m_handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
    // Read when prepared, so a later SetReceiveTimeout leaves this request's time-out alone.
    curl_easy_setopt(m_handle, CURLOPT_LOW_SPEED_TIME, g_receiveTimeoutSeconds.load());
}

CURLcode CurlEasy::Perform() {
    const ExpectedWait wait(LongestSilence());
    // Cleared so Refusal never shows a message left by an earlier transfer on this handle.
    m_error[0] = '\0';
    return curl_easy_perform(m_handle);
}

std::string CurlEasy::Refusal(CURLcode code) const {
    switch (code) {
        case CURLE_UNSUPPORTED_PROTOCOL:
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CACERT_BADFILE:
            return m_error[0] != '\0' ? m_error : curl_easy_strerror(code);
        default:
            return {};
    }
}

CurlHeaders::~CurlHeaders() {
    if (m_list != nullptr) curl_slist_free_all(m_list);
}
