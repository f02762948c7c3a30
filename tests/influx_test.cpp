// The line protocol into a real InfluxDB: Debian's 1.6, started here on
// 127.0.0.1 at free ports with data folders of its own and stopped again.
// The commands docs/telemetry.md gives are run as written (the server's
// address aside), every point is read back, and every query of the Grafana
// dashboard in docs/ runs on them and finds the station's beeps.
#include "http_listener.h"
#include "influx_writer.h"
#include "live_process.h"
#include "run_program.h"
#include "test_certificates.h"
#include "test_helpers.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <sstream>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace {

// The server, client and curl are named by absolute path, so SetUp's access() checks look at the
// same files that startServer() and curl() run, whatever PATH holds.
const char kServer[] = "/usr/bin/influxd";
// Used only for the check in SetUp: the documented commands call influx by its bare name and find
// it through PATH.
const char kClient[] = "/usr/bin/influx";
const char kCurl[] = "/usr/bin/curl";

// Replaces every occurrence from left to right and resumes the search after the text just put in,
// so a `to` that contains `from` is not replaced again: "aa" with "a" to "ab" gives "abab". `from`
// must not be empty: an empty one is found at each position, and the loop would not end.
std::string replaceAll(std::string text, const std::string& from, const std::string& to)
{
    for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
        text.replace(at, from.size(), to);
    return text;
}

// Points keyed by their timestamp and tags, each with its fields as numbers.
using Points = std::map<std::string, std::map<std::string, double>>;

// Runs one server process for each test. gtest makes a new fixture object per test, so folders,
// ports and databases are not shared between tests; within a test, stopServer() and startServer()
// can be called in turn, and the data outlives the gap because folders and ports stay the same.
class InfluxDb : public ::testing::Test {
protected:
    void SetUp() override
    {
        // GTEST_SKIP returns from SetUp and keeps the test body from running. TearDown is still
        // called, and finds `server` at -1 and so nothing to stop.
        if (access(kServer, X_OK) != 0 || access(kClient, X_OK) != 0 || access(kCurl, X_OK) != 0)
            GTEST_SKIP() << "no InfluxDB here (Debian: influxdb, influxdb-client, curl)";
        // Chosen once per test and not again at a restart, so a URL a running tool was given
        // earlier still leads to the server when it is back.
        port = freeLoopbackPort(SOCK_STREAM);
        rpc = freeLoopbackPort(SOCK_STREAM);
        ASSERT_GT(port, 0);
        ASSERT_GT(rpc, 0);
        // An ASSERT that fails inside startServer() returns from that method alone; as it is
        // called from SetUp here, gtest then leaves out the test body too.
        startServer();
    }
    void TearDown() override { stopServer(); }

    // The server on its folders, as a restart finds them; `auth` asks for
    // logins (the first user, made with the server's own query, is its admin).
    void startServer(bool auth = false, bool https = false)
    {
        // Set before anything else because url() and curl() read it, and the wait for /ping below
        // already goes through both.
        scheme = https ? "https" : "http";
        // These lines belong to the [http] section, so they are put in after its other keys and
        // before [ifql] opens the next section. With `https` set, server.pem and server.key must
        // be in the folder before this is called.
        const std::string tls = https ? "  https-enabled = true\n  https-certificate = \"" + dir.file("server.pem") +
                                            "\"\n  https-private-key = \"" + dir.file("server.key") + "\"\n"
                                      : "";
        // Written anew at each start, so a restart can change the login or HTTPS settings while
        // meta, data and wal still name the same folders and the databases are found again.
        writeWholeFile(
            dir.file("influxdb.conf"),
            "reporting-enabled = false\nbind-address = \"127.0.0.1:" + std::to_string(rpc) + "\"\n[meta]\n  dir = \"" +
                dir.file("meta") + "\"\n[data]\n  dir = \"" + dir.file("data") + "\"\n  wal-dir = \"" +
                dir.file("wal") + "\"\n  query-log-enabled = false\n" +
                "[monitor]\n  store-enabled = false\n[http]\n  bind-address = \"127.0.0.1:" + std::to_string(port) +
                "\"\n  log-enabled = false\n  auth-enabled = " + (auth ? "true" : "false") + "\n" + tls +
                "[ifql]\n  enabled = false\n");
        // Only the parent keeps a positive pid here; the child sees 0 and either becomes the
        // server or exits in the branch below.
        server = fork();
        if (server == 0) {
            // O_APPEND keeps the log of an earlier start in the same test, so the message of the
            // ASSERT at the end shows every start so far.
            const int out = open(dir.file("influxd.log").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
            dup2(out, STDOUT_FILENO);
            dup2(out, STDERR_FILENO);
            execl(kServer, kServer, "-config", dir.file("influxdb.conf").c_str(), static_cast<char*>(nullptr));
            // Reached only if execl failed. _exit leaves without running the exit handlers and the
            // buffered output copied from the test process, which would otherwise run a second
            // time in the child.
            _exit(127);
        }
        bool up = false;
        // Up to 200 tries with 50 ms between them, so about ten seconds besides curl's own time.
        // curl drops the body and prints the status code alone; while nothing listens yet it
        // prints 000, which is not 204, and the loop goes on. Under HTTPS the certificate has to
        // pass as well.
        for (int i = 0; i < 200 && !up; i++) {
            up = curl({"-s", "-o", "/dev/null", "-w", "%{http_code}", url("/ping")}).output == "204";
            if (!up)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ASSERT_TRUE(up) << readWholeFile(dir.file("influxd.log"));
    }
    void stopServer()
    {
        // The guard lets a test stop the server itself and TearDown call this again. It also
        // matters for kill(): a pid of -1 there means every process the caller may signal.
        if (server > 0) {
            kill(server, SIGTERM);
            // Waits for the process to be gone, not just told to go: only then are its ports and
            // data folders free for the next startServer(), and a tool's next request sure to find
            // nobody.
            waitpid(server, nullptr, 0);
            server = -1;
        }
    }

    std::string url(const std::string& path) const { return scheme + "://127.0.0.1:" + std::to_string(port) + path; }
    ProgramRun curl(std::vector<std::string> args) const
    {
        // The server's certificate is signed by the test's own CA, which the system's list does
        // not hold, so curl must be given that CA or it would refuse the connection.
        if (scheme == "https")
            args.insert(args.begin(), {"--cacert", dir.file("ca.crt")});
        return runProgram(kCurl, args, dir.path());
    }

    // An InfluxQL query's answer, parsed; timestamps in nanoseconds.
    nlohmann::json query(const std::string& text, const std::string& database = "kv52",
                         const std::vector<std::string>& login = {}) const
    {
        // -G moves the --data-urlencode parts into the URL of a GET, with the quotes and spaces of
        // the InfluxQL text escaped. epoch=ns makes the timestamps integers, which pointsIn()
        // needs for its keys; without it they come as date strings.
        std::vector<std::string> args = {"-sS",
                                         "-G",
                                         url("/query"),
                                         "--data-urlencode",
                                         "db=" + database,
                                         "--data-urlencode",
                                         "epoch=ns",
                                         "--data-urlencode",
                                         "q=" + text};
        // Extra curl arguments such as "-u" and the user with the password; with the default empty
        // list the request goes without a login.
        args.insert(args.end(), login.begin(), login.end());
        const ProgramRun run = curl(args);
        EXPECT_EQ(run.status, 0) << run.errors;
        // Exceptions are turned off, so an answer that is not JSON comes back as a discarded
        // value; a caller can tell by is_discarded().
        return nlohmann::json::parse(run.output, nullptr, false);
    }
    void createDatabase(const std::string& name, const std::vector<std::string>& login = {}) const
    {
        // Sent as a POST, since a statement that changes the server is not meant for the GET that
        // query() makes.
        std::vector<std::string> args = {"-sS", "-XPOST", url("/query"), "--data-urlencode",
                                         "q=CREATE DATABASE " + name};
        args.insert(args.end(), login.begin(), login.end());
        ASSERT_EQ(curl(args).status, 0);
    }

    // Every point of a database as its line-protocol text would give it.
    Points pointsIn(const std::string& database) const
    {
        // Turns the one table of SELECT * back into points. The server lists tags and fields alike
        // as columns, so the value's type tells them apart: text goes into the key as a tag, a
        // number into the fields. This holds as long as no point has a text field.
        Points points;
        const nlohmann::json answer = query("SELECT * FROM \"satbeep\"", database);
        // A database without such points answers with no "series" at all, which gives an empty map
        // and not an error.
        if (!answer["results"][0].contains("series"))
            return points;
        // Without GROUP BY the whole measurement comes as a single series, so the first one holds
        // all the rows.
        const nlohmann::json& series = answer["results"][0]["series"][0];
        for (const nlohmann::json& values : series["values"]) {
            std::string key = std::to_string(values[0].get<long long>());
            std::map<std::string, double> fields;
            // Column 0 is the time, already in the key. A point that lacks a tag or field found in
            // other points has null there, which matches neither branch and is left out, just as
            // the point's own line would not name it.
            for (std::size_t c = 1; c < series["columns"].size(); c++) {
                const std::string column = series["columns"][c];
                if (values[c].is_string())
                    key += "," + column + "=" + values[c].get<std::string>();
                else if (values[c].is_number())
                    fields[column] = values[c].get<double>();
            }
            // Time and tags together identify a point in InfluxDB, so no two rows share a key. An
            // example of a key: "1798107300000000000,record=row,station=DL0ABC".
            points[key] = fields;
        }
        return points;
    }

    // Holds the configuration, log and data folders of the server as well as the recordings and
    // output of the tools, which run with it as their working folder.
    TempDirectory dir;
    int port = 0;
    // The port of the server's top-level bind-address, apart from the HTTP one. It has to be free
    // too, though no test talks to it.
    int rpc = 0;
    // -1 while no server runs; stopServer() relies on it.
    pid_t server = -1;
    // Follows the last startServer(), so url() gives addresses for the server as it runs now. A
    // URL built before a change of scheme would be stale.
    std::string scheme = "http";
};

// The points of line-protocol text, keyed as pointsIn keys them (its tags
// are plain names here: no escapes).
Points pointsOf(const std::string& lines)
{
    // Splits each line at its first and last space: "satbeep,station=DL0ABC,record=row
    // temperature_c=21.5,n=3i 1798107300000000000" gives the key
    // "1798107300000000000,record=row,station=DL0ABC" and the fields n = 3 and temperature_c =
    // 21.5.
    Points points;
    std::istringstream in(lines);
    // The line feed at the end of the text makes no extra empty line in getline, so files can be
    // joined and passed as one. An empty line in the middle is not allowed: it has no measurement
    // for the sort below to step over.
    for (std::string line; std::getline(in, line);) {
        const std::size_t space = line.find(' ');
        const std::size_t last = line.rfind(' ');
        std::string key = line.substr(last + 1);
        std::istringstream tags(line.substr(0, space));
        std::vector<std::string> tagList;
        for (std::string tag; std::getline(tags, tag, ',');)
            tagList.push_back(tag);
        // The measurement stays first and the tags after it are put in order of name, as the
        // server orders its columns; otherwise the same point could get two different keys from
        // pointsIn() and from here.
        std::sort(tagList.begin() + 1, tagList.end());
        for (std::size_t t = 1; t < tagList.size(); t++)
            key += "," + tagList[t];
        std::map<std::string, double> fields;
        std::istringstream values(line.substr(space + 1, last - space - 1));
        for (std::string field; std::getline(values, field, ',');) {
            std::string value = field.substr(field.find('=') + 1);
            // An integer field is written with an i at its end. It is taken off so that integers
            // and decimals both become doubles, as pointsIn() reads them.
            if (value.ends_with('i'))
                value.pop_back();
            fields[field.substr(0, field.find('='))] = std::stod(value);
        }
        // A later line with the same time and tags replaces the earlier one's fields, so the map
        // can be smaller than the number of lines.
        points[key] = fields;
    }
    return points;
}

// The fenced sh block after `heading` in a page of docs/.
std::string shellBlock(const std::string& page, const std::string& heading)
{
    // Looks for the first sh fence anywhere after the heading, so a heading without a block of its
    // own yields the next section's. The 6 is the length of the opening fence with its line feed,
    // which is left out of the result. A missing heading or fence gives an empty text, which the
    // callers notice by searching it for a word they expect.
    const std::string text = readWholeFile(std::string(SATBEEP_DOCS_DIR) + "/" + page);
    const std::size_t at = text.find(heading);
    if (at == std::string::npos)
        return {};
    const std::size_t start = text.find("```sh\n", at);
    const std::size_t end = text.find("```\n", start + 6);
    return start == std::string::npos || end == std::string::npos ? "" : text.substr(start + 6, end - start - 6);
}

// Runs the page's commands as one script and then checks the database from three sides: the counts
// per kind of record, the points against the files the commands left, and the dashboard's queries.
// The steps build on each other, as the later ones read the kv52 database that the first script
// fills.
TEST_F(InfluxDb, TheDocumentedCommandsWriteEveryPointAndTheDashboardFindsThem)
{
    // The quick start's pass under the gqrx name the commands use.
    ASSERT_EQ(
        runProgram(SATBEEP_SYNTH_PROGRAM, {"--quiet", "--seed", "52", "gqrx_20261224_101500_145800000.wav"}, dir.path())
            .status,
        0);
    std::string commands = shellBlock("telemetry.md", "Into InfluxDB 1.x");
    ASSERT_NE(commands.find("curl"), std::string::npos) << commands;
    // Two replacements are needed because curl takes the address in its URL, while influx connects
    // to its default port unless told another.
    commands = replaceAll(commands, "localhost:8086", "127.0.0.1:" + std::to_string(port));
    commands = replaceAll(commands, "influx -execute", "influx -port " + std::to_string(port) + " -execute");
    // Put first in PATH, so that the bare program names in the page run the programs just built
    // and not installed ones.
    const std::string tools = std::filesystem::path(SATBEEP_CSV_PROGRAM).parent_path().string();
    // With set -e the script stops at the first command that fails and ends with its status;
    // without it only the last command's status would be seen below.
    writeWholeFile(dir.file("commands.sh"), "set -e\nPATH=" + tools + ":$PATH\n" + commands);
    const ProgramRun run = runProgram("/bin/sh", {"commands.sh"}, dir.path());
    ASSERT_EQ(run.status, 0) << commands << run.output << run.errors;

    // Every point of both files, rows and beeps.
    for (const auto& [file, record] : {std::pair<std::string, std::string>{"gqrx_20261224_101500_145800000.lp", "row"},
                                       {"gqrx_20261224_101500_145800000-beeps.lp", "beep"}}) {
        const std::string lines = readWholeFile(dir.file(file));
        // Each point is one line, so the line feeds count the points. The query below counts
        // temperature_c, which thus has to be in every one of them.
        const auto points = std::count(lines.begin(), lines.end(), '\n');
        ASSERT_GT(points, 5) << file;
        const nlohmann::json answer =
            query("SELECT count(\"temperature_c\") FROM \"satbeep\" WHERE \"record\" = '" + record + "'");
        ASSERT_FALSE(answer.is_discarded());
        // The row is the time followed by the count, hence index 1.
        EXPECT_EQ(answer["results"][0]["series"][0]["values"][0][1], points) << answer.dump();
    }
    // Written straight, by the commands of the next section: the same
    // points again, none added.
    std::string straight = shellBlock("telemetry.md", "Into Debian's InfluxDB 1.6, the quick start's pass");
    ASSERT_NE(straight.find("--influx"), std::string::npos) << straight;
    straight = replaceAll(straight, "localhost:8086", "127.0.0.1:" + std::to_string(port));
    straight = replaceAll(straight, "influx -execute", "influx -port " + std::to_string(port) + " -execute");
    // Taken before the second script, so that the comparison after it shows whether that one
    // changed anything. InfluxDB overwrites a point that has the same time and tags, so a repeated
    // write adds none only if the tool gives both exactly alike.
    const Points before = pointsIn("kv52");
    writeWholeFile(dir.file("straight.sh"), "set -e\nPATH=" + tools + ":$PATH\n" + straight);
    const ProgramRun again = runProgram("/bin/sh", {"straight.sh"}, dir.path());
    ASSERT_EQ(again.status, 0) << straight << again.output << again.errors;
    EXPECT_EQ(pointsIn("kv52"), before);
    // The two files are joined because rows and beeps go into the same measurement, where the
    // record tag keeps them apart.
    EXPECT_EQ(before, pointsOf(readWholeFile(dir.file("gqrx_20261224_101500_145800000.lp")) +
                               readWholeFile(dir.file("gqrx_20261224_101500_145800000-beeps.lp"))));

    // A beep's values as its line gives them.
    const nlohmann::json first = query("SELECT \"temperature_c\", \"snr_db\", \"station\" FROM \"satbeep\" WHERE "
                                       "\"record\" = 'beep' ORDER BY time LIMIT 1");
    const std::string beeps = readWholeFile(dir.file("gqrx_20261224_101500_145800000-beeps.lp"));
    std::smatch line;
    // Finds the first beep line, with the two fields side by side and snr_db the last before the
    // timestamp, as the closing space asks. The query above takes the earliest beep, so the file
    // has to begin with that one.
    ASSERT_TRUE(std::regex_search(beeps, line, std::regex("temperature_c=([-0-9.]+),snr_db=([-0-9.]+) ")));
    const nlohmann::json& values = first["results"][0]["series"][0]["values"][0];
    // Index 0 is the time; the selected columns follow in the order of the SELECT.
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
            // Stands in for the time range Grafana would fill in. It starts on the day of the
            // pass, whose recording is stamped 10:15 on 24 December 2026, so the beeps lie inside
            // it.
            text = replaceAll(text, "$timeFilter", "time > '2026-12-24T00:00:00Z'");
            text = replaceAll(text, "$station", "(DL0ABC)");
            const nlohmann::json answer = query(text);
            ASSERT_FALSE(answer.is_discarded()) << text;
            EXPECT_FALSE(answer["results"][0].contains("error")) << text << "\n" << answer.dump();
            ASSERT_TRUE(answer["results"][0].contains("series")) << text << "\n" << answer.dump();
            // A series has "tags" only when its query groups by them, so this also asks each panel
            // to group by station.
            EXPECT_EQ(answer["results"][0]["series"][0]["tags"]["station"], "DL0ABC") << text;
            EXPECT_FALSE(answer["results"][0]["series"][0]["values"].empty()) << text;
            queries++;
        }
    }
    // Keeps the loops from passing over an empty or renamed list without a check being made. A
    // query added to or taken from the dashboard changes this number.
    EXPECT_EQ(queries, 5);
}

// --influx from each tool: every point the tool writes in its influx form
// is in the database, with its timestamp, tags and fields.
TEST_F(InfluxDb, EveryToolWritesEachOfItsPointsWithItsTimeAndFields)
{
    const std::string name = "gqrx_20261224_101500_145800000.wav";
    std::filesystem::create_directory(dir.file("mission"));
    ASSERT_EQ(runProgram(SATBEEP_SYNTH_PROGRAM, {"--quiet", "--seed", "52", "mission/" + name}, dir.path()).status, 0);
    // A database for each run, so that points one tool leaves out cannot be hidden by the same
    // points from another.
    for (const char* database : {"rows", "beeps", "live", "history"})
        createDatabase(database);
    auto influx = [&](const std::string& database) { return url("/write?db=" + database); };
    const std::vector<std::string> csv = {"--format", "influx", "--station", "DL0ABC", "mission/" + name, "300", "12"};
    // Copied from the common arguments each time, so the --influx of the first run is not carried
    // into the second.
    std::vector<std::string> args = csv;
    args.insert(args.end(), {"--influx", influx("rows")});
    ProgramRun run = runProgram(SATBEEP_CSV_PROGRAM, args, dir.path());
    ASSERT_EQ(run.status, 0) << run.errors;
    args = csv;
    args.insert(args.end(), {"--beeps", "--influx", influx("beeps")});
    run = runProgram(SATBEEP_CSV_PROGRAM, args, dir.path());
    ASSERT_EQ(run.status, 0) << run.errors;
    const std::string rows = readWholeFile(dir.file("mission/gqrx_20261224_101500_145800000.lp"));
    const std::string beeps = readWholeFile(dir.file("mission/gqrx_20261224_101500_145800000-beeps.lp"));
    // Sizes are checked before the comparison, since two empty maps would be equal as well.
    ASSERT_GT(std::count(rows.begin(), rows.end(), '\n'), 300);
    ASSERT_EQ(std::count(beeps.begin(), beeps.end(), '\n'), 120);
    EXPECT_EQ(pointsIn("rows"), pointsOf(rows));
    EXPECT_EQ(pointsIn("beeps"), pointsOf(beeps));

    // The live tool's, as its standard output gives them.
    writeWholeFile(dir.file("live.sh"),
                   std::string(SATBEEP_LIVE_PROGRAM) +
                       " --format influx --start 2026-12-24T10:15:00Z --station DL0ABC --influx '" + influx("live") +
                       "' 300 12 < mission/" + name + " > live.lp\n");
    run = runProgram("/bin/sh", {"live.sh"}, dir.path());
    ASSERT_EQ(run.status, 0) << run.errors;
    const std::string live = readWholeFile(dir.file("live.lp"));
    ASSERT_GT(std::count(live.begin(), live.end(), '\n'), 300);
    EXPECT_EQ(pointsIn("live"), pointsOf(live));

    // The history's new beeps are satbeep-csv --beeps' points.
    run = runProgram(SATBEEP_HISTORY_PROGRAM,
                     {"--out", "out", "--station", "DL0ABC", "--influx", influx("history"), "300", "12", "mission"},
                     dir.path());
    ASSERT_EQ(run.status, 0) << run.errors;
    // The history ran over the same recording with the same rate and tone arguments, so the file
    // from the --beeps run serves as its expected result too.
    EXPECT_EQ(pointsIn("history"), pointsOf(beeps));
    // is_empty throws when the path does not exist, so the folder has to be there and have no
    // batch left in it.
    EXPECT_TRUE(std::filesystem::is_empty(dir.file("out/.satbeep-history/influx")));
}

// A server that goes away and comes back: the points found meanwhile wait
// and arrive, every one, in memory for the live tool and in the history's
// folder across runs of the history.
TEST_F(InfluxDb, AServerThatIsDownGetsEveryPointOnceItIsBack)
{
    ASSERT_EQ(runProgram(SATBEEP_SYNTH_PROGRAM,
                         {"--quiet", "--seed", "53", "--bits", "16", "--beeps", "24", "pass.wav"}, dir.path())
                  .status,
              0);
    const std::string audio = readWholeFile(dir.file("pass.wav"));
    createDatabase("kv52");
    std::filesystem::create_directory(dir.file("live"));
    LiveProcess live(
        {"--format", "influx", "--start", "2026-12-24T10:15:00Z", "--influx", url("/write?db=kv52"), "256", "9"},
        dir.file("live"));
    // The recording is fed in three parts: before the outage, during it and after it.
    const std::size_t third = audio.size() / 3;
    live.feed(audio.substr(0, third), 1);
    // Lines on standard output show that points were found from the first part; the pause after it
    // gives the writer time to send them before the server goes.
    ASSERT_TRUE(live.awaitLines(20));
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    stopServer();
    live.feed(audio.substr(third, third), 2);
    // Leaves the tool time to find points of the second part and fail to send them, without which
    // the line about the outage looked for below would not be written.
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    startServer();
    // Runs to the end of the text, so the one or two bytes a division by three may leave over are
    // fed as well: of 100 bytes the parts are 33, 33 and 34.
    live.feed(audio.substr(2 * third), 3);
    EXPECT_EQ(live.wait(), 0) << live.errors();
    // libcurl's own words for what failed.
    EXPECT_NE(
        live.errors().find("does not take points now (Failed to connect to 127.0.0.1 port " + std::to_string(port)),
        std::string::npos)
        << live.errors();
    // The address in the message has precision=ns although the option did not: the tool adds it,
    // and reports the URL it really uses.
    EXPECT_NE(
        live.errors().find("satbeep-live: InfluxDB at " + url("/write?db=kv52&precision=ns") + " takes points again\n"),
        std::string::npos)
        << live.errors();
    // What the tool printed is the measure here, so points from all three parts have to be in the
    // database, those found during the outage included.
    EXPECT_EQ(pointsIn("kv52"), pointsOf(live.received()));

    // The history: down, its points kept and the run ending in a line; back,
    // the next run sends them without decoding anything again.
    std::filesystem::create_directory(dir.file("mission"));
    ASSERT_EQ(runProgram(SATBEEP_SYNTH_PROGRAM,
                         {"--quiet", "--seed", "54", "--beeps", "6", "mission/gqrx_20261225_101500_145800000.wav"},
                         dir.path())
                  .status,
              0);
    // Made while the server still runs, as the database must be there when the second run of the
    // history sends its points.
    createDatabase("history");
    stopServer();
    const std::vector<std::string> history = {"--out", "out", "--influx", url("/write?db=history"),
                                              "256",   "9",   "mission"};
    ProgramRun run = runProgram(SATBEEP_HISTORY_PROGRAM, history, dir.path());
    // The run counts as failed though the beeps themselves were decoded: the status tells a caller
    // that points are still waiting.
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.errors.find("satbeep-history: 6 of the new beeps' points are not written to InfluxDB yet: they "
                              "wait in out/.satbeep-history/influx/ for the next run\n"),
              std::string::npos)
        << run.errors;
    startServer();
    run = runProgram(SATBEEP_HISTORY_PROGRAM, history, dir.path());
    EXPECT_EQ(run.status, 0) << run.errors;
    // "0 decoded now" shows that the second run took the recording's beeps from what the first one
    // kept.
    EXPECT_EQ(run.output, "out/history-beeps.csv: 6 beeps from 1 recordings (0 decoded now)\n");
    // Run without --influx, only to get a file with the points the history should have sent.
    const ProgramRun csv = runProgram(
        SATBEEP_CSV_PROGRAM,
        {"--beeps", "--format", "influx", "mission/gqrx_20261225_101500_145800000.wav", "256", "9"}, dir.path());
    ASSERT_EQ(csv.status, 0) << csv.errors;
    EXPECT_EQ(pointsIn("history"),
              pointsOf(readWholeFile(dir.file("mission/gqrx_20261225_101500_145800000-beeps.lp"))));
    EXPECT_TRUE(std::filesystem::is_empty(dir.file("out/.satbeep-history/influx")));
}

// A wrong database, login or point is refused in one line naming the
// server's answer (never the password), status 1, before anything is
// decoded where it can be seen then.
TEST_F(InfluxDb, AWrongDatabaseLoginOrPointIsRefusedInALine)
{
    // SetUp has started a server that asks for no login, so it is replaced by one that does, on
    // the same port.
    stopServer();
    startServer(true);
    const std::vector<std::string> admin = {"-u", "admin:right-one"};
    // Must be the first request: while a server with logins turned on has no user yet, it lets
    // just this creation of an admin through without one.
    ASSERT_EQ(curl({"-sS", "-XPOST", url("/query"), "--data-urlencode",
                    "q=CREATE USER admin WITH PASSWORD 'right-one' WITH ALL PRIVILEGES"})
                  .status,
              0);
    createDatabase("kv52", admin);
    ASSERT_EQ(
        runProgram(SATBEEP_SYNTH_PROGRAM, {"--quiet", "--seed", "52", "gqrx_20261224_101500_145800000.wav"}, dir.path())
            .status,
        0);
    // The line feed at the end of the file must not count as part of the password: the first case
    // below uses this file and has to get past the login to be told of the missing database.
    writeWholeFile(dir.file("password"), "right-one\n");
    writeWholeFile(dir.file("wrong"), "wrong-one\n");
    const std::string write = url("/write?db=kv52&precision=ns");
    // Three refusals at different points: a right login with an unknown database, a wrong
    // password, and no login at all. Each line names the source of the login where one was given.
    for (const auto& [args, line] : std::vector<std::pair<std::vector<std::string>, std::string>>{
             {{"--influx", url("/write?db=nope"), "--influx-user", "admin", "--influx-password-file", "password"},
              "InfluxDB at " + url("/write?db=nope&precision=ns") +
                  " refused the points (404): database not found: "
                  "\"nope\""},
             {{"--influx", url("/write?db=kv52"), "--influx-user", "admin", "--influx-password-file", "wrong"},
              "InfluxDB at " + write +
                  " refused the login of --influx-user admin with the password from --influx-password-file wrong "
                  "(401): authorization failed"},
             {{"--influx", url("/write?db=kv52")},
              "InfluxDB at " + write + " refused no login (401): unable to parse authentication credentials"},
         }) {
        std::vector<std::string> all = {"gqrx_20261224_101500_145800000.wav", "300", "12"};
        all.insert(all.end(), args.begin(), args.end());
        const ProgramRun run = runProgram(SATBEEP_CSV_PROGRAM, all, dir.path());
        EXPECT_EQ(run.status, 1) << line;
        // The whole of the error output is compared, so a second message or a retry notice would
        // fail the test, not just a wrong wording.
        EXPECT_EQ(run.errors,
                  "satbeep-csv: start 2026-12-24T10:15:00Z, from the file name (gqrx)\nsatbeep-csv: " + line + "\n");
        EXPECT_EQ(run.errors.find("right-one"), std::string::npos);
        // No output file may exist, which shows that the refusal came before the recording was
        // worked on.
        EXPECT_FALSE(std::filesystem::exists(dir.file("gqrx_20261224_101500_145800000.csv"))) << line;
    }
    // A point the database cannot take (a field of another type in the same
    // shard, that of the pass's week): the line
    // after the run, the records still in the file.
    ASSERT_EQ(curl({"-sS", "-u", "admin:right-one", "-XPOST", url("/write?db=kv52"), "--data-binary",
                    "satbeep,record=row,recording=gqrx_20261224_101500_145800000.wav temperature_c=\"warm\" "
                    "1798107300000000000"})
                  .status,
              0);
    // The tool inherits the variable from this process. It is removed right after the run, or the
    // later runs and tests in this process would get a password they did not ask for.
    setenv("SATBEEP_INFLUX_PASSWORD", "right-one", 1);
    const ProgramRun run = runProgram(SATBEEP_CSV_PROGRAM,
                                      {"gqrx_20261224_101500_145800000.wav", "300", "12", "--influx",
                                       url("/write?db=kv52"), "--influx-user", "admin"},
                                      dir.path());
    unsetenv("SATBEEP_INFLUX_PASSWORD");
    EXPECT_EQ(run.status, 1);
    // Only searched for, not compared whole, because the server goes on after these words with
    // details of the conflict.
    EXPECT_NE(run.errors.find("satbeep-csv: InfluxDB at " + write +
                              " refused the points (400): partial write: field "
                              "type conflict"),
              std::string::npos)
        << run.errors;
    EXPECT_EQ(run.errors.find("right-one"), std::string::npos);
    // Unlike the cases above, this refusal can only come once real points are sent, so the run has
    // already written its records.
    EXPECT_TRUE(std::filesystem::exists(dir.file("gqrx_20261224_101500_145800000.csv")));
}

// HTTPS: the server's certificate checked against --influx-cafile; one
// the CAs do not sign is refused in a line naming the file.
TEST_F(InfluxDb, HttpsChecksTheServerAgainstTheCaFile)
{
    if (access("/usr/bin/openssl", X_OK) != 0)
        GTEST_SKIP() << "no openssl here (Debian: openssl)";
    // Has to come before the restart: the configuration names server.pem and server.key, and
    // curl() reads ca.crt from the same folder.
    ASSERT_TRUE(makeTestCertificates(dir.path(), "server.pem"));
    stopServer();
    // Without logins but with HTTPS. From here url() gives https addresses, so the argument list
    // below must be built after this call.
    startServer(false, true);
    createDatabase("kv52");
    ASSERT_EQ(runProgram(SATBEEP_SYNTH_PROGRAM,
                         {"--quiet", "--seed", "52", "--beeps", "6", "gqrx_20261224_101500_145800000.wav"}, dir.path())
                  .status,
              0);
    const std::vector<std::string> csv = {
        "--format", "influx", "gqrx_20261224_101500_145800000.wav", "300", "12", "--influx", url("/write?db=kv52")};
    std::vector<std::string> args = csv;
    args.insert(args.end(), {"--influx-cafile", "ca.crt"});
    ProgramRun run = runProgram(SATBEEP_CSV_PROGRAM, args, dir.path());
    ASSERT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(pointsIn("kv52"), pointsOf(readWholeFile(dir.file("gqrx_20261224_101500_145800000.lp"))));
    // First a CA that did not sign the server's certificate, then no CA file at all, where the
    // system's own list is used and the message has no file to name.
    for (const auto& [cafile, named] : std::vector<std::pair<std::string, std::string>>{
             {"other.crt", " (--influx-cafile other.crt)\n"}, {"", "\n"}}) {
        args = csv;
        if (!cafile.empty())
            args.insert(args.end(), {"--influx-cafile", cafile});
        run = runProgram(SATBEEP_CSV_PROGRAM, args, dir.path());
        EXPECT_EQ(run.status, 1) << cafile;
        // The reason after the colon differs between the two cases, so only the part up to it is
        // fixed.
        const std::string start = "satbeep-csv: InfluxDB at " + url("/write?db=kv52&precision=ns") +
                                  " cannot be written to: SSL certificate problem: ";
        EXPECT_NE(run.errors.find(start), std::string::npos) << run.errors;
        EXPECT_TRUE(run.errors.ends_with(named)) << run.errors;
    }
}

// The 2.x API, which Debian's InfluxDB 1.6 does not answer: the requests a
// listener of the test gets carry the path, the token and every point once,
// in order, the batch a 503 turned away sent again after its Retry-After.
TEST(InfluxV2, TheRequestsCarryThePathTheTokenAndEveryPointOnce)
{
    TempDirectory dir;
    ASSERT_EQ(
        runProgram(SATBEEP_SYNTH_PROGRAM, {"--quiet", "--seed", "52", "gqrx_20261224_101500_145800000.wav"}, dir.path())
            .status,
        0);
    // The answers go out in the order of the requests: 204 to the opening one, 503 to the first
    // batch, and 204 to whatever follows once the script is used up. The header text brings its
    // own CR LF because the listener puts it into the answer as it stands.
    HttpListener server(
        {{204, "", ""}, {503, "Retry-After: 1\r\n", "{\"code\":\"unavailable\",\"message\":\"busy\"}"}});
    // The port stays 0 when the listener could not bind or listen.
    ASSERT_GT(server.port(), 0);
    const std::string target = "/api/v2/write?org=kv52&bucket=passes&precision=ns";
    setenv("SATBEEP_INFLUX_TOKEN", "t0ken-kept-secret", 1);
    const ProgramRun run =
        runProgram(SATBEEP_CSV_PROGRAM,
                   {"--format", "influx", "gqrx_20261224_101500_145800000.wav", "300", "12", "--influx",
                    "http://127.0.0.1:" + std::to_string(server.port()) + "/api/v2/write?org=kv52&bucket=passes"},
                   dir.path());
    unsetenv("SATBEEP_INFLUX_TOKEN");
    ASSERT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(run.errors.find("t0ken"), std::string::npos) << run.errors;
    EXPECT_NE(run.errors.find("does not take points now (it answers (503): busy): they wait, in order, in memory"),
              std::string::npos)
        << run.errors;
    const std::vector<HttpRequest> requests = server.requests();
    // At least three: the opening request, the batch that is turned away and the same batch again.
    ASSERT_GE(requests.size(), 3u);
    std::string written;
    for (const HttpRequest& r : requests) {
        EXPECT_EQ(r.method, "POST");
        EXPECT_EQ(r.target, target);
        EXPECT_EQ(r.headers.at("authorization"), "Token t0ken-kept-secret");
        EXPECT_EQ(r.headers.at("content-type"), "text/plain; charset=utf-8");
        // Only bodies answered with 204 count as written; adding the one turned away would put its
        // points in twice.
        if (r.answered == 204)
            written += r.body;
    }
    EXPECT_EQ(requests[0].body, "");  // the first asks whether writes are taken
    // The batch has to come back byte for byte, with no newer points joined to it.
    EXPECT_EQ(requests[1].body, requests[2].body);
    EXPECT_EQ(written, readWholeFile(dir.file("gqrx_20261224_101500_145800000.lp")));
}

// A 2.x write to the test's listener, with a token.
InfluxSettings listenerSettings(const HttpListener& server)
{
    InfluxSettings settings;
    EXPECT_EQ(
        parseInfluxUrl("http://127.0.0.1:" + std::to_string(server.port()) + "/api/v2/write?org=o&bucket=b", settings),
        "");
    settings.secret = "t";
    return settings;
}

// Batches of at most 5000 points, in order.
TEST(InfluxV2, BatchesHoldAtMost5000Points)
{
    HttpListener server;
    const InfluxSettings settings = listenerSettings(server);
    // Declared after the listener and therefore destroyed before it, so the server is still there
    // while the writer ends.
    InfluxWriter writer("test", settings);
    ASSERT_EQ(writer.start(), "");
    std::string all;
    // 12001 points make two full batches and a rest: 5000 + 5000 + 2001. Value and timestamp both
    // count up, so a lost, repeated or swapped point changes the text compared at the end.
    for (int i = 0; i < 12001; i++) {
        const std::string point = "m v=" + std::to_string(i) + "i " + std::to_string(i) + "\n";
        writer.add(point);
        all += point;
    }
    // Done as soon as the server has them all, not at the end of the time.
    const auto began = std::chrono::steady_clock::now();
    // The argument is the longest wait in seconds; the result is the number of points still not
    // written.
    EXPECT_EQ(writer.finish(60), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(30));
    const std::vector<HttpRequest> requests = server.requests();
    // The opening request of start() and three batches.
    ASSERT_EQ(requests.size(), 4u);
    std::string written;
    // Starts at 1 because request 0 is the opening one, which has no points.
    for (std::size_t r = 1; r < requests.size(); r++) {
        EXPECT_EQ(std::count(requests[r].body.begin(), requests[r].body.end(), '\n'), r < 3 ? 5000 : 2001) << r;
        written += requests[r].body;
    }
    EXPECT_EQ(written, all);
}

// An outage waited out as the server asks: a second, then its Retry-After,
// then the batch again, once.
TEST(InfluxV2, AnOutageIsWaitedOutAsTheServerAsks)
{
    // One answer for each request expected: the opening one, the batch refused without a hint, the
    // batch refused with a wait of three seconds, and the batch taken.
    HttpListener server({{204, "", ""}, {503, "", ""}, {503, "Retry-After: 3\r\n", ""}, {204, "", ""}});
    const InfluxSettings settings = listenerSettings(server);
    InfluxWriter writer("test", settings);
    ASSERT_EQ(writer.start(), "");
    writer.add("m v=1i 1\n");
    // The 20 seconds have to cover both waits, about four seconds together; with less the point
    // would be counted as left over.
    EXPECT_EQ(writer.finish(20), 0);
    const std::vector<HttpRequest> r = server.requests();
    ASSERT_EQ(r.size(), 4u);
    // The times are taken when a request has fully arrived, and the waits of one and three seconds
    // are checked with 100 ms to spare.
    EXPECT_GE(r[2].at - r[1].at, std::chrono::milliseconds(900));
    EXPECT_GE(r[3].at - r[2].at, std::chrono::milliseconds(2900));
    EXPECT_EQ(r[3].body, "m v=1i 1\n");
}

// A server that takes a request and never answers: the end of the run waits
// its time, and the writer then ends the request at once.
TEST(InfluxV2, ARequestNeverAnsweredEndsWithTheWriter)
{
    // Status 0 makes the listener hold the connection open without a word until it is destroyed
    // itself.
    HttpListener server({{204, "", ""}, {0, "", ""}});
    const InfluxSettings settings = listenerSettings(server);
    // The clock runs over the inner block, so it covers the writer's destructor as well as
    // finish(). The listener lives on outside the block: it cannot be its closing of the
    // connection that frees the writer.
    const auto began = std::chrono::steady_clock::now();
    {
        InfluxWriter writer("test", settings);
        ASSERT_EQ(writer.start(), "");
        writer.add("m v=1i 1\n");
        // After 1.5 seconds the one point is still without an answer and is reported as not
        // written.
        EXPECT_EQ(writer.finish(1.5), 1);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(15));
}

// What the first request's answer says of the settings: a refusal in a line
// naming the login's source, or none.
TEST(InfluxV2, TheFirstAnswerRefusesAWrongTokenOrBucket)
{
    TempDirectory dir;
    ASSERT_EQ(runProgram(SATBEEP_SYNTH_PROGRAM,
                         {"--quiet", "--seed", "52", "--beeps", "3", "gqrx_20261224_101500_145800000.wav"}, dir.path())
                  .status,
              0);
    // An empty last entry means that the run must go through. That is the 400 case: the opening
    // request carries no points, so a server that complains of just this has accepted the token
    // and the bucket.
    for (const auto& [status, body, line] : std::vector<std::tuple<int, std::string, std::string>>{
             {401, "{\"code\":\"unauthorized\",\"message\":\"unauthorized access\"}",
              " refused the token from SATBEEP_INFLUX_TOKEN (401): unauthorized access"},
             {403, "{\"message\":\"insufficient permissions for write\"}",
              " refused the token from SATBEEP_INFLUX_TOKEN (403): insufficient permissions for write"},
             {404, "{\"code\":\"not found\",\"message\":\"bucket \\\"passes\\\" not found\"}",
              " refused the points (404): bucket \"passes\" not found"},
             {400, "{\"message\":\"writing requires points\"}", ""},
         }) {
        // A new listener for each case, as the script has only the one answer for the opening
        // request; the requests after it get 204. Its port is new as well, which is why the URL is
        // built inside the loop.
        HttpListener server({{status, "", body}});
        const std::string url =
            "http://127.0.0.1:" + std::to_string(server.port()) + "/api/v2/write?org=kv52&bucket=passes";
        setenv("SATBEEP_INFLUX_TOKEN", "t0ken", 1);
        const ProgramRun run = runProgram(
            SATBEEP_CSV_PROGRAM, {"gqrx_20261224_101500_145800000.wav", "300", "12", "--influx", url}, dir.path());
        unsetenv("SATBEEP_INFLUX_TOKEN");
        const std::string start = "satbeep-csv: start 2026-12-24T10:15:00Z, from the file name (gqrx)\n";
        if (line.empty()) {
            // Besides the usual line on the start time nothing may be printed: the 400 is not to
            // be reported.
            EXPECT_EQ(run.status, 0) << run.errors;
            EXPECT_EQ(run.errors, start);
        } else {
            EXPECT_EQ(run.status, 1) << line;
            EXPECT_EQ(run.errors, start + "satbeep-csv: InfluxDB at " + url + "&precision=ns" + line + "\n");
        }
    }
}

// The URLs and options taken, and those refused with why.
TEST(InfluxOptions, TakeWriteUrlsOfBothApisAndNoSecretOnTheCommandLine)
{
    // precision=ns is added at the end where it is missing and not added twice where it is given.
    // The path alone decides between the two APIs, and a prefix before /write is kept.
    for (const auto& [url, expected, v2] : std::vector<std::tuple<std::string, std::string, bool>>{
             {"http://h:8086/write?db=kv52", "http://h:8086/write?db=kv52&precision=ns", false},
             {"https://h/influx/write?db=kv52&rp=week&precision=ns",
              "https://h/influx/write?db=kv52&rp=week&precision=ns", false},
             {"http://h:8086/api/v2/write?org=o&bucket=b", "http://h:8086/api/v2/write?org=o&bucket=b&precision=ns",
              true},
             {"http://h:8086/api/v2/write?orgID=1&bucket=b", "http://h:8086/api/v2/write?orgID=1&bucket=b&precision=ns",
              true},
         }) {
        InfluxSettings s;
        EXPECT_EQ(parseInfluxUrl(url, s), "") << url;
        EXPECT_EQ(s.url, expected);
        EXPECT_EQ(s.v2, v2) << url;
    }
    // The reasons come without the option's name, which the tools put in front, as the last case
    // of the next table shows. Parameters are checked wherever they stand: the precision=s between
    // two others is found too.
    for (const auto& [url, why] : std::vector<std::pair<std::string, std::string>>{
             {"ftp://h/write?db=a", "takes an http:// or https:// URL"},
             {"http:///write?db=a", "names no server"},
             {"http://u:p@h/write?db=a", "takes no login in the URL: a password never goes on the command line (see "
                                         "--help)"},
             {"http://h:8086", "needs the write path: /write?db=DB (1.x) or /api/v2/write?org=ORG&bucket=BUCKET (2.x)"},
             {"http://h/query?db=a", "needs the write path: /write?db=DB (1.x) or /api/v2/write?org=ORG&bucket=BUCKET "
                                     "(2.x)"},
             {"http://h/write", "needs db=DB, the database"},
             {"http://h/write?db=", "needs db=DB, the database"},
             {"http://h/write?db=a&p=secret", "takes no p= in the URL: a login never goes on the command line (see "
                                              "--help)"},
             {"http://h/write?db=a&u=me", "takes no u= in the URL: a login never goes on the command line (see "
                                          "--help)"},
             {"http://h/api/v2/write?org=o", "needs bucket= (and org=ORG) for the 2.x API"},
             {"http://h/api/v2/write?bucket=b", "needs org=ORG (or orgID=ID) for the 2.x API"},
             {"http://h/write?db=a&precision=s", "writes points stamped in nanoseconds: leave precision out or give "
                                                 "precision=ns, not 's'"},
             {"http://h/write?rp=a&precision=s&db=x", "writes points stamped in nanoseconds: leave precision out or "
                                                      "give precision=ns, not 's'"},
             {"http://h/write?db=a b", "takes a URL without spaces, control characters or '#'"},
             {"http://h/write?db=a#x", "takes a URL without spaces, control characters or '#'"},
         }) {
        InfluxSettings s;
        EXPECT_EQ(parseInfluxUrl(url, s), why) << url;
    }
    TempDirectory dir;
    // No pass.wav is ever made in this folder, so the exact lines also show that the options are
    // checked before the recording is opened. The file "t" does not exist either: its case is
    // refused for the kind of server, not for a file that cannot be read.
    for (const auto& [args, line] : std::vector<std::pair<std::vector<std::string>, std::string>>{
             {{"--influx-password", "x"},
              "--influx-password is no option: a secret never goes on the command line; "
              "set SATBEEP_INFLUX_PASSWORD or SATBEEP_INFLUX_TOKEN, or give "
              "--influx-password-file FILE"},
             {{"--influx-token=x"},
              "--influx-token is no option: a secret never goes on the command line; set "
              "SATBEEP_INFLUX_PASSWORD or SATBEEP_INFLUX_TOKEN, or give --influx-token-file FILE"},
             {{"--influx-user", "me"}, "--influx-user goes with --influx URL (see --help)"},
             {{"--influx", "http://h/write?db=a", "--influx-password-file", "missing"},
              "--influx-password-file: cannot read missing: No such file or directory"},
             {{"--influx", "http://h/write?db=a", "--influx-token-file", "t"},
              "--influx-token-file is for a 2.x server's URL; this 1.x one takes --influx-password-file"},
             {{"--influx", "http://h/api/v2/write?org=o&bucket=b"},
              "--influx with a 2.x URL needs a token: set SATBEEP_INFLUX_TOKEN or give --influx-token-file FILE"},
             {{"--influx", "http://h/api/v2/write?org=o&bucket=b", "--influx-user", "me"},
              "--influx-user is for a 1.x server: a 2.x one takes a token alone"},
             {{"--influx", "http://h/write?db=a&precision=ms"},
              "--influx writes points stamped in nanoseconds: leave precision out or give precision=ns, not 'ms'"},
         }) {
        std::vector<std::string> all = args;
        // The options come before the recording and the two numbers here, while other tests put
        // them after; both orders have to work.
        all.insert(all.end(), {"pass.wav", "256", "12"});
        const ProgramRun run = runProgram(SATBEEP_CSV_PROGRAM, all, dir.path());
        EXPECT_EQ(run.status, 1) << line;
        EXPECT_EQ(run.errors, "satbeep-csv: " + line + "\n");
    }
    // A password without a user, from the environment.
    setenv("SATBEEP_INFLUX_PASSWORD", "pw", 1);
    // The recording is missing here as well, so the complaint about the user comes first.
    const ProgramRun run =
        runProgram(SATBEEP_CSV_PROGRAM, {"--influx", "http://h/write?db=a", "pass.wav", "256", "12"}, dir.path());
    unsetenv("SATBEEP_INFLUX_PASSWORD");
    EXPECT_EQ(run.errors, "satbeep-csv: an InfluxDB password needs --influx-user\n");
    // A batch the history kept that cannot be read back ends its run before
    // anything is sent.
    std::filesystem::create_directory(dir.file("r"));
    ASSERT_EQ(
        runProgram(SATBEEP_SYNTH_PROGRAM, {"--quiet", "--seed", "1", "--beeps", "2", "r/a.wav"}, dir.path()).status, 0);
    // A folder under the name of a kept batch can be listed like one but not read as a file, and
    // this fails for every user, root included, which a file without read permission would not.
    std::filesystem::create_directories(dir.file("out/.satbeep-history/influx/00000000000000000001.lp"));
    // The address is never reached: the output below has no word of a failed connection, only of
    // the batch.
    const ProgramRun kept =
        runProgram(SATBEEP_HISTORY_PROGRAM,
                   {"--out", "out", "--influx", "http://127.0.0.1:1/write?db=x", "256", "9", "r"}, dir.path());
    EXPECT_EQ(kept.status, 1);
    EXPECT_EQ(kept.errors, "satbeep-history: cannot read the points kept for InfluxDB in "
                           "out/.satbeep-history/influx/00000000000000000001.lp: Is a directory\n");
    // The live tool needs its start for the points' timestamps.
    const ProgramRun live =
        runProgram(SATBEEP_LIVE_PROGRAM, {"--influx", "http://h/write?db=a", "256", "12"}, dir.path());
    EXPECT_EQ(live.status, 1);
    EXPECT_EQ(live.errors,
              "satbeep-live: --influx needs the UTC time of the first sample (give --start TIME or --start now)\n");
}

}  // namespace
