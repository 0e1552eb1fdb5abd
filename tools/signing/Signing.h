#pragma once

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

// Ed25519 signatures of the setup program the update hands out: the operator
// signs it with its private key, the client checks it with the public key it
// carries. Each function that can fail returns false with the reason in
// `error`, one line.
namespace signing {

// The size of a signature: what Sign gives and a ".sig" file holds.
inline constexpr std::size_t kSignatureSize = 64;

// A key pair as PEM texts: the private key in PKCS#8 ("PRIVATE KEY"), the
// public key as a SubjectPublicKeyInfo ("PUBLIC KEY").
struct KeyPair {
    std::string privatePem;
    std::string publicPem;
};

// A fresh key pair from the system's random source.
bool GenerateKeyPair(KeyPair& keys, std::string& error);

// Writes a key pair to two new files, the private one readable by its owner
// alone (0600). A file already under either name is refused and left as it
// is, and nothing is written: a key replaced by mistake cannot be had back,
// and clients may carry its public half.
bool WriteKeyPair(const KeyPair& keys, const std::filesystem::path& privatePath,
                  const std::filesystem::path& publicPath, std::string& error);

// The kSignatureSize raw bytes of the signature of `message` with the
// Ed25519 private key in PEM text `privatePem` (unencrypted).
bool Sign(std::string_view privatePem, std::string_view message, std::string& signature,
          std::string& error);

// Sign, with the private key read from the file `keyPath`; reasons name the file.
bool SignWithKeyFile(const std::filesystem::path& keyPath, std::string_view message,
                     std::string& signature, std::string& error);

// The whole content of a file.
bool ReadWholeFile(const std::filesystem::path& path, std::string& bytes, std::string& error);

// One file's whole new content, for ReplaceFiles.
struct FileContent {
    std::filesystem::path path;
    std::string_view bytes;
};

// Makes each `bytes` the whole content of its `path`, created with `mode`
// (less the umask) when new. Each is written beside its name and then
// renamed into place, so no file is ever seen half written; when any cannot
// be written, none is replaced, and none is left if any cannot be renamed.
bool ReplaceFiles(std::span<const FileContent> files, mode_t mode, std::string& error);

}  // namespace signing
