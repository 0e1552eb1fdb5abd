#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "support/LoopbackServer.h"

// A plain HTTP server that counts every request reaching it, whatever it
// asks for (a web socket's handshake, a form's post), and answers each with a
// page.
class CountingSite {
public:
    CountingSite() {
        m_server.server().set_pre_routing_handler(
            [this](const httplib::Request& request, httplib::Response& response) {
                {
                    const std::lock_guard lock(m_mutex);
                    m_targets.push_back(request.method + " " + request.target);
                }
                ++m_requests;
                response.set_content("<!DOCTYPE html><p>counted</p>", "text/html");
                return httplib::Server::HandlerResponse::Handled;
            });
    }

    // Its address on 127.0.0.1.
    std::string Url(const std::string& target) const { return m_server.Url(target); }
    // Its origin by another host name (localhost) than 127.0.0.1's.
    std::string OtherName() const { return "http://localhost:" + std::to_string(m_server.Port()); }
    int Requests() const { return m_requests; }
    // What each request asked for: method and target.
    std::vector<std::string> Targets() const {
        const std::lock_guard lock(m_mutex);
        return m_targets;
    }

private:
    LoopbackServer m_server;
    std::atomic<int> m_requests{0};
    mutable std::mutex m_mutex;
    std::vector<std::string> m_targets;
};
