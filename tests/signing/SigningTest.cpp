#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "SignatureCheck.h"
#include "Signing.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace {

using Args = std::vector<std::string>;

const std::string kProgram = VEXLIN_SIGN_PROGRAM;

ChildResult RunSign(Args args) {
    args.insert(args.begin(), kProgram);
    return RunToEnd(args);
}

bool IsOneLine(const std::string& text) {
    return !text.empty() && text.find('\n') == text.size() - 1;
}

mode_t ModeOf(const fs::path& path) {
    struct stat status {};
    return stat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

// A temporary folder with a key pair the tool made in it.
class KeyFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        const ChildResult run = RunSign({"keygen", m_private, m_public});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "");
    }

    std::string Path(const std::string& name) const { return m_dir.File(name); }

    TempDir m_dir;
    const std::string m_private = m_dir.File("private.pem");
    const std::string m_public = m_dir.File("public.pem");
};

TEST_F(KeyFolderTest, KeygenWritesAnEd25519PairInPkcs8AndSpki) {
    const std::string privatePem = ReadFileBytes(m_private);
    const std::string publicPem = ReadFileBytes(m_public);
    EXPECT_EQ(privatePem.rfind("-----BEGIN PRIVATE KEY-----\n", 0), 0u) << privatePem;
    EXPECT_EQ(publicPem.rfind("-----BEGIN PUBLIC KEY-----\n", 0), 0u) << publicPem;
    EXPECT_EQ(PrivateKeyKind(privatePem), "ED25519");
    EXPECT_EQ(PublicKeyKind(publicPem), "ED25519");
    EXPECT_TRUE(HalvesOfOnePair(privatePem, publicPem));
    EXPECT_EQ(ModeOf(m_private), 0600u);
}

TEST_F(KeyFolderTest, EveryKeygenMakesANewKey) {
    ASSERT_EQ(RunSign({"keygen", Path("second.pem"), Path("second.pub")}).exitCode, 0);
    EXPECT_NE(ReadFileBytes(Path("second.pem")), ReadFileBytes(m_private));
}

// Keygen over a file that exists: refused, the file kept, nothing else written.
TEST_F(KeyFolderTest, KeygenReplacesNoFile) {
    const std::string privatePem = ReadFileBytes(m_private);
    const std::string publicPem = ReadFileBytes(m_public);
    const struct {
        std::string privatePath;
        std::string publicPath;
        std::string left;  // the new name that must stay unwritten
    } cases[] = {
        {m_private, Path("new.pub"), Path("new.pub")},
        {Path("new.pem"), m_public, Path("new.pem")},
    };
    for (const auto& c : cases) {
        const ChildResult run = RunSign({"keygen", c.privatePath, c.publicPath});
        EXPECT_EQ(run.exitCode, 1) << c.left;
        EXPECT_TRUE(IsOneLine(run.err)) << run.err;
        EXPECT_FALSE(fs::exists(c.left)) << c.left;
    }
    EXPECT_EQ(ReadFileBytes(m_private), privatePem);
    EXPECT_EQ(ReadFileBytes(m_public), publicPem);
}

TEST_F(KeyFolderTest, SignatureVerifiesAndNoChangeGoesUnnoticed) {
    const std::string message = "#!/bin/sh\necho the setup\n";
    WriteFileBytes(Path("KobSetup.exe"), message);

    const ChildResult run = RunSign({"sign", m_private, Path("KobSetup.exe"), Path("sig")});

    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const std::string signature = ReadFileBytes(Path("sig"));
    const std::string publicPem = ReadFileBytes(m_public);
    ASSERT_EQ(signature.size(), signing::kSignatureSize);
    EXPECT_TRUE(VerifiesWith(publicPem, message, signature));

    std::string changedMessage = message;
    changedMessage[3] ^= 0x01;
    std::string changedSignature = signature;
    changedSignature[40] ^= 0x80;
    const struct {
        const char* name;
        std::string message;
        std::string signature;
    } changes[] = {
        {"a byte of the file", changedMessage, signature},
        {"a byte of the signature", message, changedSignature},
        {"a byte more in the file", message + "\n", signature},
        {"a shorter signature", message, signature.substr(0, 63)},
    };
    for (const auto& c : changes) {
        EXPECT_FALSE(VerifiesWith(publicPem, c.message, c.signature)) << c.name;
    }
    ASSERT_EQ(RunSign({"keygen", Path("other.pem"), Path("other.pub")}).exitCode, 0);
    EXPECT_FALSE(VerifiesWith(ReadFileBytes(Path("other.pub")), message, signature));
}

// The program and the library give the same bytes: Ed25519 signatures
// depend on the key and the message alone.
TEST_F(KeyFolderTest, ProgramAndLibrarySignAlike) {
    const std::string message(100000, 'x');
    WriteFileBytes(Path("big"), message);
    ASSERT_EQ(RunSign({"sign", m_private, Path("big"), Path("big.sig")}).exitCode, 0);

    std::string signature;
    std::string error;
    ASSERT_TRUE(signing::Sign(ReadFileBytes(m_private), message, signature, error)) << error;
    EXPECT_EQ(signature, ReadFileBytes(Path("big.sig")));
}

TEST_F(KeyFolderTest, SignReplacesAnOldSignature) {
    WriteFileBytes(Path("file"), "new content");
    WriteFileBytes(Path("file.sig"), "an old signature");
    ASSERT_EQ(RunSign({"sign", m_private, Path("file"), Path("file.sig")}).exitCode, 0);
    EXPECT_TRUE(
        VerifiesWith(ReadFileBytes(m_public), "new content", ReadFileBytes(Path("file.sig"))));
}

// What signing cannot do with: exit 1, one line naming the file, no signature.
TEST_F(KeyFolderTest, SignFailsWithOneLine) {
    WriteFileBytes(Path("file"), "content");
    WriteFileBytes(Path("garbage.pem"), "not a key at all\n");
    WriteFileBytes(Path("rsa.pem"), MakePrivateKeyPem("RSA"));
    WriteFileBytes(Path("locked.pem"), MakePrivateKeyPem("ED25519", "a passphrase"));
    const struct {
        const char* name;
        Args args;
        std::string named;  // the file the message names
    } cases[] = {
        {"MissingKey", {"sign", Path("missing.pem"), Path("file"), Path("s")}, Path("missing.pem")},
        {"GarbageKey", {"sign", Path("garbage.pem"), Path("file"), Path("s")}, Path("garbage.pem")},
        {"PublicKey", {"sign", m_public, Path("file"), Path("s")}, m_public},
        {"RsaKey", {"sign", Path("rsa.pem"), Path("file"), Path("s")}, Path("rsa.pem")},
        {"EncryptedKey", {"sign", Path("locked.pem"), Path("file"), Path("s")}, Path("locked.pem")},
        {"MissingFile", {"sign", m_private, Path("missing"), Path("s")}, Path("missing")},
        {"NoFolder", {"sign", m_private, Path("file"), Path("no/s")}, Path("no/s")},
    };
    for (const auto& c : cases) {
        const ChildResult run = RunSign(c.args);
        EXPECT_EQ(run.exitCode, 1) << c.name;
        EXPECT_TRUE(IsOneLine(run.err)) << c.name << ": " << run.err;
        EXPECT_NE(run.err.find(c.named), std::string::npos) << c.name << ": " << run.err;
        EXPECT_EQ(run.out, "") << c.name;
    }
    EXPECT_FALSE(fs::exists(Path("s")));
}

class BadUsageTest : public ::testing::TestWithParam<Args> {};

TEST_P(BadUsageTest, ExitsWith2AndTheUsage) {
    const ChildResult run = RunSign(GetParam());
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.err.find("usage: vexlin-sign keygen"), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
}

INSTANTIATE_TEST_SUITE_P(Cases, BadUsageTest,
                         ::testing::Values(Args{}, Args{"keygen"}, Args{"keygen", "a.pem"},
                                           Args{"keygen", "a.pem", "b.pem", "c.pem"},
                                           Args{"sign", "a.pem", "file"},
                                           Args{"sign", "a.pem", "file", "sig", "more"},
                                           Args{"verify", "a.pem", "file", "sig"},
                                           Args{"--version"}));

TEST(SignProgramTest, HelpGoesToStandardOutput) {
    const ChildResult run = RunSign({"--help"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out.rfind("usage: vexlin-sign keygen", 0), 0u) << run.out;
    EXPECT_EQ(run.err, "");
}

// The library refuses what is not an unencrypted Ed25519 private key, saying so.
TEST(SigningLibraryTest, SignRefusesWhatIsNotAnEd25519PrivateKey) {
    signing::KeyPair keys;
    std::string error;
    ASSERT_TRUE(signing::GenerateKeyPair(keys, error)) << error;
    const struct {
        const char* name;
        std::string pem;
        std::string reason;
    } cases[] = {
        {"Empty", "", "not a PEM private key"},
        {"Garbage", "-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----\n",
         "not a PEM private key"},
        {"PublicHalf", keys.publicPem, "a public key"},
        {"Rsa", MakePrivateKeyPem("RSA"), "not an Ed25519 key but RSA"},
        {"Encrypted", MakePrivateKeyPem("ED25519", "secret"), "encrypted"},
    };
    for (const auto& c : cases) {
        std::string signature = "untouched";
        std::string reason;
        EXPECT_FALSE(signing::Sign(c.pem, "message", signature, reason)) << c.name;
        EXPECT_NE(reason.find(c.reason), std::string::npos) << c.name << ": " << reason;
        EXPECT_EQ(reason.find('\n'), std::string::npos) << c.name << ": " << reason;
        EXPECT_EQ(signature, "untouched") << c.name;
    }
}

}  // namespace
