#pragma once

#include <string>
#include <vector>

#include "service/SelfUpdate.h"

// The running program as the platform's process service has it, for the
// self-update.
class PlatformProcess final : public IUpdateProcess {
public:
    std::string ExecutablePath() override;
    std::string StartExecutablePath() override;
    bool StartProgram(const std::string& program, const std::vector<std::string>& environment,
                      int passed) override;
    void EndProcess(unsigned exitCode) override;
};
