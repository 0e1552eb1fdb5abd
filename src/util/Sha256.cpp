/*
 * Hashes a file or an open descriptor with OpenSSL's SHA-256 digest, reading 64 KiB blocks until
 * end of file, and writes the digest as lowercase hex. Sha256OfFile only opens the path, hands the
 * descriptor to Sha256OfDescriptor and closes it.
 */
#include "util/Sha256.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "util/OpenSslOwners.h"

namespace {

// Each byte becomes two digits, high nibble first: 0xA5 gives "a5", so a 32-byte digest gives 64
// characters.
std::string Hex(const unsigned char* bytes, unsigned size) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned i = 0; i < size; ++i) {
        hex += kDigits[bytes[i] >> 4];
        hex += kDigits[bytes[i] & 0xF];
    }
    return hex;
}

}  // namespace

bool Sha256OfFile(const std::string& path, std::string& hex) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool hashed = Sha256OfDescriptor(fd, hex);
    // close may change errno, so the errno the hashing left is put back for the caller.
    const int error = errno;
    close(fd);
    errno = error;
    return hashed;
}

bool Sha256OfDescriptor(int fd, std::string& hex) {
    const OpenSslMdContext context(EVP_MD_CTX_new());
    bool hashed = context && EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) == 1;
    std::array<char, 64 * 1024> block;
    for (ssize_t got = 0; hashed && (got = read(fd, block.data(), block.size())) != 0;) {
        hashed = got > 0 && EVP_DigestUpdate(context.get(), block.data(),
                                             static_cast<std::size_t>(got)) == 1;
    }
    const int error = errno;
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest;
    unsigned size = 0;
    if (!hashed || EVP_DigestFinal_ex(context.get(), digest.data(), &size) != 1) {
        errno = error != 0 ? error : EIO;
        return false;
    }
    hex = Hex(digest.data(), size);
    return true;
}
