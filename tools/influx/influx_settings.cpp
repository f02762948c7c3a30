/*
 * Turns the InfluxDB options and environment into one checked InfluxSettings, or ends the program
 * with a message. takeInfluxOptions takes the options out of argv, then parseInfluxUrl checks the
 * URL and tells a 1.x server from a 2.x one by its path. That choice comes first because it
 * decides which secret file option, which environment variable and which login rules apply.
 */
#include "influx_settings.h"

#include "influx_writer.h"
#include "secret_file.h"
#include "tool_cli.h"

#include <cstdlib>
#include <cstring>
#include <map>

const char kInfluxHelp[] = "--influx URL also writes the records into InfluxDB as they are found, in\n"
                           "batches of at most a second or 5000 points: a 1.x server's\n"
                           "http://HOST:8086/write?db=DB (with --influx-user USER, the password from\n"
                           "SATBEEP_INFLUX_PASSWORD or --influx-password-file FILE) or a 2.x server's\n"
                           "http://HOST:8086/api/v2/write?org=ORG&bucket=BUCKET (the token from\n"
                           "SATBEEP_INFLUX_TOKEN or --influx-token-file FILE); https:// with\n"
                           "--influx-cafile FILE. A server that is down or in trouble (5xx) gets the\n"
                           "points later, in order; one that refuses them (4xx) is said in a line\n"
                           "with its answer, status 1.\n";

namespace {

// The value of `key` in a URL's query, or nullopt.
std::optional<std::string> queryValue(const std::string& query, const std::string& key)
{
    // The bound is <= so that an empty query, or the end after a last '&', is still looked at as
    // one empty pair. For "db=a&x" the pairs start at 0 and 5, and at = 7 then ends the loop.
    for (std::size_t at = 0; at <= query.size();) {
        std::size_t end = query.find('&', at);
        if (end == std::string::npos)
            end = query.size();
        const std::string pair = query.substr(at, end - at);
        const std::size_t equals = pair.find('=');
        // Without '=' the count is npos and the whole pair is the key, so a bare "token" counts as
        // present with an empty value. The first match wins, and values are returned as written,
        // without percent-decoding.
        if (pair.substr(0, equals) == key)
            return equals == std::string::npos ? std::string() : pair.substr(equals + 1);
        at = end + 1;
    }
    return std::nullopt;
}

}  // namespace

// s.url is set only on success, but s.v2 may already have changed when an error is returned.
std::string parseInfluxUrl(const std::string& text, InfluxSettings& s)
{
    // Unsigned, so that bytes from 0x80 up do not turn negative and fall under the c <= ' ' test.
    for (const unsigned char c : text) {
        if (c <= ' ' || c == 0x7f || c == '#')
            return "takes a URL without spaces, control characters or '#'";
    }
    std::size_t hostAt = 0;
    if (text.starts_with("http://"))
        hostAt = 7;
    else if (text.starts_with("https://"))
        hostAt = 8;
    else
        return "takes an http:// or https:// URL";
    const std::size_t pathAt = text.find('/', hostAt);
    const std::string authority =
        text.substr(hostAt, pathAt == std::string::npos ? std::string::npos : pathAt - hostAt);
    if (authority.empty())
        return "names no server";
    if (authority.find('@') != std::string::npos)
        return "takes no login in the URL: a password never goes on the command line (see --help)";
    if (pathAt == std::string::npos)
        return "needs the write path: /write?db=DB (1.x) or /api/v2/write?org=ORG&bucket=BUCKET (2.x)";
    const std::size_t queryAt = text.find('?', pathAt);
    const std::string path = text.substr(pathAt, queryAt == std::string::npos ? std::string::npos : queryAt - pathAt);
    const std::string query = queryAt == std::string::npos ? "" : text.substr(queryAt + 1);
    for (const char* secret : {"p", "u", "token", "password"}) {
        if (queryValue(query, secret))
            return std::string("takes no ") + secret +
                   "= in the URL: a login never goes on the command line (see --help)";
    }
    // "/api/v2/write" ends in "/write" too, so the longer ending is tested first. Only the ending
    // counts: a server behind a path prefix, such as /influx/write, is accepted.
    s.v2 = path.ends_with("/api/v2/write");
    if (!s.v2 && !path.ends_with("/write"))
        return "needs the write path: /write?db=DB (1.x) or /api/v2/write?org=ORG&bucket=BUCKET (2.x)";
    const std::vector<const char*> needed = s.v2 ? std::vector<const char*>{"bucket"} : std::vector<const char*>{"db"};
    for (const char* key : needed) {
        const std::optional<std::string> value = queryValue(query, key);
        if (!value || value->empty())
            return std::string("needs ") + key + "=" + (s.v2 ? " (and org=ORG) for the 2.x API" : "DB, the database");
    }
    if (s.v2 && !queryValue(query, "org") && !queryValue(query, "orgID"))
        return "needs org=ORG (or orgID=ID) for the 2.x API";
    // The points carry nanoseconds.
    const std::optional<std::string> precision = queryValue(query, "precision");
    if (precision && *precision != "ns")
        return "writes points stamped in nanoseconds: leave precision out or give precision=ns, not '" + *precision +
               "'";
    s.url = text;
    // The check for db or bucket has passed, so there is a query to extend: "/write?db=x" becomes
    // "/write?db=x&precision=ns".
    if (!precision)
        s.url += std::string(query.empty() ? (queryAt == std::string::npos ? "?" : "") : "&") + "precision=ns";
    return {};
}

std::optional<InfluxSettings> takeInfluxOptions(const char* program, int& argc, char* argv[])
{
    // Looked for before the options are taken out. The test for '\0' or '=' after the name lets
    // --influx-password-file through, and the message repeats the option's name but not the secret
    // typed after it.
    for (int i = 1; i < argc; i++) {
        for (const char* refused : {"--influx-password", "--influx-token"}) {
            const std::size_t length = std::strlen(refused);
            if (std::strncmp(argv[i], refused, length) == 0 && (argv[i][length] == '\0' || argv[i][length] == '='))
                failTool(program, std::string(refused) +
                                      " is no option: a secret never goes on the command line; set "
                                      "SATBEEP_INFLUX_PASSWORD or SATBEEP_INFLUX_TOKEN, or give " +
                                      refused + "-file FILE");
        }
    }
    const std::map<std::string, std::string> v = takeValueOptions(
        program, argc, argv,
        {"--influx", "--influx-user", "--influx-password-file", "--influx-token-file", "--influx-cafile"});
    if (v.empty())
        return std::nullopt;
    // The map is sorted, so the message names the alphabetically first of the options given:
    // --influx-cafile before --influx-user.
    if (!v.count("--influx"))
        failTool(program, v.begin()->first + " goes with --influx URL (see --help)");
#ifndef SATBEEP_INFLUX
    failTool(program, "--influx: " + influxAbsence());
#endif
    InfluxSettings s;
    if (const std::string wrong = parseInfluxUrl(v.at("--influx"), s); !wrong.empty())
        failTool(program, "--influx " + wrong);
    if (v.count("--influx-cafile"))
        s.caFile = v.at("--influx-cafile");
    if (v.count("--influx-user"))
        s.user = v.at("--influx-user");
    // A 1.x server takes a user and password, a 2.x one a token.
    const char* fileOption = s.v2 ? "--influx-token-file" : "--influx-password-file";
    const char* otherOption = s.v2 ? "--influx-password-file" : "--influx-token-file";
    const char* variable = s.v2 ? "SATBEEP_INFLUX_TOKEN" : "SATBEEP_INFLUX_PASSWORD";
    // The secret option of the other API is refused rather than ignored, so that nobody believes a
    // login is in use when it is not.
    if (v.count(otherOption))
        failTool(program, std::string(otherOption) + " is for " + (s.v2 ? "a 1.x" : "a 2.x") + " server's URL; this " +
                              (s.v2 ? "2.x" : "1.x") + " one takes " + fileOption);
    if (s.v2 && !s.user.empty())
        failTool(program, "--influx-user is for a 1.x server: a 2.x one takes a token alone");
    // A file given on the command line wins: the environment variable is then not read, even if
    // the file yields an empty secret.
    if (v.count(fileOption)) {
        std::string failure;
        s.secret = secretFromFile(v.at(fileOption), failure);
        if (!failure.empty())
            failTool(program, std::string(fileOption) + ": cannot read " + v.at(fileOption) + ": " + failure);
        s.secretFrom = std::string(fileOption) + " " + v.at(fileOption);
    } else if (const char* secret = std::getenv(variable)) {
        s.secret = secret;
        s.secretFrom = variable;
    }
    // secretFrom is set only together with a secret, because the writer's refusal message takes an
    // empty one to mean that no password was given.
    if (s.secret.empty())
        s.secretFrom.clear();
    // A 1.x server may go without any login, or with a user alone; only a password without a user
    // is a mistake. That includes one found in the environment.
    if (!s.v2 && !s.secret.empty() && s.user.empty())
        failTool(program, "an InfluxDB password needs --influx-user");
    if (s.v2 && s.secret.empty())
        failTool(program,
                 "--influx with a 2.x URL needs a token: set SATBEEP_INFLUX_TOKEN or give --influx-token-file FILE");
    return s;
}
