// Where the tools write their points into InfluxDB: the write URL of a 1.x
// server (/write?db=DB) or of a 2.x one (/api/v2/write?org=ORG&bucket=B),
// and the login, whose secret comes from the environment or a file only.
#pragma once

#include <optional>
#include <string>

struct InfluxSettings {
    std::string url;         // as given, with precision=ns added where it was not
    bool v2 = false;         // the 2.x API: a token, not a user and password
    std::string user;        // 1.x; empty: none
    std::string secret;      // the 1.x password or the 2.x token, never shown
    std::string secretFrom;  // where it came from, for a refusal's message
    std::string caFile;      // the CAs an https server's certificate is checked against
};

// Checks a write URL and fills in `settings.url` and `settings.v2`; returns
// an empty string, or what is wrong with it.
std::string parseInfluxUrl(const std::string& text, InfluxSettings& settings);

// --influx URL [--influx-user USER] [--influx-password-file FILE]
// [--influx-token-file FILE] [--influx-cafile FILE], taken out of the command
// line wherever they stand (the secret else from SATBEEP_INFLUX_PASSWORD or
// SATBEEP_INFLUX_TOKEN); none given: nullopt. A mistake ends the program
// with its message.
std::optional<InfluxSettings> takeInfluxOptions(const char* program, int& argc, char* argv[]);

// The usage lines of those options, for the tools' help texts.
extern const char kInfluxHelp[];
