// CompareVersion orders any three texts consistently, and refuses exactly the
// malformed ones; ParseVersion refuses exactly the texts with over three dots.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <string>

#include "FuzzSupport.h"
#include "util/Version.h"

namespace {

long Dots(const std::string& text) { return std::count(text.begin(), text.end(), '.'); }

bool Malformed(const std::string& text) {
    return text.empty() || text[0] < '1' || text[0] > '9' || Dots(text) > 3;
}

bool SameNumbers(const std::string& a, const std::string& b) {
    int numbersA[4];
    int numbersB[4];
    ParseVersion(a.c_str(), numbersA);
    ParseVersion(b.c_str(), numbersB);
    return std::equal(numbersA, numbersA + 4, numbersB);
}

void CheckPair(const std::string& a, const std::string& b) {
    const int order = CompareVersion(a.c_str(), b.c_str());
    FuzzCheck((order == -2) == (Malformed(a) || Malformed(b)), "-2 exactly for malformed texts");
    if (order == -2) return;
    FuzzCheck(order >= -1 && order <= 1, "answers -1, 0 or 1");
    FuzzCheck(CompareVersion(b.c_str(), a.c_str()) == -order,
              "swapping the texts negates the answer");
    FuzzCheck((order == 0) == SameNumbers(a, b), "equal exactly when the four numbers are");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider provider(data, size);
    // C strings, as the update check passes them
    const std::string a = provider.ConsumeRandomLengthString().c_str();
    const std::string b = provider.ConsumeRandomLengthString().c_str();
    const std::string c = provider.ConsumeRemainingBytesAsString().c_str();
    int numbers[4];
    FuzzCheck(ParseVersion(a.c_str(), numbers) == (Dots(a) <= 3), "refuses more than three dots");
    FuzzCheck(!ParseVersion(nullptr, numbers), "refuses null");
    CheckPair(a, a);
    CheckPair(a, b);
    CheckPair(b, c);
    // b newer than a and c newer than b: c newer than a
    if (CompareVersion(a.c_str(), b.c_str()) == 1 && CompareVersion(b.c_str(), c.c_str()) == 1) {
        FuzzCheck(CompareVersion(a.c_str(), c.c_str()) == 1, "newer is transitive");
    }
    return 0;
}
