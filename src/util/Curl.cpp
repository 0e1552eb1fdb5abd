#include "util/Curl.h"

#include <atomic>
#include <mutex>
#include <utility>

#include "util/HangWatchdog.h"
#include "util/Text.h"

namespace {

constexpr long kConnectTimeoutSeconds = 60;

std::atomic<long> g_receiveTimeoutSeconds = 30;

}  // namespace

void InitCurl() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::chrono::seconds SetReceiveTimeout(std::chrono::seconds timeout) {
    return std::chrono::seconds(g_receiveTimeoutSeconds.exchange(timeout.count()));
}

std::chrono::seconds ReceiveTimeout() {
    return std::chrono::seconds(g_receiveTimeoutSeconds.load());
}

std::chrono::seconds LongestSilence() {
    return std::chrono::seconds(kConnectTimeoutSeconds + g_receiveTimeoutSeconds.load());
}

CurlEasy::CurlEasy() : m_handle((InitCurl(), curl_easy_init())) {}

CurlEasy::~CurlEasy() {
    if (m_handle != nullptr) curl_easy_cleanup(m_handle);
}

CurlEasy::CurlEasy(CurlEasy&& other) noexcept : m_handle(std::exchange(other.m_handle, nullptr)) {}

CurlEasy& CurlEasy::operator=(CurlEasy&& other) noexcept {
    if (this != &other) {
        if (m_handle != nullptr) curl_easy_cleanup(m_handle);
        m_handle = std::exchange(other.m_handle, nullptr);
    }
    return *this;
}

void CurlEasy::PrepareGet(const std::string& url) {
    curl_easy_setopt(m_handle, CURLOPT_URL, EscapeUrlBytes(url).c_str());
    curl_easy_setopt(m_handle, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(m_handle, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(m_handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(m_handle, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
    // A receive time-out: give up when no byte arrives for that long.
    curl_easy_setopt(m_handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(m_handle, CURLOPT_LOW_SPEED_TIME, g_receiveTimeoutSeconds.load());
}

CURLcode CurlEasy::Perform() {
    const ExpectedWait wait(LongestSilence());
    return curl_easy_perform(m_handle);
}

CurlHeaders::~CurlHeaders() {
    if (m_list != nullptr) curl_slist_free_all(m_list);
}
