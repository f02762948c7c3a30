/*
 * Takes the MQTT options out of the argument list and turns them into checked settings for the
 * publisher. Values are first collected in one pass, then checked in an order in which later steps
 * rely on earlier ones, and the first mistake ends the program. The result is empty only when none
 * of the options was given.
 */
#include "mqtt_options.h"

#include "secret_file.h"
#include "tool_cli.h"

#include <cstdlib>
#include <cstring>

// --mqtt HOST[:PORT] --topic TOPIC [--mqtt-user USER] [--mqtt-password-file
// FILE] [--mqtt-cafile FILE]; the password from the file or the environment
// (SATBEEP_MQTT_PASSWORD), never the command line.
std::optional<MqttSettings> takeMqttOptions(const char* program, int& argc, char* argv[])
{
    // What a user may try first, answered with the ways there are (and its
    // value never repeated).
    for (int i = 1; i < argc; i++) {
        // The 16 characters compared include the equals sign, so --mqtt-password=x is caught while
        // --mqtt-password-file passes on to the real parsing.
        if (std::strcmp(argv[i], "--mqtt-password") == 0 || std::strncmp(argv[i], "--mqtt-password=", 16) == 0)
            failTool(program, "--mqtt-password is no option: a password never goes on the command line; set "
                              "SATBEEP_MQTT_PASSWORD or give --mqtt-password-file FILE");
    }
    const std::map<std::string, std::string> v = takeValueOptions(
        program, argc, argv, {"--mqtt", "--topic", "--mqtt-user", "--mqtt-password-file", "--mqtt-cafile"});
    if (v.empty())
        return std::nullopt;
    // The map is sorted by name, so with several stray options the message names the
    // alphabetically first one, not the first typed.
    if (!v.count("--mqtt"))
        failTool(program, v.begin()->first + " goes with --mqtt HOST[:PORT] (see --help)");
#ifndef SATBEEP_MQTT
    failTool(program, "--mqtt: " + mqttAbsence());
#endif
    MqttSettings b;
    // Must be set before the address is parsed: without an explicit port, parseBrokerAddress picks
    // 8883 when a CA file is there and otherwise leaves 1883.
    if (v.count("--mqtt-cafile"))
        b.caFile = v.at("--mqtt-cafile");
    if (!parseBrokerAddress(v.at("--mqtt"), b))
        failTool(program, "--mqtt takes HOST[:PORT], not '" + v.at("--mqtt") + "'");
    if (!v.count("--topic"))
        failTool(program, "--mqtt needs --topic TOPIC");
    b.topic = v.at("--topic");
    if (b.topic.empty() || b.topic.find_first_of("+#") != std::string::npos || b.topic.find('\0') != std::string::npos)
        failTool(program, "--topic takes a topic to publish to, without + or #, not '" + b.topic + "'");
    if (v.count("--mqtt-user"))
        b.user = v.at("--mqtt-user");
    // The file wins over the environment, which is not even looked at when the option is given.
    if (v.count("--mqtt-password-file")) {
        std::string failure;
        b.password = secretFromFile(v.at("--mqtt-password-file"), failure);
        if (!failure.empty())
            failTool(program, "--mqtt-password-file: cannot read " + v.at("--mqtt-password-file") + ": " + failure);
        b.passwordFrom = "--mqtt-password-file " + v.at("--mqtt-password-file");
    } else if (const char* password = std::getenv("SATBEEP_MQTT_PASSWORD")) {
        b.password = password;
        b.passwordFrom = "SATBEEP_MQTT_PASSWORD";
    }
    // An empty password counts as none, so a broker's refusal then says that no password was given
    // instead of naming a source.
    if (b.password.empty())
        b.passwordFrom.clear();
    if (!b.password.empty() && b.user.empty())
        failTool(program, "an MQTT password needs --mqtt-user");
    return b;
}
