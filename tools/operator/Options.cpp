/*
 * Turns vexlin-operator's command line into Options and keeps the usage text beside the parser.
 * Options that take a value are looked up by name in a static table of setters. Each setter is a
 * closure that validates its text as a bounded integer, a non-empty string or a release version.
 * It then writes one field through a member pointer and returns an error message, or an empty
 * string on success. ParseOptions walks the arguments, sets flags directly, stops at the first
 * error and finally checks that the TLS certificate and key come together.
 */
#include "Options.h"

#include <charconv>
#include <functional>
#include <limits>
#include <map>

#include "Manifest.h"

// Set by the build through VEXLIN_DEFAULT_KEY_FOLDER. The same macro is pasted into kUsage, so the
// help text shows the real folder.
const char kDefaultKeyFolder[] = VEXLIN_DEFAULT_KEY_FOLDER;

const char kUsage[] =
    "usage: vexlin-operator [--bind ADDR] [--port N] [--update-to VERSION]\n"
    "                       [--client-version V] [--request-log FILE]\n"
    "                       [--signing-key FILE] [--old-signing-key FILE]\n"
    "                       [--key-statement FILE] [--manifest-lifetime SECONDS]\n"
    "                       [--setup-file FILE] [--setup-rate BYTES_PER_SECOND]\n"
    "                       [--reply-delay MS] [--check-delay MS] [--keep-offering]\n"
    "                       [--offer-until-named]\n"
    "                       [--tls-cert FILE --tls-key FILE]\n"
    "  --bind ADDR           address to listen on (default 127.0.0.1)\n"
    "  --port N              port to listen on, 0 for any free one (default 18960)\n"
    "  --update-to VERSION   offer VERSION as an update until the whole setup has\n"
    "                        been downloaded once\n"
    "  --keep-offering       go on offering the --update-to version after its setup\n"
    "                        went out, as an operator whose release does not take\n"
    "  --offer-until-named   offer the --update-to version until a setup name\n"
    "                        (/tavro/KobSetup.name) has been handed out, not until\n"
    "                        the setup went out: for a setup a web server serves\n"
    "  --client-version V    the client's own version (default 1.0.0.6)\n"
    "  --request-log FILE    append a JSON line for every request to FILE\n"
    "  --signing-key FILE    sign the release's manifest with this PEM Ed25519 private\n"
    "                        key, an update key (default " VEXLIN_DEFAULT_KEY_FOLDER "/update.pem)\n"
    "  --old-signing-key FILE\n"
    "                        sign the same manifest with this one for clients built\n"
    "                        before the key statements (default\n"
    "                        " VEXLIN_DEFAULT_KEY_FOLDER "/private.pem)\n"
    "  --key-statement FILE  serve this key statement, with FILE.sig (default: one\n"
    "                        made at the start by the build's roots, serial 1, naming\n"
    "                        the signing key for six months)\n"
    "  --manifest-lifetime SECONDS\n"
    "                        the manifest expires this long after the start; negative:\n"
    "                        it has expired already (default 604800, 7 days)\n"
    "  --setup-file FILE     serve FILE as the setup program instead of the built-in\n"
    "                        setup script\n"
    "  --setup-rate BYTES_PER_SECOND\n"
    "                        send the setup program no faster (default 0: no limit)\n"
    "  --reply-delay MS      hold every answer MS milliseconds, as a distant server\n"
    "                        does (default 0)\n"
    "  --check-delay MS      hold the version check's answer MS milliseconds more\n"
    "                        (default 0)\n"
    "  --tls-cert FILE       serve HTTPS with this PEM certificate (its chain after it)\n"
    "  --tls-key FILE        and this PEM private key; without both, plain HTTP\n";

namespace {

using Setter = std::function<std::string(Options&, const std::string&)>;

// 315,360,000 seconds, ignoring leap days. It fits in an int, so its negation and itself bound
// --manifest-lifetime without overflow.
constexpr int kTenYearsSeconds = 10 * 365 * 24 * 60 * 60;

// A setter for an option whose value is a whole number from `low` to `high`.
Setter NumberSetter(std::string name, int Options::*field, int low, int high) {
    return [name, field, low, high](Options& options, const std::string& value) -> std::string {
        // from_chars leaves number untouched on failure, and the error test below rejects that
        // case, so the -1 is never stored.
        int number = -1;
        const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
        // Rejects text that does not parse, has trailing characters or lies outside [low, high].
        // For --port, "80x" stops at 'x', "70000" exceeds 65535, "-1" is below 0, and "+80" fails
        // because from_chars takes no plus sign.
        if (error != std::errc() || end != value.data() + value.size() || number < low ||
            number > high) {
            return name + " wants a number from " + std::to_string(low) + " to " +
                   std::to_string(high) + ", not \"" + value + "\"";
        }
        // Writing through the member pointer lets one NumberSetter serve any int field of Options.
        options.*field = number;
        return {};
    };
}

bool HasText(std::string_view value) { return !value.empty(); }

// A setter for an option whose value is a text `accepts` takes; `wanted`
// says what that is.
template <typename Field>
Setter TextSetter(std::string name, Field Options::*field,
                  bool (*accepts)(std::string_view) = HasText,
                  std::string wanted = "a value that is not empty") {
    return [name, field, accepts, wanted](Options& options,
                                          const std::string& value) -> std::string {
        if (!accepts(value)) {
            // An empty value is told only what is wanted, while a rejected non-empty value is also
            // quoted back.
            return name + " wants " + wanted + (value.empty() ? "" : ", not \"" + value + "\"");
        }
        // Assigns the std::string to Field; for the std::optional<std::string> updateTo this
        // engages the optional.
        options.*field = value;
        return {};
    };
}

// A setter for an option whose value is a version the client can compare.
template <typename Field>
Setter VersionSetter(std::string name, Field Options::*field) {
    // Once signing::IsReleaseVersion accepts the text, it is stored as given, with no normalising.
    return TextSetter(std::move(name), field, signing::IsReleaseVersion,
                      "a version such as 1.0.0.7");
}

const std::map<std::string, Setter, std::less<>>& Setters() {
    // Built once, on first use. std::less<> allows lookup by any string-like key, and each setter
    // repeats its option name for its own messages.
    static const std::map<std::string, Setter, std::less<>> setters{
        {"--bind", TextSetter("--bind", &Options::bind)},
        {"--port", NumberSetter("--port", &Options::port, 0, 65535)},
        {"--reply-delay", NumberSetter("--reply-delay", &Options::replyDelayMs, 0, 60000)},
        {"--check-delay", NumberSetter("--check-delay", &Options::checkDelayMs, 0, 60000)},
        {"--update-to", VersionSetter("--update-to", &Options::updateTo)},
        {"--client-version", VersionSetter("--client-version", &Options::clientVersion)},
        {"--request-log", TextSetter("--request-log", &Options::requestLog)},
        {"--signing-key", TextSetter("--signing-key", &Options::signingKey)},
        {"--old-signing-key", TextSetter("--old-signing-key", &Options::oldSigningKey)},
        {"--key-statement", TextSetter("--key-statement", &Options::keyStatement)},
        {"--manifest-lifetime", NumberSetter("--manifest-lifetime",
                                             &Options::manifestLifetimeSeconds,
                                             -kTenYearsSeconds, kTenYearsSeconds)},
        {"--setup-file", TextSetter("--setup-file", &Options::setupFile)},
        {"--setup-rate",
         NumberSetter("--setup-rate", &Options::setupRate, 0, std::numeric_limits<int>::max())},
        {"--tls-cert", TextSetter("--tls-cert", &Options::tlsCertificate)},
        {"--tls-key", TextSetter("--tls-key", &Options::tlsKey)},
    };
    return setters;
}

}  // namespace

ParsedOptions ParseOptions(const std::vector<std::string>& args) {
    ParsedOptions parsed;
    // The loop stops at the first error. --help does not end the loop, so a later error is still
    // reported, and main checks error before help.
    for (std::size_t i = 0; i < args.size() && parsed.error.empty(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--help" || arg == "-h") {
            parsed.help = true;
            continue;
        }
        // Flags are matched whole before the table, so "--keep-offering=1" falls through and is
        // reported as an unknown option.
        if (arg == "--keep-offering") {
            parsed.options.keepOffering = true;
            continue;
        }
        if (arg == "--offer-until-named") {
            parsed.options.offerUntilNamed = true;
            continue;
        }
        // Splits at the first '=': "--bind=::1" gives the name "--bind" and the value "::1".
        // Without '=', substr(0, npos) is the whole argument.
        const std::size_t equals = arg.find('=');
        const std::string name = arg.substr(0, equals);
        const auto setter = Setters().find(name);
        if (setter == Setters().end()) {
            parsed.error = "unknown option \"" + arg + "\" (see --help)";
        } else if (equals != std::string::npos) {
            parsed.error = setter->second(parsed.options, arg.substr(equals + 1));
        } else if (i + 1 == args.size()) {
            parsed.error = name + " wants a value";
        } else {
            // The next argument is taken whatever it looks like, so "--bind --port" sets bind to
            // "--port".
            parsed.error = setter->second(parsed.options, args[++i]);
        }
    }
    // One without the other would serve plain HTTP where HTTPS was meant.
    if (parsed.error.empty() &&
        parsed.options.tlsCertificate.empty() != parsed.options.tlsKey.empty()) {
        // Checked only after every argument, since either option may come first, and only when no
        // earlier error is already held.
        parsed.error = "--tls-cert and --tls-key go together";
    }
    return parsed;
}
