/*
 * Plays back scripted answers: request and download both pass through answerFor, which records the
 * call, holds it at the gate and picks its answer, and each then turns that answer into a response
 * without the lock. One mutex guards the scripts, the recorded calls, the gate and the counters,
 * and one condition variable announces changes to the gate and the count. A test that counts
 * overlapping calls closes the gate before starting them, waits with waitInFlight and then opens
 * it; until then the calling threads stay blocked.
 */
#include "tests/launcher/fake_http_client.h"

#include <algorithm>
#include <chrono>

#include "launcher/hashes.h"
#include "launcher/util.h"

namespace launcher::testing {

FakeHttpClient& FakeHttpClient::on(std::string method, std::string prefix, std::vector<FakeAnswer> answers) {
    const std::lock_guard<std::mutex> lock(mutex_);
    scripts_.push_back({std::move(method), std::move(prefix), std::move(answers), 0});
    return *this;
}

FakeAnswer FakeHttpClient::answerFor(const FakeCall& call) {
    std::unique_lock<std::mutex> lock(mutex_);
    // Recorded before the gate, so calls() already shows a call that is still held.
    calls_.push_back(call);
    ++inFlight_;
    if (inFlight_ > maxInFlight_) maxInFlight_ = inFlight_;
    changed_.notify_all();
    // Waiting releases the mutex, which lets further calls in to be counted. If the gate is open
    // the lock is never released here, so calls overlap in the count only when the gate has held
    // some.
    changed_.wait(lock, [&] { return !gateClosed_; });
    --inFlight_;
    changed_.notify_all();
    for (Script& s : scripts_) {
        if ((s.method != "*" && s.method != call.method) || call.url.compare(0, s.prefix.size(), s.prefix) != 0) continue;
        // A matching script without answers ends the search; later scripts are not tried.
        if (s.answers.empty()) break;
        // With two answers, successive calls get indexes 0, 1, 1 and so on. The empty case is
        // ruled out above, so size() - 1 cannot wrap.
        const FakeAnswer a = s.answers[std::min(s.served, s.answers.size() - 1)];
        ++s.served;
        return a;
    }
    FakeAnswer none;
    none.status = 0;
    none.error = "no answer scripted for " + call.url;
    return none;
}

HttpResponse FakeHttpClient::request(const std::string& method, const std::string& url, const HttpHeaders& headers,
                                     const std::string& body, size_t maxAnswerBytes) {
    FakeCall call{method, url, headers, body, std::this_thread::get_id(), false, {}, maxAnswerBytes};
    const FakeAnswer a = answerFor(call);
    HttpResponse r;
    if (!a.error.empty()) {
        r.error = a.error;
        return r;
    }
    if (a.body.size() > std::min(maxAnswerBytes, kMaxAnswerBytes)) {
        r.error = "the answer was too large";
        return r;
    }
    r.status = a.status;
    r.body = a.body;
    return r;
}

HttpResponse FakeHttpClient::download(const std::string& url, const std::filesystem::path& file,
                                      const DownloadProgress& progress, const std::atomic<bool>* cancel,
                                      const DownloadCheck& check) {
    FakeCall call{"GET", url, {}, {}, std::this_thread::get_id(), true, file};
    const FakeAnswer a = answerFor(call);
    HttpResponse r;
    if (!a.error.empty()) {
        r.error = a.error;
        return r;
    }
    // Read after the gate, so a test can set the flag while the download is held.
    if (cancel && cancel->load()) {
        r.error = "cancelled";
        return r;
    }
    r.status = a.status;
    if (a.status < 200 || a.status > 299) return r;
    // A zero bound or an empty digest switches its check off, and a body of exactly maxBytes
    // passes.
    if ((check.maxBytes > 0 && a.body.size() > check.maxBytes) || (!check.sha1.empty() && sha1Hex(a.body) != check.sha1) ||
        (!check.sha256.empty() && sha256Hex(a.body) != check.sha256))
        return r;
    if (!writeFileAtomic(file, a.body)) {
        r.status = 0;
        r.error = "cannot write the file";
        return r;
    }
    if (progress) progress(a.body.size(), a.body.size());
    return r;
}

std::vector<FakeCall> FakeHttpClient::calls() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
}

void FakeHttpClient::closeGate() {
    const std::lock_guard<std::mutex> lock(mutex_);
    gateClosed_ = true;
}

void FakeHttpClient::openGate() {
    const std::lock_guard<std::mutex> lock(mutex_);
    gateClosed_ = false;
    changed_.notify_all();
}

bool FakeHttpClient::waitInFlight(int count, int timeoutMs) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return inFlight_ >= count; });
}

int FakeHttpClient::maxInFlight() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return maxInFlight_;
}

}  // namespace launcher::testing
