#include "service/UrlFetch.h"

#include <algorithm>
#include <cstring>

#include "util/Curl.h"
#include "util/HangWatchdog.h"
#include "util/Log.h"

namespace {

struct ReplySink {
    ReplyBuffer& buffer;
    std::size_t used = 0;
};

// Takes what still fits before the terminator; taking less than offered makes
// libcurl end the transfer.
std::size_t CollectBody(char* data, std::size_t size, std::size_t count, void* userdata) {
    auto& sink = *static_cast<ReplySink*>(userdata);
    const std::size_t offered = size * count;
    const std::size_t taken = std::min(offered, sink.buffer.size() - 1 - sink.used);
    std::memcpy(sink.buffer.data() + sink.used, data, taken);
    sink.used += taken;
    return taken;
}

}  // namespace

bool FetchReply(const char* agent, const char* url, ReplyBuffer& buffer) {
    buffer.fill('\0');
    CurlEasy easy;
    if (!easy) return false;
    ReplySink sink{buffer};
    easy.PrepareGet(url);
    curl_easy_setopt(easy.get(), CURLOPT_USERAGENT, agent);
    curl_easy_setopt(easy.get(), CURLOPT_WRITEFUNCTION, CollectBody);
    curl_easy_setopt(easy.get(), CURLOPT_WRITEDATA, &sink);
    // The client's requests block the UI thread by design, within their
    // time-outs: no hang while they last.
    const ExpectedWait wait(LongestSilence());
    curl_easy_perform(easy.get());  // a failed transfer keeps what arrived; the caller judges it
    return true;
}

bool GetURLRet(const char* url, ReplyBuffer& buffer) {
    if (url == nullptr) {
        WriteLog("读取网址URL为空！");
        return false;
    }
    if (!FetchReply("GetURLRet", url, buffer)) {
        WriteLog("读取网址失败！%s", url);
        return false;
    }
    return true;
}
