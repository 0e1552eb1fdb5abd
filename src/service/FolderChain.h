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
};

// Walks from "/" down to the folder `path` (absolute) one name at a time,
// never through a link, and judges each folder on the way for the user `uid`:
// it must belong to `uid` or to root, and no one else may write it. A folder
// others may write passes only when it is sticky (others cannot rename or
// remove what is not theirs in it: /tmp) and it is not `path` itself, where
// they could still put files of their own beside the client's.
FolderChain CheckFolderChain(const std::string& path, uid_t uid);
