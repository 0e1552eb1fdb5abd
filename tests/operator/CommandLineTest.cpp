/*
 * Runs the operator program as a separate process and checks how it answers its command line. Bad
 * options must exit with 2, and failures at start with 1, each with exactly one line on standard
 * error and nothing on standard output. A stop signal must end a listening operator with 0. The
 * signal test reads the announced address from the first output line, queries it over HTTP, then
 * signals the child and waits. The start-failure test uses a RunningOperator in this process to
 * hold a port, and a TempDir for files that exist but cannot be used.
 */
#include <gtest/gtest.h>
#include <signal.h>

#include <regex>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "RunningOperator.h"
#include "support/TempDir.h"

namespace {

using Args = std::vector<std::string>;

// The path of the built program, taken from a build macro; ChildProcess runs argv[0] as a path, so
// it must come first.
const std::string kProgram = VEXLIN_OPERATOR_PROGRAM;

// Takes the list by value so the copy can be prefixed: {"--port", "0"} becomes {kProgram,
// "--port", "0"}.
Args Command(Args args) {
    args.insert(args.begin(), kProgram);
    return args;
}

// True only for a single line ending in one newline. "bad\n" passes. "a\nb\n" fails because find
// gives 1 and size - 1 is 3. "bad" fails because find gives npos, and "" fails.
bool IsOneLine(const std::string& text) {
    return !text.empty() && text.find('\n') == text.size() - 1;
}

class BadOptionsTest : public ::testing::TestWithParam<Args> {};

TEST_P(BadOptionsTest, ExitWith2AndOneLineOnStandardError) {
    const ChildResult run = RunToEnd(Command(GetParam()));
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(IsOneLine(run.err)) << run.err;
    EXPECT_EQ(run.out, "");
}

// Each value is the whole argument list after the program path, and every one must be refused
// before anything is served or printed.
INSTANTIATE_TEST_SUITE_P(Cases, BadOptionsTest,
                         ::testing::Values(Args{"--port", "http"}, Args{"--port", "65536"},
                                           Args{"--port=-1"}, Args{"--port", "80x"}, Args{"--port"},
                                           Args{"--bind", ""}, Args{"--client-version="},
                                           Args{"--update"}, Args{"serve"}, Args{"--signing-key="},
                                           Args{"--old-signing-key"}, Args{"--key-statement="},
                                           Args{"--signing-key"}, Args{"--check-delay", "-5"},
                                           Args{"--check-delay", "soon"},
                                           Args{"--reply-delay", "-1"},
                                           Args{"--update-to", "next"},
                                           Args{"--update-to", "0.9"},
                                           Args{"--client-version", "1.0.x"},
                                           Args{"--manifest-lifetime", "a week"},
                                           Args{"--manifest-lifetime", "400000000"},
                                           Args{"--setup-file="}, Args{"--setup-rate", "-1"},
                                           Args{"--setup-rate", "fast"},
                                           Args{"--port", "0", "--verbose"},
                                           Args{"--tls-cert", "server.pem"},
                                           Args{"--tls-key", "server-key.pem"},
                                           Args{"--tls-cert="}));

class StopSignalTest : public ::testing::TestWithParam<int> {};

// Ready once the line is out: it answers at that address, and stops cleanly.
TEST_P(StopSignalTest, PrintsWhereItListensAndStopsCleanly) {
    // Port 0 lets the operator pick a free port, so the real one is read back from the first line;
    // ReadLine returns once that line is out.
    ChildProcess child(Command({"--port", "0", "--update-to", "3.0"}));
    const std::string line = child.ReadLine();
    std::smatch match;
    ASSERT_TRUE(std::regex_match(
        line, match, std::regex("vexlin-operator listening on http://127\\.0\\.0\\.1:(\\d+)")))
        << line;
    // The captured digits are the port. The version path must answer with the --update-to value,
    // which shows the announced address is live.
    httplib::Client client("127.0.0.1", std::stoi(match[1].str()));
    const auto version = client.Get("/VexlinUpdate.php");
    ASSERT_TRUE(version);
    EXPECT_EQ(version->body, "3.0");

    // Both SIGTERM and SIGINT must give exit code 0, not 128 + signal, and nothing may follow the
    // listening line on standard output.
    child.Signal(GetParam());
    EXPECT_EQ(child.Wait(), 0) << child.Err();
    EXPECT_EQ(child.Out(), line + "\n");
}

INSTANTIATE_TEST_SUITE_P(Signals, StopSignalTest, ::testing::Values(SIGTERM, SIGINT));

TEST(CommandLineTest, ExitsWith1WhenItCannotStart) {
    RunningOperator taken;
    const std::string takenPort = taken.Url().substr(taken.Url().rfind(':') + 1);
    TempDir dir;
    // One empty file serves both as an empty setup file and as an unusable TLS certificate and
    // key; the directory path covers a setup that is not a regular file.
    WriteFileBytes(dir.path() / "empty", "");
    for (const Args& args :
         {Args{"--port", takenPort},
          Args{"--port", "0", "--request-log", "/nonexistent/dir/requests.log"},
          Args{"--port", "0", "--setup-file", "/nonexistent/KobSetup.exe"},
          Args{"--port", "0", "--setup-file", dir.File("empty")},
          Args{"--port", "0", "--setup-file", dir.path().string()},
          Args{"--port", "0", "--tls-cert", dir.File("empty"), "--tls-key", dir.File("empty")}}) {
        const ChildResult run = RunToEnd(Command(args));
        EXPECT_EQ(run.exitCode, 1) << args.back();
        EXPECT_TRUE(IsOneLine(run.err)) << run.err;
        EXPECT_EQ(run.out, "");
    }
}

// A key it cannot sign with, or a key statement it cannot read, stops it at
// start, before it listens, with one line that names the file and what is
// wrong with it.
TEST(CommandLineTest, ExitsWith1WhenItCannotSignWithItsKeys) {
    TempDir dir;
    WriteFileBytes(dir.path() / "garbage.pem", "not a key\n");
    // A readable PEM file that holds the public key from the build key folder, so it parses but is
    // not a private key.
    WriteFileBytes(dir.path() / "public.pem",
                   ReadFileBytes(std::string(VEXLIN_BUILD_KEY_FOLDER) + "/update.pub"));
    const struct {
        std::string key;
        std::string problem;
    } cases[] = {
        {dir.File("missing.pem"), "No such file"},
        {dir.File("garbage.pem"), "not a PEM private key"},
        {dir.File("public.pem"), "a public key"},
        {dir.path().string(), "Is a directory"},
    };
    // Both options share the four cases, which makes eight runs; SCOPED_TRACE names the run in any
    // failure.
    for (const char* option : {"--signing-key", "--old-signing-key"}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(option) + " " + c.key);
            const ChildResult run = RunToEnd(Command({"--port", "0", option, c.key}));
            EXPECT_EQ(run.exitCode, 1);
            EXPECT_TRUE(IsOneLine(run.err)) << run.err;
            // The message must name the file as given, followed by ": ".
            EXPECT_NE(run.err.find(c.key + ": "), std::string::npos) << run.err;
            EXPECT_NE(run.err.find(c.problem), std::string::npos) << run.err;
            EXPECT_EQ(run.out, "");
        }
    }
    // A statement without its signatures beside it.
    WriteFileBytes(dir.path() / "KobSetup.keys", "vexlin-update-keys 1\n");
    // Both the missing statement and the present one must fail with "No such file" and name the
    // key statement.
    for (const std::string& file : {dir.File("missing.keys"), dir.File("KobSetup.keys")}) {
        const ChildResult run = RunToEnd(Command({"--port", "0", "--key-statement", file}));
        EXPECT_EQ(run.exitCode, 1) << file;
        EXPECT_TRUE(IsOneLine(run.err)) << run.err;
        EXPECT_NE(run.err.find("key statement"), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("No such file"), std::string::npos) << run.err;
    }
}

}  // namespace
