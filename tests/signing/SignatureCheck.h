#pragma once

#include <string>

// Checks of keys and signatures by OpenSSL alone, as the client makes them,
// apart from the code that makes the keys and signatures under test.

// True when `signature` is a good Ed25519 signature of `message` by the
// public key in the PEM text `publicPem` (a SubjectPublicKeyInfo).
bool VerifiesWith(const std::string& publicPem, const std::string& message,
                  const std::string& signature);

// The kind of key in a PEM text ("ED25519", "RSA"...), read as a private key
// or as a public one; "" when it is not such a key.
std::string PrivateKeyKind(const std::string& pem);
std::string PublicKeyKind(const std::string& pem);

// True when the PEM texts hold the two halves of one key pair.
bool HalvesOfOnePair(const std::string& privatePem, const std::string& publicPem);

// A fresh private key in PKCS#8 PEM, of the kind `kind` ("ED25519", "RSA"),
// encrypted with `passphrase` unless it is empty.
std::string MakePrivateKeyPem(const std::string& kind, const std::string& passphrase = "");

// The raw Ed25519 public key of the PEM public key, as 64 lower-case hex
// digits; "" when it is not one.
std::string RawKeyHex(const std::string& publicPem);
