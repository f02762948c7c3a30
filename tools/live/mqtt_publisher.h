// The live tool's records published to an MQTT broker, QoS 1, with
// libmosquitto: a broker that goes away mid-pass gets every record found
// meanwhile, in order, once libmosquitto has reconnected (it keeps QoS 1
// messages queued and resends them, backing off between attempts).
#pragma once

#include <string>

struct MqttSettings {
    std::string host;
    int port = 1883;
    std::string topic;
    std::string user;          // empty: none
    std::string password;      // from the environment or a file, never the command line
    std::string passwordFrom;  // where it came from, for a refusal's message; empty: none given
    std::string caFile;        // TLS when given
};

// "HOST[:PORT]" (a numeric IPv6 address in brackets); false when it is none.
bool parseBrokerAddress(const std::string& text, MqttSettings& settings);

class MqttPublisher {
public:
    MqttPublisher();
    ~MqttPublisher();
    MqttPublisher(const MqttPublisher&) = delete;
    MqttPublisher& operator=(const MqttPublisher&) = delete;

    // Connects and waits for the broker's answer; returns an empty string,
    // or why it could not (without the password).
    std::string connect(const MqttSettings& settings);

    // Queues one record for the topic; returns an empty string, or why
    // libmosquitto refused it (a payload too large, say).
    std::string publish(const std::string& payload);

    // Waits until the broker has acknowledged every record, at most
    // `seconds`; returns how many it has not.
    long long finish(double seconds);

private:
    struct State;
    State* state_;
};

// The libmosquitto version, for --version ("libmosquitto 2.0.11").
std::string mqttLibrary();

// In a build without libmosquitto: why --mqtt is refused.
std::string mqttAbsence();
