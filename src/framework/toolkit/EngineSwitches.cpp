#include "framework/toolkit/EngineSwitches.h"

#include <algorithm>
#include <string_view>
#include <utility>

namespace {

// What a switch that weakens the engine is for, as the log says it.
constexpr const char* kSandbox = "关闭沙盒";
constexpr const char* kSameOrigin = "关闭同源策略";
constexpr const char* kCertificates = "跳过证书检查";
constexpr const char* kSecureOrigins = "把不安全的来源当作安全来源";
constexpr const char* kSiteIsolation = "关闭站点隔离";
constexpr const char* kMixedContent = "放行 HTTPS 页面中的 HTTP 内容";

struct Weakening {
    std::string_view name;
    const char* purpose;
};

// The switches the engine is never given, each with why. Kept on purpose:
// --disable-setuid-sandbox (the engine gives it itself: it sandboxes with
// namespaces, not a setuid helper), --no-zygote-sandbox (the engine's name
// for the zygote of its unsandboxed helpers: given to it, the renderers stay
// sandboxed), --in-process-gpu (the engine's own way), a program to start
// the engine's processes through (--renderer-cmd-prefix and the like: the
// player's own), --ignore-urlfetcher-cert-requests (it forgoes the client's
// certificate, never checks the server's), --remote-debugging-port (the
// player's to set; logged) and every GPU and other switch.
constexpr Weakening kWeakeningSwitches[] = {
    // Every helper of the engine without its sandbox.
    {"no-sandbox", kSandbox},
    // Renderers in the client's own user, PID and network namespaces, the
    // whole file system in view.
    {"disable-namespace-sandbox", kSandbox},
    // Renderers free to make every system call.
    {"disable-seccomp-filter-sandbox", kSandbox},
    // A GPU process of its own (QTWEBENGINE_DISABLE_GPU_THREAD) unsandboxed.
    {"disable-gpu-sandbox", kSandbox},
    // Renderers started without the zygote that sandboxes them: the engine
    // refuses to start with the sandbox on, so it asks for the sandbox off.
    {"no-zygote", kSandbox},
    // Every page inside the client's own process: no sandbox, no isolation.
    {"single-process", kSandbox},
    // No same-origin policy: any page reads what any site answers.
    {"disable-web-security", kSameOrigin},
    // Local files free to read each other.
    {"allow-file-access-from-files", kSameOrigin},
    // Any certificate taken, whoever issued it and for whatever host.
    {"ignore-certificate-errors", kCertificates},
    // Any certificate taken that carries one of the listed keys.
    {"ignore-certificate-errors-spki-list", kCertificates},
    // Any certificate taken from localhost.
    {"allow-insecure-localhost", kCertificates},
    // The listed plain-HTTP origins given what only secure origins may have.
    {"unsafely-treat-insecure-origin-as-secure", kSecureOrigins},
    // Secure origins' features over insecure connections, for the engine's tests.
    {"reduce-security-for-testing", kSecureOrigins},
    // HTTPS pages running scripts and frames fetched over plain HTTP.
    {"allow-running-insecure-content", kMixedContent},
    // Pages of different sites sharing a renderer.
    {"disable-site-isolation-trials", kSiteIsolation},
};

// The features --disable-features may not name.
constexpr Weakening kWeakeningFeatures[] = {
    // An HTTPS page's pictures and media fetched over plain HTTP as asked,
    // instead of over HTTPS.
    {"AutoupgradeMixedContent", kMixedContent},
    // The origins a deployment isolates sharing renderers with others.
    {"IsolateOrigins", kSiteIsolation},
    // A renderer for each site: the engine's feature, and the name that
    // advice on the web gives it in this list.
    {"SitePerProcess", kSiteIsolation},
    {"site-per-process", kSiteIsolation},
};

constexpr std::string_view kBlanks = " \t\n\v\f\r";

std::string_view Trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

// A word as the engine reads it: blanks around it ignored, a switch after
// "--" or "-", its name up to "=".
struct Switch {
    std::string_view name;  // empty: no switch
    std::string_view head;  // the word up to its value: "--disable-features="
    std::string_view value;
};

Switch SwitchOf(std::string_view word) {
    word = Trimmed(word);
    const std::size_t prefix = word.starts_with("--") ? 2 : word.starts_with("-") ? 1 : 0;
    if (prefix == 0 || prefix == word.size()) return {};
    const std::size_t equals = word.find('=');
    if (equals == std::string_view::npos) return {word.substr(prefix), word, {}};
    return {word.substr(prefix, equals - prefix), word.substr(0, equals + 1),
            word.substr(equals + 1)};
}

void Drop(framework::SiftedSwitches& sifted, framework::DroppedSwitch dropped) {
    if (std::ranges::find(sifted.dropped, dropped) == sifted.dropped.end()) {
        sifted.dropped.push_back(std::move(dropped));
    }
}

template <std::size_t N>
const char* PurposeOf(const Weakening (&table)[N], std::string_view name) {
    for (const Weakening& weakening : table) {
        if (weakening.name == name) return weakening.purpose;
    }
    return nullptr;
}

// A feature of the list as the engine reads it: blanks around it ignored,
// without the mark of a default state ("*"), a field trial ("<...") or
// parameters (":...").
std::string_view FeatureOf(std::string_view entry) {
    entry = Trimmed(entry);
    if (entry.starts_with('*')) entry.remove_prefix(1);
    return entry.substr(0, entry.find_first_of("<:"));
}

// A --disable-features list without the features that weaken the engine.
void SiftFeatures(const std::string& word, const Switch& given, framework::SiftedSwitches& sifted) {
    std::string kept;
    bool dropped = false;
    std::string_view rest = given.value;
    while (true) {
        const std::size_t comma = rest.find(',');
        const std::string_view entry = rest.substr(0, comma);
        const std::string_view feature = FeatureOf(entry);
        if (const char* purpose = PurposeOf(kWeakeningFeatures, feature)) {
            Drop(sifted, {"--disable-features=" + std::string(feature), purpose});
            dropped = true;
        } else if (!Trimmed(entry).empty()) {
            kept += (kept.empty() ? "" : ",") + std::string(entry);
        }
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    if (!dropped) {
        sifted.kept.push_back(word);
    } else if (!kept.empty()) {
        sifted.kept.push_back(std::string(given.head) + kept);
    }
}

}  // namespace

namespace framework {

std::vector<std::string> SplitEngineFlags(const std::string& flags) {
    std::vector<std::string> words;
    std::string word;
    bool quoted = false;
    for (const char c : flags) {
        if (c == '"') {
            quoted = !quoted;
        } else if (c == ' ' && !quoted) {
            if (!word.empty()) words.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.empty()) words.push_back(word);
    return words;
}

std::string JoinEngineFlags(const std::vector<std::string>& words) {
    std::string flags;
    for (const std::string& word : words) {
        if (!flags.empty()) flags += ' ';
        flags += word.find(' ') == std::string::npos ? word : '"' + word + '"';
    }
    return flags;
}

SiftedSwitches SiftEngineSwitches(const std::vector<std::string>& words) {
    SiftedSwitches sifted;
    for (const std::string& word : words) {
        const Switch given = SwitchOf(word);
        if (const char* purpose = PurposeOf(kWeakeningSwitches, given.name)) {
            Drop(sifted, {"--" + std::string(given.name), purpose});
        } else if (given.name == "disable-features") {
            SiftFeatures(word, given, sifted);
        } else {
            sifted.remoteDebugging =
                sifted.remoteDebugging || given.name == "remote-debugging-port";
            sifted.kept.push_back(word);
        }
    }
    return sifted;
}

}  // namespace framework
