#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "Manifest.h"
#include "SignTool.h"
#include "SignatureCheck.h"
#include "Signing.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace {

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
        // A signature never replaces what it is made from.
        {"OverTheFile", {"sign", m_private, Path("file"), Path("file")}, Path("file")},
        {"OverTheKey", {"sign", m_private, Path("file"), m_private}, m_private},
    };
    for (const auto& c : cases) {
        const ChildResult run = RunSign(c.args);
        EXPECT_EQ(run.exitCode, 1) << c.name;
        EXPECT_TRUE(IsOneLine(run.err)) << c.name << ": " << run.err;
        EXPECT_NE(run.err.find(c.named), std::string::npos) << c.name << ": " << run.err;
        EXPECT_EQ(run.out, "") << c.name;
    }
    EXPECT_FALSE(fs::exists(Path("s")));
    EXPECT_EQ(ReadFileBytes(Path("file")), "content");
    EXPECT_EQ(ReadFileBytes(m_private).rfind("-----BEGIN PRIVATE KEY-----", 0), 0u);
}

// The manifest of a setup program of a million "a", whose SHA-256 is known.
constexpr char kMillionAHash[] =
    "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0";

TEST_F(KeyFolderTest, ManifestIsTheFiveLinesAndItsSignatureVerifies) {
    WriteFileBytes(Path("KobSetup.exe"), std::string(1000000, 'a'));
    // What an earlier release left is replaced.
    WriteFileBytes(Path("KobSetup.manifest"), "an old manifest");
    WriteFileBytes(Path("KobSetup.manifest.sig"), "an old signature");

    const ChildResult run = RunSign({"manifest", m_private, Path("KobSetup.exe"), "1.0.0.7",
                                     "2026-12-20T12:00:00Z", Path("KobSetup.manifest")});

    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
    const std::string manifest = ReadFileBytes(Path("KobSetup.manifest"));
    EXPECT_EQ(manifest, std::string("vexlin-update-manifest 1\n"
                                    "version 1.0.0.7\n"
                                    "size 1000000\n"
                                    "sha256 ") +
                            kMillionAHash +
                            "\n"
                            "expires 2026-12-20T12:00:00Z\n");
    const std::string signature = ReadFileBytes(Path("KobSetup.manifest.sig"));
    EXPECT_EQ(signature.size(), signing::kSignatureSize);
    EXPECT_TRUE(VerifiesWith(ReadFileBytes(m_public), manifest, signature));
    EXPECT_EQ(Listing(m_dir.path()),
              (std::vector<std::string>{"KobSetup.exe", "KobSetup.manifest", "KobSetup.manifest.d",
                                        "KobSetup.manifest.sig", "private.pem", "public.pem"}));
}

// A manifest that has expired is made, as tests need one, with a warning.
TEST_F(KeyFolderTest, ManifestWarnsOfAnExpiryThatHasPassed) {
    WriteFileBytes(Path("setup"), "#!/bin/sh\n");
    const ChildResult run = RunSign(
        {"manifest", m_private, Path("setup"), "2.0", "2001-02-03T04:05:06Z", Path("out")});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(IsOneLine(run.err)) << run.err;
    EXPECT_NE(run.err.find("2001-02-03T04:05:06Z has passed"), std::string::npos) << run.err;
    EXPECT_NE(ReadFileBytes(Path("out")).find("\nexpires 2001-02-03T04:05:06Z\n"),
              std::string::npos);
    EXPECT_TRUE(VerifiesWith(ReadFileBytes(m_public), ReadFileBytes(Path("out")),
                             ReadFileBytes(Path("out.sig"))));
}

// What a manifest cannot be made of: exit 1, one line naming what is wrong,
// and the folder as it was: no manifest, no signature, no scratch file.
TEST_F(KeyFolderTest, ManifestRefusesBadInputAndWritesNothing) {
    WriteFileBytes(Path("setup"), "#!/bin/sh\n");
    WriteFileBytes(Path("empty"), "");
    WriteFileBytes(Path("setup.sig"), "a setup's own signature");
    fs::create_directory(Path("folder"));
    const std::string expires = "2026-12-20T12:00:00Z";
    const struct {
        const char* name;
        Args args;
        std::string named;  // in the message
    } cases[] = {
        {"BadVersion", {m_private, Path("setup"), "1.0.x", expires, Path("out")}, "1.0.x"},
        {"VersionFromZero", {m_private, Path("setup"), "0.9", expires, Path("out")}, "0.9"},
        {"LocalTime", {m_private, Path("setup"), "1.0.0.7", "2026-12-20T12:00:00", Path("out")},
         "2026-12-20T12:00:00"},
        {"NoSuchDay", {m_private, Path("setup"), "1.0.0.7", "2026-02-30T12:00:00Z", Path("out")},
         "2026-02-30T12:00:00Z"},
        {"MissingSetup", {m_private, Path("missing"), "1.0.0.7", expires, Path("out")},
         Path("missing")},
        {"EmptySetup", {m_private, Path("empty"), "1.0.0.7", expires, Path("out")},
         Path("empty")},
        {"PublicKey", {m_public, Path("setup"), "1.0.0.7", expires, Path("out")}, m_public},
        {"NoFolder", {m_private, Path("setup"), "1.0.0.7", expires, Path("no/out")},
         Path("no/out")},
        {"OutIsAFolder", {m_private, Path("setup"), "1.0.0.7", expires, Path("folder")},
         Path("folder")},
        {"OverTheSetup", {m_private, Path("setup"), "1.0.0.7", expires, Path("setup")},
         Path("setup")},
        {"SignatureOverTheSetup", {m_private, Path("setup.sig"), "1.0.0.7", expires, Path("setup")},
         Path("setup.sig")},
        {"OverTheKey", {m_private, Path("setup"), "1.0.0.7", expires, m_private}, m_private},
    };
    const std::vector<std::string> before = Listing(m_dir.path());
    for (const auto& c : cases) {
        Args args = c.args;
        args.insert(args.begin(), "manifest");
        const ChildResult run = RunSign(args);
        EXPECT_EQ(run.exitCode, 1) << c.name;
        EXPECT_TRUE(IsOneLine(run.err)) << c.name << ": " << run.err;
        EXPECT_NE(run.err.find(c.named), std::string::npos) << c.name << ": " << run.err;
        EXPECT_EQ(Listing(m_dir.path()), before) << c.name;
    }
    EXPECT_EQ(ReadFileBytes(Path("setup")), "#!/bin/sh\n");
    EXPECT_EQ(ReadFileBytes(Path("setup.sig")), "a setup's own signature");
    EXPECT_TRUE(fs::is_empty(Path("folder")));
}

// What a reader of the published names finds: the version of a manifest
// whose signature verifies, or "" when the pair does not verify.
std::string PublishedVersion(const fs::path& out, const std::string& publicPem) {
    std::error_code failed;
    if (!fs::exists(out, failed) || !fs::exists(out.string() + ".sig", failed)) return "";
    const std::string manifest = ReadFileBytes(out);
    if (!VerifiesWith(publicPem, manifest, ReadFileBytes(out.string() + ".sig"))) return "";
    const std::size_t at = manifest.find("\nversion ");
    return at == std::string::npos ? "" : manifest.substr(at + 9, manifest.find('\n', at + 1) - at - 9);
}

// A manifest published over the one before, the run stopped at each of its
// steps in turn (killed there, or that step failing): a reader always finds
// the pair before or the new one, never a pair that does not verify, and a
// run after it publishes the new one and leaves nothing behind. The pair
// before was published by this tool, or (an earlier one) as two files.
TEST_F(KeyFolderTest, AManifestIsPublishedWithItsSignatureOrNotAtAll) {
    WriteFileBytes(Path("KobSetup.exe"), "#!/bin/sh\n");
    const std::string publicPem = ReadFileBytes(m_public);
    const auto publish = [&](const fs::path& folder, const std::string& version, const Args& stop) {
        return RunSignStopped({"manifest", m_private, Path("KobSetup.exe"), version,
                               "2036-12-20T12:00:00Z", (folder / "KobSetup.manifest").string()},
                              stop);
    };
    const struct {
        const char* name;
        bool twoFiles;
        std::string how;
    } cases[] = {{"LinkedKilled", false, "kill"},
                 {"LinkedFailing", false, "fail"},
                 {"TwoFilesKilled", true, "kill"},
                 {"TwoFilesFailing", true, "fail"}};
    for (const auto& c : cases) {
        int stops = 0;
        for (int at = 1; at < 100; ++at) {
            SCOPED_TRACE(std::string(c.name) + ", stopped at step " + std::to_string(at));
            const fs::path folder = Path(std::string(c.name) + std::to_string(at));
            fs::create_directory(folder);
            const fs::path out = folder / "KobSetup.manifest";
            ASSERT_EQ(publish(folder, "1.0.0.6", {}).exitCode, 0);
            if (c.twoFiles) {
                for (const std::string name : {"KobSetup.manifest", "KobSetup.manifest.sig"}) {
                    const std::string bytes = ReadFileBytes(folder / name);
                    fs::remove(folder / name);
                    WriteFileBytes(folder / name, bytes);
                }
                fs::remove_all(folder / "KobSetup.manifest.d");
            }
            ASSERT_EQ(PublishedVersion(out, publicPem), "1.0.0.6");
            const fs::path mark = folder.string() + ".stopped";
            const ChildResult stopped =
                publish(folder, "1.0.0.7",
                        {"STOP_AT=" + std::to_string(at), "STOP_HOW=" + c.how,
                         "STOP_MARK=" + mark.string()});
            const std::string found = PublishedVersion(out, publicPem);
            if (!fs::exists(mark)) {
                EXPECT_EQ(stopped.exitCode, 0) << stopped.err;
                EXPECT_EQ(found, "1.0.0.7");
                break;
            }
            ++stops;
            EXPECT_TRUE(found == "1.0.0.6" || found == "1.0.0.7") << "found \"" << found << "\"";
            if (c.how == "kill") {
                EXPECT_EQ(stopped.exitCode, 128 + SIGKILL);
            } else if (found == "1.0.0.6") {
                EXPECT_EQ(stopped.exitCode, 1);
                EXPECT_TRUE(IsOneLine(stopped.err)) << stopped.err;
            }
            const ChildResult again = publish(folder, "1.0.0.7", {});
            EXPECT_EQ(again.exitCode, 0) << again.err;
            EXPECT_EQ(PublishedVersion(out, publicPem), "1.0.0.7");
            EXPECT_EQ(Listing(folder), (std::vector<std::string>{"KobSetup.manifest",
                                                                 "KobSetup.manifest.d",
                                                                 "KobSetup.manifest.sig"}));
            // current, this release and the one before it, for readers still on it.
            if (fs::is_directory(folder / "KobSetup.manifest.d")) {
                EXPECT_LE(Listing(folder / "KobSetup.manifest.d").size(), 3u);
            }
        }
        EXPECT_GE(stops, 6) << c.name;
    }
}

// The library's manifest of the three bytes "abc", whose SHA-256 is known.
TEST(ManifestLibraryTest, TextOfAKnownSetup) {
    const auto expires = signing::ParseManifestTime("2030-01-31T23:59:59Z");
    ASSERT_TRUE(expires);
    std::string text;
    std::string error;
    ASSERT_TRUE(signing::ManifestText("10.2", "abc", *expires, text, error)) << error;
    EXPECT_EQ(text,
              "vexlin-update-manifest 1\nversion 10.2\nsize 3\n"
              "sha256 ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad\n"
              "expires 2030-01-31T23:59:59Z\n");
}

TEST(ManifestLibraryTest, ReadsAndWritesExactlyTheUtcForm) {
    using std::chrono::system_clock;
    const auto december = signing::ParseManifestTime("2026-12-20T12:00:00Z");
    ASSERT_TRUE(december);
    EXPECT_EQ(system_clock::to_time_t(*december), 1797768000);
    EXPECT_EQ(signing::ParseManifestTime("1970-01-01T00:00:00Z"), system_clock::from_time_t(0));
    EXPECT_TRUE(signing::ParseManifestTime("2028-02-29T00:00:00Z"));
    // Fractions of a second go: the manifest names whole seconds.
    EXPECT_EQ(signing::ManifestTime(*december + std::chrono::milliseconds(999)),
              "2026-12-20T12:00:00Z");
    for (const char* text :
         {"", "2026-12-20T12:00:00", "2026-12-20 12:00:00Z", "2026-12-20T12:00:00+00:00",
          "2026-12-20T12:00:00z", " 2026-12-20T12:00:00Z", "2026-12-20T12:00:00Z\n",
          "2026-12-20T12:00:00.5Z", "2026-1-20T12:00:00Z", "2026-13-01T00:00:00Z",
          "2026-00-10T00:00:00Z", "2026-02-29T00:00:00Z", "2026-04-31T00:00:00Z",
          "2026-12-20T24:00:00Z", "2026-12-20T12:60:00Z", "2026-12-20T12:00:60Z",
          "2026-12-2OT12:00:00Z", "+026-12-20T12:00:00Z"}) {
        EXPECT_FALSE(signing::ParseManifestTime(text)) << text;
    }
}

TEST(ManifestLibraryTest, VersionsTheClientCanCompare) {
    for (const char* version : {"1", "2.0", "1.0.0.7", "10.20.30.40", "1.0.0.123456789"}) {
        EXPECT_TRUE(signing::IsReleaseVersion(version)) << version;
    }
    for (const char* version : {"", "0.9", "01.0", "1.0.0.0.1", "1..2", "1.", ".1", "1.a", "v1",
                                "-1", "1.0 ", "1.0\n", "1.0.0.1234567890", "1,0"}) {
        EXPECT_FALSE(signing::IsReleaseVersion(version)) << version;
    }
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
                                           Args{"manifest", "a.pem", "setup", "1.0.0.7",
                                                "2026-12-20T12:00:00Z"},
                                           Args{"manifest", "a.pem", "setup", "1.0.0.7",
                                                "2026-12-20T12:00:00Z", "out", "more"},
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
