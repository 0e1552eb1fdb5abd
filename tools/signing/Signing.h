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

// One file of WriteKeyFiles: a secret one (a private key) is readable by its
// owner alone (0600).
struct KeyFile {
    std::filesystem::path path;
    std::string_view pem;
    bool secret = false;
};

// Writes key files that must all be new. Every name is taken before any is
// written, so a file already under one of them is refused and left as it is,
// and nothing is written: a key replaced by mistake cannot be had back, and
// clients may carry its public half.
bool WriteKeyFiles(std::span<const KeyFile> files, std::string& error);

// WriteKeyFiles of a key pair: the private half secret.
bool WriteKeyPair(const KeyPair& keys, const std::filesystem::path& privatePath,
                  const std::filesystem::path& publicPath, std::string& error);

// The raw Ed25519 public key (32 bytes) as 64 lower-case hex digits: of the
// PEM public key `pem`, or with `ofPrivate`, of the public half of the PEM
// private key `pem`.
bool PublicKeyHex(std::string_view pem, bool ofPrivate, std::string& hex, std::string& error);

// PublicKeyHex of the key in the file `path`; reasons name the file.
bool PublicKeyHexOfFile(const std::filesystem::path& path, bool ofPrivate, std::string& hex,
                        std::string& error);

// The kSignatureSize raw bytes of the signature of `message` with the
// Ed25519 private key in PEM text `privatePem` (unencrypted).
bool Sign(std::string_view privatePem, std::string_view message, std::string& signature,
          std::string& error);

// Sign, with the private key read from the file `keyPath`; reasons name the file.
bool SignWithKeyFile(const std::filesystem::path& keyPath, std::string_view message,
                     std::string& signature, std::string& error);

// The whole content of a file.
bool ReadWholeFile(const std::filesystem::path& path, std::string& bytes, std::string& error);

// One file's whole new content, for ReplaceFile and PublishTogether.
struct FileContent {
    std::filesystem::path path;
    std::string_view bytes;
};

// Makes `bytes` the whole content of `path`, created with `mode` (less the
// umask) when new. It is written beside its name and then renamed into
// place, so it is never seen half written; nothing is replaced on failure.
bool ReplaceFile(const FileContent& file, mode_t mode, std::string& error);

// Publishes `files`, all in one folder and named after the first, together:
// a reader finds all of the ones before or all of these, whenever the run
// ends. They are written into a new release folder of their own in
// "<first>.d/", whose link "current" is switched to it in one rename; each
// path is a link through it ("<first>.d/current/<name>"), made so once. A
// failure leaves what was published; the release before this one stays
// for readers still on it, older ones go.
bool PublishTogether(std::span<const FileContent> files, mode_t mode, std::string& error);

}  // namespace signing
