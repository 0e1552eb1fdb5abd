#include <gtest/gtest.h>
#include <signal.h>

#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "RunningOperator.h"
#include "support/TempDir.h"
#include "support/TestAuthority.h"

namespace {

Options TlsOptions(const ServerCertificate& certificate) {
    Options options;
    options.tlsCertificate = certificate.certificateFile;
    options.tlsKey = certificate.keyFile;
    return options;
}

// A client of `server` that trusts `authority` alone.
httplib::Client TrustingClient(const RunningOperator& server, const TestAuthority& authority) {
    httplib::Client client = server.Client();
    client.set_ca_cert_path(authority.CertificateFile().c_str());
    client.enable_server_certificate_verification(true);
    return client;
}

struct Answer {
    int status = 0;
    std::string body;
    bool operator==(const Answer&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Answer& answer) {
    return out << answer.status << " " << answer.body.substr(0, 80);
}

const std::vector<std::string> kTargets = {
    "/VexlinUpdate.php",
    "/tavro/KobSetup.exe?version=1.0.0.7",
    "/mini/qv/login.php",
    "/game/GameLogin.php",
    "/chat?gkey=a&skey=b",
    "/no/such/page",
};

std::vector<Answer> AskEach(httplib::Client& client) {
    std::vector<Answer> answers;
    for (const std::string& target : kTargets) {
        const auto result = client.Get(target.c_str());
        answers.push_back(result ? Answer{result->status, result->body} : Answer{});
    }
    return answers;
}

// The request log's lines without their time, in no order: a line is
// written once its answer went out, which the next request may overtake.
std::multiset<std::string> LogLines(const std::string& path) {
    const std::regex time("\"time\":\"[^\"]*\"");
    std::istringstream in(std::regex_replace(ReadFileBytes(path), time, ""));
    std::multiset<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.insert(line);
    return lines;
}

class TlsTest : public ::testing::Test {
protected:
    TestAuthority m_authority{"operator"};
    ServerCertificate m_certificate = m_authority.Issue("127.0.0.1");
};

// With a certificate, every route answers over HTTPS what it answers over
// HTTP, and the request log has the same lines.
TEST_F(TlsTest, ServesTheSameRoutesAndLogOverHttps) {
    TempDir dir;
    Options plainOptions;
    plainOptions.updateTo = "1.0.0.7";
    plainOptions.requestLog = dir.File("plain.jsonl");
    Options tlsOptions = TlsOptions(m_certificate);
    tlsOptions.updateTo = "1.0.0.7";
    tlsOptions.requestLog = dir.File("tls.jsonl");

    RunningOperator plain(plainOptions);
    RunningOperator tls(tlsOptions);
    ASSERT_EQ(tls.Url().rfind("https://127.0.0.1:", 0), 0u) << tls.Url();
    httplib::Client plainClient = plain.Client();
    httplib::Client tlsClient = TrustingClient(tls, m_authority);
    const std::vector<Answer> plainAnswers = AskEach(plainClient);
    const std::vector<Answer> tlsAnswers = AskEach(tlsClient);
    EXPECT_EQ(tlsAnswers.front(), (Answer{200, "1.0.0.7"}));
    EXPECT_EQ(tlsAnswers, plainAnswers);
    plain.Stop();
    tls.Stop();

    const std::multiset<std::string> tlsLog = LogLines(dir.File("tls.jsonl"));
    EXPECT_EQ(tlsLog.size(), kTargets.size());
    EXPECT_EQ(tlsLog, LogLines(dir.File("plain.jsonl")));
}

// The addresses it hands out (the game's after a token exchange) lead back
// over HTTPS.
TEST_F(TlsTest, HandsOutHttpsAddresses) {
    RunningOperator tls(TlsOptions(m_certificate));
    httplib::Client client = TrustingClient(tls, m_authority);
    const std::string name = GetBody(client, "/tavro/KobSetup.name?version=1.0.0.7");
    std::smatch match;
    ASSERT_TRUE(std::regex_match(name, match, std::regex("KobSetup-([0-9a-f]+)\\.exe"))) << name;
    const std::string exchanged = GetBody(client, "/LoginGetAuthStr.php?s=" + match[1].str());
    EXPECT_EQ(exchanged.rfind("Success:" + tls.Url("/game/GameLogin.php?"), 0), 0u) << exchanged;
}

// An HTTPS port answers no plain HTTP, and a client that does not trust the
// certificate's authority gets nothing from it.
TEST_F(TlsTest, AnswersNeitherPlainHttpNorAClientThatDoesNotTrustIt) {
    RunningOperator tls(TlsOptions(m_certificate));
    httplib::Client plainClient("http://" + tls.Url().substr(std::string("https://").size()));
    EXPECT_FALSE(plainClient.Get("/VexlinUpdate.php"));

    TestAuthority stranger("stranger");
    httplib::Client doubting = TrustingClient(tls, stranger);
    const auto refused = doubting.Get("/VexlinUpdate.php");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), httplib::Error::SSLServerVerification);

    httplib::Client trusting = TrustingClient(tls, m_authority);
    EXPECT_EQ(GetBody(trusting, "/VexlinUpdate.php"), "1.0.0.6");
}

// The program says where it listens, https:// and all, and answers there.
TEST_F(TlsTest, ProgramPrintsAnHttpsAddress) {
    ChildProcess child({VEXLIN_OPERATOR_PROGRAM, "--port", "0", "--update-to", "3.0", "--tls-cert",
                        m_certificate.certificateFile, "--tls-key", m_certificate.keyFile});
    const std::string line = child.ReadLine();
    std::smatch match;
    ASSERT_TRUE(std::regex_match(
        line, match, std::regex("vexlin-operator listening on (https://127\\.0\\.0\\.1:\\d+)")))
        << line;
    httplib::Client client(match[1].str());
    client.set_ca_cert_path(m_authority.CertificateFile().c_str());
    EXPECT_EQ(GetBody(client, "/VexlinUpdate.php"), "3.0");
    child.Signal(SIGTERM);
    EXPECT_EQ(child.Wait(), 0) << child.Err();
}

}  // namespace
