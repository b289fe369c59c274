/*
 * Drives python child processes for the network tests and turns their output back into C++ values.
 * A scenario is collected as JSON step texts and written to a file before its server starts; the
 * port then comes back on the child's standard output, and everything else through a log file. The
 * log queries keep no position: each call reads the file again from the start, so waiting is a
 * matter of repeating a query until it is satisfied. The fixture helpers instead run a script to
 * its end and parse what it printed, while play packets go through one long-lived encoder process.
 */
#include "tests/client/net/test_server.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/kit/kit.h"
#include "tests/platform/https_standin.h"

extern char** environ;

namespace drovik::net::testing {

namespace {

using json = nlohmann::json;

// Neither the kind nor hex digits need JSON escaping, so the step is joined by hand: "send_raw"
// with the bytes 1 and 255 gives {"send_raw":"01ff"}.
std::string hexStep(const char* kind, const std::vector<uint8_t>& bytes) {
    return std::string("{\"") + kind + "\":\"" + toHex(bytes) + "\"}";
}

// The server may be in the middle of writing a line while this reads. A last line without its
// closing brace is left out and turns up whole on a later call. One cut just after an inner brace
// still passes here; the TestServer queries then drop it because it does not parse.
std::vector<std::string> readLines(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line.back() == '}') lines.push_back(line);
    return lines;
}

// The condition is tested before the clock, so it runs at least once even with a time-out of 0,
// and something already true returns without sleeping. The time-out does not interrupt a slow
// condition.
template <class Ready>
bool waitUntil(int timeoutMs, Ready ready) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (ready()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// The first line a server prints is its port; read once, then the pipe is closed.
int readPort(int& stdoutFd, int& port, std::string& error) {
    // The descriptor doubles as the "not read yet" flag. After the first read, or after a stop, it
    // is -1 and the stored port is returned, which is still 0 if no port was ever read.
    if (stdoutFd < 0) return port;
    // Generous: many servers may start side by side on a busy machine.
    const std::string line = drovik::testing::readFirstLine(stdoutFd, 90);
    stdoutFd = -1;
    // An empty line or one that does not begin with a number makes stoi throw. The port then stays
    // 0, which is what started() tests, and the line itself is kept in the error.
    try {
        port = std::stoi(line);
    } catch (...) {
        error = "the test server printed no port: '" + line + "'";
    }
    return port;
}

// Closes the child's pipes and waits for it to end (killing it after 10 s).
void endChild(pid_t& pid, int& stdinFd, int& stdoutFd) {
    // The pipes go first because the end of its standard input is what tells a server to finish;
    // waiting before that would use up the whole time-out. Setting each descriptor to -1 lets a
    // later call pass over it.
    for (int* fd : {&stdoutFd, &stdinFd}) {
        if (*fd >= 0) ::close(*fd);
        *fd = -1;
    }
    if (pid > 0) {
        int status = 0;
        // With WNOHANG, waitpid gives 0 while the child still runs and its pid once it has ended
        // and been collected, so the polling also reaps the child.
        if (!waitUntil(10000, [&] { return ::waitpid(pid, &status, WNOHANG) == pid; })) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
        }
        pid = -1;
    }
}

}  // namespace

std::vector<uint8_t> fromHex(const std::string& hex) {
    std::vector<uint8_t> out;
    // Two digits make one byte, so "0aff" gives 10 and 255. A single digit left over at the end is
    // ignored, and stoi throws on a pair that does not begin with a hex digit.
    for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

std::string toHex(const std::vector<uint8_t>& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (uint8_t b : bytes) {
        // High half first: 47 is 2 * 16 + 15, which gives "2f".
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

Scenario& Scenario::send(int32_t id, const std::vector<uint8_t>& payload) {
    steps_.push_back("{\"send\":{\"id\":" + std::to_string(id) + ",\"hex\":\"" + toHex(payload) + "\"}}");
    return *this;
}
Scenario& Scenario::play(const std::string& packet, const std::string& argumentsJson) {
    // The arguments are parsed so that they are nested as a JSON list and not as a quoted text;
    // malformed JSON throws here, in the test, before a server is started. Going through the
    // library also escapes the packet name.
    steps_.push_back(nlohmann::json{{"play", {{"packet", packet}, {"args", nlohmann::json::parse(argumentsJson)}}}}.dump());
    return *this;
}
Scenario& Scenario::sendRaw(const std::vector<uint8_t>& bytes) {
    steps_.push_back(hexStep("send_raw", bytes));
    return *this;
}
Scenario& Scenario::flood(int32_t id, size_t size, size_t count) {
    steps_.push_back("{\"flood\":{\"id\":" + std::to_string(id) + ",\"size\":" + std::to_string(size) +
                     ",\"count\":" + std::to_string(count) + "}}");
    return *this;
}
Scenario& Scenario::threshold(int32_t value) {
    steps_.push_back("{\"threshold\":" + std::to_string(value) + "}");
    return *this;
}
Scenario& Scenario::expect(int32_t id) {
    steps_.push_back("{\"expect\":{\"id\":" + std::to_string(id) + "}}");
    return *this;
}
Scenario& Scenario::encrypt(const std::vector<uint8_t>& secret) {
    steps_.push_back(hexStep("encrypt", secret));
    return *this;
}
Scenario& Scenario::sleep(int milliseconds) {
    steps_.push_back("{\"sleep\":" + std::to_string(milliseconds) + "}");
    return *this;
}
Scenario& Scenario::close() {
    steps_.push_back("{\"close\":true}");
    return *this;
}
Scenario& Scenario::waitClose() {
    steps_.push_back("{\"wait_close\":true}");
    return *this;
}
Scenario& Scenario::encryptionRequest(const std::string& serverId, bool authenticate, const std::string* publicKeyHex) {
    nlohmann::json step = {{"server_id", serverId}, {"authenticate", authenticate}};
    // The key is left out altogether when no replacement is given, so the script can tell the two
    // cases apart. The text is copied now; the pointer is not kept.
    if (publicKeyHex) step["public_key"] = *publicKeyHex;
    steps_.push_back(nlohmann::json{{"encryption_request", step}}.dump());
    return *this;
}
Scenario& Scenario::repeat(size_t count, const Scenario& inner) {
    // The inner steps are turned into text at this moment, so steps added to `inner` afterwards
    // are not part of the repetition.
    steps_.push_back("{\"repeat\":{\"count\":" + std::to_string(count) + ",\"steps\":" + inner.json() + "}}");
    return *this;
}
Scenario& Scenario::mark(const std::string& text) {
    steps_.push_back(nlohmann::json{{"mark", text}}.dump());
    return *this;
}
Scenario& Scenario::readBehind() {
    steps_.push_back("{\"read_behind\":true}");
    return *this;
}
std::string Scenario::json() const {
    std::string out = "[";
    // A comma goes before each step except the first, as in [{"close":true},{"wait_close":true}];
    // a scenario without steps gives [].
    for (size_t i = 0; i < steps_.size(); ++i) out += (i ? "," : "") + steps_[i];
    return out + "]";
}

std::string serversFolder() { return std::string(DROVIK_SOURCE_DIR) + "/tests/client/net/servers"; }

TestServer::TestServer(const Scenario& scenario, double timeLimitSeconds) {
    // The counter gives each server of this process its own folder, so servers running side by
    // side do not share a scenario or a log. It is atomic because tests may create servers from
    // several threads.
    static std::atomic<int> serial{0};
    folder_ = kit::freshFolder("net-server-" + std::to_string(serial++)).string();
    const std::string scenarioPath = folder_ + "/scenario.json";
    logPath_ = folder_ + "/log.jsonl";
    kit::writeTextFile(scenarioPath, scenario.json());
    pid_ = drovik::testing::spawnPiped({"python3", serversFolder() + "/test_server.py", "--scenario", scenarioPath, "--log", logPath_,
                           "--time-limit", std::to_string(timeLimitSeconds)},
                          stdinFd_, stdoutFd_);
    if (pid_ < 0) error_ = "python3 could not be started";
}

// Const for callers, although the first call may block on the pipe and fills the mutable port,
// descriptor and error. The members are not locked, so the first call must not race with another
// on the same object.
int TestServer::port() const { return readPort(stdoutFd_, port_, error_); }

TestServer::~TestServer() { stop(); }

// May be called before the destructor does so again, since endChild leaves the pid and descriptors
// at -1. The log path stays, so frames and events can still be read after the server has ended.
void TestServer::stop() { endChild(pid_, stdinFd_, stdoutFd_); }

ScriptServer::ScriptServer(const std::string& script, const std::vector<std::string>& arguments) {
    static std::atomic<int> serial{0};
    logPath_ = (kit::freshFolder("net-script-" + std::to_string(serial++)) / "log.jsonl").string();
    std::vector<std::string> all = {"python3", serversFolder() + "/" + script};
    all.insert(all.end(), arguments.begin(), arguments.end());
    all.insert(all.end(), {"--log", logPath_});
    pid_ = drovik::testing::spawnPiped(all, stdinFd_, stdoutFd_);
    if (pid_ < 0) error_ = "python3 could not be started";
}

ScriptServer::~ScriptServer() { stop(); }
void ScriptServer::stop() { endChild(pid_, stdinFd_, stdoutFd_); }
int ScriptServer::port() const { return readPort(stdoutFd_, port_, error_); }
std::vector<std::string> ScriptServer::logLines() const { return readLines(logPath_); }

bool ScriptServer::waitFor(const std::function<bool(const std::vector<std::string>&)>& ready, int timeoutMs) const {
    // The log is read anew for each try, so `ready` sees all lines so far and not just the new
    // ones.
    return waitUntil(timeoutMs, [&] { return ready(logLines()); });
}

std::vector<LoggedFrame> TestServer::frames() const {
    std::vector<LoggedFrame> out;
    for (const std::string& line : readLines(logPath_)) {
        // With exceptions turned off, a broken line gives a discarded value, which is not an
        // object and is skipped by the next test. That test must also come before record["frame"]:
        // on a const json, operator[] requires the key to exist.
        const json record = json::parse(line, nullptr, false);
        if (!record.is_object() || !record.contains("frame")) continue;
        const json& f = record["frame"];
        LoggedFrame frame;
        frame.id = f.value("id", 0);
        frame.payload = fromHex(f.value("payload", ""));
        frame.length = f.value("length", 0u);
        // A missing or null data_length leaves the optional empty, which keeps "no such field"
        // distinct from a logged length of 0.
        if (f.contains("data_length") && f["data_length"].is_number()) frame.dataLength = f["data_length"].get<int32_t>();
        frame.wire = fromHex(f.value("wire", ""));
        frame.phase = f.value("phase", "");
        frame.time = f.value("time", 0.0);
        if (f.contains("decoded")) frame.decoded = f["decoded"].dump();
        out.push_back(std::move(frame));
    }
    return out;
}

std::vector<std::string> TestServer::events() const {
    std::vector<std::string> out;
    for (const std::string& line : readLines(logPath_)) {
        const json record = json::parse(line, nullptr, false);
        if (record.is_object() && record.contains("event")) {
            std::string text = record["event"].get<std::string>();
            // An event with a text becomes "event: text", the form that waitForEvent compares
            // against.
            if (record.contains("text")) text += ": " + record["text"].get<std::string>();
            out.push_back(text);
        }
    }
    return out;
}

std::vector<std::pair<std::string, double>> TestServer::marks() const {
    std::vector<std::pair<std::string, double>> out;
    for (const std::string& line : readLines(logPath_)) {
        const json record = json::parse(line, nullptr, false);
        if (!record.is_object() || !record.contains("mark") || !record["mark"].is_object()) continue;
        out.emplace_back(record["mark"].value("text", ""), record["mark"].value("time", 0.0));
    }
    return out;
}

std::vector<std::string> TestServer::records(const std::string& kind) const {
    std::vector<std::string> out;
    for (const std::string& line : readLines(logPath_)) {
        const json record = json::parse(line, nullptr, false);
        if (record.is_object() && record.contains(kind)) out.push_back(record[kind].dump());
    }
    return out;
}

bool TestServer::waitForEvent(const std::string& event, int timeoutMs) const {
    return waitUntil(timeoutMs, [&] {
        // The match is on the beginning, so waiting for an event's name also finds it when a text
        // follows. Events logged before the call count too.
        for (const std::string& e : events())
            if (e.rfind(event, 0) == 0) return true;
        return false;
    });
}

bool TestServer::waitForFrames(size_t count, int timeoutMs) const {
    return waitUntil(timeoutMs, [&] { return frames().size() >= count; });
}

int closedPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // Zeroing the address leaves the port at 0, which asks the system to pick a free one;
    // getsockname then reads back which it was.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

std::string runPython(const std::vector<std::string>& arguments, int* status) {
    std::vector<std::string> all = {"python3"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    int in = -1, out = -1;
    const pid_t pid = drovik::testing::spawnPiped(all, in, out);
    if (pid < 0) {
        if (status) *status = -1;
        return {};
    }
    ::close(in);
    std::string text;
    char buffer[65536];
    // The output is read to its end before waitpid. The other way round, a script printing more
    // than the pipe holds would block on writing while this side waited for it to exit.
    for (;;) {
        const ssize_t n = ::read(out, buffer, sizeof buffer);
        if (n <= 0) break;
        text.append(buffer, static_cast<size_t>(n));
    }
    ::close(out);
    int s = 0;
    ::waitpid(pid, &s, 0);
    // A script that ended by a signal has no exit code and is reported as -1, the same as one that
    // could not be started.
    if (status) *status = WIFEXITED(s) ? WEXITSTATUS(s) : -1;
    return text;
}

}  // namespace drovik::net::testing

namespace drovik::net::testing {

std::map<std::string, std::string> pythonHexTable(const std::vector<std::string>& arguments) {
    std::vector<std::string> all = {serversFolder() + "/fixtures.py"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    // The exit status is not asked for: output that is not a JSON object simply gives an empty
    // table.
    const json table = json::parse(runPython(all), nullptr, false);
    std::map<std::string, std::string> out;
    if (table.is_object())
        for (const auto& [name, hex] : table.items())
            if (hex.is_string()) out[name] = hex.get<std::string>();
    return out;
}

namespace {

Fixture fixtureOf(const json& value) {
    Fixture f;
    if (value.is_string()) {
        f.texts[""] = value.get<std::string>();
        return f;
    }
    if (!value.is_object()) return f;
    // Each value is filed by its JSON type: {"ok":true,"ids":[1,2],"hex":"0a"} gives numbers ok =
    // 1, numberLists ids = 1, 2 and texts hex = "0a". Fractions, nulls and nested objects are
    // dropped.
    for (const auto& [key, v] : value.items()) {
        if (v.is_string()) f.texts[key] = v.get<std::string>();
        else if (v.is_boolean()) f.numbers[key] = v.get<bool>() ? 1 : 0;
        else if (v.is_number_integer()) f.numbers[key] = v.get<int64_t>();
        else if (v.is_array()) {
            // Entries appear only when an item is added, so an empty array leaves no key in either
            // map, and a mixed one is split between the two by item type.
            for (const json& item : v) {
                if (item.is_string()) f.lists[key].push_back(item.get<std::string>());
                else if (item.is_number_integer()) f.numberLists[key].push_back(item.get<int64_t>());
            }
        }
    }
    return f;
}

json payloadFixtures(const std::vector<std::string>& arguments) {
    std::vector<std::string> all = {serversFolder() + "/payload_fixtures.py"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    int status = -1;
    const std::string text = runPython(all, &status);
    // The failure is recorded but does not stop the test. Output that does not parse reaches the
    // callers as a discarded value, from which they build an empty result.
    if (status != 0) ADD_FAILURE() << "payload_fixtures.py failed: " << text.substr(0, 2000);
    return json::parse(text, nullptr, false);
}

}  // namespace

int64_t Fixture::number(const std::string& key) const {
    // Looks the key up with find, so asking for an absent one does not add it.
    auto it = numbers.find(key);
    return it == numbers.end() ? 0 : it->second;
}

std::vector<uint8_t> Fixture::bytes(const std::string& key) const {
    auto it = texts.find(key);
    return it == texts.end() ? std::vector<uint8_t>{} : fromHex(it->second);
}

std::map<std::string, Fixture> pythonFixtures(const std::vector<std::string>& arguments) {
    std::map<std::string, Fixture> out;
    const json table = payloadFixtures(arguments);
    if (table.is_object())
        for (const auto& [name, value] : table.items()) out[name] = fixtureOf(value);
    return out;
}

namespace {

// One python process for the whole test program answers the encoding requests, a line each way:
// starting python costs more than the packets.
class PlayEncoder {
public:
    ~PlayEncoder() { endChild(pid_, in_, out_); }
    std::string request(const std::string& line) {
        // Held for the whole exchange: answers carry nothing here to match them to a request, so a
        // second thread writing in between could read the wrong line.
        std::lock_guard lock(mutex_);
        // Started on the first request, and tried again on the next one if that failed, as the pid
        // is then still negative.
        if (pid_ < 0) pid_ = drovik::testing::spawnPiped({drovik::testing::python3(), serversFolder() + "/play.py", "--serve"}, in_, out_);
        if (pid_ < 0) return {};
        const std::string text = line + "\n";
        // A pipe may take only part of a long request, so the rest is sent from where the last
        // write stopped.
        for (size_t sent = 0; sent < text.size();) {
            const ssize_t n = ::write(in_, text.data() + sent, text.size() - sent);
            if (n <= 0) return {};
            sent += static_cast<size_t>(n);
        }
        std::string answer;
        for (;;) {
            // A read can end in the middle of a line or run past it. What follows the newline
            // stays in buffer_ for the next request, so the buffer is searched before anything
            // more is read.
            const size_t end = buffer_.find('\n');
            if (end != std::string::npos) {
                answer = buffer_.substr(0, end);
                buffer_.erase(0, end + 1);
                return answer;
            }
            char chunk[65536];
            const ssize_t n = ::read(out_, chunk, sizeof chunk);
            if (n <= 0) return {};
            buffer_.append(chunk, static_cast<size_t>(n));
        }
    }

private:
    std::mutex mutex_;
    pid_t pid_ = -1;
    int in_ = -1, out_ = -1;
    std::string buffer_;
};

}  // namespace

std::vector<std::pair<int32_t, std::vector<uint8_t>>> pythonPlayPackets(const std::string& listJson) {
    // Shared by all callers; its destructor ends the python process when the test program exits.
    static PlayEncoder encoder;
    // Parsing and dumping again puts the list on one line, as the exchange needs: layout newlines
    // vanish and those inside strings become escapes. Malformed input throws here, before the
    // encoder sees it.
    const std::string text = encoder.request(json::parse(listJson).dump());
    std::vector<std::pair<int32_t, std::vector<uint8_t>>> out;
    const json list = json::parse(text, nullptr, false);
    if (!list.is_array()) {
        ADD_FAILURE() << "play.py failed on " << listJson.substr(0, 300) << ": " << text.substr(0, 2000);
        return out;
    }
    // Each packet is an array of id and hex text: [5,"0aff"] becomes id 5 with the payload bytes
    // 10 and 255.
    for (const json& packet : list) out.emplace_back(packet[0].get<int32_t>(), fromHex(packet[1].get<std::string>()));
    return out;
}

std::vector<Fixture> pythonFixtureList(const std::vector<std::string>& arguments) {
    std::vector<Fixture> out;
    const json list = payloadFixtures(arguments);
    if (list.is_array())
        for (const json& value : list) out.push_back(fixtureOf(value));
    return out;
}

}  // namespace drovik::net::testing
