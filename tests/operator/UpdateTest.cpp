#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "Manifest.h"
#include "RunningOperator.h"
#include "SignatureCheck.h"
#include "Signing.h"
#include "Statement.h"
#include "support/TempDir.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::system_clock;

const std::regex kSetupName("KobSetup-([0-9a-f]{32})\\.exe");

// The fields of a manifest in its exact form; nothing for any other text.
struct ManifestFields {
    std::string version;
    std::size_t size;
    std::string sha256;
    Clock::time_point expires;
};

std::optional<ManifestFields> ReadManifest(const std::string& text) {
    static const std::regex form(
        "vexlin-update-manifest 1\nversion ([^\n]+)\nsize ([1-9][0-9]*)\n"
        "sha256 ([0-9a-f]{64})\nexpires ([^\n]+)\n");
    std::smatch match;
    if (!std::regex_match(text, match, form)) return std::nullopt;
    const auto expires = signing::ParseManifestTime(match[4].str());
    if (!expires) return std::nullopt;
    return ManifestFields{match[1].str(), std::stoul(match[2].str()), match[3].str(), *expires};
}

// A distant server: the check's answer comes no sooner than the delay.
TEST(UpdateCheckDelay, HoldsTheAnswerForTheGivenTime) {
    Options options;
    options.updateTo = "1.0.0.7";
    options.checkDelayMs = 300;
    RunningOperator server(options);
    httplib::Client client = server.Client();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(GetBody(client, "/VexlinUpdate.php"), "1.0.0.7");
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
}

// Every answer of every route waits the reply delay; the check's waits the
// check delay on top.
TEST(ReplyDelayTest, HoldsEveryAnswer) {
    Options options;
    options.updateTo = "1.0.0.7";
    options.replyDelayMs = 100;
    options.checkDelayMs = 100;
    RunningOperator server(options);
    httplib::Client client = server.Client();
    const struct {
        std::string target;
        int status;
        std::chrono::milliseconds least;
    } requests[] = {
        {"/VexlinUpdate.php", 200, 200ms},
        {"/tavro/KobSetup.manifest?version=1.0.0.7", 200, 100ms},
        {"/tavro/KobSetup.manifest.sig?version=1.0.0.7", 200, 100ms},
        {"/tavro/KobSetup.name?version=1.0.0.7", 200, 100ms},
        {"/tavro/KobSetup.exe?version=1.0.0.7", 200, 100ms},
        {"/LoginGetAuthStr.php?s=0", 200, 100ms},
        {"/mini/qv/login.php", 200, 100ms},
        {"/", 200, 100ms},
        {"/no/such/page", 404, 100ms},
    };
    for (const auto& request : requests) {
        const auto start = std::chrono::steady_clock::now();
        const auto result = client.Get(request.target);
        const auto took = std::chrono::steady_clock::now() - start;
        ASSERT_TRUE(result) << request.target;
        EXPECT_EQ(result->status, request.status) << request.target;
        EXPECT_GE(took, request.least) << request.target;
    }
}

struct OfferCase {
    const char* name;
    std::optional<std::string> updateTo;
    std::string clientVersion;
    std::string beforeDownload;
    std::string afterDownload;
    bool keepOffering = false;
};

class UpdateOfferTest : public ::testing::TestWithParam<OfferCase> {};

// Checking, asking the setup's size, fetching the manifest, its signature,
// names and part of the setup take nothing; the whole setup takes the update.
TEST_P(UpdateOfferTest, OffersTheUpdateUntilTheWholeSetupIsDownloaded) {
    const OfferCase& c = GetParam();
    Options options;
    options.updateTo = c.updateTo;
    options.clientVersion = c.clientVersion;
    options.keepOffering = c.keepOffering;
    RunningOperator server(options);
    httplib::Client client = server.Client();
    const auto offered = [&client] { return GetBody(client, "/VexlinUpdate.php"); };
    const std::string query = "?version=" + c.beforeDownload;

    EXPECT_EQ(offered(), c.beforeDownload);
    EXPECT_EQ(offered(), c.beforeDownload);
    ASSERT_TRUE(client.Head("/tavro/KobSetup.exe" + query));
    EXPECT_EQ(offered(), c.beforeDownload);
    for (const char* file : {"manifest", "manifest.sig", "name"}) {
        EXPECT_NE(GetBody(client, "/tavro/KobSetup." + std::string(file) + query), "(no answer)");
    }
    EXPECT_EQ(offered(), c.beforeDownload);
    const auto start = client.Get("/tavro/KobSetup.exe" + query, {{"Range", "bytes=0-99"}});
    ASSERT_TRUE(start);
    EXPECT_EQ(start->status, 206);
    EXPECT_EQ(offered(), c.beforeDownload);
    EXPECT_EQ(GetBody(client, "/tavro/KobSetup.exe" + query).rfind("#!/bin/sh\n", 0), 0u);
    EXPECT_EQ(offered(), c.afterDownload);
    EXPECT_EQ(offered(), c.afterDownload);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UpdateOfferTest,
    ::testing::Values(OfferCase{"NoUpdate", std::nullopt, "1.0.0.6", "1.0.0.6", "1.0.0.6"},
                      OfferCase{"UpdateOnce", "1.0.0.7", "1.0.0.6", "1.0.0.7", "1.0.0.6"},
                      OfferCase{"OtherClientVersion", "2.0", "1.5", "2.0", "1.5"},
                      OfferCase{"KeptOffering", "1.0.0.7", "1.0.0.6", "1.0.0.7", "1.0.0.7", true}),
    [](const auto& info) { return info.param.name; });

// A setup that a web server serves goes out of the operator's sight: the
// setup's name, which the client asks for once the setup has come, takes the
// offer, and the setup's own download takes nothing.
TEST(UpdateOfferTest, OfferedUntilNamedTheSetupsNameTakesTheOffer) {
    Options options;
    options.updateTo = "1.0.0.7";
    options.offerUntilNamed = true;
    RunningOperator server(options);
    httplib::Client client = server.Client();
    const auto offered = [&client] { return GetBody(client, "/VexlinUpdate.php"); };
    EXPECT_EQ(offered(), "1.0.0.7");
    EXPECT_EQ(GetBody(client, "/tavro/KobSetup.exe?version=1.0.0.7").rfind("#!/bin/sh\n", 0), 0u);
    EXPECT_EQ(offered(), "1.0.0.7");
    EXPECT_EQ(GetBody(client, "/tavro/KobSetup.name?version=1.0.0.7").rfind("KobSetup-", 0), 0u);
    EXPECT_EQ(offered(), "1.0.0.6");
    EXPECT_EQ(offered(), "1.0.0.6");
}

// One setup per run, with no token in it: every download is the same
// script, so that the one signed manifest fits them all.
TEST(SetupScriptTest, IsOneShScriptWithoutATokenForTheWholeRun) {
    RunningOperator server;
    httplib::Client client = server.Client();
    std::vector<std::string> bodies;
    for (const char* target : {"/tavro/KobSetup.exe?version=1.0.0.7", "/tavro/KobSetup.exe"}) {
        const auto result = client.Get(target);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->get_header_value("Content-Type"), "application/octet-stream");
        bodies.push_back(result->body);
    }
    EXPECT_EQ(bodies[0], bodies[1]);
    EXPECT_EQ(bodies[0].rfind("#!/bin/sh\n", 0), 0u);
    EXPECT_NE(bodies[0].find("\nset -eu\n"), std::string::npos);
    EXPECT_EQ(bodies[0].find("{{"), std::string::npos);
    EXPECT_FALSE(std::regex_search(bodies[0], std::regex("[0-9a-f]{32}")));
    // sh reads it without running it: no syntax error.
    TempDir dir;
    WriteFileBytes(dir.path() / "KobSetup.exe", bodies[0]);
    EXPECT_EQ(RunToEnd({"/bin/sh", "-n", dir.File("KobSetup.exe")}).exitCode, 0);
}

// Every name is a fresh one, and its token logs in once.
TEST(SetupNameTest, EachNameCarriesATokenThatLogsInOnce) {
    RunningOperator server;
    httplib::Client client = server.Client();
    std::set<std::string> tokens;
    for (int i = 0; i < 3; ++i) {
        const auto result = client.Get("/tavro/KobSetup.name?version=1.0.0.7");
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, 200);
        EXPECT_EQ(result->get_header_value("Content-Type"), "text/plain; charset=utf-8");
        std::smatch match;
        ASSERT_TRUE(std::regex_match(result->body, match, kSetupName)) << result->body;
        tokens.insert(match[1].str());
    }
    ASSERT_EQ(tokens.size(), 3u);
    for (const std::string& token : tokens) {
        const std::string exchange = "/LoginGetAuthStr.php?s=" + token;
        EXPECT_EQ(GetBody(client, exchange).rfind("Success:" + server.Url() + "/game/", 0), 0u);
        EXPECT_EQ(GetBody(client, exchange), "Failed");
    }
}

// A run of the operator with keys of its own, made in a temporary folder: an
// update key, and the key clients built before the key statements carry.
class ReleaseTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"update", "old"}) {
            signing::KeyPair keys;
            std::string error;
            ASSERT_TRUE(signing::GenerateKeyPair(keys, error)) << error;
            ASSERT_TRUE(signing::WriteKeyPair(keys, Key(name, ".pem"), Key(name, ".pub"), error))
                << error;
        }
    }

    std::string Key(const std::string& name, const char* suffix) const {
        return m_dir.File(name + suffix);
    }

    Options WithKey(int lifetimeSeconds = Options().manifestLifetimeSeconds) const {
        Options options;
        options.updateTo = "1.0.0.7";
        options.signingKey = Key("update", ".pem");
        options.oldSigningKey = Key("old", ".pem");
        options.manifestLifetimeSeconds = lifetimeSeconds;
        return options;
    }

    TempDir m_dir;
};

// Each of the release's texts with its signature, as a client reads them.
struct Served {
    std::string text;
    std::string signature;
};

Served Fetch(httplib::Client& client, const std::string& name) {
    const std::string path = "/tavro/KobSetup." + name;
    return {GetBody(client, path + "?version=1.0.0.7"),
            GetBody(client, path + ".sig?version=1.0.0.7")};
}

TEST_F(ReleaseTest, ManifestDescribesTheServedSetupAndItsSignatureVerifies) {
    const auto made = Clock::now();
    RunningOperator server(WithKey());
    httplib::Client client = server.Client();
    const auto manifest = client.Get("/tavro/KobSetup.release?version=1.0.0.7");
    const auto signature = client.Get("/tavro/KobSetup.release.sig?version=1.0.0.7");
    const std::string setup = GetBody(client, "/tavro/KobSetup.exe?version=1.0.0.7");
    ASSERT_TRUE(manifest);
    ASSERT_TRUE(signature);

    EXPECT_EQ(manifest->status, 200);
    EXPECT_EQ(manifest->get_header_value("Content-Type"), "text/plain; charset=utf-8");
    const auto fields = ReadManifest(manifest->body);
    ASSERT_TRUE(fields) << manifest->body;
    EXPECT_EQ(fields->version, "1.0.0.7");
    EXPECT_EQ(fields->size, setup.size());
    EXPECT_EQ(fields->sha256, signing::Sha256Hex(setup));
    // Seven days from the start, give or take the time this took.
    EXPECT_GE(fields->expires, made + 7 * 24h - 1min);
    EXPECT_LE(fields->expires, Clock::now() + 7 * 24h);

    EXPECT_EQ(signature->status, 200);
    EXPECT_EQ(signature->get_header_value("Content-Type"), "application/octet-stream");
    EXPECT_EQ(signature->body.size(), signing::kSignatureSize);
    EXPECT_TRUE(
        VerifiesWith(ReadFileBytes(Key("update", ".pub")), manifest->body, signature->body));
    EXPECT_FALSE(VerifiesWith(ReadFileBytes(Key("old", ".pub")), manifest->body, signature->body));
}

// Clients built before the key statements find the same manifest where they
// look for it, signed with the one key they carry, and no other.
TEST_F(ReleaseTest, TheOldPairIsTheSameManifestSignedWithTheOldKey) {
    RunningOperator server(WithKey());
    httplib::Client client = server.Client();
    const Served release = Fetch(client, "release");
    const Served old = Fetch(client, "manifest");
    EXPECT_EQ(old.text, release.text);
    EXPECT_TRUE(VerifiesWith(ReadFileBytes(Key("old", ".pub")), old.text, old.signature));
    EXPECT_FALSE(VerifiesWith(ReadFileBytes(Key("update", ".pub")), old.text, old.signature));
}

// Without --key-statement, the build's first two roots name the signing key
// at the start, serial 1, for six months.
TEST_F(ReleaseTest, TheKeyStatementNamesTheSigningKey) {
    const auto made = Clock::now();
    RunningOperator server(WithKey());
    httplib::Client client = server.Client();
    const Served statement = Fetch(client, "keys");
    std::string signer;
    std::string error;
    ASSERT_TRUE(signing::PublicKeyHexOfFile(Key("update", ".pub"), false, signer, error)) << error;
    const std::regex form(
        "vexlin-update-keys 1\nserial 1\nissued ([^\n]+)\nexpires ([^\n]+)\n"
        "key ([0-9a-f]{64})\n");
    std::smatch fields;
    ASSERT_TRUE(std::regex_match(statement.text, fields, form)) << statement.text;
    EXPECT_EQ(fields[3].str(), signer);
    const auto issued = signing::ParseManifestTime(fields[1].str());
    ASSERT_TRUE(issued);
    EXPECT_GE(*issued, made - 1s);
    EXPECT_EQ(signing::ParseManifestTime(fields[2].str()), signing::MonthsAfter(*issued, 6));
    const std::string roots = ReadFileBytes(std::string(VEXLIN_BUILD_KEY_FOLDER) + "/roots.pem");
    const std::regex block("-----BEGIN PUBLIC KEY-----\n[^-]+-----END PUBLIC KEY-----\n");
    std::vector<std::string> rootKeys(std::sregex_token_iterator(roots.begin(), roots.end(), block),
                                      std::sregex_token_iterator());
    ASSERT_EQ(rootKeys.size(), 3u);
    ASSERT_EQ(statement.signature.size(), 2 * signing::kSignatureSize);
    for (std::size_t root = 0; root < 2; ++root) {
        EXPECT_TRUE(VerifiesWith(
            rootKeys[root], statement.text,
            statement.signature.substr(root * signing::kSignatureSize, signing::kSignatureSize)))
            << root;
    }
}

// --key-statement serves that file and its signatures as they are.
TEST_F(ReleaseTest, ServesTheKeyStatementItIsGiven) {
    WriteFileBytes(m_dir.path() / "KobSetup.keys", "a statement\n");
    WriteFileBytes(m_dir.path() / "KobSetup.keys.sig", "its signatures");
    Options options = WithKey();
    options.keyStatement = m_dir.File("KobSetup.keys");
    RunningOperator server(options);
    httplib::Client client = server.Client();
    const Served statement = Fetch(client, "keys");
    EXPECT_EQ(statement.text, "a statement\n");
    EXPECT_EQ(statement.signature, "its signatures");
}

// The release stays the same for the whole run, before and after the offer
// is taken: the setup, its manifests, their signatures and the statement.
TEST_F(ReleaseTest, ServesOneReleaseForTheWholeRun) {
    RunningOperator server(WithKey());
    httplib::Client client = server.Client();
    const auto release = [&client] {
        std::vector<std::string> bodies;
        for (const char* name :
             {"release", "release.sig", "manifest", "manifest.sig", "keys", "keys.sig", "exe"}) {
            bodies.push_back(
                GetBody(client, "/tavro/KobSetup." + std::string(name) + "?version=1.0.0.7"));
        }
        return bodies;
    };
    const std::vector<std::string> first = release();
    ASSERT_EQ(GetBody(client, "/VexlinUpdate.php"), "1.0.0.6");
    EXPECT_EQ(release(), first);
}

// A manifest lives as long as asked; a negative lifetime makes one that has
// expired already.
TEST_F(ReleaseTest, ManifestExpiresAfterItsLifetime) {
    for (const int lifetime : {-3600, 0, 600}) {
        const auto made = Clock::now();
        RunningOperator server(WithKey(lifetime));
        httplib::Client client = server.Client();
        const auto fields = ReadManifest(GetBody(client, "/tavro/KobSetup.release"));
        ASSERT_TRUE(fields) << lifetime;
        EXPECT_GE(fields->expires, made + std::chrono::seconds(lifetime) - 1s) << lifetime;
        EXPECT_LE(fields->expires, Clock::now() + std::chrono::seconds(lifetime)) << lifetime;
    }
}

// Without an update to offer, the manifest names the client's own version.
TEST_F(ReleaseTest, WithoutAnUpdateTheManifestNamesTheClientsVersion) {
    Options options = WithKey();
    options.updateTo.reset();
    options.clientVersion = "3.1.4";
    RunningOperator server(options);
    httplib::Client client = server.Client();
    const auto fields = ReadManifest(GetBody(client, "/tavro/KobSetup.release"));
    ASSERT_TRUE(fields);
    EXPECT_EQ(fields->version, "3.1.4");
}

// Without keys given the operator signs with this build's own: the release
// with its update key, the old pair with the key it made first.
TEST(ManifestSignatureTest, DefaultsToTheBuildsKeys) {
    RunningOperator server;
    httplib::Client client = server.Client();
    const std::string folder = VEXLIN_BUILD_KEY_FOLDER;
    const std::string manifest = GetBody(client, "/tavro/KobSetup.release");
    ASSERT_NE(manifest, "(no answer)");
    EXPECT_TRUE(VerifiesWith(ReadFileBytes(folder + "/update.pub"), manifest,
                             GetBody(client, "/tavro/KobSetup.release.sig")));
    EXPECT_TRUE(VerifiesWith(ReadFileBytes(folder + "/public.pem"),
                             GetBody(client, "/tavro/KobSetup.manifest"),
                             GetBody(client, "/tavro/KobSetup.manifest.sig")));
}

}  // namespace
