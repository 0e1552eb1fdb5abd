/*
 * Serves a fake game entry API on a loopback port for tests, answering with a reply body and chunk
 * size set under a mutex. /client.html records the raw query, recomputes an MD5 sign from its
 * undecoded parameters and a fixed key, and returns the set reply only when the request's sign
 * matches; /reply returns it unconditionally. Handlers run on the server's thread, so the state
 * the test sets and the handlers read is locked, and Answer takes the lock itself.
 */
#include "FakeGameEntryApi.h"

#include <map>
#include <memory>

#include "service/MD5Hex.h"

namespace {

// The key appended after "#" when the sign is computed; requests are accepted only when they sign
// with the same key.
constexpr const char* kSignKey = "5d0c3a9e7b1f48c2a6e4d8b0f3c7a915";

// The query's parameters with their values undecoded, as the sign covers them.
std::map<std::string, std::string> RawParameters(const std::string& query) {
    std::map<std::string, std::string> parameters;
    // Running to `start == size` handles the last piece; an empty piece or one without "=" is
    // skipped, and a later duplicate name overwrites an earlier one.
    for (std::size_t start = 0; start <= query.size();) {
        std::size_t end = query.find('&', start);
        if (end == std::string::npos) end = query.size();
        const std::string pair = query.substr(start, end - start);
        const std::size_t equals = pair.find('=');
        if (equals != std::string::npos)
            parameters[pair.substr(0, equals)] = pair.substr(equals + 1);
        start = end + 1;
    }
    return parameters;
}

bool SignHolds(const std::string& query) {
    auto parameters = RawParameters(query);
    // Order matters: platform, gkey, skey, type, then "#" and the key; a missing parameter
    // contributes nothing, since operator[] yields an empty string.
    const std::string signInput = parameters["platform"] + parameters["gkey"] + parameters["skey"] +
                                  parameters["type"] + "#" + kSignKey;
    // 32 hex digits plus the terminator.
    char expected[33] = {};
    MD5Hex(expected, signInput.data(), signInput.size());
    return parameters["sign"] == expected;
}

}  // namespace

FakeGameEntryApi::FakeGameEntryApi() {
    m_server.server().Get("/client.html",
                          [this](const httplib::Request& request, httplib::Response& response) {
                              AnswerSigned(request, response);
                          });
    m_server.server().Get("/reply", [this](const httplib::Request&, httplib::Response& response) {
        Answer(response);
    });
}

void FakeGameEntryApi::SetReply(const std::string& body, std::size_t chunkSize) {
    const std::lock_guard lock(m_mutex);
    m_reply = body;
    m_chunkSize = chunkSize;
}

std::string FakeGameEntryApi::LastQuery() const {
    const std::lock_guard lock(m_mutex);
    return m_lastQuery;
}

void FakeGameEntryApi::AnswerSigned(const httplib::Request& request, httplib::Response& response) {
    const std::size_t question = request.target.find('?');
    const std::string query =
        question == std::string::npos ? std::string() : request.target.substr(question + 1);
    {
        const std::lock_guard lock(m_mutex);
        m_lastQuery = query;
    }
    if (SignHolds(query)) {
        Answer(response);
    } else {
        // A refused reply that GetChatURL treats as failure, since errno is not "0".
        response.set_content(R"({"errno":"1001","errmsg":"sign mismatch"})", "application/json");
    }
}

void FakeGameEntryApi::Answer(httplib::Response& response) const {
    const std::lock_guard lock(m_mutex);
    if (m_chunkSize == 0) {
        response.set_content(m_reply, "application/json");
        return;
    }
    // The provider runs after Answer has returned and the lock is released, so it keeps its own
    // copy of the body; a later SetReply cannot change a reply already being sent.
    auto body = std::make_shared<std::string>(m_reply);
    response.set_chunked_content_provider(
        "application/json",
        [body, size = m_chunkSize](std::size_t offset, httplib::DataSink& sink) {
            if (offset >= body->size()) {
                sink.done();
                return true;
            }
            // Each call writes at most `size` bytes from `offset`; a 12-byte body with chunk size
            // 5 goes out as 5, 5 and 2 bytes.
            return sink.write(body->data() + offset, std::min(size, body->size() - offset));
        });
}
