#pragma once
// An HttpClient for the launcher's tests: answers scripted by method and address prefix, every
// call recorded (headers, body, thread), and a gate that holds calls inside the client so a test
// can count how many are in flight at once.
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "launcher/http.h"

namespace launcher::testing {

struct FakeAnswer {
    int status = 200;
    std::string body;
    std::string error;  // when not empty: a transport failure (status 0)
};

struct FakeCall {
    std::string method, url;
    HttpHeaders headers;
    std::string body;
    std::thread::id thread;
    bool download = false;
    std::filesystem::path file;  // of a download
    size_t maxAnswerBytes = 0;   // the bound a request was given
};

class FakeHttpClient final : public HttpClient {
public:
    // Calls whose method is `method` ("*": any) and whose address begins with `prefix` get the
    // answers in order, the last one again and again. The first matching script in the order of
    // these calls wins. A call that matches none gets status 0 and "no answer scripted".
    FakeHttpClient& on(std::string method, std::string prefix, std::vector<FakeAnswer> answers);

    // A body longer than the bound the call gives answers status 0 and "the answer was too
    // large", as the real client does.
    HttpResponse request(const std::string& method, const std::string& url, const HttpHeaders& headers,
                         const std::string& body, size_t maxAnswerBytes = kMaxAnswerBytes) override;
    // A 2xx answer's body is written to the file (through the launcher's atomic write) when it
    // passes the check and `cancel` is not set; progress is reported once.
    HttpResponse download(const std::string& url, const std::filesystem::path& file, const DownloadProgress& progress,
                          const std::atomic<bool>* cancel, const DownloadCheck& check = {}) override;

    std::vector<FakeCall> calls() const;

    // While the gate is closed every call waits inside the client.
    void closeGate();
    void openGate();
    // Waits until `count` calls are inside at once (false after `timeoutMs`).
    bool waitInFlight(int count, int timeoutMs = 10000);
    int maxInFlight() const;

private:
    FakeAnswer answerFor(const FakeCall& call);

    struct Script {
        std::string method, prefix;
        std::vector<FakeAnswer> answers;
        size_t served = 0;
    };
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Script> scripts_;
    std::vector<FakeCall> calls_;
    bool gateClosed_ = false;
    int inFlight_ = 0, maxInFlight_ = 0;
};

}  // namespace launcher::testing
