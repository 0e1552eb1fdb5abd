// A TCP proxy on an ephemeral port of 127.0.0.1 in front of TARGET_PORT on
// 127.0.0.1 that holds every read, in each direction, DELAY_MS milliseconds
// before it passes the bytes on, as a distant network holds each packet: a
// round trip through it costs twice the delay, whatever the protocol on top
// (a TLS handshake pays its own round trips), and a new connection first pays
// one for TCP's own handshake. Reads are passed on in order and as they fall
// due, so a stream keeps its pace. Prints "listening on PORT",
// then runs until it is ended.
// Usage: bench_delay_proxy TARGET_PORT DELAY_MS
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// The reads of one direction waiting for their time; an empty one is the end.
class Held {
public:
    void Push(Clock::time_point due, std::string bytes) {
        std::lock_guard lock(m_mutex);
        m_reads.push_back({due, std::move(bytes)});
        m_ready.notify_one();
    }
    // The next read, once it is due.
    std::string Pop() {
        std::unique_lock lock(m_mutex);
        m_ready.wait(lock, [this] { return !m_reads.empty(); });
        const Clock::time_point due = m_reads.front().due;
        lock.unlock();
        std::this_thread::sleep_until(due);
        lock.lock();
        std::string bytes = std::move(m_reads.front().bytes);
        m_reads.pop_front();
        return bytes;
    }

private:
    struct Read {
        Clock::time_point due;
        std::string bytes;
    };
    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::deque<Read> m_reads;
};

bool WriteAll(int socket, const std::string& bytes) {
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t written =
            send(socket, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (written <= 0) return false;
        done += static_cast<std::size_t>(written);
    }
    return true;
}

// Passes what `from` sends on to `to`, each read DELAY later; at the end
// closes `to` for writing.
void Relay(int from, int to, Clock::duration delay) {
    auto held = std::make_shared<Held>();
    std::thread writer([held, to] {
        for (std::string bytes = held->Pop(); !bytes.empty(); bytes = held->Pop()) {
            if (!WriteAll(to, bytes)) break;
        }
        shutdown(to, SHUT_WR);
    });
    char buffer[65536];
    for (;;) {
        const ssize_t got = recv(from, buffer, sizeof buffer, 0);
        if (got <= 0) break;
        held->Push(Clock::now() + delay, std::string(buffer, static_cast<std::size_t>(got)));
    }
    held->Push(Clock::now() + delay, std::string());
    writer.join();
}

int Connect(int port) {
    const int target = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(target, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(target);
        return -1;
    }
    return target;
}

void NoDelay(int socket) {
    const int on = 1;
    setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

// One connection: the two directions, each on a thread of its own.
void Serve(int client, int targetPort, Clock::duration delay) {
    std::this_thread::sleep_for(2 * delay);  // the connection's handshake
    const int target = Connect(targetPort);
    if (target < 0) {
        close(client);
        return;
    }
    NoDelay(client);
    NoDelay(target);
    std::thread back([=] { Relay(target, client, delay); });
    Relay(client, target, delay);
    back.join();
    close(client);
    close(target);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: bench_delay_proxy TARGET_PORT DELAY_MS\n");
        return 2;
    }
    const int targetPort = std::atoi(argv[1]);
    const auto delay = std::chrono::milliseconds(std::atoi(argv[2]));
    std::signal(SIGPIPE, SIG_IGN);
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener, 64) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        std::perror("bench_delay_proxy");
        return 1;
    }
    std::printf("listening on %d\n", ntohs(address.sin_port));
    std::fflush(stdout);
    for (;;) {
        const int client = accept(listener, nullptr, nullptr);
        if (client >= 0) std::thread(Serve, client, targetPort, delay).detach();
    }
}
