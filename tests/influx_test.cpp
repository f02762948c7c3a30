// The line protocol into a real InfluxDB: Debian's 1.6, started here on
// 127.0.0.1 at free ports with data folders of its own and stopped again.
// The commands docs/telemetry.md gives are run as written (the server's
// address aside), every point is read back, and every query of the Grafana
// dashboard in docs/ runs on them and finds the station's beeps.
#include "run_program.h"
#include "test_helpers.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace {

const char kServer[] = "/usr/bin/influxd";
const char kClient[] = "/usr/bin/influx";
const char kCurl[] = "/usr/bin/curl";

std::string replaceAll(std::string text, const std::string& from, const std::string& to)
{
    for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
        text.replace(at, from.size(), to);
    return text;
}

class InfluxDb : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (access(kServer, X_OK) != 0 || access(kClient, X_OK) != 0 || access(kCurl, X_OK) != 0)
            GTEST_SKIP() << "no InfluxDB here (Debian: influxdb, influxdb-client, curl)";
        port = freeLoopbackPort(SOCK_STREAM);
        const int rpc = freeLoopbackPort(SOCK_STREAM);
        ASSERT_GT(port, 0);
        ASSERT_GT(rpc, 0);
        writeWholeFile(dir.file("influxdb.conf"),
                       "reporting-enabled = false\nbind-address = \"127.0.0.1:" + std::to_string(rpc) +
                           "\"\n[meta]\n  dir = \"" + dir.file("meta") + "\"\n[data]\n  dir = \"" + dir.file("data") +
                           "\"\n  wal-dir = \"" + dir.file("wal") + "\"\n  query-log-enabled = false\n" +
                           "[monitor]\n  store-enabled = false\n[http]\n  bind-address = \"127.0.0.1:" +
                           std::to_string(port) + "\"\n  log-enabled = false\n[ifql]\n  enabled = false\n");
        server = fork();
        if (server == 0) {
            const int out = open(dir.file("influxd.log").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
            dup2(out, STDOUT_FILENO);
            dup2(out, STDERR_FILENO);
            execl(kServer, kServer, "-config", dir.file("influxdb.conf").c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        bool up = false;
        for (int i = 0; i < 200 && !up; i++) {
            up = curl({"-s", "-o", "/dev/null", "-w", "%{http_code}", url("/ping")}).output == "204";
            if (!up)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ASSERT_TRUE(up) << readWholeFile(dir.file("influxd.log"));
    }
    void TearDown() override
    {
        if (server > 0) {
            kill(server, SIGTERM);
            waitpid(server, nullptr, 0);
        }
    }

    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port) + path; }
    ProgramRun curl(std::vector<std::string> args) const { return runProgram(kCurl, args, dir.path()); }

    // An InfluxQL query's answer, parsed.
    nlohmann::json query(const std::string& text) const
    {
        const ProgramRun run =
            curl({"-sS", "-G", url("/query"), "--data-urlencode", "db=kv52", "--data-urlencode", "q=" + text});
        EXPECT_EQ(run.status, 0) << run.errors;
        return nlohmann::json::parse(run.output, nullptr, false);
    }

    TempDirectory dir;
    int port = 0;
    pid_t server = -1;
};

// The fenced sh block after `heading` in a page of docs/.
std::string shellBlock(const std::string& page, const std::string& heading)
{
    const std::string text = readWholeFile(std::string(SATBEEP_DOCS_DIR) + "/" + page);
    const std::size_t at = text.find(heading);
    if (at == std::string::npos)
        return {};
    const std::size_t start = text.find("```sh\n", at);
    const std::size_t end = text.find("```\n", start + 6);
    return start == std::string::npos || end == std::string::npos ? "" : text.substr(start + 6, end - start - 6);
}

TEST_F(InfluxDb, TheDocumentedCommandsWriteEveryPointAndTheDashboardFindsThem)
{
    // The quick start's pass under the gqrx name the commands use.
    ASSERT_EQ(
        runProgram(SATBEEP_SYNTH_PROGRAM, {"--quiet", "--seed", "52", "gqrx_20261224_101500_145800000.wav"}, dir.path())
            .status,
        0);
    std::string commands = shellBlock("telemetry.md", "Into InfluxDB 1.x");
    ASSERT_NE(commands.find("curl"), std::string::npos) << commands;
    commands = replaceAll(commands, "localhost:8086", "127.0.0.1:" + std::to_string(port));
    commands = replaceAll(commands, "influx -execute", "influx -port " + std::to_string(port) + " -execute");
    const std::string tools = std::filesystem::path(SATBEEP_CSV_PROGRAM).parent_path().string();
    writeWholeFile(dir.file("commands.sh"), "set -e\nPATH=" + tools + ":$PATH\n" + commands);
    const ProgramRun run = runProgram("/bin/sh", {"commands.sh"}, dir.path());
    ASSERT_EQ(run.status, 0) << commands << run.output << run.errors;

    // Every point of both files, rows and beeps.
    for (const auto& [file, record] : {std::pair<std::string, std::string>{"gqrx_20261224_101500_145800000.lp", "row"},
                                       {"gqrx_20261224_101500_145800000-beeps.lp", "beep"}}) {
        const std::string lines = readWholeFile(dir.file(file));
        const auto points = std::count(lines.begin(), lines.end(), '\n');
        ASSERT_GT(points, 5) << file;
        const nlohmann::json answer =
            query("SELECT count(\"temperature_c\") FROM \"satbeep\" WHERE \"record\" = '" + record + "'");
        ASSERT_FALSE(answer.is_discarded());
        EXPECT_EQ(answer["results"][0]["series"][0]["values"][0][1], points) << answer.dump();
    }
    // A beep's values as its line gives them.
    const nlohmann::json first = query("SELECT \"temperature_c\", \"snr_db\", \"station\" FROM \"satbeep\" WHERE "
                                       "\"record\" = 'beep' ORDER BY time LIMIT 1");
    const std::string beeps = readWholeFile(dir.file("gqrx_20261224_101500_145800000-beeps.lp"));
    std::smatch line;
    ASSERT_TRUE(std::regex_search(beeps, line, std::regex("temperature_c=([-0-9.]+),snr_db=([-0-9.]+) ")));
    const nlohmann::json& values = first["results"][0]["series"][0]["values"][0];
    EXPECT_EQ(values[1].get<double>(), std::stod(line[1])) << first.dump();
    EXPECT_EQ(values[2].get<double>(), std::stod(line[2])) << first.dump();
    EXPECT_EQ(values[3], "DL0ABC") << first.dump();

    // The dashboard: its variable lists the station, and each panel's query,
    // with Grafana's macros as it fills them in, finds its beeps.
    const nlohmann::json dashboard =
        nlohmann::json::parse(readWholeFile(std::string(SATBEEP_DOCS_DIR) + "/grafana-dashboard.json"), nullptr, false);
    ASSERT_FALSE(dashboard.is_discarded());
    const nlohmann::json stations = query(dashboard["templating"]["list"][0]["query"].get<std::string>());
    EXPECT_EQ(stations["results"][0]["series"][0]["values"][0][1], "DL0ABC") << stations.dump();
    int queries = 0;
    for (const nlohmann::json& panel : dashboard["panels"]) {
        for (const nlohmann::json& target : panel["targets"]) {
            std::string text = target["query"].get<std::string>();
            text = replaceAll(text, "$timeFilter", "time > '2026-12-24T00:00:00Z'");
            text = replaceAll(text, "$station", "(DL0ABC)");
            const nlohmann::json answer = query(text);
            ASSERT_FALSE(answer.is_discarded()) << text;
            EXPECT_FALSE(answer["results"][0].contains("error")) << text << "\n" << answer.dump();
            ASSERT_TRUE(answer["results"][0].contains("series")) << text << "\n" << answer.dump();
            EXPECT_EQ(answer["results"][0]["series"][0]["tags"]["station"], "DL0ABC") << text;
            EXPECT_FALSE(answer["results"][0]["series"][0]["values"].empty()) << text;
            queries++;
        }
    }
    EXPECT_EQ(queries, 5);
}

}  // namespace
