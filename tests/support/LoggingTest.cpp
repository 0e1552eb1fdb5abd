/*
 * Test helpers for the log. Recode converts text between UTF-8 and code page 936 with iconv, and
 * ReadLogLines decodes the log file and splits it on CR LF. LoggingTest initializes logging before
 * each test in its own temporary folder and reads the log from there.
 */
#include "support/LoggingTest.h"

#include <iconv.h>

#include "util/Log.h"

namespace {

// `text` converted from one character set to another, whole.
std::string Recode(std::string text, const char* from, const char* to) {
    iconv_t cd = iconv_open(to, from);
    // The output buffer is twice the input's size; after conversion the part iconv left unused
    // (outLeft) is cut off.
    std::string out(text.size() * 2, '\0');
    char* in = text.data();
    std::size_t inLeft = text.size();
    char* outPos = out.data();
    std::size_t outLeft = out.size();
    const bool converted =
        iconv(cd, &in, &inLeft, &outPos, &outLeft) != static_cast<std::size_t>(-1);
    iconv_close(cd);
    EXPECT_TRUE(converted) << "not " << from << " text";
    out.resize(out.size() - outLeft);
    return out;
}

}  // namespace

std::string ToCp936(const std::string& utf8) { return Recode(utf8, "UTF-8", "CP936"); }

void LoggingTest::SetUp() { InitLog(); }

std::vector<std::string> LoggingTest::LogLines() const {
    return ReadLogLines(m_dir.path() / "Vexlin.log");
}

std::vector<std::string> ReadLogLines(const std::filesystem::path& path) {
    const std::string text = Recode(ReadFileBytes(path), "CP936", "UTF-8");
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find("\r\n", start);
        if (end == std::string::npos) {
            // A last piece without CR LF still becomes a line, but the test fails. For example,
            // "a\r\nb" gives "a" and "b" plus one failure.
            ADD_FAILURE() << "log line without CR LF: " << text.substr(start);
            end = text.size();
        }
        lines.push_back(text.substr(start, end - start));
        // This skips the CR LF. When it was missing, end equals the size, so start passes it and
        // the loop ends.
        start = end + 2;
    }
    return lines;
}
