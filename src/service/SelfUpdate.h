#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "service/FolderChain.h"
#include "service/ReleaseTries.h"
#include "service/UpdateManifest.h"
#include "util/FileLock.h"
#include "util/ProcessService.h"

// The download of a setup program, as the update takes it up: where it
// comes from and goes, and what it must be.
struct SetupDownload {
    std::string address;
    // Folder() of the update, where the install looks for the file.
    std::string folder;
    std::string fileName;
    // 0: not known, in a build without a key.
    std::int64_t size = 0;
    // Empty: not checked, in a build without a key.
    std::string sha256;
    // What a transfer cut short received stays for the next try.
    bool resume = false;
};

// The self-update's own steps, apart from its window: the install lock, what
// the download must deliver, and the install of the downloaded setup
// program, which moves the executable aside, starts the setup and ends the
// process. Every failure is written to the log; the caller then goes on with
// the client as it was.
//
// A build that carries the operator's root keys installs only the release
// an update key they name signed a manifest for (see SignedRelease), only from a
// folder no one else can change the way to (checked at the lock and again
// at the install, which then goes through the folder it holds), and hands
// the setup the install lock, so
// that nothing replaces the executable while the setup writes it. Without a
// key, none of this is asked.
class SelfUpdate {
public:
    // The file the setup program is downloaded to, in Folder().
    static constexpr char kSetupFileName[] = "KobSetup.exe";
    // Beside the executable, written before it is moved aside: the name it
    // was moved to, for whoever finds it moved and not back.
    static constexpr char kBackupRecord[] = "update.backup";
    // The setup program's descriptor that holds the install lock, named in
    // its environment as VEXLIN_INSTALL_LOCK_FD.
    static constexpr int kInstallLockDescriptor = kPassedDescriptor;

    // `publicKeyPem`: the PEM public keys of the operator's root keys; empty
    // for a build without them. The process is the one ProcessService() gives.
    explicit SelfUpdate(std::string publicKeyPem) : m_publicKey(std::move(publicKeyPem)) {}

    // The executable's folder with its separator, where the lock, the setup
    // program and the backup are.
    std::string Folder();

    // Takes the install lock for this copy, held from before the download
    // until the process ends; false, with a log line, when another copy
    // installs or this one should not: with PutOffNote() set too when
    // someone else could change the way to the folder.
    bool Lock();
    void Unlock();

    // Takes up the update to `version`, the update check's reply, and
    // answers the download of its setup program: in a build with a key, of
    // the release the operator signed; none, with a log line, when its
    // manifest cannot be had or is refused. Without a key, nothing in
    // particular is asked of the file. None too when the reply is too long
    // for a download's address, and, with a log line and PutOffNote() set,
    // when the release is put off: it ran twice and did not take (unless
    // `playerAsked`: the player wants it now), or the folder has no room for
    // it.
    std::optional<SetupDownload> Prepare(const std::string& version, bool playerAsked = false);

    // Why Lock, Prepare or Install put the update off, in one line for the
    // player; empty when they did not.
    const std::string& PutOffNote() const { return m_putOffNote; }

    // Moves the executable aside, starts the setup program of the update
    // taken up and ends the process: true once the process was told to end.
    // False when it goes on with the executable under its own name, wherever
    // it could be given its name back; PutOffNote() says why when the way to
    // the folder failed its check again.
    bool Install();

private:
    // How an attempt to install ended, short of the process ending.
    // kRefused: a check failed before anything moved, which the log says.
    enum class Failure { kNone, kSetupNotStarted, kRename, kRefused };

    Failure TryInstall();
    // The name the executable is moved to, beside it in `folder`.
    std::string BackupPath(const HeldFolder& folder, const std::string& exePath);
    // Folder(), held, when no one but this user (and root) can change what
    // its path leads to (see CheckFolderChain); none, with the line
    // `refusal` (the folder that failed, and why) and the note, when someone
    // can.
    HeldFolder CheckedFolder(const char* refusal);
    // Folder(), held for the install: checked again and still the one held
    // since the lock, in a build with a key; none, with a log line, else.
    HeldFolder InstallFolder();
    // Whether the file `setup` (an open descriptor, or -1) is a plain file
    // and the one the operator signed, when the build checks; false with a
    // log line else.
    bool IsSignedSetup(int setup);
    // The setup program's address for `version`, which goes into it as it
    // came (escaped where it cannot stand in an address); empty when it is
    // too long for a download task.
    std::string SetupAddress(const std::string& version) const;
    // Whether the release may be tried now; false, with the note, when its
    // tries are cooling off.
    bool MayTry(const UpdateManifest& release, bool playerAsked);
    // Whether Folder() has room for the release's setup; false, with the note,
    // when it has not.
    bool HasRoomFor(const UpdateManifest& release);
    // The environment the setup program starts with.
    // `name`: SetupName(), asked before.
    std::vector<std::string> SetupEnvironment(const std::string& exePath,
                                              const std::string& backupPath,
                                              const std::string& name) const;
    // The name the operator gives this download of the setup program, which
    // carries its one-time login token; empty when it gives none.
    std::string SetupName() const;
    // An address on the operator's resource server for `version`.
    std::string ResourceAddress(const std::string& file, const std::string& version) const;

    const std::string m_publicKey;
    FileLock m_lock;
    // Folder() as the lock found it, in a build with a key.
    HeldFolder m_folder;
    // The version the update check returned, as it came.
    std::string m_version;
    // The setup's SHA-256 the operator signed; empty in a build without a key.
    std::string m_sha256;
    std::string m_putOffNote;
};
