#include "tests/platform/https_standin.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

// POSIX leaves this declaration to the program; both spawning functions pass it on, so that
// children run with this process's environment.
extern char** environ;

namespace drovik::testing {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

// mkdtemp writes the chosen name over the X's in place, so the pattern must be a writable string
// of our own, and it is then the result. The path is empty when the folder cannot be made.
fs::path freshTemporaryFolder(const std::string& name) {
    std::string pattern = (fs::temp_directory_path() / ("drovik-" + name + "-XXXXXX")).string();
    if (!::mkdtemp(pattern.data())) return {};
    return pattern;
}

bool writeText(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    // The text may still sit in the stream's buffer, so a full disk can show only at the flush; a
    // file that did not open fails here as well.
    return static_cast<bool>(out.flush());
}

// A file that cannot be opened reads as empty text, so a log not yet written simply gives no
// requests.
std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Takes two digits at a time: "4869" gives "Hi". A single digit left at the end is dropped, and
// std::stoi throws on a pair that does not start with a hex digit.
std::string fromHex(const std::string& hex) {
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

std::string toHex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (const char c : bytes) {
        // The cast comes first because char may be signed: byte 0xE9 would otherwise be negative
        // and index before the table. As 233 it gives 14 and 9, so "e9".
        out += digits[static_cast<uint8_t>(c) >> 4];
        out += digits[static_cast<uint8_t>(c) & 15];
    }
    return out;
}

// The authority's folder goes when the process ends.
struct AuthorityHolder {
    TestAuthority authority;
    ~AuthorityHolder() {
        std::error_code ignored;
        // The path is empty when no folder could be made, and then there is nothing to remove.
        if (!authority.folder.empty()) fs::remove_all(authority.folder, ignored);
    }
};

// Leaves ready false and a text in error at the first step that fails; ready is set only after all
// the openssl runs have succeeded.
TestAuthority makeAuthority() {
    TestAuthority a;
    a.folder = freshTemporaryFolder("test-ca");
    if (a.folder.empty()) {
        a.error = "no temporary folder";
        return a;
    }
    a.caFile = a.folder / "ca.pem";
    a.certificateFile = a.folder / "server.pem";
    a.keyFile = a.folder / "server.key";
    // The authority's own key stays in the folder as ca.key, because refusedCertificates() signs
    // another certificate with it later under that name.
    const fs::path caKey = a.folder / "ca.key", request = a.folder / "server.csr", extensions = a.folder / "server.ext";
    // Clients match an address against the subjectAltName and not the common name, so the IP entry
    // is what makes the certificate valid for 127.0.0.1.
    if (!writeText(extensions, "subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n")) {
        a.error = "cannot write " + extensions.string();
        return a;
    }
    // The order is fixed, as each run reads files of the ones before: the self-signed authority
    // and its key, then the server's key and request, then the request signed by the authority.
    // With -nodes the keys are stored without a passphrase, so nothing prompts. Two days are
    // enough for files that go when the process ends.
    const std::vector<std::vector<std::string>> steps = {
        {"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
         caKey.string(), "-out", a.caFile.string(), "-days", "2", "-subj", "/CN=Drovik Test CA", "-addext",
         "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign"},
        {"openssl", "req", "-new", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
         a.keyFile.string(), "-out", request.string(), "-subj", "/CN=127.0.0.1"},
        {"openssl", "x509", "-req", "-in", request.string(), "-CA", a.caFile.string(), "-CAkey", caKey.string(),
         "-CAcreateserial", "-out", a.certificateFile.string(), "-days", "2", "-extfile", extensions.string()},
    };
    for (const auto& step : steps) {
        if (runQuietly(step) != 0) {
            // step[1] is the openssl subcommand, so a failure of either of the first two runs
            // reads "openssl req failed".
            a.error = "openssl " + step[1] + " failed";
            return a;
        }
    }
    a.ready = true;
    return a;
}

// A key and a certificate request of `name`, signed by the authority of `caFile` and `caKey`
// with the extensions of `san`.
bool issueCertificate(const fs::path& folder, const std::string& stem, const std::string& san, const fs::path& caFile,
                      const fs::path& caKey, std::string& error) {
    // All files take their name from the stem: "foreign" gives foreign.key, foreign.csr,
    // foreign.ext and, from the signing step, foreign.pem, the names refusedCertificates() hands
    // out.
    const fs::path key = folder / (stem + ".key"), request = folder / (stem + ".csr"), extensions = folder / (stem + ".ext");
    if (!writeText(extensions, "subjectAltName=" + san + "\nbasicConstraints=CA:FALSE\n")) {
        error = "cannot write " + extensions.string();
        return false;
    }
    const std::vector<std::vector<std::string>> steps = {
        {"openssl", "req", "-new", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
         key.string(), "-out", request.string(), "-subj", "/CN=" + stem},
        {"openssl", "x509", "-req", "-in", request.string(), "-CA", caFile.string(), "-CAkey", caKey.string(),
         "-CAcreateserial", "-out", (folder / (stem + ".pem")).string(), "-days", "2", "-extfile", extensions.string()},
    };
    for (const auto& step : steps) {
        if (runQuietly(step) != 0) {
            error = "openssl " + step[1] + " failed";
            return false;
        }
    }
    return true;
}

}  // namespace

// Starts a program found through PATH with its stdin and stdout on pipes and its stderr shared
// with this process. Returns the pid, which the caller must wait for, or -1; after a successful
// start the caller owns both descriptors.
pid_t spawnPiped(const std::vector<std::string>& arguments, int& stdinFd, int& stdoutFd) {
    int in[2], out[2];
    // Close-on-exec keeps these ends out of other children. One that inherited the write end of a
    // server's stdin would hold it open, and the server would not see it close in stop(). The dup2
    // actions below give the child copies without the flag.
    if (::pipe2(in, O_CLOEXEC) != 0) return -1;
    if (::pipe2(out, O_CLOEXEC) != 0) {
        ::close(in[0]);
        ::close(in[1]);
        return -1;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    std::vector<char*> argv;
    // posix_spawnp wants pointers to non-const char; they point into arguments, which outlives the
    // call, and the list has to end with a null.
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    // The function returns an error number instead of setting errno, and leaves pid unspecified on
    // failure, hence the reset to -1.
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    // After this the parent also closes the child's two ends: if it kept the write end of stdout,
    // reading the other end would never come to the end of the file.
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    stdinFd = in[1];
    stdoutFd = out[0];
    return pid;
}

// Waits at most about `seconds` for a line and closes fd before returning, so it can be used once
// per pipe. The result may be partial or empty after a timeout or an early exit, and may hold text
// past the newline if that came in the same read.
std::string readFirstLine(int fd, int seconds) {
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        // Waits in slices of 100 ms so that the deadline is looked at again; a timeout and an
        // interrupted poll both just go round once more.
        if (::poll(&p, 1, 100) <= 0) continue;
        char buffer[64];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        line.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return line;
}

std::string python3() {
    // Debian's own interpreter, with the packages the set-up installs; else the first in PATH.
    return ::access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
}

// The static is filled by the first caller, even with several threads, and a failure is kept as
// well, not tried again. The holder is built in place, so no temporary's destructor removes the
// folder early.
const TestAuthority& testAuthority() {
    static AuthorityHolder holder{makeAuthority()};
    return holder.authority;
}

// Two server certificates, each wrong in one respect only: "foreign" names the right address but
// is signed by an authority of its own, and "wrong-name" is signed by the test authority but for
// another host. Made once, like the authority.
const RefusedCertificates& refusedCertificates() {
    static const RefusedCertificates certificates = [] {
        RefusedCertificates c;
        const TestAuthority& authority = testAuthority();
        if (!authority.ready) {
            c.error = "no test authority: " + authority.error;
            return c;
        }
        // Inside the authority's folder, so these files are removed together with it.
        const fs::path folder = authority.folder / "refused";
        std::error_code ignored;
        // An error here needs no check of its own: openssl then cannot write its files into the
        // folder, and that is reported.
        fs::create_directories(folder, ignored);
        const fs::path foreignCa = folder / "foreign-ca.pem", foreignCaKey = folder / "foreign-ca.key";
        if (runQuietly({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                        "-keyout", foreignCaKey.string(), "-out", foreignCa.string(), "-days", "2", "-subj",
                        "/CN=Untrusted Test CA", "-addext", "basicConstraints=critical,CA:TRUE", "-addext",
                        "keyUsage=critical,keyCertSign,cRLSign"}) != 0) {
            c.error = "openssl req failed";
            return c;
        }
        if (!issueCertificate(folder, "foreign", "IP:127.0.0.1", foreignCa, foreignCaKey, c.error) ||
            !issueCertificate(folder, "wrong-name", "DNS:elsewhere.invalid", authority.caFile, authority.folder / "ca.key",
                              c.error))
            return c;
        c.foreignCertificateFile = folder / "foreign.pem";
        c.foreignKeyFile = folder / "foreign.key";
        c.wrongNameCertificateFile = folder / "wrong-name.pem";
        c.wrongNameKeyFile = folder / "wrong-name.key";
        c.ready = true;
        return c;
    }();
    return certificates;
}

// Runs a program to its end and returns its exit code, or -1 when it could not be started, could
// not be waited for or was ended by a signal.
int runQuietly(const std::vector<std::string>& arguments) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // With /dev/null as stdin a program that asks for something gets the end of the file instead
    // of waiting on a terminal.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    int status = 0;
    // A signal can interrupt the wait while the child still runs, so only other errors give up.
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

StandInResponse answer(int status, std::string body, std::vector<std::pair<std::string, std::string>> headers) {
    StandInResponse r;
    r.status = status;
    r.body = std::move(body);
    r.headers = std::move(headers);
    return r;
}

// The script file carries only the unit and the wanted size, so it stays small however large the
// body is to be.
StandInResponse largeAnswer(int status, std::string unit, size_t size) {
    StandInResponse r = answer(status, std::move(unit));
    r.bodySize = size;
    return r;
}

StandInResponse dropped() {
    StandInResponse r;
    r.drop = true;
    return r;
}

// Returns all of a program's stdout. The status, if asked for, is its exit code, or -1 when it did
// not start or was ended by a signal.
std::string captureOutput(const std::vector<std::string>& arguments, int* status) {
    int in = -1, out = -1;
    const pid_t pid = spawnPiped(arguments, in, out);
    if (pid < 0) {
        if (status) *status = -1;
        return {};
    }
    ::close(in);
    // Reading goes on to the end before the wait: a child that prints more than the pipe holds
    // would block on its write, and waiting first would then never return. Its stdin was closed
    // above, so it cannot wait for input either.
    std::string text;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(out, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(buffer, static_cast<size_t>(n));
    }
    ::close(out);
    int s = 0;
    while (::waitpid(pid, &s, 0) < 0 && errno == EINTR) {
    }
    if (status) *status = WIFEXITED(s) ? WEXITSTATUS(s) : -1;
    return text;
}

// Compares names without regard to case, as HTTP does, and gives the first match or null. The
// pointer leads into this request's own headers and lives no longer than they do.
const std::string* StandInRequest::header(const std::string& name) const {
    const auto lower = [](std::string s) {
        // std::tolower is undefined for negative values other than EOF, so the character goes
        // through unsigned char.
        for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return s;
    };
    for (const auto& [n, v] : headers)
        if (lower(n) == lower(name)) return &v;
    return nullptr;
}

// Ends the child and removes the folder even when a failed assertion leaves the test early.
HttpsStandIn::~HttpsStandIn() { stop(); }

HttpsStandIn& HttpsStandIn::on(const std::string& route, std::vector<StandInResponse> responses) {
    // A route given twice is kept twice here, but start() writes them by name, so the later list
    // replaces the earlier.
    routes_.emplace_back(route, std::move(responses));
    return *this;
}

// Each path left empty falls back on the authority's own file in start(), so a certificate needs
// its matching key given with it.
HttpsStandIn& HttpsStandIn::useCertificate(fs::path certificate, fs::path key) {
    certificate_ = std::move(certificate);
    key_ = std::move(key);
    return *this;
}

// Uses the address the certificate is made out to; the port is known only once start() has
// returned true.
std::string HttpsStandIn::address() const { return "https://127.0.0.1:" + std::to_string(port_); }

// Returns true once the child has printed its port; otherwise error_ holds the reason.
bool HttpsStandIn::start(double timeLimitSeconds) {
    const TestAuthority& authority = testAuthority();
    if (!authority.ready) {
        error_ = "no test authority: " + authority.error;
        return false;
    }
    static std::atomic<int> serial{0};
    folder_ = freshTemporaryFolder("standin-" + std::to_string(serial++));
    json script = json::object();
    json& routes = script["routes"] = json::object();
    for (const auto& [route, responses] : routes_) {
        json list = json::array();
        for (const StandInResponse& r : responses) {
            // The body goes as hex because it may hold any bytes, while a JSON string must be
            // valid UTF-8 and dump() throws on one that is not. Header values are written as they
            // are and so must be UTF-8.
            json item = {{"status", r.status}, {"body_hex", toHex(r.body)}, {"body_size", r.bodySize},
                         {"drop", r.drop}, {"reset", r.reset}, {"delay", r.delaySeconds}, {"gather", r.gather}, {"close", r.close},
                         {"chunked", r.chunked}, {"cut", r.cut}};
            if (!r.encoding.empty()) item["encoding"] = r.encoding;
            if (r.trickleBytes > 0) item["trickle"] = {r.trickleBytes, r.trickleSeconds};
            // Set to an array first, so a response without headers has an empty list and not null;
            // each header is then pushed as a pair, [name, value].
            item["headers"] = json::array();
            for (const auto& [name, value] : r.headers) item["headers"].push_back({name, value});
            list.push_back(std::move(item));
        }
        routes[route] = std::move(list);
    }
    const fs::path scriptFile = folder_ / "script.json";
    writeText(scriptFile, script.dump());
    int stdoutFd = -1;
    // The write end of the child's stdin is kept in stdinFd_ for as long as the server is wanted,
    // since closing it is how stop() asks the child to end.
    pid_ = spawnPiped({python3(), std::string(DROVIK_SOURCE_DIR) + "/tests/platform/servers/https_standin.py", "--script",
                       scriptFile.string(), "--log", (folder_ / "log.jsonl").string(), "--cert",
                       (certificate_.empty() ? authority.certificateFile : certificate_).string(), "--key",
                       (key_.empty() ? authority.keyFile : key_).string(), "--time-limit",
                       std::to_string(timeLimitSeconds)},
                      stdinFd_, stdoutFd);
    if (pid_ < 0) {
        error_ = "python3 could not be started";
        return false;
    }
    // Its first line is the port.
    const std::string line = readFirstLine(stdoutFd, 30);
    // atoi gives 0 for an empty line or one without a leading number, so a child that died or
    // stayed silent ends in the error below.
    port_ = std::atoi(line.c_str());
    if (port_ <= 0) {
        error_ = "the stand-in printed no port: '" + line + "'";
        stop();
        return false;
    }
    return true;
}

// Can be called while the server runs and gives the requests logged so far. After stop() the
// folder is gone and the list is empty, so read it before.
std::vector<StandInRequest> HttpsStandIn::requests() const {
    std::vector<StandInRequest> out;
    if (folder_.empty()) return out;
    std::istringstream lines(readText(folder_ / "log.jsonl"));
    for (std::string line; std::getline(lines, line);) {
        // With exceptions turned off, a half-written line parses to a discarded value, which is
        // not an object and is skipped.
        const json record = json::parse(line, nullptr, false);
        if (!record.is_object()) continue;  // a line being written
        StandInRequest r;
        r.method = record.value("method", "");
        r.path = record.value("path", "");
        for (const json& h : record.value("headers", json::array()))
            if (h.is_array() && h.size() == 2) r.headers.emplace_back(h[0].get<std::string>(), h[1].get<std::string>());
        r.body = fromHex(record.value("body_hex", ""));
        r.connection = record.value("connection", 0);
        out.push_back(std::move(r));
    }
    return out;
}

// Each step resets its own member, so a second call, such as the destructor's after an explicit
// stop, finds nothing left to do.
void HttpsStandIn::stop() {
    if (stdinFd_ >= 0) {
        ::close(stdinFd_);
        stdinFd_ = -1;
    }
    if (pid_ > 0) {
        int status = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // Polls every 5 ms without blocking. A child that has not ended 10 seconds after its stdin
        // was closed is killed; SIGKILL cannot be caught, so the blocking wait after it returns.
        while (::waitpid(pid_, &status, WNOHANG) != pid_) {
            if (std::chrono::steady_clock::now() >= deadline) {
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // Forgotten once reaped, as the system may give the number to another process.
        pid_ = -1;
    }
    // Comes after the wait, so the child no longer writes its log into the folder being removed.
    if (!folder_.empty()) {
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
        folder_.clear();
    }
}

}  // namespace drovik::testing
