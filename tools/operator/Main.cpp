// vexlin-operator: serves the game operator's web services on this machine.
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <iostream>
#include <thread>

#include "OperatorServer.h"

namespace {

// SIGTERM and SIGINT, blocked in every thread, so the main thread alone
// takes them, with sigwait, and stops the server in an orderly way.
sigset_t BlockStopSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    return signals;
}

int Run(const Options& options) {
    const sigset_t stopSignals = BlockStopSignals();
    OperatorServer server(options);
    std::string error;
    if (!server.Open(error)) {
        std::cerr << "vexlin-operator: " << error << std::endl;
        return 1;
    }
    bool served = true;
    std::atomic<bool> finished = false;
    std::thread serving([&server, &served, &finished] {
        served = server.Serve();
        finished = true;
        // Wakes the main thread should serving end by itself.
        if (!served) kill(getpid(), SIGTERM);
    });
    // A stop before the server runs would not reach it.
    while (!server.IsRunning() && !finished)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::cout << "vexlin-operator listening on " << server.Url() << std::endl;
    int signal = 0;
    sigwait(&stopSignals, &signal);
    server.Stop();
    serving.join();
    return served ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const ParsedOptions parsed = ParseOptions(std::vector<std::string>(argv + 1, argv + argc));
    if (!parsed.error.empty()) {
        std::cerr << "vexlin-operator: " << parsed.error << std::endl;
        return 2;
    }
    if (parsed.help) {
        std::cout << kUsage;
        return 0;
    }
    return Run(parsed.options);
}
