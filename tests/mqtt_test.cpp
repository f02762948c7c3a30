// satbeep-live publishing to a real MQTT broker: Debian's mosquitto, started
// here on 127.0.0.1 at a free port and stopped again; every message the
// subscriber gets is the live tool's JSON line, also across a restart of the
// broker in the middle of a pass; user and password from the environment
// or a file, never shown.
#include "live_process.h"
#include "run_program.h"
#include "test_certificates.h"
#include "test_helpers.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <pwd.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// An absolute path because Process hands it to execv, which does not search PATH; SetUp tests the
// same path before any test runs.
const char kBroker[] = "/usr/sbin/mosquitto";

// Tells whether something listens on the port by opening a TCP connection and closing it at once.
// No MQTT is spoken, so true means that the socket is open, not that a login would succeed.
bool accepting(int port)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return ok;
}

// A program of the test's own (the broker, a subscriber), its output in a file.
class Process {
public:
    // Forks and returns in the parent without waiting for the program to come up, which is why
    // startBroker and startSubscriber poll afterwards.
    Process(const std::vector<std::string>& args, const std::string& output)
    {
        pid_ = fork();
        if (pid_ == 0) {
            // Appending matters for the broker, which is started twice on the same log in the
            // restart test: the second run adds to the first one's lines instead of writing over
            // them.
            const int out = open(output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
            dup2(out, STDOUT_FILENO);
            dup2(out, STDERR_FILENO);
            std::vector<char*> argv;
            for (const std::string& a : args)
                argv.push_back(const_cast<char*>(a.c_str()));
            // execv finds the end of the arguments by this null pointer. The other pointers lead
            // into the strings of args, which stay alive until the program is replaced.
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            // Reached only when execv fails. _exit ends the child without running the exit
            // handlers and static destructors it inherited from the test program.
            _exit(127);
        }
    }
    ~Process() { stop(); }
    // SIGTERM lets the broker shut down in order and save its sessions; waitpid then blocks until
    // it is gone, so the port and the saved state are ready for a restart. Setting pid_ to -1
    // turns a second call, such as the destructor's after an explicit stop, into a no-op.
    void stop()
    {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }

private:
    pid_t pid_ = -1;
};

class Mqtt : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (access(kBroker, X_OK) != 0 || access("/usr/bin/mosquitto_sub", X_OK) != 0)
            GTEST_SKIP() << "no mosquitto broker here (Debian: mosquitto, mosquitto-clients)";
        port = freeLoopbackPort(SOCK_STREAM);
        ASSERT_GT(port, 0);
        ASSERT_EQ(runProgram(SATBEEP_SYNTH_PROGRAM,
                             {"--quiet", "--seed", "21", "--bits", "16", "--beeps", "24", "pass.wav"}, dir.path())
                      .status,
                  0);
        audio = readWholeFile(dir.file("pass.wav"));
        std::filesystem::create_directory(dir.file("live"));
    }

    // The broker, with its sessions kept on disk across a restart.
    void startBroker(const std::string& extra = "")
    {
        // As this user: a broker started by root otherwise becomes the
        // mosquitto user, who may not read this test's folder.
        const passwd* user = getpwuid(getuid());
        writeWholeFile(dir.file("broker.conf"), "listener " + std::to_string(port) + " 127.0.0.1\n" + "user " +
                                                    std::string(user != nullptr ? user->pw_name : "root") + "\n" +
                                                    (extra.empty() ? "allow_anonymous true\n" : extra) +
                                                    "persistence true\npersistence_location " + dir.path() + "/\n");
        broker = std::make_unique<Process>(std::vector<std::string>{kBroker, "-c", dir.file("broker.conf")},
                                           dir.file("broker.log"));
        for (int i = 0; i < 100 && !accepting(port); i++)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ASSERT_TRUE(accepting(port)) << readWholeFile(dir.file("broker.log"));
    }

    // A Debian client of the test's broker and topic, QoS 1.
    std::vector<std::string> clientArguments(const char* program) const
    {
        return {program, "-h", "127.0.0.1", "-p", std::to_string(port), "-t", kTopic, "-q", "1"};
    }

    // A subscriber whose session the broker keeps (-c), QoS 1; ready once a
    // probe has come through.
    void startSubscriber(const std::vector<std::string>& login = {})
    {
        std::vector<std::string> args = clientArguments("/usr/bin/mosquitto_sub");
        args.insert(args.end(), {"-c", "-i", "satbeep-test-subscriber"});
        args.insert(args.end(), login.begin(), login.end());
        subscriber = std::make_unique<Process>(args, dir.file("received.txt"));
        for (int i = 0; i < 100 && readWholeFile(dir.file("received.txt")).find("probe") == std::string::npos; i++) {
            std::vector<std::string> pub = clientArguments("/usr/bin/mosquitto_pub");
            pub.insert(pub.end(), {"-m", "probe"});
            pub.insert(pub.end(), login.begin(), login.end());
            runProgram(pub[0], std::vector<std::string>(pub.begin() + 1, pub.end()), dir.path());
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ASSERT_NE(readWholeFile(dir.file("received.txt")).find("probe"), std::string::npos);
    }

    // What the subscriber got after the probes.
    std::string received() const
    {
        std::string text = readWholeFile(dir.file("received.txt"));
        // Searching from the end skips all probes: in "probe\nprobe\n{}\n" the last one starts at
        // 6, and 6 + 6 = 12 leaves "{}\n".
        const std::size_t probe = text.rfind("probe\n");
        return probe == std::string::npos ? text : text.substr(probe + 6);
    }

    // Polls for up to 300 times 50 ms, about 15 seconds. The whole texts must be equal, so a lost,
    // doubled or reordered line makes it return false.
    bool awaitReceived(const std::string& expected) const
    {
        for (int i = 0; i < 300; i++) {
            if (received() == expected)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    static constexpr const char* kTopic = "satbeep/kv52/test";
    // Declared before the two processes and so destroyed after them: the subscriber is stopped
    // first, then the broker, and only then does the folder go.
    TempDirectory dir;
    int port = 0;
    std::string audio;
    std::unique_ptr<Process> broker;
    std::unique_ptr<Process> subscriber;
};

TEST_F(Mqtt, EveryRecordArrivesAlsoAcrossABrokerRestart)
{
    startBroker();
    startSubscriber();
    LiveProcess live({"--mqtt", "127.0.0.1:" + std::to_string(port), "--topic", kTopic, "--format", "jsonl", "--start",
                      "2026-12-24T10:15:00Z", "--station", "DL0ABC", "256", "9"},
                     dir.file("live"));
    // A third of the pass: its records reach the subscriber as they come.
    const std::size_t third = audio.size() / 3;
    // The three feeds join up to the whole file, the last taking the remainder of the division:
    // 1000 bytes would go as 333, 333 and 334.
    live.feed(audio.substr(0, third), 3);
    ASSERT_TRUE(live.awaitLines(5)) << live.errors();
    // Gives rows that follow the fifth time to come out, since the comparison below needs equal
    // texts.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_TRUE(awaitReceived(live.received())) << received() << "\nagainst\n" << live.received();
    // The broker goes away; the tool decodes on.
    broker->stop();
    // The outage only proves something if rows are found during it, so the test waits for the
    // tool's output to grow past this point before it restarts the broker.
    const std::string before = live.received();
    live.feed(audio.substr(third, third), 4);
    for (int i = 0; i < 100 && live.received() == before; i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_NE(live.received(), before) << "rows found while the broker was away";
    // Back: what was found meanwhile arrives, in order, and the rest after it.
    startBroker();
    live.feed(audio.substr(2 * third), 5);
    // Once the tool has ended its output is complete, so the comparison below covers the whole
    // pass.
    EXPECT_EQ(live.wait(), 0) << live.errors();
    EXPECT_TRUE(awaitReceived(live.received())) << received() << "\nagainst\n" << live.received();
    const std::string all = received();
    // Equal texts could both be short; the count makes sure that a real number of records went
    // through.
    EXPECT_GT(std::count(all.begin(), all.end(), '\n'), 40);
}

TEST_F(Mqtt, TheBeepsTooAsTheirJsonObjects)
{
    startBroker();
    startSubscriber();
    LiveProcess live(
        {"--beeps", "--mqtt", "127.0.0.1:" + std::to_string(port), "--topic", kTopic, "--format", "jsonl", "256", "9"},
        dir.file("live"));
    live.feed(audio, 6);
    EXPECT_EQ(live.wait(), 0) << live.errors();
    EXPECT_TRUE(awaitReceived(live.received())) << received();
    const std::string beeps = live.received();
    EXPECT_EQ(std::count(beeps.begin(), beeps.end(), '\n'), 24);
}

#ifdef SATBEEP_HISTORY_PROGRAM
// satbeep-history publishes each beep once, when the run that decodes its
// recording writes it into the history: the JSON Lines object the history
// holds, in the history's order; a broker it cannot reach stops it before
// anything is decoded.
#if defined(SATBEEP_WIN64_TOOLS) && defined(SATBEEP_WINDOWS_MQTT)
// The Windows live tool under Wine, its libmosquitto built from Debian's
// source: every record reaches the Linux broker on 127.0.0.1, as its own
// jsonl output has it, across a restart of the broker too.
TEST_F(Mqtt, TheWindowsLiveToolPublishesEveryRecordUnderWine)
{
    startBroker();
    startSubscriber();
    LiveProcess live({"--mqtt", "127.0.0.1:" + std::to_string(port), "--topic", kTopic, "--format", "jsonl", "--start",
                      "2026-12-24T10:15:00Z", "--station", "DL0ABC", "256", "9"},
                     dir.file("live"), SATBEEP_WIN64_TOOLS "satbeep-live");
    const std::size_t third = audio.size() / 3;
    auto records = [&] {
        std::string text = live.received();
        std::erase(text, '\r');
        return text;
    };
    live.feed(audio.substr(0, third), 7);
    ASSERT_TRUE(live.awaitLines(10)) << live.errors();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_TRUE(awaitReceived(records())) << received() << "\nagainst\n" << records();
    broker->stop();
    const std::string before = records();
    live.feed(audio.substr(third, third), 8);
    for (int i = 0; i < 100 && records() == before; i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_NE(records(), before) << "rows found while the broker was away";
    startBroker();
    live.feed(audio.substr(2 * third), 9);
    EXPECT_EQ(live.wait(), 0) << live.errors();
    const std::string all = records();
    EXPECT_GT(std::count(all.begin(), all.end(), '\n'), 40);
    EXPECT_TRUE(awaitReceived(all)) << received() << "\nagainst\n" << all;
}
#endif

#ifdef __linux__
// A watch publishes the beeps of each recording that lands, once each, in
// the history's order, and goes on across them.
TEST_F(Mqtt, TheWatchPublishesTheBeepsOfEachRecordingThatLandsOnce)
{
    startBroker();
    startSubscriber();
    for (const char* folder : {"mission", "spare"})
        std::filesystem::create_directory(dir.file(folder));
    LiveProcess watch({"--watch", "--settle", "1", "--mqtt", "127.0.0.1:" + std::to_string(port), "--topic", kTopic,
                       "--out", "../out", "256", "9", "."},
                      dir.file("mission"), SATBEEP_HISTORY_PROGRAM);
    ASSERT_TRUE(watch.awaitLines(1)) << watch.errors();
    std::string published;
    std::size_t passes = 1;
    for (const auto& [name, seed] : std::vector<std::pair<std::string, const char*>>{
             {"gqrx_20261224_101500_145800000.wav", "35"}, {"gqrx_20261224_120000_145800000.wav", "36"}}) {
        ASSERT_EQ(
            runProgram(SATBEEP_SYNTH_PROGRAM, {"--quiet", "--seed", seed, "--beeps", "5", "spare/" + name}, dir.path())
                .status,
            0);
        std::filesystem::rename(dir.file("spare/" + name), dir.file("mission/" + name));
        ASSERT_TRUE(watch.awaitLines(++passes)) << watch.errors();
        std::istringstream lines(readWholeFile(dir.file("out/history-beeps.jsonl")));
        for (std::string line; std::getline(lines, line);) {
            if (line.find(name) != std::string::npos)
                published += line + "\n";
        }
        EXPECT_TRUE(awaitReceived(published)) << received() << "\nagainst\n" << published;
    }
    EXPECT_EQ(std::count(published.begin(), published.end(), '\n'), 10);
    ASSERT_TRUE(watch.awaitCatching(SIGTERM));
    watch.sendSignal(SIGTERM);
    EXPECT_EQ(watch.wait(), 0) << watch.errors();
    EXPECT_EQ(received(), published);
}
#endif

TEST_F(Mqtt, TheHistoryPublishesEachNewBeepOnce)
{
    startBroker();
    startSubscriber();
    std::filesystem::create_directory(dir.file("mission"));
    auto pass = [&](const std::string& name, const char* seed) {
        ASSERT_EQ(runProgram(SATBEEP_SYNTH_PROGRAM, {"--quiet", "--seed", seed, "--beeps", "5", "mission/" + name},
                             dir.path())
                      .status,
                  0);
    };
    pass("gqrx_20261224_101500_145800000.wav", "31");
    pass("gqrx_20261224_113000_145800000.wav", "32");
    const std::vector<std::string> history = {
        "--mqtt", "127.0.0.1:" + std::to_string(port), "--topic", kTopic, "--out", "out", "256", "9", "mission"};
    ProgramRun run = runProgram(SATBEEP_HISTORY_PROGRAM, history, dir.path());
    ASSERT_EQ(run.status, 0) << run.errors;
    const std::string first = readWholeFile(dir.file("out/history-beeps.jsonl"));
    ASSERT_EQ(std::count(first.begin(), first.end(), '\n'), 10);
    EXPECT_TRUE(awaitReceived(first)) << received() << "\nagainst\n" << first;
    // Nothing new: nothing published.
    run = runProgram(SATBEEP_HISTORY_PROGRAM, history, dir.path());
    ASSERT_EQ(run.status, 0) << run.errors;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(received(), first);
    // A pass between the two: its beeps alone, in the history's order.
    pass("gqrx_20261224_110000_145800000.wav", "33");
    run = runProgram(SATBEEP_HISTORY_PROGRAM, history, dir.path());
    ASSERT_EQ(run.status, 0) << run.errors;
    std::string added;
    std::istringstream lines(readWholeFile(dir.file("out/history-beeps.jsonl")));
    for (std::string line; std::getline(lines, line);) {
        if (line.find("gqrx_20261224_110000") != std::string::npos)
            added += line + "\n";
    }
    ASSERT_EQ(std::count(added.begin(), added.end(), '\n'), 5);
    EXPECT_TRUE(awaitReceived(first + added)) << received();
    // No broker: one line, status 1, and the history as it was.
    broker->stop();
    pass("gqrx_20261224_120000_145800000.wav", "34");
    const std::string before = readWholeFile(dir.file("out/history-beeps.jsonl"));
    run = runProgram(SATBEEP_HISTORY_PROGRAM, history, dir.path());
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.errors, "satbeep-history: cannot reach the MQTT broker 127.0.0.1:" + std::to_string(port) +
                              ": Connection refused\n");
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(readWholeFile(dir.file("out/history-beeps.jsonl")), before);
}
#endif

TEST_F(Mqtt, AUserAndAPasswordNeverShown)
{
    const std::string secret = "s3cret-kv52";
    ASSERT_EQ(
        runProgram("/usr/bin/mosquitto_passwd", {"-c", "-b", dir.file("passwords"), "station", secret}, dir.path())
            .status,
        0);
    startBroker("allow_anonymous false\npassword_file " + dir.file("passwords") + "\n");
    startSubscriber({"-u", "station", "-P", secret});
    // From the environment.
    setenv("SATBEEP_MQTT_PASSWORD", secret.c_str(), 1);
    {
        LiveProcess live({"--mqtt", "127.0.0.1:" + std::to_string(port), "--topic", kTopic, "--mqtt-user", "station",
                          "--format", "jsonl", "256", "9"},
                         dir.file("live"));
        live.feed(audio, 7);
        EXPECT_EQ(live.wait(), 0) << live.errors();
        EXPECT_TRUE(awaitReceived(live.received()));
    }
    // A wrong one: refused in one line that does not show it.
    setenv("SATBEEP_MQTT_PASSWORD", "wrong-password", 1);
    const ProgramRun refused = runProgram(
        SATBEEP_LIVE_PROGRAM,
        {"--mqtt", "127.0.0.1:" + std::to_string(port), "--topic", kTopic, "--mqtt-user", "station", "256", "9"},
        dir.path(), dir.file("pass.wav"));
    unsetenv("SATBEEP_MQTT_PASSWORD");
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.output, "");
    const std::string refusal = "satbeep-live: the MQTT broker 127.0.0.1:" + std::to_string(port) +
                                " refused the connection: Connection Refused: not authorised. (user station, ";
    EXPECT_EQ(refused.errors, refusal + "the password from SATBEEP_MQTT_PASSWORD)\n");
    EXPECT_EQ(refused.errors.find("wrong-password"), std::string::npos);
    // None at all: said, with the two ways to give one.
    const ProgramRun without = runProgram(
        SATBEEP_LIVE_PROGRAM,
        {"--mqtt", "127.0.0.1:" + std::to_string(port), "--topic", kTopic, "--mqtt-user", "station", "256", "9"},
        dir.path(), dir.file("pass.wav"));
    EXPECT_EQ(without.status, 1);
    EXPECT_EQ(without.errors, refusal + "no password: set SATBEEP_MQTT_PASSWORD or give --mqtt-password-file FILE)\n");
    // From a file, its first line.
    writeWholeFile(dir.file("password.txt"), secret + "\n");
    const ProgramRun fromFile =
        runProgram(SATBEEP_LIVE_PROGRAM,
                   {"--mqtt", "127.0.0.1:" + std::to_string(port), "--topic", kTopic, "--mqtt-user", "station",
                    "--mqtt-password-file", dir.file("password.txt"), "256", "9"},
                   dir.path(), dir.file("pass.wav"));
    EXPECT_EQ(fromFile.status, 0) << fromFile.errors;
    EXPECT_EQ(fromFile.errors.find(secret), std::string::npos);
}

// Each TLS mistake in one line that names it, in place of "does not answer"
// after the wait for an answer: a CA that did not sign the broker's certificate, TLS
// to a plain listener and plain MQTT to a TLS one, a CA file that cannot be
// read. The CA and the broker's certificate are made here by openssl.
TEST_F(Mqtt, TlsMistakesAreNamed)
{
    if (access("/usr/bin/openssl", X_OK) != 0)
        GTEST_SKIP() << "no openssl here (Debian: openssl)";
    ASSERT_TRUE(makeTestCertificates(dir.path(), "server.crt"));
    const int tls = freeLoopbackPort(SOCK_STREAM);
    ASSERT_GT(tls, 0);
    startBroker("allow_anonymous true\nlistener " + std::to_string(tls) + " 127.0.0.1\ncafile " + dir.file("ca.crt") +
                "\ncertfile " + dir.file("server.crt") + "\nkeyfile " + dir.file("server.key") + "\n");
    for (int i = 0; i < 100 && !accepting(tls); i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const std::string plainBroker = "127.0.0.1:" + std::to_string(port), tlsBroker = "127.0.0.1:" + std::to_string(tls);

    // The right CA: the records go out.
    ProgramRun r = runProgram(SATBEEP_LIVE_PROGRAM,
                              {"--mqtt", tlsBroker, "--mqtt-cafile", dir.file("ca.crt"), "--topic", kTopic, "256", "9"},
                              dir.path(), dir.file("pass.wav"));
    EXPECT_EQ(r.status, 0) << r.errors;
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"--mqtt", tlsBroker, "--mqtt-cafile", dir.file("other.crt")},
         "TLS with the MQTT broker " + tlsBroker +
             " failed: certificate verify failed (its certificate is not signed "
             "by --mqtt-cafile " +
             dir.file("other.crt") + ")"},
        {{"--mqtt", plainBroker, "--mqtt-cafile", dir.file("ca.crt")},
         "TLS with the MQTT broker " + plainBroker + " failed: unexpected eof while reading (is it a TLS listener?)"},
        {{"--mqtt", tlsBroker},
         "the MQTT broker " + tlsBroker +
             " ended the connection before answering: The connection was lost. (a TLS listener? give --mqtt-cafile)"},
        {{"--mqtt", tlsBroker, "--mqtt-cafile", dir.file("missing.crt")},
         "--mqtt-cafile " + dir.file("missing.crt") + ": No such file or directory"},
        {{"--mqtt", tlsBroker, "--mqtt-cafile", dir.path()}, "--mqtt-cafile " + dir.path() + ": Is a directory"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--topic", kTopic, "256", "9"});
        r = runProgram(SATBEEP_LIVE_PROGRAM, args, dir.path(), dir.file("pass.wav"));
        EXPECT_EQ(r.status, 1) << c.message;
        EXPECT_EQ(r.errors, "satbeep-live: " + c.message + "\n");
        EXPECT_EQ(r.output, "") << c.message;
    }
}

TEST_F(Mqtt, RefusalsAreOneLine)
{
    const std::string unused = "127.0.0.1:" + std::to_string(port);
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"--mqtt", unused, "--topic", kTopic, "256", "9"},
         "cannot reach the MQTT broker " + unused + ": Connection refused"},
        {{"--topic", kTopic, "256", "9"}, "--topic goes with --mqtt HOST[:PORT] (see --help)"},
        {{"--mqtt", unused, "256", "9"}, "--mqtt needs --topic TOPIC"},
        {{"--mqtt", unused, "--topic", "kv52/#", "256", "9"},
         "--topic takes a topic to publish to, without + or #, not 'kv52/#'"},
        {{"--mqtt", "127.0.0.1:99999", "--topic", kTopic, "256", "9"},
         "--mqtt takes HOST[:PORT], not '127.0.0.1:99999'"},
        {{"--mqtt", "127.0.0.1:0", "--topic", kTopic, "256", "9"}, "--mqtt takes HOST[:PORT], not '127.0.0.1:0'"},
        // The ports' bounds taken (nothing listens on port 1), a numeric IPv6 address too.
        {{"--mqtt", "127.0.0.1:1", "--topic", kTopic, "256", "9"},
         "cannot reach the MQTT broker 127.0.0.1:1: Connection refused"},
        {{"--mqtt", "[::1]:1", "--topic", kTopic, "256", "9"},
         "cannot reach the MQTT broker ::1:1: Connection refused"},
        {{"--mqtt", "[::1", "--topic", kTopic, "256", "9"}, "--mqtt takes HOST[:PORT], not '[::1'"},
        {{"--mqtt", "[::1]x", "--topic", kTopic, "256", "9"}, "--mqtt takes HOST[:PORT], not '[::1]x'"},
        {{"--mqtt", unused, "--topic", kTopic, "--mqtt-password-file", dir.file("none"), "256", "9"},
         "--mqtt-password-file: cannot read " + dir.file("none") + ": No such file or directory"},
        // A folder opens, and then fails to read: no empty password.
        {{"--mqtt", unused, "--topic", kTopic, "--mqtt-user", "u", "--mqtt-password-file", dir.path(), "256", "9"},
         "--mqtt-password-file: cannot read " + dir.path() + ": Is a directory"},
        // Topics every publish would be refused for, said before any connection.
        {{"--mqtt", unused, "--topic", "kv52/\xff", "256", "9"},
         "--topic takes a topic to publish to: Malformed UTF-8"},
        {{"--mqtt", unused, "--topic", std::string(65536, 'k'), "256", "9"},
         "--topic takes a topic to publish to: Invalid function arguments provided."},
        {{"--mqtt", unused, "--topic", std::string(65535, 'k'), "256", "9"},
         "cannot reach the MQTT broker " + unused + ": Connection refused"},
        {{"--mqtt-password", "x", "256", "9"},
         "--mqtt-password is no option: a password never goes on the command line; set SATBEEP_MQTT_PASSWORD or give "
         "--mqtt-password-file FILE"},
        {{"--mqtt-password=x", "256", "9"},
         "--mqtt-password is no option: a password never goes on the command line; set SATBEEP_MQTT_PASSWORD or give "
         "--mqtt-password-file FILE"},
        // Without a port, MQTT's 1883 (nothing listens there on this machine).
        {{"--mqtt", "127.0.0.1", "--topic", kTopic, "256", "9"},
         "cannot reach the MQTT broker 127.0.0.1:1883: Connection refused"},
        // With TLS and no port, the port is TLS's 8883 (nothing listens there).
        {{"--mqtt", "127.0.0.1", "--mqtt-cafile", dir.file("pass.wav"), "--topic", kTopic, "256", "9"},
         "cannot reach the MQTT broker 127.0.0.1:8883: Connection refused"},
    };
    for (const auto& [args, message] : cases) {
        // A broker of the machine's own on the default ports would answer.
        if ((message.find(":1883:") != std::string::npos && accepting(1883)) ||
            (message.find(":8883:") != std::string::npos && accepting(8883)))
            continue;
        const ProgramRun r = runProgram(SATBEEP_LIVE_PROGRAM, args, dir.path(), dir.file("pass.wav"));
        EXPECT_EQ(r.status, 1) << message;
        EXPECT_EQ(r.errors, "satbeep-live: " + message + "\n");
        EXPECT_EQ(r.output, "") << message;
    }
}

}  // namespace
