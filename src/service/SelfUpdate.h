#pragma once

#include <string>
#include <vector>

#include "util/FileLock.h"

// What the self-update needs of the process it runs in, which lies above the
// core: where the executable is, starting the setup program, and ending.
class IUpdateProcess {
public:
    virtual ~IUpdateProcess() = default;
    // The running executable's path now; empty when it cannot be read.
    virtual std::string ExecutablePath() = 0;
    // Its path when the process started: the two differ once it was moved.
    virtual std::string StartExecutablePath() = 0;
    // Starts `program` without arguments, detached, with `environment`
    // ("NAME=value" each); false, with errno set, when it cannot be started.
    virtual bool StartProgram(const std::string& program,
                              const std::vector<std::string>& environment) = 0;
    // Ends the process at once with `exitCode`.
    virtual void EndProcess(unsigned exitCode) = 0;
};

// The self-update's own steps, apart from its window: the install lock, and
// the install of a downloaded setup program, which moves the executable
// aside, starts the setup and ends the process. Every failure is written to
// the log; the caller then goes on with the client as it was.
class SelfUpdate {
public:
    // The file the setup program is downloaded to, in Folder().
    static constexpr char kSetupFileName[] = "KobSetup.exe";

    explicit SelfUpdate(IUpdateProcess& process) : m_process(process) {}

    // The executable's folder with its separator, where the lock, the setup
    // program and the backup are.
    std::string Folder();

    // Takes the install lock for this copy, held from before the download
    // until the process ends; false, with a log line, when another copy
    // installs or this one should not.
    bool Lock();
    void Unlock() { m_lock.Release(); }

    // Moves the executable aside, starts the setup program and ends the
    // process: true once the process was told to end. False when it goes on
    // with the executable under its own name, wherever it could be given
    // its name back.
    bool Install();

private:
    // How an attempt to install ended, short of the process ending.
    enum class Failure { kNone, kSetupNotStarted, kRename };

    Failure TryInstall();
    // The name the executable is moved to.
    std::string BackupPath(const std::string& exePath);

    IUpdateProcess& m_process;
    FileLock m_lock;
};
