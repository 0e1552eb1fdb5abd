#include "Options.h"

#include <charconv>
#include <functional>
#include <map>

const char kDefaultSigningKey[] = VEXLIN_DEFAULT_SIGNING_KEY;

const char kUsage[] =
    "usage: vexlin-operator [--bind ADDR] [--port N] [--update-to VERSION]\n"
    "                       [--client-version V] [--request-log FILE]\n"
    "                       [--signing-key FILE] [--check-delay MS]\n"
    "  --bind ADDR           address to listen on (default 127.0.0.1)\n"
    "  --port N              port to listen on, 0 for any free one (default 18960)\n"
    "  --update-to VERSION   offer VERSION as an update until the setup is downloaded once\n"
    "  --client-version V    the client's own version (default 1.0.0.6)\n"
    "  --request-log FILE    append a JSON line for every request to FILE\n"
    "  --signing-key FILE    sign the setup with this PEM Ed25519 private key\n"
    "                        (default " VEXLIN_DEFAULT_SIGNING_KEY ")\n"
    "  --check-delay MS      answer the version check after MS milliseconds, as a distant\n"
    "                        server does (default 0)\n";

namespace {

using Setter = std::function<std::string(Options&, const std::string&)>;

// A setter for an option whose value is a whole number from `low` to `high`.
Setter NumberSetter(std::string name, int Options::*field, int low, int high) {
    return [name, field, low, high](Options& options, const std::string& value) -> std::string {
        int number = -1;
        const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
        if (error != std::errc() || end != value.data() + value.size() || number < low ||
            number > high) {
            return name + " wants a number from " + std::to_string(low) + " to " +
                   std::to_string(high) + ", not \"" + value + "\"";
        }
        options.*field = number;
        return {};
    };
}

// A setter for an option whose value may be any text but an empty one.
template <typename Field>
Setter TextSetter(std::string name, Field Options::*field) {
    return [name, field](Options& options, const std::string& value) -> std::string {
        if (value.empty()) return name + " wants a value that is not empty";
        options.*field = value;
        return {};
    };
}

const std::map<std::string, Setter, std::less<>>& Setters() {
    static const std::map<std::string, Setter, std::less<>> setters{
        {"--bind", TextSetter("--bind", &Options::bind)},
        {"--port", NumberSetter("--port", &Options::port, 0, 65535)},
        {"--check-delay", NumberSetter("--check-delay", &Options::checkDelayMs, 0, 60000)},
        {"--update-to", TextSetter("--update-to", &Options::updateTo)},
        {"--client-version", TextSetter("--client-version", &Options::clientVersion)},
        {"--request-log", TextSetter("--request-log", &Options::requestLog)},
        {"--signing-key", TextSetter("--signing-key", &Options::signingKey)},
    };
    return setters;
}

}  // namespace

ParsedOptions ParseOptions(const std::vector<std::string>& args) {
    ParsedOptions parsed;
    for (std::size_t i = 0; i < args.size() && parsed.error.empty(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--help" || arg == "-h") {
            parsed.help = true;
            continue;
        }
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
            parsed.error = setter->second(parsed.options, args[++i]);
        }
    }
    return parsed;
}
