#include "mqtt_publisher.h"

#include <mosquitto.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <chrono>
#include <cstring>
#include <condition_variable>
#include <mutex>

struct MqttPublisher::State {
    mosquitto* client = nullptr;
    std::string topic;
    std::mutex mutex;
    std::condition_variable changed;
    bool answered = false;  // the first CONNACK came, or the connection broke off before it
    int answer = -1;        // its code
    int brokeOff = 0;       // why the connection ended before any CONNACK (a MOSQ_ERR code), or 0
    std::string tlsError;   // the TLS library's last error, as libmosquitto logs it
    long long published = 0;
    long long acknowledged = 0;
};

// An IPv6 address needs its brackets, since otherwise the last colon splits host from port:
// "[::1]:1884" gives ::1 and 1884. settings.caFile must be filled in before the call, because it
// picks the port when the text has none. On false, settings.host may already have changed.
bool parseBrokerAddress(const std::string& text, MqttSettings& settings)
{
    std::string host = text;
    std::string port;
    if (!text.empty() && text[0] == '[') {
        const std::size_t close = text.find(']');
        if (close == std::string::npos)
            return false;
        host = text.substr(1, close - 1);
        if (close + 1 < text.size()) {
            if (text[close + 1] != ':')
                return false;
            port = text.substr(close + 2);
        }
    } else if (const std::size_t colon = text.rfind(':'); colon != std::string::npos) {
        host = text.substr(0, colon);
        port = text.substr(colon + 1);
    }
    if (host.empty())
        return false;
    settings.host = host;
    if (!port.empty()) {
        // The length and digit tests come first, so std::stoi can neither throw nor overflow:
        // 70000 is converted, then refused by the range.
        if (port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos || std::stoi(port) < 1 ||
            std::stoi(port) > 65535)
            return false;
        settings.port = std::stoi(port);
    } else if (!settings.caFile.empty()) {
        settings.port = 8883;
    }
    return true;
}

namespace {

// Why a connection ended before the broker answered, in words that name the
// likely cause: the TLS library's reason where it gave one.
std::string brokenOffConnection(const std::string& where, const MqttSettings& settings, int code,
                                const std::string& tlsError)
{
    std::string reason = tlsError;
    // "OpenSSL Error[0]: error:0A000086:SSL routines::certificate verify failed": its last part.
    if (const std::size_t last = reason.rfind("::"); last != std::string::npos)
        reason = reason.substr(last + 2);
    if (reason.empty())
        reason = code == MOSQ_ERR_ERRNO ? std::string(std::strerror(errno)) : std::string(mosquitto_strerror(code));
    if (settings.caFile.empty())
        return "the MQTT broker " + where + " ended the connection before answering: " + reason +
               " (a TLS listener? give --mqtt-cafile)";
    std::string hint;
    if (reason.find("wrong version number") != std::string::npos ||
        reason.find("packet length too long") != std::string::npos ||
        reason.find("unexpected eof") != std::string::npos)
        hint = " (is it a TLS listener?)";
    else if (reason.find("certificate verify failed") != std::string::npos)
        hint = " (its certificate is not signed by --mqtt-cafile " + settings.caFile + ")";
    return "TLS with the MQTT broker " + where + " failed: " + reason + hint;
}

}  // namespace

MqttPublisher::MqttPublisher() : state_(new State) {}

MqttPublisher::~MqttPublisher()
{
    // The callbacks use State through a bare pointer, so the thread is stopped and the client
    // destroyed before State is deleted.
    if (state_->client != nullptr) {
        mosquitto_disconnect(state_->client);
        mosquitto_loop_stop(state_->client, true);
        mosquitto_destroy(state_->client);
        mosquitto_lib_cleanup();
    }
    delete state_;
}

std::string MqttPublisher::connect(const MqttSettings& settings)
{
    if (const int rc = mosquitto_lib_init(); rc != MOSQ_ERR_SUCCESS)
        return std::string("cannot start libmosquitto: ") + mosquitto_strerror(rc);
    // What every publish would be refused for, said once before the run.
    const auto& topic = settings.topic;
    int refused = mosquitto_validate_utf8(topic.c_str(), static_cast<int>(std::min<std::size_t>(topic.size(), 65536)));
    if (refused == MOSQ_ERR_SUCCESS)
        refused = mosquitto_pub_topic_check(topic.c_str());
    if (refused != MOSQ_ERR_SUCCESS) {
        mosquitto_lib_cleanup();
        return std::string("--topic takes a topic to publish to: ") + mosquitto_strerror(refused);
    }
    State& s = *state_;
    s.topic = settings.topic;
    s.client = mosquitto_new(nullptr, true, &s);
    if (s.client == nullptr) {
        mosquitto_lib_cleanup();
        return "cannot make an MQTT client";
    }
    mosquitto_connect_callback_set(s.client, [](mosquitto*, void* self, int code) {
        auto& state = *static_cast<State*>(self);
        const std::lock_guard<std::mutex> lock(state.mutex);
        if (!state.answered) {
            state.answered = true;
            state.answer = code;
        }
        state.changed.notify_all();
    });
    // A connection that ends before its CONNACK (a TLS handshake that fails,
    // a TLS listener spoken to in plain text) is the answer too.
    mosquitto_disconnect_callback_set(s.client, [](mosquitto*, void* self, int code) {
        auto& state = *static_cast<State*>(self);
        const std::lock_guard<std::mutex> lock(state.mutex);
        if (!state.answered) {
            state.answered = true;
            state.brokeOff = code == 0 ? MOSQ_ERR_CONN_LOST : code;
        }
        state.changed.notify_all();
    });
    // A TLS handshake that fails in the client's thread is only logged, and
    // retried: the first failure is the answer.
    mosquitto_log_callback_set(s.client, [](mosquitto*, void* self, int level, const char* text) {
        auto& state = *static_cast<State*>(self);
        const std::lock_guard<std::mutex> lock(state.mutex);
        if (level != MOSQ_LOG_ERR || text == nullptr || std::strstr(text, "SSL") == nullptr)
            return;
        if (state.tlsError.empty())
            state.tlsError = text;
        if (!state.answered) {
            state.answered = true;
            state.brokeOff = MOSQ_ERR_TLS;
        }
        state.changed.notify_all();
    });
    mosquitto_publish_callback_set(s.client, [](mosquitto*, void* self, int) {
        auto& state = *static_cast<State*>(self);
        const std::lock_guard<std::mutex> lock(state.mutex);
        state.acknowledged++;
        state.changed.notify_all();
    });
    // One second between attempts at first, doubling up to eight.
    if (const int rc = mosquitto_reconnect_delay_set(s.client, 1, 8, true); rc != MOSQ_ERR_SUCCESS)
        return std::string("cannot set the MQTT client's reconnection: ") + mosquitto_strerror(rc);
    if (!settings.user.empty() &&
        mosquitto_username_pw_set(s.client, settings.user.c_str(),
                                  settings.password.empty() ? nullptr : settings.password.c_str()) != MOSQ_ERR_SUCCESS)
        return "cannot use that MQTT user name";
    if (!settings.caFile.empty()) {
        // libmosquitto says only "invalid arguments" of a file it cannot
        // open, and nothing of one it cannot read (a folder opens).
        std::FILE* ca = std::fopen(settings.caFile.c_str(), "rb");
        const bool readable = ca != nullptr && (std::fgetc(ca) != EOF || std::ferror(ca) == 0);
        const int reason = errno;
        if (ca != nullptr)
            std::fclose(ca);
        if (!readable)
            return "--mqtt-cafile " + settings.caFile + ": " + std::strerror(reason);
        if (const int rc = mosquitto_tls_set(s.client, settings.caFile.c_str(), nullptr, nullptr, nullptr, nullptr);
            rc == MOSQ_ERR_NOT_SUPPORTED)
            return "--mqtt-cafile: this build's MQTT client has no TLS (its libmosquitto was built without it)";
        else if (rc != MOSQ_ERR_SUCCESS)
            return "--mqtt-cafile " + settings.caFile + ": " + mosquitto_strerror(rc);
    }
    const std::string where = settings.host + ":" + std::to_string(settings.port);
    const int rc = mosquitto_connect(s.client, settings.host.c_str(), settings.port, 30);
    if (rc != MOSQ_ERR_SUCCESS && rc != MOSQ_ERR_TLS)
        return "cannot reach the MQTT broker " + where + ": " +
               (rc == MOSQ_ERR_ERRNO ? std::string(std::strerror(errno)) : std::string(mosquitto_strerror(rc)));
    if (rc == MOSQ_ERR_SUCCESS && mosquitto_loop_start(s.client) != MOSQ_ERR_SUCCESS)
        return "cannot start the MQTT client's thread";
    std::unique_lock<std::mutex> lock(s.mutex);
    if (rc == MOSQ_ERR_TLS) {
        s.answered = true;
        s.brokeOff = rc;
    }
    if (!s.changed.wait_for(lock, std::chrono::seconds(10), [&] { return s.answered; }))
        return "the MQTT broker " + where + " does not answer";
    if (s.brokeOff != 0)
        return brokenOffConnection(where, settings, s.brokeOff, s.tlsError);
    if (s.answer == 4 || s.answer == 5) {
        // Bad user name or password, not authorised: where they came from.
        std::string given = "given no --mqtt-user";
        if (!settings.user.empty() && settings.passwordFrom.empty())
            given =
                "user " + settings.user + ", no password: set SATBEEP_MQTT_PASSWORD or give --mqtt-password-file FILE";
        else if (!settings.user.empty())
            given = "user " + settings.user + ", the password from " + settings.passwordFrom;
        return "the MQTT broker " + where + " refused the connection: " + mosquitto_connack_string(s.answer) + " (" +
               given + ")";
    }
    if (s.answer != 0)
        return "the MQTT broker " + where + " refused the connection: " + mosquitto_connack_string(s.answer);
    return {};
}

std::string MqttPublisher::publish(const std::string& payload)
{
    State& s = *state_;
    // Counted first: the acknowledgement may come before the call returns.
    {
        const std::lock_guard<std::mutex> lock(s.mutex);
        s.published++;
    }
    // Queued by libmosquitto whether or not it is connected just now ("no
    // connection": it sends the message once it has reconnected).
    const int rc = mosquitto_publish(s.client, nullptr, s.topic.c_str(), static_cast<int>(payload.size()),
                                     payload.data(), 1, false);
    if (rc == MOSQ_ERR_SUCCESS || rc == MOSQ_ERR_NO_CONN)
        return {};
    const std::lock_guard<std::mutex> lock(s.mutex);
    s.published--;
    return rc == MOSQ_ERR_ERRNO ? std::string(std::strerror(errno)) : std::string(mosquitto_strerror(rc));
}

long long MqttPublisher::finish(double seconds)
{
    State& s = *state_;
    std::unique_lock<std::mutex> lock(s.mutex);
    // Returns early once all are acknowledged; with 5 published and 3 acknowledged at the timeout,
    // the result is 2.
    s.changed.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return s.acknowledged >= s.published; });
    return s.published - s.acknowledged;
}

std::string mqttLibrary()
{
    int major = 0, minor = 0, revision = 0;
    mosquitto_lib_version(&major, &minor, &revision);
    return "libmosquitto " + std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(revision);
}
