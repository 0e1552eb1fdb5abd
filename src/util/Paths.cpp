/*
 * Builds path helpers on POSIX calls: either slash counts as a separator, directories are made
 * parent first by recursion, a whole-file replacement writes a ".tmp" sibling and renames it over
 * the target, and no-replace moves fall back to a link followed by an unlink.
 */
#include "util/Paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>

namespace {

std::size_t LastSeparator(std::string_view path) { return path.find_last_of("/\\"); }

// `mode` with execute bits wherever it has read bits.
mode_t WithExecuteBits(mode_t mode) {
    const mode_t readable = mode & (S_IRUSR | S_IRGRP | S_IROTH);
    // Example: 0644 has read bits 0444, which shifted right by two give 0111, so the result is
    // 0755; the 07777 mask drops the file-type bits.
    return (mode & 07777) | (readable >> 2);
}

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

bool IsDirectory(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

std::string GetModulePath() {
    std::error_code error;
    return std::filesystem::read_symlink("/proc/self/exe", error).string();
}

std::string GetModuleDir() {
    const std::string path = GetModulePath();
    const std::size_t separator = LastSeparator(path);
    // A separator at index 0, as in "/prog", gives empty rather than "/".
    if (separator == std::string::npos || separator == 0) return {};
    return path.substr(0, separator + 1);
}

std::string FileNameFromPath(std::string_view path) {
    const std::size_t separator = LastSeparator(path);
    if (separator == std::string_view::npos || separator == 0) return {};
    return std::string(path.substr(separator + 1));
}

bool EnsureDirectory(const std::string& path, mode_t mode) {
    if (IsDirectory(path)) return true;
    const std::size_t separator = LastSeparator(path);
    if (separator == std::string::npos) return true;
    const std::string parent = path.substr(0, separator);
    if (!EnsureDirectory(parent, mode)) return false;
    // A root or a doubled separator: the full path was made one level up.
    if (!parent.empty() && IsSeparator(parent.back())) return true;
    // A directory that appeared since the first check counts as success instead of failing with
    // EEXIST.
    return IsDirectory(path) || mkdir(path.c_str(), mode) == 0;
}

bool PathExists(const std::string& path) {
    struct stat info {};
    // lstat, so a dangling symbolic link still counts as existing.
    return lstat(path.c_str(), &info) == 0;
}

bool ReplaceFileWhole(const std::string& path, std::string_view bytes) {
    // The scratch file shares the target's directory, so the rename stays on one file system.
    const std::string scratch = path + ".tmp";
    std::ofstream file(scratch, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    file.close();
    // good() after close reflects a failed write or flush; only then is the target replaced.
    if (file.good() && rename(scratch.c_str(), path.c_str()) == 0) return true;
    const int error = errno;
    unlink(scratch.c_str());
    errno = error;
    return false;
}

bool MoveFileNoReplace(const std::string& from, const std::string& to) {
    return MoveFileNoReplaceIn(AT_FDCWD, from, to);
}

bool MoveFileNoReplaceIn(int folder, const std::string& from, const std::string& to) {
    if (renameat2(folder, from.c_str(), folder, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    // Other errors, such as EEXIST for a taken name, are final; EINVAL and ENOSYS mean the flag is
    // unsupported.
    if (errno != EINVAL && errno != ENOSYS) return false;
    // A file system without RENAME_NOREPLACE: a hard link refuses an existing name too.
    if (linkat(folder, from.c_str(), folder, to.c_str(), 0) != 0) return false;
    return unlinkat(folder, from.c_str(), 0) == 0;
}

bool MakeExecutable(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && chmod(path.c_str(), WithExecuteBits(info.st_mode)) == 0;
}

bool MakeExecutable(int fd) {
    struct stat info {};
    return fstat(fd, &info) == 0 && fchmod(fd, WithExecuteBits(info.st_mode)) == 0;
}
