/*
 * Checks a downloaded file against a detached Ed25519 signature. In order, it checks the
 * signature's length, reads a PEM public key that must be Ed25519, maps the file read-only, and
 * verifies it in one EVP_DigestVerify call. The first failing step sets `reason` and returns
 * false. SignatureUrl gives the signature's address by putting ".sig" before any query or
 * fragment.
 */
#include "download/Signature.h"

#include <fcntl.h>
#include <fmt/printf.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "util/OpenSslOwners.h"

namespace {

// Returns null when the buffer, the PEM parse or the key type fails, so a key of another algorithm
// is never used.
OpenSslKey ReadPublicKey(const std::string& pem) {
    const OpenSslBio bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    if (!bio) return nullptr;
    OpenSslKey key(PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr));
    if (!key || EVP_PKEY_get_id(key.get()) != EVP_PKEY_ED25519) return nullptr;
    return key;
}

// The file's bytes, mapped for reading: Ed25519 signs a message in one piece,
// and a setup program may be larger than is worth copying.
class MappedFile {
public:
    explicit MappedFile(const std::string& path) {
        const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return;
        struct stat info {};
        if (fstat(fd, &info) == 0) {
            m_size = static_cast<std::size_t>(info.st_size);
            // An empty file maps nothing; its bytes are no bytes.
            m_data = m_size == 0 ? nullptr : mmap(nullptr, m_size, PROT_READ, MAP_PRIVATE, fd, 0);
            m_readable = m_data != MAP_FAILED;
        }
        // errno is read whatever happened; it only tells something when Readable is false.
        m_error = errno;
        close(fd);
    }
    ~MappedFile() {
        // Only a successful, non-empty mapping is unmapped.
        if (m_readable && m_data != nullptr) munmap(m_data, m_size);
    }
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    bool Readable() const { return m_readable; }
    int Error() const { return m_error; }
    const unsigned char* Data() const { return static_cast<const unsigned char*>(m_data); }
    std::size_t Size() const { return m_size; }

private:
    void* m_data = nullptr;
    std::size_t m_size = 0;
    bool m_readable = false;
    int m_error = 0;
};

}  // namespace

// "h/f.exe?v=2" gives "h/f.exe.sig?v=2"; "h/f.exe" gives "h/f.exe.sig".
std::string SignatureUrl(const std::string& url) {
    const std::size_t pathEnd = url.find_first_of("?#");
    if (pathEnd == std::string::npos) return url + ".sig";
    return url.substr(0, pathEnd) + ".sig" + url.substr(pathEnd);
}

bool VerifyFileSignature(const std::string& publicKeyPem, const std::string& path,
                         const std::string& signature, std::string& reason) {
    // The length is checked before the key is parsed or the file opened.
    if (signature.size() != kSignatureBytes) {
        reason = fmt::sprintf("签名长度为%d字节，应为%d字节", signature.size(), kSignatureBytes);
        return false;
    }
    const auto key = ReadPublicKey(publicKeyPem);
    if (!key) {
        reason = "公钥不可用";
        return false;
    }
    const MappedFile file(path);
    if (!file.Readable()) {
        reason = fmt::sprintf("无法读取文件%s，错误码：%d", path, file.Error());
        return false;
    }
    const OpenSslMdContext context(EVP_MD_CTX_new());
    // Ed25519 takes no separate digest, hence the null type and one call over the whole file. A
    // context that cannot be made, a failed init and a mismatch all give the same reason.
    const bool valid =
        context && EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) == 1 &&
        EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature.data()),
                         signature.size(), file.Data(), file.Size()) == 1;
    if (!valid) reason = "签名与文件不符";
    return valid;
}
