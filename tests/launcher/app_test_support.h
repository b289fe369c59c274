#pragma once
// Helpers of the App's tests: an App in a temporary home with a recording postToPage hook.
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "launcher/app.h"
#include "tests/launcher/fake_http_client.h"
#include "tests/launcher/launcher_test_support.h"

namespace launcher::testing {

// The texts handed to postToPage, in the order they came.
class PageRecorder {
public:
    App::Hooks hooks() {
        App::Hooks h;
        h.postToPage = [this](const std::string& text) {
            std::lock_guard lock(mutex_);
            texts_.push_back(text);
        };
        return h;
    }
    std::vector<std::string> texts() const {
        std::lock_guard lock(mutex_);
        return texts_;
    }
    std::string last() const {
        std::lock_guard lock(mutex_);
        return texts_.empty() ? std::string() : texts_.back();
    }
    size_t count() const {
        std::lock_guard lock(mutex_);
        return texts_.size();
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> texts_;
};

// The built-in settings with a host of the tests' own (".test") for each placeholder: a launcher
// whose services are set up.
inline ServiceSettings setUpServiceSettings() {
    ServiceSettings s = builtInServiceSettings();
    for (std::string* host : {&s.halvenorAccountHost, &s.playAuthHost, &s.pstsHost, &s.zuriredevServicesHost,
                              &s.versionManifestHost, &s.assetObjectHost, &s.modvaneFileHost, &s.modvaneFileHost2}) {
        const size_t reserved = host->rfind(".invalid");
        if (reserved != std::string::npos) host->replace(reserved, 8, ".test");
    }
    s.modvaneApi = "https://api.modvane.test";
    return s;
}

inline App::Options appOptions(bool demo = false, std::string clientId = {}) {
    App::Options o;
    o.gameVersion = "26.3";
    o.tables = {"https://127.0.0.1:1/tables.zip", std::string(64, 'a'), 100};
    o.clientId = std::move(clientId);
    o.demo = demo;
    // Never the process's settings: their test reads them first.
    static const ServiceSettings services = setUpServiceSettings();
    o.services = &services;
    return o;
}

inline ByteSpan spanOf(const std::string& bytes) {
    return {reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()};
}

// An App in its own home folder; the recorder sees its pushes.
struct AppFixture {
    explicit AppFixture(App::Options options = appOptions(), ByteSpan program = {})
        : app(std::make_unique<App>(http, std::move(options), page.hooks(), program)) {}
    std::string logText() const { return readWhole(home / "logs/launcher.log"); }

    TempHome home;
    FakeHttpClient http;
    PageRecorder page;
    std::unique_ptr<App> app;
};

}  // namespace launcher::testing
