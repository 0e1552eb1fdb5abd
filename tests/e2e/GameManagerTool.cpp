#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "support/GameManager.h"

// Plays the game manager for the end-to-end runs:
//   game-manager CLASS announce-and-wait SECONDS
//     announces its window to the client window of class CLASS and waits
//     for the client's exit message; prints "received <number>".
//   game-manager CLASS close
//     tells the client to close.
// Exit code 0 when done, 1 when the client or its message was not there.
int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: game-manager CLASS announce-and-wait SECONDS | close\n");
        return 2;
    }
    const std::string windowClass = argv[1];
    const std::string command = argv[2];
    GameManager manager;
    if (command == "close") return manager.Send(windowClass, 2528, 0) ? 0 : 1;
    if (command != "announce-and-wait" || argc < 4) return 2;
    if (!manager.Send(windowClass, 4024, manager.Window())) return 1;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(std::atoi(argv[3]));
    while (std::chrono::steady_clock::now() < end) {
        if (const auto received = manager.Received()) {
            std::printf("received %u\n", *received);
            return 0;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return 1;
}
