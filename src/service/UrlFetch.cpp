/*
 * Two libcurl GET helpers that differ in how they collect the body. FetchReply fills a fixed
 * 1024-byte buffer through ReplySink and CollectBody, and stops the transfer once the buffer is
 * full. FetchBody appends to a string through BodySink and CollectWholeBody, and aborts when the
 * running total would pass a limit. Both point CURLOPT_WRITEFUNCTION and CURLOPT_WRITEDATA at a
 * sink on their own stack before Perform, so every callback in that call finds the sink alive.
 * GetURLRet wraps FetchReply with a null-URL check and log lines.
 */
#include "service/UrlFetch.h"

#include <fmt/printf.h>

#include <algorithm>
#include <cstring>

#include "util/Curl.h"
#include "util/Log.h"

namespace {

// `used` counts bytes written so far and never passes buffer.size() - 1, so the last byte keeps
// the zero FetchReply put there.
struct ReplySink {
    ReplyBuffer& buffer;
    std::size_t used = 0;
};

// Takes what still fits before the terminator; taking less than offered makes
// libcurl end the transfer.
std::size_t CollectBody(char* data, std::size_t size, std::size_t count, void* userdata) {
    auto& sink = *static_cast<ReplySink*>(userdata);
    const std::size_t offered = size * count;
    // The room left before the terminator. With 1000 bytes used, an offer of 100 takes 23 and
    // `used` reaches 1023. After that the room is 0 and returning 0 aborts the transfer.
    const std::size_t taken = std::min(offered, sink.buffer.size() - 1 - sink.used);
    std::memcpy(sink.buffer.data() + sink.used, data, taken);
    sink.used += taken;
    return taken;
}

// `tooLong` records that the abort came from the size limit, so FetchBody can tell it apart from
// any other write error.
struct BodySink {
    std::string& body;
    std::size_t maxBytes;
    bool tooLong = false;
};

std::size_t CollectWholeBody(char* data, std::size_t size, std::size_t count, void* userdata) {
    auto& sink = *static_cast<BodySink*>(userdata);
    const std::size_t offered = size * count;
    // The limit is checked against the total after this chunk. With maxBytes 100, 60 bytes held
    // and 50 offered, 110 > 100, so nothing is appended, 0 is returned and `body` keeps the 60
    // bytes.
    sink.tooLong = sink.body.size() + offered > sink.maxBytes;
    if (sink.tooLong) return 0;
    sink.body.append(data, offered);
    return offered;
}

}  // namespace

bool FetchBody(const std::string& url, std::size_t maxBytes, std::string& body,
               std::string& reason) {
    // Clearing first means a failure leaves only this transfer's bytes in the caller's string.
    body.clear();
    CurlEasy easy;
    if (!easy) {
        reason = "无法创建请求";
        return false;
    }
    BodySink sink{body, maxBytes};
    easy.PrepareGet(url);
    curl_easy_setopt(easy.get(), CURLOPT_WRITEFUNCTION, CollectWholeBody);
    curl_easy_setopt(easy.get(), CURLOPT_WRITEDATA, &sink);
    const CURLcode code = easy.Perform();
    long status = 0;
    // `status` stays 0 when no response arrived. It is only judged after the transfer errors
    // below, so an HTTP status is reported only for a complete transfer.
    curl_easy_getinfo(easy.get(), CURLINFO_RESPONSE_CODE, &status);
    const std::string refusal = easy.Refusal(code);
    // The size limit is checked first because the aborted write makes Perform return an error
    // code, which would otherwise be reported as a plain download failure.
    if (sink.tooLong) {
        reason = fmt::sprintf("超过%d字节", maxBytes);
    } else if (!refusal.empty()) {
        reason = fmt::sprintf("下载失败（错误码：%d，%s）", static_cast<int>(code), refusal);
    } else if (code != CURLE_OK) {
        reason = fmt::sprintf("下载失败（错误码：%d）", static_cast<int>(code));
    } else if (status != 200) {
        reason = fmt::sprintf("HTTP %d", status);
    } else {
        return true;
    }
    return false;
}

bool FetchReply(const char* agent, const char* url, ReplyBuffer& buffer) {
    // Zeroing first leaves a terminator after whatever arrives, because CollectBody never writes
    // the last byte.
    buffer.fill('\0');
    CurlEasy easy;
    if (!easy) return false;
    ReplySink sink{buffer};
    easy.PrepareGet(url);
    curl_easy_setopt(easy.get(), CURLOPT_USERAGENT, agent);
    curl_easy_setopt(easy.get(), CURLOPT_WRITEFUNCTION, CollectBody);
    curl_easy_setopt(easy.get(), CURLOPT_WRITEDATA, &sink);
    // A failed transfer keeps what arrived, and the caller judges it; one refused
    // for the client's safety says why.
    const std::string refusal = easy.Refusal(easy.Perform());
    if (!refusal.empty()) WriteLog("读取网址%s失败：%s", url, refusal);
    // True whatever Perform returned; the caller judges the buffer's contents.
    return true;
}

bool GetURLRet(const char* url, ReplyBuffer& buffer) {
    if (url == nullptr) {
        WriteLog("读取网址URL为空！");
        return false;
    }
    // "GetURLRet" is sent as the User-Agent.
    if (!FetchReply("GetURLRet", url, buffer)) {
        WriteLog("读取网址失败！%s", url);
        return false;
    }
    return true;
}
