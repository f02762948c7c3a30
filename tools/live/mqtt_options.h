// The MQTT options of the tools that publish to a broker: read and checked,
// the password from the environment or a file, never the command line.
#pragma once

#include "mqtt_publisher.h"

#include <optional>

// --mqtt HOST[:PORT] --topic TOPIC [--mqtt-user USER] [--mqtt-password-file
// FILE] [--mqtt-cafile FILE], taken out of the command line wherever they
// stand; none given: nullopt. A mistake ends the program with its message.
std::optional<MqttSettings> takeMqttOptions(const char* program, int& argc, char* argv[]);
