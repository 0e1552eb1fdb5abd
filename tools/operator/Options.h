#pragma once

#include <optional>
#include <string>
#include <vector>

// The folder of the build's own keys (root-1.pem to root-3.pem, update.pem,
// private.pem): the client of the same build carries the roots' public
// halves, and its copies built before the key statements private.pem's.
extern const char kDefaultKeyFolder[];

// How vexlin-operator runs, from its command line.
struct Options {
    std::string bind = "127.0.0.1";
    int port = 18960;  // 0: any free port
    // The version to offer as an update, once; none: the client is current.
    std::optional<std::string> updateTo;
    // Offered for ever, not once.
    bool keepOffering = false;
    // The offer is taken by the first setup name handed out, not by the
    // setup gone out: for a setup a web server in front serves, which the
    // operator never sees go out.
    bool offerUntilNamed = false;
    // The client's own version, which it also appends to the executable it moves aside.
    std::string clientVersion = "1.0.0.6";
    std::string requestLog;  // empty: no log
    // The PEM private key of the update key that signs the release's manifest
    // (KobSetup.release): by default this build's own.
    std::string signingKey = std::string(kDefaultKeyFolder) + "/update.pem";
    // The PEM private key that signs the same manifest for clients built
    // before the key statements (KobSetup.manifest): by default this build's own.
    std::string oldSigningKey = std::string(kDefaultKeyFolder) + "/private.pem";
    // The key statement served (its signatures in the file beside it, with
    // ".sig"); empty: one made at the start, signed by this build's first
    // two roots, serial 1, good for six months, naming the signing key.
    std::string keyStatement;
    // How long every answer waits before it is sent, in milliseconds.
    int replyDelayMs = 0;
    // How much longer the version check's answer waits, in milliseconds.
    int checkDelayMs = 0;
    // The file served as the setup program; empty: the built-in setup script.
    std::string setupFile;
    // The most bytes of the setup program sent per second; 0: no limit.
    int setupRate = 0;
    // How long the update manifest is good for from the start, in seconds;
    // negative: it has expired already.
    int manifestLifetimeSeconds = 7 * 24 * 60 * 60;
    // The PEM certificate (chain) and private key to serve HTTPS with; both
    // empty: plain HTTP.
    std::string tlsCertificate;
    std::string tlsKey;
};

// The options, or why they cannot be had (`error`, one line), or a request
// for the usage text (`help`).
struct ParsedOptions {
    Options options;
    std::string error;
    bool help = false;
};

// Reads the arguments after the program's name. Each option takes its value
// as the next argument or after "=" ("--port 0", "--port=0").
ParsedOptions ParseOptions(const std::vector<std::string>& args);

// The usage text, several lines.
extern const char kUsage[];
