/*
 * Tests the signing tool's roots, keys and release commands, run as a child through RunSign,
 * together with the calendar arithmetic of signing::MonthsAfter. Each test gets a fresh folder
 * holding three roots, update and old key pairs, and a setup file. ReadStatement and RootPublic
 * read what the tool wrote, and VerifiesWith checks each signature against the right public half.
 * The last test stops a release at each step in turn, by kill or by failure. It then checks that a
 * reader sees either the whole earlier release or the whole new one, and that a plain rerun
 * completes it.
 */
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "Manifest.h"
#include "SignTool.h"
#include "SignatureCheck.h"
#include "Statement.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::system_clock;

// A statement's fields in its exact form; nothing for any other text.
struct StatementFields {
    // Kept as text, as matched: a positive number with no leading zero.
    std::string serial;
    Clock::time_point issued;
    Clock::time_point expires;
    std::vector<std::string> keys;
};

// regex_match needs the whole text to fit, so a trailing line or a missing final newline gives
// nullopt.
std::optional<StatementFields> ReadStatement(const std::string& text) {
    static const std::regex form(
        "vexlin-update-keys 1\nserial ([1-9][0-9]*)\nissued ([^\n]+)\nexpires ([^\n]+)\n"
        "((key [0-9a-f]{64}\n)+)");
    std::smatch match;
    if (!std::regex_match(text, match, form)) return std::nullopt;
    const auto issued = signing::ParseManifestTime(match[2].str());
    const auto expires = signing::ParseManifestTime(match[3].str());
    // A time that ParseManifestTime rejects rejects the whole statement, not just that field.
    if (!issued || !expires) return std::nullopt;
    StatementFields fields{match[1].str(), *issued, *expires, {}};
    const std::string keys = match[4].str();
    // Each key line is 69 characters: "key " (4), 64 hex digits, then '\n'. With two keys the
    // block is 138 characters, so `at` takes 0 and 69, and `at + 4` skips "key ".
    for (std::size_t at = 0; at < keys.size(); at += 69)
        fields.keys.push_back(keys.substr(at + 4, 64));
    return fields;
}

// A folder where the tool made the operator's keys: the roots, two update
// keys and the key old clients carry.
class KeyChainTest : public ::testing::Test {
protected:
    // An ASSERT failing here ends the test before its body runs, so every test can rely on the
    // keys and setup file existing.
    void SetUp() override {
        ASSERT_EQ(RunSign({"roots", Path("roots")}).exitCode, 0);
        for (const char* name : {"update-1", "update-2", "old"}) {
            // Gives update-1.pem and update-1.pub, and likewise for update-2 and old.
            ASSERT_EQ(RunSign({"keygen", Path(name + std::string(".pem")),
                               Path(name + std::string(".pub"))})
                          .exitCode,
                      0);
        }
        // Any fixed bytes serve; the releases sign this file as the installer.
        WriteFileBytes(Path("KobSetup.exe"), "#!/bin/sh\necho the setup\n");
    }

    std::string Path(const std::string& name) const { return m_dir.File(name); }
    std::string Root(int number) const {
        return Path("roots/root-" + std::to_string(number) + ".pem");
    }
    // The public half of root `number` (1 to 3), from the set the client carries.
    std::string RootPublic(int number) const {
        // The client's set holds the three public halves, in the order the regexes below split
        // them.
        const std::string roots = ReadFileBytes(Path("roots/roots.pem"));
        // `[^-]+` cannot cross a dash, so each match stops at the first END line and holds exactly
        // one key.
        const std::regex block("-----BEGIN PUBLIC KEY-----\n[^-]+-----END PUBLIC KEY-----\n");
        const std::vector<std::string> blocks(
            std::sregex_token_iterator(roots.begin(), roots.end(), block),
            std::sregex_token_iterator());
        // Anything other than three blocks gives "", so a malformed set fails the comparisons
        // instead of indexing out of range; `number` 1 reads blocks[0].
        return blocks.size() == 3 ? blocks[number - 1] : "";
    }

    ChildResult Keys(const std::string& serial, const Args& rootsAndKeys, const std::string& out) {
        // Builds `keys --serial S --months 6 <roots and keys…> out`, always six months, with the
        // output last.
        Args args = {"keys", "--serial", serial, "--months", "6"};
        args.insert(args.end(), rootsAndKeys.begin(), rootsAndKeys.end());
        args.push_back(out);
        return RunSign(args);
    }

    TempDir m_dir;
};

// Three pairs, each private half readable by its owner alone, and their
// public halves in one file; never over what is there.
TEST_F(KeyChainTest, RootsAreThreeKeyPairsAndTheSetOfTheirPublicHalves) {
    EXPECT_EQ(Listing(Path("roots")),
              (std::vector<std::string>{"root-1.pem", "root-2.pem", "root-3.pem", "roots.pem"}));
    for (int number = 1; number <= 3; ++number) {
        SCOPED_TRACE(number);
        EXPECT_EQ(PrivateKeyKind(ReadFileBytes(Root(number))), "ED25519");
        // 0600: read and write for the owner, nothing for anyone else.
        EXPECT_EQ(ModeOf(Root(number)), 0600u);
        EXPECT_TRUE(HalvesOfOnePair(ReadFileBytes(Root(number)), RootPublic(number)));
    }
    EXPECT_NE(RootPublic(1), RootPublic(2));
    EXPECT_NE(RootPublic(2), RootPublic(3));
    // A second `roots` into the same folder must fail with one line and leave root-1.pem byte for
    // byte as it was.
    const std::string before = ReadFileBytes(Root(1));
    const ChildResult again = RunSign({"roots", Path("roots")});
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_TRUE(IsOneLine(again.err)) << again.err;
    EXPECT_NE(again.err.find("already exists"), std::string::npos) << again.err;
    EXPECT_EQ(ReadFileBytes(Root(1)), before);
}

// The statement names the update keys' raw public keys, from now for the
// months asked, and two roots' signatures stand beside it.
TEST_F(KeyChainTest, KeysWritesTheStatementTheRootsSign) {
    // Floored to whole seconds because the statement's times carry no fraction. If now is
    // 12:00:00.7 and the tool writes 12:00:00, an unfloored `before` would fail the check below.
    const auto before = std::chrono::floor<std::chrono::seconds>(Clock::now());
    const ChildResult run = Keys("7",
                                 {"--root", Root(1), "--root", Root(3), "--key",
                                  Path("update-1.pub"), "--key", Path("update-2.pub")},
                                 Path("KobSetup.keys"));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const std::string text = ReadFileBytes(Path("KobSetup.keys"));
    const auto fields = ReadStatement(text);
    ASSERT_TRUE(fields) << text;
    EXPECT_EQ(fields->serial, "7");
    EXPECT_GE(fields->issued, before);
    EXPECT_LE(fields->issued, Clock::now());
    EXPECT_EQ(fields->expires, signing::MonthsAfter(fields->issued, 6));
    EXPECT_EQ(fields->keys,
              (std::vector<std::string>{RawKeyHex(ReadFileBytes(Path("update-1.pub"))),
                                        RawKeyHex(ReadFileBytes(Path("update-2.pub")))}));
    const std::string signatures = ReadFileBytes(Path("KobSetup.keys.sig"));
    // 128 bytes are two 64-byte Ed25519 signatures, in the order the roots were given: root 1
    // first, root 3 second.
    ASSERT_EQ(signatures.size(), 128u);
    EXPECT_TRUE(VerifiesWith(RootPublic(1), text, signatures.substr(0, 64)));
    EXPECT_TRUE(VerifiesWith(RootPublic(3), text, signatures.substr(64)));
}

TEST(MonthsAfterTest, CountsCalendarMonths) {
    const auto at = [](const char* text) { return *signing::ParseManifestTime(text); };
    EXPECT_EQ(signing::MonthsAfter(at("2026-12-20T12:00:00Z"), 6), at("2027-06-20T12:00:00Z"));
    // August 31 plus six months has no February 31, so it lands on the month's last day, February
    // 28.
    EXPECT_EQ(signing::MonthsAfter(at("2026-08-31T23:59:59Z"), 6), at("2027-02-28T23:59:59Z"));
    // The same step into a leap year lands on February 29.
    EXPECT_EQ(signing::MonthsAfter(at("2027-08-31T00:00:00Z"), 6), at("2028-02-29T00:00:00Z"));
    EXPECT_EQ(signing::MonthsAfter(at("2026-01-15T08:00:00Z"), 12), at("2027-01-15T08:00:00Z"));
}

// What a statement cannot be made of: one line saying why, and nothing
// written. A usage the tool does not know: exit 2.
TEST_F(KeyChainTest, KeysRefusesWhatNoClientWouldTake) {
    // A valid set of arguments, run last to show that this folder still accepts a good run, so
    // each refusal comes from its case.
    const Args good = {"--root", Root(1), "--root", Root(2), "--key", Path("update-1.pub")};
    const struct {
        const char* name;
        Args args;
        int exitCode;
        std::string said;
    } cases[] = {
        {"one root",
         {"keys", "--serial", "1", "--months", "6", "--root", Root(1), "--key",
          Path("update-1.pub"), Path("out")},
         1,
         "signed by 2 to 3 roots, not 1"},
        {"one root twice",
         {"keys", "--serial", "1", "--months", "6", "--root", Root(1), "--root", Root(1), "--key",
          Path("update-1.pub"), Path("out")},
         1,
         "a root already given"},
        {"a private update key",
         {"keys", "--serial", "1", "--months", "6", "--root", Root(1), "--root", Root(2), "--key",
          Path("update-1.pem"), Path("out")},
         1,
         "a private key"},
        {"an update key named twice",
         {"keys", "--serial", "1", "--months", "6", "--root", Root(1), "--root", Root(2), "--key",
          Path("update-1.pub"), "--key", Path("update-1.pub"), Path("out")},
         1,
         "named twice"},
        {"a public root",
         {"keys", "--serial", "1", "--months", "6", "--root", Path("update-2.pub"), "--root",
          Root(2), "--key", Path("update-1.pub"), Path("out")},
         1,
         "a public key"},
        {"over a root",
         {"keys", "--serial", "1", "--months", "6", "--root", Root(1), "--root", Root(2), "--key",
          Path("update-1.pub"), Root(2)},
         1,
         "would replace"},
        {"no serial",
         {"keys", "--months", "6", "--root", Root(1), "--root", Root(2), "--key",
          Path("update-1.pub"), Path("out")},
         2,
         "keys takes"},
        {"serial 0", {"keys", "--serial", "0", "--months", "6", Path("out")}, 2, "--serial"},
        {"13 months", {"keys", "--serial", "1", "--months", "13", Path("out")}, 2, "--months"},
        {"no months", {"keys", "--serial", "1", "--months", "half", Path("out")}, 2, "--months"},
        {"two outputs",
         {"keys", "--serial", "1", "--months", "6", "--root", Root(1), "--root", Root(2), "--key",
          Path("update-1.pub"), Path("out"), Path("more")},
         2,
         "keys takes"},
        {"an unknown option",
         {"keys", "--serial", "1", "--months", "6", "--issued", "now"},
         2,
         "--issued"},
    };
    // Taken once before the cases, so every case is checked against the untouched folder.
    const std::vector<std::string> listing = Listing(m_dir.path());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ChildResult run = RunSign(c.args);
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
        // Only refusals must fit on one line; usage text may be longer.
        if (c.exitCode == 1) {
            EXPECT_TRUE(IsOneLine(run.err)) << run.err;
        }
        // Nothing may be written even when refused, including the "over a root" case whose output
        // path is root-2.pem.
        EXPECT_EQ(Listing(m_dir.path()), listing);
    }
    EXPECT_EQ(Keys("1", good, Path("out")).exitCode, 0);
}

// A release's pieces: the manifest signed with the update key, a copy of the
// statement that names it, and the same manifest signed with the old key.
TEST_F(KeyChainTest, ReleasePublishesItsPiecesInOneFolder) {
    ASSERT_EQ(Keys("1", {"--root", Root(1), "--root", Root(2), "--key", Path("update-1.pub")},
                   Path("KobSetup.keys"))
                  .exitCode,
              0);
    fs::create_directory(Path("web"));
    const ChildResult run = RunSign({"release", Path("update-1.pem"), Path("KobSetup.exe"),
                                     "1.0.0.7", "2036-12-20T12:00:00Z", Path("KobSetup.keys"),
                                     Path("web"), "--old-key", Path("old.pem")});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const fs::path web = Path("web");
    EXPECT_EQ(Listing(web),
              (std::vector<std::string>{"KobSetup.keys", "KobSetup.keys.sig", "KobSetup.manifest",
                                        "KobSetup.manifest.sig", "KobSetup.release",
                                        "KobSetup.release.d", "KobSetup.release.sig"}));
    const std::string manifest = ReadFileBytes(web / "KobSetup.release");
    // rfind with position 0 tests whether the manifest starts with this header and version.
    EXPECT_EQ(manifest.rfind("vexlin-update-manifest 1\nversion 1.0.0.7\n", 0), 0u) << manifest;
    EXPECT_TRUE(VerifiesWith(ReadFileBytes(Path("update-1.pub")), manifest,
                             ReadFileBytes(web / "KobSetup.release.sig")));
    EXPECT_EQ(ReadFileBytes(web / "KobSetup.keys"), ReadFileBytes(Path("KobSetup.keys")));
    EXPECT_EQ(ReadFileBytes(web / "KobSetup.keys.sig"), ReadFileBytes(Path("KobSetup.keys.sig")));
    // The old pair's manifest is the same text, so only its signature differs.
    EXPECT_EQ(ReadFileBytes(web / "KobSetup.manifest"), manifest);
    EXPECT_TRUE(VerifiesWith(ReadFileBytes(Path("old.pub")), manifest,
                             ReadFileBytes(web / "KobSetup.manifest.sig")));
}

// A release signed with a key its statement does not name would be refused
// by every client: it is not published.
TEST_F(KeyChainTest, ReleaseRefusesWhatClientsWouldRefuse) {
    ASSERT_EQ(Keys("1", {"--root", Root(1), "--root", Root(2), "--key", Path("update-1.pub")},
                   Path("KobSetup.keys"))
                  .exitCode,
              0);
    // A copy of the statement without a .sig beside it; the refusal must name the missing file.
    WriteFileBytes(Path("lone.keys"), ReadFileBytes(Path("KobSetup.keys")));
    // A manifest header with a 128-byte signature file, so only the content shows it is no
    // statement.
    WriteFileBytes(Path("manifest.keys"), "vexlin-update-manifest 1\n");
    WriteFileBytes(Path("manifest.keys.sig"), std::string(128, 's'));
    fs::create_directory(Path("web"));
    const struct {
        const char* name;
        std::string key;
        std::string statement;
        std::string said;
    } cases[] = {
        {"a key not named", Path("update-2.pem"), Path("KobSetup.keys"), "is not an update key"},
        {"a statement without its signatures", Path("update-1.pem"), Path("lone.keys"),
         "lone.keys.sig"},
        {"no statement", Path("update-1.pem"), Path("manifest.keys"), "not a key statement"},
        {"the public half", Path("update-1.pub"), Path("KobSetup.keys"), "a public key"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ChildResult run = RunSign({"release", c.key, Path("KobSetup.exe"), "1.0.0.7",
                                         "2036-12-20T12:00:00Z", c.statement, Path("web")});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(IsOneLine(run.err)) << run.err;
        EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
        // After each refusal the web folder must still be empty: nothing is half published.
        EXPECT_TRUE(fs::is_empty(Path("web")));
    }
}

// What a reader of the web folder finds: the version of the release whose
// manifest the update key signed, the serial of its statement, and the
// version of the old pair; "" for a piece that does not verify.
struct Published {
    std::string release;
    std::string serial;
    std::string old;
    // The defaulted == compares all three fields, so one mismatched piece makes a state unequal.
    bool operator==(const Published&) const = default;
};

std::string VersionOf(const fs::path& manifest, const std::string& publicPem) {
    const std::string text = ReadFileBytes(manifest);
    if (!VerifiesWith(publicPem, text, ReadFileBytes(manifest.string() + ".sig"))) return "";
    const std::size_t at = text.find("\nversion ");
    return at == std::string::npos ? "" : text.substr(at + 9, text.find('\n', at + 1) - at - 9);
}

// A release published over the one before, with a new statement, the run
// stopped at each of its steps in turn (killed there, or that step failing):
// a reader finds all of the pieces before or all of the new ones, and a run
// after it publishes the new ones. The pieces before were published by this
// command, or (an old pair alone) by the manifest command.
TEST_F(KeyChainTest, AReleaseIsPublishedWholeOrNotAtAll) {
    // Two statements that differ only in serial, both naming update-1 and signed by roots 2 and 3.
    for (const char* serial : {"1", "2"}) {
        ASSERT_EQ(
            Keys(serial, {"--root", Root(2), "--root", Root(3), "--key", Path("update-1.pub")},
                 Path("keys-" + std::string(serial)))
                .exitCode,
            0);
    }
    // An empty `stop` runs the release normally; otherwise the stop settings go to RunSignStopped.
    const auto publish = [&](const fs::path& web, const char* version, const char* serial,
                             const Args& stop) {
        return RunSignStopped(
            {"release", Path("update-1.pem"), Path("KobSetup.exe"), version, "2036-12-20T12:00:00Z",
             Path("keys-" + std::string(serial)), web.string(), "--old-key", Path("old.pem")},
            stop);
    };
    // A statement counts only if it parses, its signature file is 128 bytes and the first
    // signature verifies with root 2, the first root given above.
    const auto found = [&](const fs::path& web) {
        const auto statement = ReadStatement(ReadFileBytes(web / "KobSetup.keys"));
        const std::string signatures = ReadFileBytes(web / "KobSetup.keys.sig");
        const bool signedByRoots = statement && signatures.size() == 128 &&
                                   VerifiesWith(RootPublic(2), ReadFileBytes(web / "KobSetup.keys"),
                                                signatures.substr(0, 64));
        return Published{VersionOf(web / "KobSetup.release", ReadFileBytes(Path("update-1.pub"))),
                         signedByRoots ? statement->serial : "",
                         VersionOf(web / "KobSetup.manifest", ReadFileBytes(Path("old.pub")))};
    };
    const Published before{"1.0.0.6", "1", "1.0.0.6"};
    // The manifest command writes only the old pair, so the release and statement read as "".
    const Published oldPairAlone{"", "", "1.0.0.6"};
    const Published after{"1.0.0.7", "2", "1.0.0.7"};
    const struct {
        const char* name;
        bool oldPairAlone;
        std::string how;
    } cases[] = {{"ReleaseKilled", false, "kill"},
                 {"ReleaseFailing", false, "fail"},
                 {"OldPairKilled", true, "kill"},
                 {"OldPairFailing", true, "fail"}};
    for (const auto& c : cases) {
        // Counts how many steps actually stopped the run, checked against a minimum after the
        // loop.
        int stops = 0;
        // Step numbers rise until a run passes its last step without stopping, which ends the case
        // through the break below.
        for (int at = 1; at < 100; ++at) {
            SCOPED_TRACE(std::string(c.name) + ", stopped at step " + std::to_string(at));
            // A fresh folder per step, so an interrupted run cannot leave state behind for the
            // next.
            const fs::path web = Path(std::string(c.name) + std::to_string(at));
            fs::create_directory(web);
            const ChildResult first =
                c.oldPairAlone
                    ? RunSign({"manifest", Path("old.pem"), Path("KobSetup.exe"), "1.0.0.6",
                               "2036-12-20T12:00:00Z", (web / "KobSetup.manifest").string()})
                    : publish(web, "1.0.0.6", "1", {});
            ASSERT_EQ(first.exitCode, 0) << first.err;
            const Published start = c.oldPairAlone ? oldPairAlone : before;
            ASSERT_EQ(found(web), start);
            // Its existence after the run is what shows the release was stopped at step `at`.
            const fs::path mark = web.string() + ".stopped";
            const ChildResult stopped =
                publish(web, "1.0.0.7", "2",
                        {"STOP_AT=" + std::to_string(at), "STOP_HOW=" + c.how,
                         "STOP_MARK=" + mark.string()});
            // No mark: step `at` is beyond the run's steps, so it must have published everything.
            if (!fs::exists(mark)) {
                EXPECT_EQ(stopped.exitCode, 0) << stopped.err;
                EXPECT_EQ(found(web), after);
                break;
            }
            ++stops;
            const Published seen = found(web);
            // Any mix, such as the new release with the old statement, fails here.
            EXPECT_TRUE(seen == start || seen == after)
                << seen.release << "/" << seen.serial << "/" << seen.old;
            if (c.how == "kill") {
                // A child ended by SIGKILL is expected to report 128 plus the signal number.
                EXPECT_EQ(stopped.exitCode, 128 + SIGKILL);
            }
            // A plain rerun must recover from any stopped state and publish the new pieces.
            const ChildResult again = publish(web, "1.0.0.7", "2", {});
            EXPECT_EQ(again.exitCode, 0) << again.err;
            EXPECT_EQ(found(web), after);
        }
        // At least six stops, so the steps interrupted are more than a trivial few.
        EXPECT_GE(stops, 6) << c.name;
    }
}

}  // namespace
