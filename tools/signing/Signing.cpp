#include "Signing.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <memory>
#include <vector>

#include "util/OpenSslOwners.h"

namespace signing {

namespace {

// A file descriptor, closed with the object.
class Descriptor {
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor() {
        if (m_fd >= 0) ::close(m_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int get() const { return m_fd; }
    // Closes it now, as a write's last chance to fail; errno tells why.
    bool Close() {
        const int fd = m_fd;
        m_fd = -1;
        return ::close(fd) == 0;
    }

private:
    int m_fd;
};

// OpenSSL's own word on its latest failure, and a clean error queue for the next call.
std::string OpenSslReason() {
    const unsigned long code = ERR_peek_last_error();
    const char* reason = code == 0 ? nullptr : ERR_reason_error_string(code);
    ERR_clear_error();
    return reason ? reason : "no reason given";
}

std::string SystemReason(const std::filesystem::path& path, const std::string& doing) {
    return doing + " " + path.string() + ": " + std::strerror(errno);
}

// Never asks for a passphrase: an encrypted key fails instead of prompting
// on a terminal that may be a build's or a service's.
int RefusePassphrase(char*, int, int, void*) { return -1; }

OpenSslKey ReadPrivateKey(std::string_view pem, std::string& error) {
    if (pem.size() > INT_MAX) {
        error = "not a PEM private key (too large)";
        return nullptr;
    }
    OpenSslBio bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    OpenSslKey key(bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, RefusePassphrase, nullptr)
                       : nullptr);
    if (key) {
        ERR_clear_error();
        return key;
    }
    const std::string reason = OpenSslReason();
    if (pem.find("-----BEGIN ENCRYPTED PRIVATE KEY-----") != std::string_view::npos) {
        error = "the private key is encrypted; an unencrypted one is needed";
    } else if (pem.find("-----BEGIN PUBLIC KEY-----") != std::string_view::npos) {
        error = "a public key, not a private one";
    } else {
        error = "not a PEM private key (" + reason + ")";
    }
    return nullptr;
}

// The key's raw Ed25519 public key as 64 lower-case hex digits.
bool RawPublicKeyHex(EVP_PKEY* key, std::string& hex, std::string& error) {
    if (EVP_PKEY_is_a(key, "ED25519") != 1) {
        const char* type = EVP_PKEY_get0_type_name(key);
        error = std::string("not an Ed25519 key but ") + (type ? type : "another kind");
        return false;
    }
    unsigned char raw[32];
    std::size_t length = sizeof raw;
    if (EVP_PKEY_get_raw_public_key(key, raw, &length) != 1) {
        error = "cannot read the public key (" + OpenSslReason() + ")";
        return false;
    }
    hex.clear();
    for (std::size_t i = 0; i < length; ++i) hex += fmt::format("{:02x}", raw[i]);
    return true;
}

bool ToPem(OpenSslBio& bio, std::string& pem, std::string& error) {
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &data);
    if (size <= 0 || data == nullptr) {
        error = "cannot write the key as PEM (" + OpenSslReason() + ")";
        return false;
    }
    pem.assign(data, static_cast<std::size_t>(size));
    return true;
}

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// Opens a file that must not exist yet, for writing.
int CreateNew(const std::filesystem::path& path, mode_t mode, std::string& error) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd >= 0) return fd;
    error = errno == EEXIST ? path.string() + " already exists: it is not replaced"
                            : SystemReason(path, "cannot create");
    return -1;
}

// Writes `bytes` to a file CreateNew opened, to the disk, and closes it.
bool Finish(Descriptor& file, const std::filesystem::path& path, std::string_view bytes,
            std::string& error) {
    if (!WriteAll(file.get(), bytes) || ::fsync(file.get()) != 0 || !file.Close()) {
        error = SystemReason(path, "cannot write");
        return false;
    }
    return true;
}

}  // namespace

bool GenerateKeyPair(KeyPair& keys, std::string& error) {
    ERR_clear_error();
    OpenSslKey key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"));
    if (!key) {
        error = "cannot make an Ed25519 key (" + OpenSslReason() + ")";
        return false;
    }
    OpenSslBio privateBio(BIO_new(BIO_s_mem()));
    OpenSslBio publicBio(BIO_new(BIO_s_mem()));
    if (!privateBio || !publicBio ||
        PEM_write_bio_PKCS8PrivateKey(privateBio.get(), key.get(), nullptr, nullptr, 0, nullptr,
                                      nullptr) != 1 ||
        PEM_write_bio_PUBKEY(publicBio.get(), key.get()) != 1) {
        error = "cannot write the key as PEM (" + OpenSslReason() + ")";
        return false;
    }
    return ToPem(privateBio, keys.privatePem, error) && ToPem(publicBio, keys.publicPem, error);
}

bool WriteKeyFiles(std::span<const KeyFile> files, std::string& error) {
    std::vector<std::unique_ptr<Descriptor>> written;
    const auto forget = [&] {
        for (std::size_t i = 0; i < written.size(); ++i) ::unlink(files[i].path.c_str());
        return false;
    };
    for (const KeyFile& file : files) {
        const mode_t mode = file.secret ? S_IRUSR | S_IWUSR : S_IRUSR | S_IWUSR | S_IRGRP | S_IROTH;
        auto descriptor = std::make_unique<Descriptor>(CreateNew(file.path, mode, error));
        if (descriptor->get() < 0) return forget();
        written.push_back(std::move(descriptor));
        // The umask only narrows open's mode; a secret's is exactly owner read and write.
        if (file.secret && ::fchmod(written.back()->get(), mode) != 0) {
            error = SystemReason(file.path, "cannot restrict");
            return forget();
        }
    }
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (!Finish(*written[i], files[i].path, files[i].pem, error)) return forget();
    }
    return true;
}

bool WriteKeyPair(const KeyPair& keys, const std::filesystem::path& privatePath,
                  const std::filesystem::path& publicPath, std::string& error) {
    const KeyFile files[] = {{privatePath, keys.privatePem, true}, {publicPath, keys.publicPem}};
    return WriteKeyFiles(files, error);
}

bool PublicKeyHex(std::string_view pem, bool ofPrivate, std::string& hex, std::string& error) {
    ERR_clear_error();
    OpenSslKey key;
    if (ofPrivate) {
        key = ReadPrivateKey(pem, error);
    } else if (pem.find("PRIVATE KEY-----") != std::string_view::npos) {
        error = "a private key, not a public one";
    } else {
        const OpenSslBio bio(pem.size() > INT_MAX
                                 ? nullptr
                                 : BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
        key.reset(bio ? PEM_read_bio_PUBKEY(bio.get(), nullptr, RefusePassphrase, nullptr)
                      : nullptr);
        if (!key) error = "not a PEM public key (" + OpenSslReason() + ")";
    }
    return key && RawPublicKeyHex(key.get(), hex, error);
}

bool PublicKeyHexOfFile(const std::filesystem::path& path, bool ofPrivate, std::string& hex,
                        std::string& error) {
    std::string pem;
    if (!ReadWholeFile(path, pem, error)) return false;
    if (PublicKeyHex(pem, ofPrivate, hex, error)) return true;
    error = path.string() + ": " + error;
    return false;
}

bool Sign(std::string_view privatePem, std::string_view message, std::string& signature,
          std::string& error) {
    ERR_clear_error();
    const OpenSslKey key = ReadPrivateKey(privatePem, error);
    if (!key) return false;
    if (EVP_PKEY_is_a(key.get(), "ED25519") != 1) {
        const char* type = EVP_PKEY_get0_type_name(key.get());
        error = std::string("not an Ed25519 key but ") + (type ? type : "another kind");
        return false;
    }
    // Ed25519 hashes the message itself: no digest is named, and it signs in one pass.
    OpenSslMdContext context(EVP_MD_CTX_new());
    std::string bytes(kSignatureSize, '\0');
    std::size_t length = bytes.size();
    if (!context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
        EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(bytes.data()), &length,
                       reinterpret_cast<const unsigned char*>(message.data()),
                       message.size()) != 1 ||
        length != kSignatureSize) {
        error = "cannot sign (" + OpenSslReason() + ")";
        return false;
    }
    signature = std::move(bytes);
    return true;
}

bool SignWithKeyFile(const std::filesystem::path& keyPath, std::string_view message,
                     std::string& signature, std::string& error) {
    std::string pem;
    if (!ReadWholeFile(keyPath, pem, error)) return false;
    if (Sign(pem, message, signature, error)) return true;
    error = keyPath.string() + ": " + error;
    return false;
}

bool ReadWholeFile(const std::filesystem::path& path, std::string& bytes, std::string& error) {
    Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0) {
        error = SystemReason(path, "cannot read");
        return false;
    }
    std::string content;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(file.get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            error = SystemReason(path, "cannot read");
            return false;
        }
        if (got == 0) break;
        content.append(buffer, static_cast<std::size_t>(got));
    }
    bytes = std::move(content);
    return true;
}

bool ReplaceFile(const FileContent& file, mode_t mode, std::string& error) {
    std::filesystem::path scratch = file.path;
    scratch += ".new." + std::to_string(::getpid());
    Descriptor written(CreateNew(scratch, mode, error));
    if (written.get() < 0) {
        error = SystemReason(file.path, "cannot write");
        return false;
    }
    if (!Finish(written, file.path, file.bytes, error)) {
        ::unlink(scratch.c_str());
        return false;
    }
    if (::rename(scratch.c_str(), file.path.c_str()) != 0) {
        error = SystemReason(file.path, "cannot replace");
        ::unlink(scratch.c_str());
        return false;
    }
    return true;
}

namespace {

namespace fs = std::filesystem;

constexpr char kCurrent[] = "current";

// What the published name `path` links to: its namesake in the store's current release.
std::string PublishedTarget(const fs::path& store, const fs::path& path) {
    return (store.filename() / kCurrent / path.filename()).string();
}

bool IsLinkTo(const fs::path& path, const std::string& target) {
    std::error_code failed;
    return fs::is_symlink(fs::symlink_status(path, failed)) &&
           fs::read_symlink(path, failed).string() == target;
}

// Makes `link` a symbolic link to `target` in one rename, whatever it was. The
// new link is made in `store` first, where an interrupted run leaves it to the next.
bool SwitchLink(const fs::path& store, const fs::path& link, const std::string& target,
                std::string& error) {
    const fs::path scratch = store / ("link.new." + std::to_string(::getpid()));
    ::unlink(scratch.c_str());
    if (::symlink(target.c_str(), scratch.c_str()) != 0) {
        error = SystemReason(scratch, "cannot create");
        return false;
    }
    if (::rename(scratch.c_str(), link.c_str()) != 0) {
        error = SystemReason(link, "cannot replace");
        ::unlink(scratch.c_str());
        return false;
    }
    return true;
}

// Writes `files`, each under its own name, into a new folder of `store` and
// gives that folder's name; empty when it cannot, and then the folder goes:
// nothing links to it yet.
std::string WriteRelease(const fs::path& store, std::span<const FileContent> files, mode_t mode,
                         std::string& error) {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const std::string name = "r" + std::to_string(now.count()) + "-" + std::to_string(::getpid());
    const fs::path release = store / name;
    if (::mkdir(release.c_str(), 0755) != 0) {
        error = SystemReason(release, "cannot create");
        return {};
    }
    for (const FileContent& file : files) {
        const fs::path path = release / file.path.filename();
        Descriptor written(CreateNew(path, mode, error));
        if (written.get() < 0 || !Finish(written, path, file.bytes, error)) {
            std::error_code ignored;
            fs::remove_all(release, ignored);
            return {};
        }
    }
    return name;
}

// Whether `path` is a published name of `store`: a link through its current release.
bool IsPublishedName(const fs::path& store, const fs::path& path) {
    return IsLinkTo(path, PublishedTarget(store, path));
}

// The published names that are not links through `current` yet (an earlier
// vexlin-sign wrote them as files of their own, or as links through another
// store; names not published before) become such links, with nothing changed
// for a reader: `current` first gets a release of what every name leads to
// now, then each name is linked through it. A name that led nowhere leads
// nowhere still, until the new release is current.
bool LinkPublishedNames(const fs::path& store, std::span<const FileContent> files, mode_t mode,
                        std::string& error) {
    const bool linked = std::all_of(files.begin(), files.end(), [&](const FileContent& file) {
        return IsPublishedName(store, file.path);
    });
    if (linked) return true;
    std::vector<std::string> held(files.size());
    std::vector<FileContent> earlier;
    for (std::size_t i = 0; i < files.size(); ++i) {
        std::error_code failed;
        if (!fs::is_regular_file(fs::status(files[i].path, failed))) continue;
        if (!ReadWholeFile(files[i].path, held[i], error)) return false;
        earlier.push_back({files[i].path, held[i]});
    }
    if (!earlier.empty()) {
        const std::string release = WriteRelease(store, earlier, mode, error);
        if (release.empty() || !SwitchLink(store, store / kCurrent, release, error)) return false;
    }
    for (const FileContent& file : files) {
        if (!IsPublishedName(store, file.path) &&
            !SwitchLink(store, file.path, PublishedTarget(store, file.path), error)) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool PublishTogether(std::span<const FileContent> files, mode_t mode, std::string& error) {
    const fs::path store = files[0].path.parent_path() / (files[0].path.filename().string() + ".d");
    for (const FileContent& file : files) {
        std::error_code failed;
        if (fs::is_directory(fs::symlink_status(file.path, failed))) {
            error = file.path.string() + " is a folder: it is not replaced";
            return false;
        }
    }
    if (::mkdir(store.c_str(), 0755) != 0 && errno != EEXIST) {
        error = SystemReason(store, "cannot create");
        return false;
    }
    if (!LinkPublishedNames(store, files, mode, error)) return false;
    std::error_code failed;
    const fs::path before = fs::read_symlink(store / kCurrent, failed);
    const std::string release = WriteRelease(store, files, mode, error);
    if (release.empty()) return false;
    if (!SwitchLink(store, store / kCurrent, release, error)) {
        fs::remove_all(store / release, failed);
        return false;
    }
    // A reader that came by the release before may still be reading it;
    // older ones, and what interrupted runs left, go.
    for (const fs::directory_entry& entry : fs::directory_iterator(store, failed)) {
        const fs::path name = entry.path().filename();
        if (name != kCurrent && name != release && name != before) fs::remove_all(entry, failed);
    }
    return true;
}

}  // namespace signing
