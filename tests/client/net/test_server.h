#pragma once
// The python test server of the network tests (servers/test_server.py), run as a child process:
// a scenario of frames to send and to wait for, and the log of every frame it received. It
// listens on 127.0.0.1 only and ends when this object goes (its standard input is closed) or
// after its time limit.
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>
#include <utility>

namespace drovik::net::testing {

std::vector<uint8_t> fromHex(const std::string& hex);
std::string toHex(const std::vector<uint8_t>& bytes);

// The steps of a scenario, in order (see test_server.py).
class Scenario {
public:
    Scenario& send(int32_t id, const std::vector<uint8_t>& payload = {});
    // A play packet made by servers/play.py: the encoder's name and its arguments as a JSON list.
    Scenario& play(const std::string& packet, const std::string& argumentsJson = "[]");
    Scenario& sendRaw(const std::vector<uint8_t>& bytes);
    Scenario& flood(int32_t id, size_t size, size_t count);
    Scenario& threshold(int32_t value);
    Scenario& expect(int32_t id);
    Scenario& encrypt(const std::vector<uint8_t>& secret);
    Scenario& sleep(int milliseconds);
    Scenario& close();
    Scenario& waitClose();
    // The steps of `inner`, `count` times over.
    Scenario& repeat(size_t count, const Scenario& inner);
    // Logs the time at this point of the scenario (after what it sent before) under `text`.
    Scenario& mark(const std::string& text);
    // From here on a thread of the server reads and logs the client's frames as they come,
    // while the steps that follow only send (no expect or encryption request after it).
    Scenario& readBehind();
    // The login's key exchange with a fresh RSA key (or `publicKeyHex` in its place).
    Scenario& encryptionRequest(const std::string& serverId, bool authenticate, const std::string* publicKeyHex = nullptr);
    std::string json() const;

private:
    std::vector<std::string> steps_;
};

// One frame the server read.
struct LoggedFrame {
    int32_t id = 0;
    std::vector<uint8_t> payload;
    uint32_t length = 0;                 // the frame length
    std::optional<int32_t> dataLength;   // present while the server's threshold was 0 or more
    std::vector<uint8_t> wire;           // the frame's bytes as they crossed the wire
    std::string phase;                   // the client's phase the server saw it in
    std::string decoded;                 // the fields of a handshake, login or configuration
                                         // packet, as JSON text; empty for others
    double time = 0;                     // when the server read it, in seconds on its clock
};

class TestServer {
public:
    // Starts the server without waiting for it: servers made one after another start side by
    // side. `started()` and `port()` wait for its first line, the port.
    explicit TestServer(const Scenario& scenario, double timeLimitSeconds = 30.0);
    ~TestServer();
    TestServer(const TestServer&) = delete;
    TestServer& operator=(const TestServer&) = delete;

    bool started() const { return port() > 0; }
    int port() const;
    const std::string& error() const {
        port();
        return error_;
    }

    // Waits until the log holds an event line with this text; false after the time-out.
    bool waitForEvent(const std::string& event, int timeoutMs = 10000) const;
    // Waits until at least `count` frames are logged.
    bool waitForFrames(size_t count, int timeoutMs = 10000) const;
    std::vector<LoggedFrame> frames() const;
    std::vector<std::string> events() const;
    // The JSON texts of the log lines of this kind (such as "encryption").
    std::vector<std::string> records(const std::string& kind) const;
    // The marks of the scenario: text and time, in seconds on the clock of the frames' times.
    std::vector<std::pair<std::string, double>> marks() const;
    // Closes the server's standard input and waits for it to end.
    void stop();

private:
    std::string folder_;
    std::string logPath_;
    pid_t pid_ = -1;
    int stdinFd_ = -1;
    mutable int stdoutFd_ = -1;
    mutable int port_ = 0;
    mutable std::string error_;
};

// Another python server of servers/ as a child process: the script with its arguments and
// "--log <file>". It prints its port first, writes one JSON object a line to its log, and ends
// when this object goes (its standard input is closed).
class ScriptServer {
public:
    ScriptServer(const std::string& script, const std::vector<std::string>& arguments);
    ~ScriptServer();
    ScriptServer(const ScriptServer&) = delete;
    ScriptServer& operator=(const ScriptServer&) = delete;

    bool started() const { return port() > 0; }
    int port() const;
    const std::string& error() const {
        port();
        return error_;
    }
    std::vector<std::string> logLines() const;
    // Waits until `ready` holds for the log's lines; false after the time-out.
    bool waitFor(const std::function<bool(const std::vector<std::string>&)>& ready, int timeoutMs = 10000) const;
    void stop();

private:
    std::string logPath_;
    pid_t pid_ = -1;
    int stdinFd_ = -1;
    mutable int stdoutFd_ = -1;
    mutable int port_ = 0;
    mutable std::string error_;
};

// A port on 127.0.0.1 that nothing listens on (bound and released again).
int closedPort();

// Runs python3 on a script of this folder's servers/ with arguments; its standard output, and
// the exit status through `status` when given.
std::string runPython(const std::vector<std::string>& arguments, int* status = nullptr);
std::string serversFolder();
// Runs servers/fixtures.py with the arguments and reads the JSON object of name to hex text it
// prints (empty when it fails).
std::map<std::string, std::string> pythonHexTable(const std::vector<std::string>& arguments);

// One case of a python fixture table: its numbers (bools as 0 and 1), texts and lists of texts or
// of numbers, by key. A case that is a bare text is kept under the key "".
struct Fixture {
    std::map<std::string, int64_t> numbers;
    std::map<std::string, std::string> texts;
    std::map<std::string, std::vector<std::string>> lists;
    std::map<std::string, std::vector<int64_t>> numberLists;
    // The number under the key (0 when absent), and a hex text's bytes.
    int64_t number(const std::string& key) const;
    std::vector<uint8_t> bytes(const std::string& key) const;
};
// Runs servers/payload_fixtures.py with the arguments: a JSON object of cases, or a list of them.
std::map<std::string, Fixture> pythonFixtures(const std::vector<std::string>& arguments);
std::vector<Fixture> pythonFixtureList(const std::vector<std::string>& arguments);

// Play packets made by servers/play.py from a JSON list of [encoder name, [arguments]]: (id,
// payload) for each, in order. A failing script fails the test.
std::vector<std::pair<int32_t, std::vector<uint8_t>>> pythonPlayPackets(const std::string& listJson);

}  // namespace drovik::net::testing
