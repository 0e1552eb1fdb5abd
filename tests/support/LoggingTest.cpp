#include "support/LoggingTest.h"

#include <iconv.h>

#include "util/Log.h"

namespace {

// The log is written in code page 936; tests state their lines in UTF-8.
std::string Cp936ToUtf8(std::string text) {
    iconv_t cd = iconv_open("UTF-8", "CP936");
    std::string out(text.size() * 2, '\0');
    char* in = text.data();
    std::size_t inLeft = text.size();
    char* outPos = out.data();
    std::size_t outLeft = out.size();
    const bool converted =
        iconv(cd, &in, &inLeft, &outPos, &outLeft) != static_cast<std::size_t>(-1);
    iconv_close(cd);
    EXPECT_TRUE(converted) << "the log is not code page 936 text";
    out.resize(out.size() - outLeft);
    return out;
}

}  // namespace

void LoggingTest::SetUp() { InitLog(); }

std::vector<std::string> LoggingTest::LogLines() const {
    return ReadLogLines(m_dir.path() / "Vexlin.log");
}

std::vector<std::string> ReadLogLines(const std::filesystem::path& path) {
    const std::string text = Cp936ToUtf8(ReadFileBytes(path));
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find("\r\n", start);
        if (end == std::string::npos) {
            ADD_FAILURE() << "log line without CR LF: " << text.substr(start);
            end = text.size();
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}
