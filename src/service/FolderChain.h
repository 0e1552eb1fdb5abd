#pragma once

#include <sys/types.h>

#include <string>

#include "util/FileDescriptor.h"

// A folder held by a descriptor that names it alone (O_PATH): its entries
// are reached through it, whatever becomes of the path it was found by.
// Closed with the object.
class HeldFolder {
public:
    HeldFolder() = default;
    explicit HeldFolder(int fd) : m_fd(fd) {}

    explicit operator bool() const { return static_cast<bool>(m_fd); }
    int Descriptor() const { return m_fd.Get(); }
    // Whether `other` holds the very same folder.
    bool IsSame(const HeldFolder& other) const;

private:
    FileDescriptor m_fd;
};

// What a walk down to a folder found: the folder, held, when every folder on
// the way passed; else the first that did not and why, in the log's language.
struct FolderChain {
    HeldFolder folder;
    std::string unsafeFolder;
    std::string reason;
    // Whether unsafeFolder failed for who may change it (another owner, or
    // others' write bits), not for what stands there (no folder, a link).
    bool othersCanChange = false;
    // The write bits (S_IWGRP, S_IWOTH) that made unsafeFolder fail; none
    // when it failed for another reason.
    mode_t othersWrite = 0;
};

// Walks from "/" down to the folder `path` (absolute) one name at a time,
// never through a link, and judges each folder on the way for the user `uid`:
// it must belong to `uid` or to root, and no one else may write it. A folder
// others may write passes only when it is sticky (others cannot rename or
// remove what is not theirs in it: /tmp) and it is not `path` itself, where
// they could still put files of their own beside the client's.
//
// A folder its group may write passes when that group is the user's private
// one: the user's primary group, of the user's own id and name, listing no
// other member, and the primary group of no other account in /etc/passwd.
// The user and group are looked up by their ids alone (a directory service
// may list neither its users nor its groups' members whole, and may be slow
// to); an account of a directory service that shares the group unlisted is
// not seen.
//
// `mayBeMissing`: `path` may not stand yet. A walk that finds a folder of it
// missing ends there and passes, holding the last folder that stands, which
// it judged as one on the way: a folder made in it is its maker's alone.
FolderChain CheckFolderChain(const std::string& path, uid_t uid, bool mayBeMissing = false);

// The command that takes away the write bits the chain failed for, as the
// player types it in a terminal: "chmod g-w /home/ada/.local", the folder
// quoted for the shell where it must be, and written from "~" when it lies
// in `home` (absolute; empty: never). Empty when the chain failed for
// another reason, which no chmod mends.
std::string MendCommand(const FolderChain& chain, const std::string& home = {});
