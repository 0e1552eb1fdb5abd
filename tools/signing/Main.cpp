// vexlin-sign: makes the update signing key and signs setup programs with it.
#include <sys/stat.h>

#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "Signing.h"

namespace {

const char kUsage[] =
    "usage: vexlin-sign keygen PRIVATE.pem PUBLIC.pem\n"
    "       vexlin-sign sign PRIVATE.pem FILE SIGNATURE\n"
    "  keygen  make a new Ed25519 key pair: PRIVATE.pem (PKCS#8, mode 0600) and\n"
    "          PUBLIC.pem (SubjectPublicKeyInfo); an existing file is never replaced\n"
    "  sign    write the 64-byte signature of FILE with PRIVATE.pem to SIGNATURE,\n"
    "          replacing it\n";

int Fail(const std::string& reason) {
    std::cerr << "vexlin-sign: " << reason << std::endl;
    return 1;
}

int BadUsage(const std::string& reason) {
    std::cerr << "vexlin-sign: " << reason << "\n" << kUsage;
    return 2;
}

int Keygen(const std::string& privatePath, const std::string& publicPath) {
    signing::KeyPair keys;
    std::string error;
    if (!signing::GenerateKeyPair(keys, error) ||
        !signing::WriteKeyPair(keys, privatePath, publicPath, error)) {
        return Fail(error);
    }
    return 0;
}

int Sign(const std::string& keyPath, const std::string& filePath, const std::string& sigPath) {
    std::string message;
    std::string signature;
    std::string error;
    if (!signing::ReadWholeFile(filePath, message, error) ||
        !signing::SignWithKeyFile(keyPath, message, signature, error) ||
        !signing::ReplaceFile(sigPath, signature, S_IRUSR | S_IWUSR | S_IRGRP | S_IROTH, error)) {
        return Fail(error);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        std::cout << kUsage;
        return 0;
    }
    if (args.empty()) return BadUsage("a command is needed");
    const std::string& command = args[0];
    if (command == "keygen") {
        if (args.size() != 3) return BadUsage("keygen takes PRIVATE.pem and PUBLIC.pem");
        return Keygen(args[1], args[2]);
    }
    if (command == "sign") {
        if (args.size() != 4) return BadUsage("sign takes PRIVATE.pem, FILE and SIGNATURE");
        return Sign(args[1], args[2], args[3]);
    }
    return BadUsage("unknown command \"" + command + "\"");
}
