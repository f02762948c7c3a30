/*
 * Queues points in batches and posts them over HTTP, oldest first, from a background thread. add()
 * fills one batch, seal() moves it to the queue and, with a folder, into a file, and run() posts
 * the front batch and removes it once the server has dealt with it. The queue and the flags are
 * shared under State::lock, with `changed` waking both the thread and finish(). start() comes
 * before the first add(), so that batches of earlier runs stay ahead and their file numbers are
 * not used again.
 */
#include "influx_writer.h"

#include <curl/curl.h>
#include <nlohmann/json.hpp>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kBatchPoints = 5000;
constexpr auto kBatchAge = std::chrono::seconds(1);
constexpr int kLongestBackoffSeconds = 8;

// A batch sealed for sending, and the file it waits in (empty: memory).
struct Batch {
    std::string body;
    std::size_t points = 0;
    std::string file;
};

// What one request came to.
struct Answer {
    // Taken removes the batch, Later keeps it for another try, and Refused stops the sending for
    // good.
    enum Kind { Taken, Later, Refused } kind = Taken;
    std::string why;         // for Later and Refused
    long retryAfter = 0;     // seconds the server asked to wait, 0 for none
    bool dropBatch = false;  // the server read the batch and wrote what it could
};

// libcurl takes any return value other than the size it passed as a write error, so the full size
// is returned even when text is cut. With 4000 bytes held and 200 arriving, 96 are kept.
std::size_t keepAnswer(char* data, std::size_t size, std::size_t count, void* body)
{
    std::string& text = *static_cast<std::string*>(body);
    // An answer's message is short; a long one is cut.
    text.append(data,
                std::min(size * count, static_cast<std::size_t>(4096) - std::min<std::size_t>(text.size(), 4096)));
    return size * count;
}

// The server's message in one line: the "error" (1.x) or "message" (2.x) of
// its JSON answer, else its text.
std::string serverMessage(const std::string& body)
{
    std::string message = body;
    // With exceptions off, text that is not JSON gives a discarded value, which is no object, so
    // the raw body stays the message.
    const nlohmann::json answer = nlohmann::json::parse(body, nullptr, false);
    if (answer.is_object()) {
        for (const char* key : {"error", "message"}) {
            if (answer.contains(key) && answer[key].is_string()) {
                message = answer[key].get<std::string>();
                break;
            }
        }
    }
    for (char& c : message) {
        if (static_cast<unsigned char>(c) < ' ')
            c = ' ';
    }
    while (!message.empty() && message.back() == ' ')
        message.pop_back();
    if (message.size() > 300)
        message = message.substr(0, 300) + "...";
    return message.empty() ? "no message" : message;
}

// Failures of the way to the server, which pass; the others (TLS, a bad URL)
// are mistakes of the settings.
bool passes(CURLcode code)
{
    switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
        return true;
    default:
        return false;
    }
}

}  // namespace

struct InfluxWriter::State {
    State(const char* p, InfluxSettings s, std::string f) : program(p), settings(std::move(s)), folder(std::move(f)) {}

    const char* program;
    InfluxSettings settings;
    std::string folder;

    // The handle, the headers and curlError are used without the lock: by start() before the
    // thread exists, then by the thread alone, and by the destructor after the join.
    CURL* curl = nullptr;
    curl_slist* headers = nullptr;
    char curlError[CURL_ERROR_SIZE] = {};

    mutable std::mutex lock;
    // Waited on from both sides: the thread waits for points, finish() for an empty queue or a
    // refusal. Hence notify_all.
    std::condition_variable changed;
    std::deque<Batch> batches;
    std::string filling;
    std::size_t fillingPoints = 0;
    // Means something only while fillingPoints is above 0.
    Clock::time_point fillingSince;
    unsigned long long nextFile = 1;
    std::string keepFailure;  // a batch that could not be kept in the folder
    std::string refusal;
    bool stopping = false;
    bool sending = false;  // a request is out
    bool down = false;     // the last request did not get through
    int backoff = 1;
    Clock::time_point retryAt;
    std::thread thread;

    Answer post(const std::string& body);
    // An abandoned request ends as soon as the writer is stopped.
    static int stopWhenAsked(void* state, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
    {
        auto* s = static_cast<State*>(state);
        // libcurl calls this during post(), so post() must run without the lock held: the mutex is
        // not recursive and would deadlock. A nonzero return ends the request with
        // CURLE_ABORTED_BY_CALLBACK.
        std::lock_guard<std::mutex> hold(s->lock);
        return s->stopping ? 1 : 0;
    }
    void seal();
    void run();
    std::string fileName(unsigned long long number) const
    {
        char name[32];
        // Twenty digits hold any 64-bit number, and the leading zeros make the order of names the
        // order of numbers, which start() relies on when it sorts. With ".lp" a name is 23
        // characters.
        std::snprintf(name, sizeof name, "%020llu.lp", number);
        return folder + "/" + name;
    }
};

Answer InfluxWriter::State::post(const std::string& body)
{
    std::string answer;
    // libcurl keeps only the pointer, so body must live until curl_easy_perform returns. The
    // explicit size makes an empty body a valid POST.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer);
    // libcurl may fail without writing to the buffer, and the text of an earlier failure would
    // then be reported.
    curlError[0] = '\0';
    const CURLcode code = curl_easy_perform(curl);
    const std::string where = "InfluxDB at " + settings.url;
    if (code != CURLE_OK) {
        const std::string why = curlError[0] != '\0' ? curlError : curl_easy_strerror(code);
        if (code == CURLE_ABORTED_BY_CALLBACK || passes(code))
            return {Answer::Later, why, 0, false};
        return {Answer::Refused,
                where + " cannot be written to: " + why +
                    (settings.caFile.empty() ? "" : " (--influx-cafile " + settings.caFile + ")"),
                0, false};
    }
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    if (status >= 200 && status < 300)
        return {Answer::Taken, {}, 0, false};
    const std::string message = serverMessage(answer);
    const std::string said = " (" + std::to_string(status) + "): " + message;
    // 429 and 408 are 4xx but pass with time, so they count as trouble and not as refusals. A
    // Retry-After of 300 is cut to 60 seconds; without the header wait stays 0 and run() uses its
    // own backoff.
    if (status >= 500 || status == 429 || status == 408) {
        curl_off_t wait = 0;
        curl_easy_getinfo(curl, CURLINFO_RETRY_AFTER, &wait);
        return {Answer::Later, "it answers" + said, static_cast<long>(std::clamp<curl_off_t>(wait, 0, 60)), false};
    }
    if (status == 401 || status == 403) {
        const std::string login =
            settings.v2 ? "the token" + (settings.secretFrom.empty() ? "" : " from " + settings.secretFrom)
                        : (settings.user.empty()
                               ? std::string("no login")
                               : "the login of --influx-user " + settings.user +
                                     (settings.secretFrom.empty() ? " without a password"
                                                                  : " with the password from " + settings.secretFrom));
        return {Answer::Refused, where + " refused " + login + said, 0, false};
    }
    // A bad point: the server wrote the others of its batch.
    return {Answer::Refused, where + " refused the points" + said, 0, status == 400};
}

// The caller holds the lock. An empty batch is neither queued nor given a file number.
void InfluxWriter::State::seal()
{
    if (fillingPoints == 0)
        return;
    Batch batch{std::move(filling), fillingPoints, {}};
    // A moved-from string has an unspecified value, so it is cleared before the next point is
    // appended.
    filling.clear();
    fillingPoints = 0;
    if (!folder.empty()) {
        const std::string name = fileName(nextFile++);
        // Written under another name and then renamed, so that a process ending midway leaves no
        // half batch under a ".lp" name. start() passes over the part because its name does not
        // fit.
        const std::string part = name + ".part" + std::to_string(getpid());
        std::ofstream out(part, std::ios::binary);
        out.write(batch.body.data(), static_cast<std::streamsize>(batch.body.size()));
        out.close();
        std::error_code error;
        // Checked after close(), so that it covers the opening, the writing and the last flush.
        // The batch is queued all the same, without a file: it still goes to the server in this
        // run.
        if (out.fail()) {
            std::filesystem::remove(part, error);
            keepFailure = "the points for InfluxDB could not be kept in " + folder + " (" + name +
                          "): a restart now would lose them";
        } else {
            std::filesystem::rename(part, name, error);
            if (error)
                keepFailure = "the points for InfluxDB could not be kept in " + folder + ": " + error.message();
            else
                batch.file = name;
        }
    }
    batches.push_back(std::move(batch));
    changed.notify_all();
}

// Holds the lock except while it waits or posts. Each pass checks everything afresh, so a spurious
// wakeup does no harm.
void InfluxWriter::State::run()
{
    std::unique_lock<std::mutex> hold(lock);
    while (!stopping) {
        const Clock::time_point now = Clock::now();
        // Comes before the checks on refusal and retry, so that points are sealed, and with a
        // folder reach their file, even while nothing can be sent.
        if (fillingPoints > 0 && now - fillingSince >= kBatchAge)
            seal();
        if (!refusal.empty() || batches.empty() || now < retryAt) {
            // max() stands for no deadline. With points 0.3 s old and a retry due in 4 s, the
            // thread wakes after 0.7 s to seal them, then waits for the retry.
            Clock::time_point wake = Clock::time_point::max();
            if (fillingPoints > 0)
                wake = fillingSince + kBatchAge;
            if (refusal.empty() && !batches.empty())
                wake = std::min(wake, retryAt);
            if (wake == Clock::time_point::max())
                changed.wait(hold);
            else
                changed.wait_until(hold, wake);
            continue;
        }
        // A copy, as the lock is let go during the request. Only this thread removes batches and
        // the others append at the back, so front() is still this batch afterwards.
        const std::string body = batches.front().body;
        sending = true;
        hold.unlock();
        const Answer answer = post(body);
        hold.lock();
        sending = false;
        // The answer is not acted on when stopping: the batch and its file stay, and the next run
        // sends them.
        if (stopping)
            break;
        if (answer.kind == Answer::Later) {
            // Said once per outage: `down` stays set until the server answers with something other
            // than Later.
            if (!down)
                std::fprintf(stderr, "%s: InfluxDB at %s does not take points now (%s): they wait, in order, %s\n",
                             program, settings.url.c_str(), answer.why.c_str(),
                             folder.empty() ? "in memory" : ("in " + folder).c_str());
            down = true;
            retryAt = Clock::now() + std::chrono::seconds(answer.retryAfter > 0 ? answer.retryAfter : backoff);
            // The waits run 1, 2, 4, 8, 8 seconds. A wait the server asked for replaces one of
            // them, but the doubling goes on.
            backoff = std::min(backoff * 2, kLongestBackoffSeconds);
            continue;
        }
        if (down)
            std::fprintf(stderr, "%s: InfluxDB at %s takes points again\n", program, settings.url.c_str());
        down = false;
        backoff = 1;
        if (answer.kind == Answer::Refused) {
            // This is never cleared, so the loop sends nothing more. Any refusal but a 400 leaves
            // the batch queued and on disk; after a 400 it is removed below, or the next run would
            // send the same bad points again.
            refusal = answer.why;
            if (!answer.dropBatch) {
                changed.notify_all();
                continue;
            }
        }
        if (!batches.front().file.empty()) {
            std::error_code ignored;
            std::filesystem::remove(batches.front().file, ignored);
        }
        batches.pop_front();
        changed.notify_all();
    }
}

InfluxWriter::InfluxWriter(const char* program, InfluxSettings settings, std::string queueFolder)
    : state_(new State(program, std::move(settings), std::move(queueFolder)))
{
}

// Does not send what waits, and points not yet sealed are lost: call finish() or keep() first.
InfluxWriter::~InfluxWriter()
{
    {
        std::lock_guard<std::mutex> hold(state_->lock);
        state_->stopping = true;
    }
    state_->changed.notify_all();
    // The thread uses the handle and the state, so it must end before either is freed. It was
    // never started if start() was not called or returned an error.
    if (state_->thread.joinable())
        state_->thread.join();
    if (state_->curl != nullptr) {
        curl_easy_cleanup(state_->curl);
        // What the TLS library keeps for the process goes with libcurl's own.
        curl_global_cleanup();
    }
    // libcurl does not copy the header list, so it is freed only after the handle.
    curl_slist_free_all(state_->headers);
    delete state_;
}

std::string InfluxWriter::start()
{
    State& s = *state_;
    curl_global_init(CURL_GLOBAL_DEFAULT);
    s.curl = curl_easy_init();
    if (s.curl == nullptr)
        return "InfluxDB: libcurl could not be set up";
    // What earlier runs left, sent first and in their order.
    if (!s.folder.empty()) {
        std::error_code error;
        std::filesystem::create_directories(s.folder, error);
        std::vector<std::string> left;
        for (std::filesystem::directory_iterator it(s.folder, error), end; !error && it != end; it.increment(error)) {
            const std::string name = it->path().filename().string();
            // Twenty digits and ".lp", as fileName() writes them; the first non-digit must be the
            // dot at index 20.
            if (name.size() == 23 && name.ends_with(".lp") && name.find_first_not_of("0123456789") == 20)
                left.push_back(name);
        }
        if (error)
            return "cannot read the points kept for InfluxDB in " + s.folder + ": " + error.message();
        // A directory is listed in no particular order.
        std::sort(left.begin(), left.end());
        for (const std::string& name : left) {
            const std::string path = s.folder + "/" + name;
            std::string body;
            std::FILE* in = std::fopen(path.c_str(), "rb");
            char block[65536];
            for (std::size_t got; in != nullptr && (got = std::fread(block, 1, sizeof block, in)) > 0;)
                body.append(block, got);
            const bool failed = in == nullptr || std::ferror(in) != 0;
            // Taken before fclose, which may change errno.
            const std::string why = std::strerror(errno);
            if (in != nullptr)
                std::fclose(in);
            if (failed)
                return "cannot read the points kept for InfluxDB in " + path + ": " + why;
            Batch batch{body, 0, path};
            // Each point ends in an LF, so counting them restores the number that finish()
            // reports.
            batch.points = static_cast<std::size_t>(std::count(batch.body.begin(), batch.body.end(), '\n'));
            if (batch.points > 0)
                s.batches.push_back(std::move(batch));
            // The names are sorted, so the last one decides: after a file numbered 7 the next
            // batch gets 8.
            s.nextFile = std::stoull(name.substr(0, 20)) + 1;
        }
    }
    curl_easy_setopt(s.curl, CURLOPT_URL, s.settings.url.c_str());
    curl_easy_setopt(s.curl, CURLOPT_PROTOCOLS_STR, "http,https");
    // Keeps libcurl from using signals for its timeouts, which is not safe with several threads.
    curl_easy_setopt(s.curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(s.curl, CURLOPT_CONNECTTIMEOUT, 5L);
    curl_easy_setopt(s.curl, CURLOPT_TIMEOUT, 30L);
    curl_easy_setopt(s.curl, CURLOPT_ERRORBUFFER, s.curlError);
    curl_easy_setopt(s.curl, CURLOPT_WRITEFUNCTION, keepAnswer);
    // Progress is off by default, and stopWhenAsked would not be called without this.
    curl_easy_setopt(s.curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(s.curl, CURLOPT_XFERINFOFUNCTION, State::stopWhenAsked);
    curl_easy_setopt(s.curl, CURLOPT_XFERINFODATA, &s);
    if (!s.settings.caFile.empty())
        curl_easy_setopt(s.curl, CURLOPT_CAINFO, s.settings.caFile.c_str());
    s.headers = curl_slist_append(s.headers, "Content-Type: text/plain; charset=utf-8");
    // An empty value takes the header out: for larger bodies libcurl would else send "Expect:
    // 100-continue" and wait for the server's go-ahead.
    s.headers = curl_slist_append(s.headers, "Expect:");
    if (s.settings.v2) {
        s.headers = curl_slist_append(s.headers, ("Authorization: Token " + s.settings.secret).c_str());
    } else if (!s.settings.user.empty()) {
        curl_easy_setopt(s.curl, CURLOPT_HTTPAUTH, CURLAUTH_BASIC);
        curl_easy_setopt(s.curl, CURLOPT_USERNAME, s.settings.user.c_str());
        curl_easy_setopt(s.curl, CURLOPT_PASSWORD, s.settings.secret.c_str());
    }
    curl_easy_setopt(s.curl, CURLOPT_HTTPHEADER, s.headers);

    // An empty write: a wrong database, bucket or login is refused at once.
    const Answer probe = s.post({});
    // A 400 to the empty body is let pass: the server was reached and did not turn down the login.
    if (probe.kind == Answer::Refused && !probe.dropBatch)
        return probe.why;
    if (probe.kind == Answer::Later) {
        std::fprintf(stderr, "%s: InfluxDB at %s does not take points now (%s): they wait, in order, %s\n", s.program,
                     s.settings.url.c_str(), probe.why.c_str(),
                     s.folder.empty() ? "in memory" : ("in " + s.folder).c_str());
        // Keeps run() from announcing the same outage a second time.
        s.down = true;
        s.retryAt = Clock::now() + std::chrono::seconds(1);
    }
    // Started last, once the handle and the queue are ready, since start() touches both without
    // the lock.
    s.thread = std::thread([&s] { s.run(); });
    return {};
}

void InfluxWriter::add(std::string_view point)
{
    State& s = *state_;
    std::lock_guard<std::mutex> hold(s.lock);
    if (s.fillingPoints == 0)
        s.fillingSince = Clock::now();
    s.filling.append(point);
    // The first point wakes the thread, which may be waiting without a deadline, so that it can
    // time the batch. The points after it need no wakeup until the 5000th seals the batch.
    if (++s.fillingPoints == kBatchPoints)
        s.seal();
    else if (s.fillingPoints == 1)
        s.changed.notify_all();
}

void InfluxWriter::keep()
{
    std::lock_guard<std::mutex> hold(state_->lock);
    state_->seal();
}

long long InfluxWriter::finish(double seconds)
{
    State& s = *state_;
    std::unique_lock<std::mutex> hold(s.lock);
    s.seal();
    // A server that does not answer now is tried again at once.
    s.retryAt = Clock::now();
    s.changed.notify_all();
    const auto until =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    // The lock is released during the wait, so run() can work through the queue. A refusal ends
    // the wait early, as nothing more will be sent.
    s.changed.wait_until(hold, until, [&] { return s.batches.empty() || !s.refusal.empty(); });
    long long waiting = 0;
    // Includes a batch whose request is still out, and those left by earlier runs.
    for (const Batch& b : s.batches)
        waiting += static_cast<long long>(b.points);
    return waiting;
}

std::string InfluxWriter::refusal() const
{
    // The server's refusal goes before a failure to keep a batch, which does not stop the sending.
    std::lock_guard<std::mutex> hold(state_->lock);
    return state_->refusal.empty() ? state_->keepFailure : state_->refusal;
}

std::string influxLibrary()
{
    return std::string("libcurl ") + curl_version_info(CURLVERSION_NOW)->version;
}
