// The MQTT publisher of a build without libmosquitto: --mqtt is refused
// before it is ever made, so none of this runs.
#include "mqtt_publisher.h"

struct MqttPublisher::State {};

bool parseBrokerAddress(const std::string&, MqttSettings&)
{
    return false;
}

MqttPublisher::MqttPublisher() : state_(nullptr) {}

MqttPublisher::~MqttPublisher() = default;

std::string MqttPublisher::connect(const MqttSettings&)
{
    return mqttAbsence();
}

std::string MqttPublisher::publish(const std::string&)
{
    return mqttAbsence();
}

long long MqttPublisher::finish(double)
{
    return 0;
}

std::string mqttLibrary()
{
    return "built without libmosquitto: no MQTT";
}

std::string mqttAbsence()
{
#ifdef _WIN32
    return "this build has no MQTT client (there is no libmosquitto for Windows here)";
#else
    return "this build has no MQTT client (it needs libmosquitto-dev)";
#endif
}
