#include "Options.h"

#include <charconv>
#include <functional>
#include <map>

const char kDefaultSigningKey[] = VEXLIN_DEFAULT_SIGNING_KEY;

const char kUsage[] =
    "usage: vexlin-operator [--bind ADDR] [--port N] [--update-to VERSION]\n"
    "                       [--client-version V] [--request-log FILE]\n"
    "                       [--signing-key FILE]\n"
    "  --bind ADDR           address to listen on (default 127.0.0.1)\n"
    "  --port N              port to listen on, 0 for any free one (default 18960)\n"
    "  --update-to VERSION   offer VERSION as an update until the setup is downloaded once\n"
    "  --client-version V    the client's own version (default 1.0.0.6)\n"
    "  --request-log FILE    append a JSON line for every request to FILE\n"
    "  --signing-key FILE    sign the setup with this PEM Ed25519 private key\n"
    "                        (default " VEXLIN_DEFAULT_SIGNING_KEY ")\n";

namespace {

using Setter = std::function<std::string(Options&, const std::string&)>;

std::string SetPort(Options& options, const std::string& value) {
    int port = -1;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), port);
    if (error != std::errc() || end != value.data() + value.size() || port < 0 || port > 65535) {
        return "--port wants a number from 0 to 65535, not \"" + value + "\"";
    }
    options.port = port;
    return {};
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
        {"--port", SetPort},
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
