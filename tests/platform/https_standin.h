#pragma once
// Stand-ins for the online services in tests, shared by the client's and the launcher's tests:
// a certificate authority with a certificate for 127.0.0.1, made by openssl once per test
// process, and the HTTPS stand-in (servers/https_standin.py), which listens on 127.0.0.1 only,
// answers each route with the responses scripted for it, logs every request (headers and body)
// and ends by itself (when this object goes, its standard input closes, or after its time limit).
//
// Without a script a route of the game's online services gets a plausible answer: the session
// join 204, the profile lookups 200 with an id and a name (401 without a bearer token), the
// player certificates 200 with a fresh RSA key pair that expires in two days (401 without a
// bearer token), a texture 200 with a small PNG; every other path 404.
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace drovik::testing {

// The test authority of this process: ca.pem (the authority, for DROVIK_EXTRA_CA_FILE),
// server.pem and server.key (a certificate of the IP address 127.0.0.1 that it issued).
struct TestAuthority {
    std::filesystem::path folder;
    std::filesystem::path caFile, certificateFile, keyFile;
    bool ready = false;
    std::string error;
};
const TestAuthority& testAuthority();

// Certificates the clients must refuse, made on first use: one of 127.0.0.1 issued by an
// authority no one trusts, and one the test authority issued for another name.
struct RefusedCertificates {
    std::filesystem::path foreignCertificateFile, foreignKeyFile;
    std::filesystem::path wrongNameCertificateFile, wrongNameKeyFile;
    bool ready = false;
    std::string error;
};
const RefusedCertificates& refusedCertificates();

// The python interpreter of the test servers: /usr/bin/python3 when there is one (the set-up's,
// with python3-cryptography), else "python3" from PATH.
std::string python3();
// Starts a program with a pipe for its standard input and one for its standard output (our ends
// close on exec); the child's pid, or -1.
pid_t spawnPiped(const std::vector<std::string>& arguments, int& stdinFd, int& stdoutFd);
// The first line a child prints on `fd` (the stand-ins print their port), waiting at most
// `seconds`; closes `fd`.
std::string readFirstLine(int fd, int seconds);
// Runs a program with its output discarded; its exit status (-1 when it could not start).
int runQuietly(const std::vector<std::string>& arguments);
// Runs a program (its standard input closed) and returns what it printed on standard output.
std::string captureOutput(const std::vector<std::string>& arguments, int* status = nullptr);

struct StandInResponse {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    size_t bodySize = 0;       // when above 0: a body of this many bytes, `body` repeated (or "x")
    bool drop = false;         // the connection is closed without an answer
    bool reset = false;        // the same, with a TCP reset
    double delaySeconds = 0;   // waited before answering
    int gather = 0;            // above 0: held until this many requests of its route came (30 s at
                               // most); the body is then the number that had come
    bool close = false;        // the connection ends after the answer (else it is kept alive)
    std::string encoding;      // "gzip" or "deflate": the body is sent compressed
    size_t chunked = 0;        // above 0: the body is sent in chunks of this many bytes
    long cut = -1;             // at or above 0: the whole length announced, this many bytes sent
    size_t trickleBytes = 0;   // above 0: the body sent in pieces of this many bytes...
    double trickleSeconds = 0; // ...with this pause after each
};

// An answer with a status, a body and headers.
StandInResponse answer(int status, std::string body = {}, std::vector<std::pair<std::string, std::string>> headers = {});
// A body of `size` bytes, `unit` repeated.
StandInResponse largeAnswer(int status, std::string unit, size_t size);
// The connection closed without an answer.
StandInResponse dropped();

struct StandInRequest {
    std::string method, path;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    int connection = 0;  // the number of the connection it came on, from 1
    // The first header of that name (without regard to case); null when there is none.
    const std::string* header(const std::string& name) const;
};

class HttpsStandIn {
public:
    HttpsStandIn() = default;
    ~HttpsStandIn();
    HttpsStandIn(const HttpsStandIn&) = delete;
    HttpsStandIn& operator=(const HttpsStandIn&) = delete;

    // Scripts a route, "METHOD /path" (a path ending in "*" matches every path with that
    // beginning): its requests get the responses in order, the last one again and again.
    HttpsStandIn& on(const std::string& route, std::vector<StandInResponse> responses);
    // Serves this certificate instead of the test authority's 127.0.0.1 one.
    HttpsStandIn& useCertificate(std::filesystem::path certificate, std::filesystem::path key);
    // Starts it with the test authority's certificate; false when it could not (see error()).
    bool start(double timeLimitSeconds = 60);
    int port() const { return port_; }
    // "https://127.0.0.1:<port>".
    std::string address() const;
    const std::string& error() const { return error_; }
    // Every request answered so far, in order.
    std::vector<StandInRequest> requests() const;
    void stop();

private:
    std::vector<std::pair<std::string, std::vector<StandInResponse>>> routes_;
    std::filesystem::path folder_;
    std::filesystem::path certificate_, key_;
    pid_t pid_ = -1;
    int stdinFd_ = -1;
    int port_ = 0;
    std::string error_;
};

}  // namespace drovik::testing
