// The chain to the game account fed fuzzed answers: the first byte picks the step that gets the
// rest as its body and the second byte its status; the other steps answer well. It never fails
// hard, a success carries a game token, and a failure names a code.
#include <cstddef>
#include <cstdint>
#include <string>

#include "launcher/zuriredev.h"
#include "tests/launcher/fake_http_client.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    static const char* const kPaths[] = {"/user/authenticate", "/psts/authorize", "/authentication/login_with_play",
                                         "/zuriredev/profile"};
    static const int kStatuses[] = {200, 201, 400, 401, 403, 404, 500, 0};
    const size_t step = data[0] % 4;
    const int status = kStatuses[data[1] % 8];
    const std::string body(reinterpret_cast<const char*>(data + 2), size - 2);

    launcher::testing::FakeHttpClient http;
    launcher::ServiceSettings settings = launcher::builtInServiceSettings();
    settings.playAuthHost = settings.pstsHost = settings.zuriredevServicesHost = "x.test";
    const std::string base = "https://x.test";
    http.on("*", base + kPaths[step], {{status, body, status == 0 ? "no answer" : ""}});
    http.on("POST", base + kPaths[0], {{200, R"({"Token":"U","DisplayClaims":{"xui":[{"uhs":"H"}]}})", ""}});
    http.on("POST", base + kPaths[1], {{200, R"({"Token":"P"})", ""}});
    http.on("POST", base + kPaths[2], {{200, R"({"access_token":"G"})", ""}});
    http.on("GET", base + kPaths[3], {{200, R"({"id":"i","name":"n"})", ""}});
    launcher::HalvenorAuth auth(http, settings, "app");
    const launcher::AccountResult r = launcher::signInZuriredev(auth, {"t=x", "", 3600});
    if (r.account ? r.account->accessToken.empty() : r.error.code.empty()) __builtin_trap();
    return 0;
}
