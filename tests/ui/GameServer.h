#pragma once

#include <atomic>
#include <mutex>
#include <string>

#include "support/LoopbackServer.h"

// The operator's pages a game needs: the game entry API (its chat address
// is /chat), the chat page and the game page, which count their loads.
class GameServer {
public:
    GameServer() {
        chatReply = R"({"errno":"0","errmsg":"","data":{"gsurl":")" + m_server.Url("/chat") + R"("}})";
        // One request per connection: the engine keeps none open for the
        // server to wait out when it stops.
        m_server.server().set_keep_alive_max_count(1);
        m_server.server().Get("/client.html", [this](const httplib::Request&, httplib::Response& response) {
            const std::lock_guard lock(m_mutex);
            response.set_content(chatReply, "application/json");
        });
        m_server.server().Get("/chat", [this](const httplib::Request&, httplib::Response& response) {
            ++m_chatLoads;
            const std::lock_guard lock(m_mutex);
            response.set_content("<!DOCTYPE html><meta charset=\"utf-8\">" + chatPage,
                                 "text/html; charset=utf-8");
        });
        m_server.server().Get(R"(/game/.*)", [this](const httplib::Request&, httplib::Response& response) {
            ++m_gameLoads;
            response.set_content("<!DOCTYPE html><body>game</body>", "text/html");
        });
    }

    std::string Url(const std::string& target = "") const { return m_server.Url(target); }
    int GameLoads() const { return m_gameLoads; }
    int ChatLoads() const { return m_chatLoads; }
    void SetChatReply(std::string reply) {
        const std::lock_guard lock(m_mutex);
        chatReply = std::move(reply);
    }
    void SetChatPage(std::string page) {
        const std::lock_guard lock(m_mutex);
        chatPage = std::move(page);
    }

private:
    std::mutex m_mutex;
    std::string chatReply;
    std::string chatPage;
    std::atomic<int> m_gameLoads = 0;
    std::atomic<int> m_chatLoads = 0;
    LoopbackServer m_server;
};
