#pragma once

#include <curl/curl.h>

#include <chrono>
#include <string>

// Starts libcurl once for the process, with the requests' shared state (see
// CurlShare.h), and reads the authority file's name from VEXLIN_CA_FILE. Call
// before the first worker thread.
void InitCurl();

// Sets the receive time-out of the requests prepared from now on, for the
// whole process, and answers the one it replaces. The client keeps the 30 s
// it starts with; tests shorten it to see a silent server given up.
std::chrono::seconds SetReceiveTimeout(std::chrono::seconds timeout);

// The receive time-out of the requests prepared now.
std::chrono::seconds ReceiveTimeout();

// The longest a request prepared now waits without a byte: the connect
// time-out, then the receive time-out.
std::chrono::seconds LongestSilence();

// Holds one libcurl easy handle for a request: one this thread kept, with its
// connections, or a new one; it is kept again afterwards (see CurlIdleHandles.h).
class CurlEasy {
public:
    CurlEasy();
    ~CurlEasy();
    CurlEasy(const CurlEasy&) = delete;
    CurlEasy& operator=(const CurlEasy&) = delete;

    explicit operator bool() const { return m_handle != nullptr; }
    CURL* get() const { return m_handle; }

    // The settings every request of the client shares: a plain GET of `url`
    // (bytes that cannot stand in an address escaped) over HTTP or HTTPS alone,
    // HTTPS verified against the system's authorities or those of
    // VEXLIN_CA_FILE, redirects followed but never from HTTPS to HTTP, proxy
    // from the environment, a 60 s connect and the receive time-out (30 s; see
    // SetReceiveTimeout).
    void PrepareGet(const std::string& url);

    // Runs the transfer. On the UI thread the wait is one the client means,
    // within its time-outs: the hang watchdog takes it for no hang.
    CURLcode Perform();

    // Why the transfer that ended in `code` was refused for the client's
    // safety, in libcurl's words: a server whose certificate does not verify,
    // an address or redirect of a scheme not spoken. Empty for any other end.
    std::string Refusal(CURLcode code) const;

private:
    CURL* m_handle;
    char m_error[CURL_ERROR_SIZE] = {};
};

// Owns a libcurl header list; move-only.
class CurlHeaders {
public:
    CurlHeaders() = default;
    ~CurlHeaders();
    CurlHeaders(const CurlHeaders&) = delete;
    CurlHeaders& operator=(const CurlHeaders&) = delete;

    void Add(const char* header) { m_list = curl_slist_append(m_list, header); }
    curl_slist* get() const { return m_list; }

private:
    curl_slist* m_list = nullptr;
};
