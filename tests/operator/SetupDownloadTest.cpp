#include <gtest/gtest.h>
#include <json/json.h>

#include <chrono>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "Manifest.h"
#include "RunningOperator.h"
#include "support/TempDir.h"

namespace {

using namespace std::chrono_literals;

// `size` bytes that differ from place to place, so a slice shows where it is from.
std::string Pattern(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 256) % 256);
    return bytes;
}

// The operator serving a file of its own as the setup program.
class SetupFileTest : public ::testing::Test {
protected:
    // The options for a setup of `size` bytes sent at `rate` bytes a second.
    Options WithSetupFile(std::size_t size, int rate = 0) {
        m_setup = Pattern(size);
        WriteFileBytes(m_dir.path() / "setup.bin", m_setup);
        Options options;
        options.updateTo = "1.0.0.7";
        options.setupFile = m_dir.File("setup.bin");
        options.setupRate = rate;
        options.requestLog = m_dir.File("requests.jsonl");
        return options;
    }

    std::string Offered(httplib::Client& client) { return GetBody(client, "/VexlinUpdate.php"); }

    // The request log's line for `target`, once it is there (10 s at most).
    Json::Value LoggedRequest(const std::string& target) {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        do {
            std::istringstream lines(ReadFileBytes(m_dir.path() / "requests.jsonl"));
            std::string line;
            const std::unique_ptr<Json::CharReader> reader(
                Json::CharReaderBuilder().newCharReader());
            while (std::getline(lines, line)) {
                Json::Value entry;
                if (reader->parse(line.data(), line.data() + line.size(), &entry, nullptr) &&
                    entry["target"].asString() == target) {
                    return entry;
                }
            }
            std::this_thread::sleep_for(20ms);
        } while (std::chrono::steady_clock::now() < deadline);
        return Json::nullValue;
    }

    TempDir m_dir;
    std::string m_setup;
};

TEST_F(SetupFileTest, ServesTheFileAndTheManifestDescribesIt) {
    RunningOperator server(WithSetupFile(5000));
    httplib::Client client = server.Client();
    EXPECT_EQ(GetBody(client, "/tavro/KobSetup.exe?version=1.0.0.7"), m_setup);
    const std::string manifest = GetBody(client, "/tavro/KobSetup.manifest?version=1.0.0.7");
    EXPECT_NE(manifest.find("\nsize 5000\nsha256 " + signing::Sha256Hex(m_setup) + "\n"),
              std::string::npos)
        << manifest;
}

struct RangeCase {
    const char* name;
    std::string range;  // the Range header; "" none
    int status;
    std::string contentRange;  // "" none
    std::size_t first;         // the slice of the setup in the body
    std::size_t end;
};

class SetupRangeTest : public SetupFileTest, public ::testing::WithParamInterface<RangeCase> {};

// A range the setup holds is answered with its slice, a range past its end
// with 416, several ranges with the whole; a HEAD tells the same without
// the body.
TEST_P(SetupRangeTest, AnswersTheRangeAsked) {
    const RangeCase& c = GetParam();
    RunningOperator server(WithSetupFile(1000));
    httplib::Client client = server.Client();
    httplib::Headers headers;
    if (!c.range.empty()) headers.emplace("Range", c.range);

    const auto get = client.Get("/tavro/KobSetup.exe?version=1.0.0.7", headers);
    const auto head = client.Head("/tavro/KobSetup.exe?version=1.0.0.7", headers);

    ASSERT_TRUE(get);
    ASSERT_TRUE(head);
    const std::string slice = m_setup.substr(c.first, c.end - c.first);
    for (const auto* result : {&get.value(), &head.value()}) {
        EXPECT_EQ(result->status, c.status);
        EXPECT_EQ(result->get_header_value("Content-Range"), c.contentRange);
        EXPECT_EQ(result->get_header_value("Content-Length"), std::to_string(slice.size()));
        EXPECT_EQ(result->get_header_value("Accept-Ranges"), "bytes");
    }
    EXPECT_EQ(get->body, slice);
    EXPECT_EQ(head->body, "");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SetupRangeTest,
    ::testing::Values(RangeCase{"NoRange", "", 200, "", 0, 1000},
                      RangeCase{"TheRest", "bytes=600-", 206, "bytes 600-999/1000", 600, 1000},
                      RangeCase{"FromTheStart", "bytes=0-", 206, "bytes 0-999/1000", 0, 1000},
                      RangeCase{"TheLastByte", "bytes=999-", 206, "bytes 999-999/1000", 999, 1000},
                      RangeCase{"TheEnd", "bytes=-100", 206, "bytes 900-999/1000", 900, 1000},
                      RangeCase{"MoreThanAll", "bytes=-5000", 206, "bytes 0-999/1000", 0, 1000},
                      RangeCase{"AMiddle", "bytes=10-19", 206, "bytes 10-19/1000", 10, 20},
                      RangeCase{"PastTheEnd", "bytes=990-5000", 206, "bytes 990-999/1000", 990,
                                1000},
                      RangeCase{"AtTheEnd", "bytes=1000-", 416, "bytes */1000", 0, 0},
                      RangeCase{"BeyondTheEnd", "bytes=5000-6000", 416, "bytes */1000", 0, 0},
                      RangeCase{"EmptyEnd", "bytes=-0", 416, "bytes */1000", 0, 0},
                      RangeCase{"SeveralRanges", "bytes=0-1,5-6", 200, "", 0, 1000}),
    [](const auto& info) { return info.param.name; });

// Fetched in two ranges, the setup takes the offer with the range that
// ends it; one short of the end takes nothing.
TEST_F(SetupFileTest, ARangeThatEndsTheSetupTakesTheOffer) {
    RunningOperator server(WithSetupFile(1000));
    httplib::Client client = server.Client();
    const std::string setup = "/tavro/KobSetup.exe?version=1.0.0.7";
    const auto first = client.Get(setup, {{"Range", "bytes=0-998"}});
    ASSERT_TRUE(first);
    EXPECT_EQ(first->status, 206);
    EXPECT_EQ(Offered(client), "1.0.0.7");
    const auto rest = client.Get(setup, {{"Range", "bytes=999-"}});
    ASSERT_TRUE(rest);
    EXPECT_EQ(first->body + rest->body, m_setup);
    EXPECT_EQ(Offered(client), "1.0.0.6");
}

// A download cut before its end takes nothing; the log counts what went out.
TEST_F(SetupFileTest, ACutDownloadTakesNothing) {
    RunningOperator server(WithSetupFile(200000, 100000));
    httplib::Client client = server.Client();
    std::size_t received = 0;
    const auto cut =
        client.Get("/tavro/KobSetup.exe?cut", [&received](const char*, std::size_t length) {
            received += length;
            return received < 10000;
        });
    EXPECT_FALSE(cut);

    const Json::Value logged = LoggedRequest("/tavro/KobSetup.exe?cut");
    ASSERT_TRUE(logged.isObject());
    EXPECT_GE(logged["sent"].asUInt64(), received);
    EXPECT_LT(logged["sent"].asUInt64(), m_setup.size());
    EXPECT_EQ(Offered(client), "1.0.0.7");
}

// The setup goes out no faster than the rate: 10000 bytes at 20000 a
// second take half a second (lower bounds only, with room to spare).
TEST_F(SetupFileTest, TheRateHoldsTheSetupBack) {
    RunningOperator server(WithSetupFile(10000, 20000));
    httplib::Client client = server.Client();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(GetBody(client, "/tavro/KobSetup.exe"), m_setup);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 375ms);
    // The rest of a range at that rate takes its share of the time.
    const auto rangeStart = std::chrono::steady_clock::now();
    const auto rest = client.Get("/tavro/KobSetup.exe", {{"Range", "bytes=5000-"}});
    ASSERT_TRUE(rest);
    EXPECT_EQ(rest->body, m_setup.substr(5000));
    EXPECT_GE(std::chrono::steady_clock::now() - rangeStart, 175ms);
}

}  // namespace
