// The text side of the HTTP client: the encoders (urlEncode against python's quote), the failure
// table, and the service settings with their one override file.
#include <gtest/gtest.h>

#include <curl/curl.h>

#include <random>
#include <string>

#include <nlohmann/json.hpp>

#include "launcher/http.h"
#include "launcher/service_settings.h"
#include "tests/launcher/launcher_test_support.h"
#include "tests/platform/https_standin.h"

namespace launcher {
namespace {

// The cases pin both directions at the level of single bytes: what must be escaped, and how
// malformed escapes survive decoding instead of raising an error or losing text.
TEST(LauncherEncoders, TheDocumentedCases) {
    EXPECT_EQ(urlEncode(""), "");
    EXPECT_EQ(urlEncode("~a-b_c.d"), "~a-b_c.d");
    // A character of two UTF-8 bytes becomes two escapes, one for each byte, with uppercase hex
    // digits.
    EXPECT_EQ(urlEncode("\xc3\xa4"), "%C3%A4");
    EXPECT_EQ(urlEncode("a b/c"), "a%20b%2Fc");
    // The explicit length of 3 keeps the leading zero byte; built from the bare literal, the
    // string would end there and be empty.
    EXPECT_EQ(urlEncode(std::string("\0+:", 3)), "%00%2B%3A");
    // Decoding turns "+" into a space and takes lowercase hex, while "%zz" (no hex digits) and
    // "%4" (cut short) are copied through unchanged.
    EXPECT_EQ(urlDecode("a+b%2f%zz%4"), "a b/%zz%4");
    EXPECT_EQ(urlDecode("%41%4a%4A%"), "AJJ%");
    // The first "%" is followed by "%4", which is no hex pair, so it stands for itself and
    // decoding resumes at the next character: "%41" then gives "A".
    EXPECT_EQ(urlDecode("%%41"), "%A");
    EXPECT_EQ(urlDecode("%ff%00"), std::string("\xff\0", 2));
    // Pairs keep the order they are given in, and a space is written as "%20" although the decoder
    // would also accept "+".
    EXPECT_EQ(formEncode({{"grant_type", "refresh_token"}, {"scope", "a b"}}), "grant_type=refresh_token&scope=a%20b");
    EXPECT_EQ(formEncode({}), "");
    EXPECT_EQ(formEncode({{"", ""}}), "=");
}

TEST(LauncherEncoders, UrlEncodeMatchesPythonsQuoteAndDecodesBack) {
    // The fixed seed gives the same 64 texts on every run, so a mismatch can be reproduced.
    std::mt19937 random(7);
    nlohmann::json inputs = nlohmann::json::array();
    std::vector<std::string> texts;
    for (int i = 0; i < 64; ++i) {
        // Lengths run from 0 to 39 and bytes from 0 to 255, so empty texts, zero bytes and invalid
        // UTF-8 can all occur.
        std::string text(random() % 40, '\0');
        for (char& c : text) c = static_cast<char>(random() & 0xff);
        texts.push_back(text);
        // The bytes travel as hex because JSON strings must be valid UTF-8: dump() would throw on
        // most of these texts.
        std::string hex;
        for (const char c : text) {
            static const char digits[] = "0123456789abcdef";
            // Without the cast, a byte such as 0xc3 could be a negative char and index before the
            // table; as unsigned it gives 12 and 3, "c3".
            hex += digits[static_cast<unsigned char>(c) >> 4];
            hex += digits[static_cast<unsigned char>(c) & 15];
        }
        inputs.push_back(hex);
    }
    testing::TempFolder folder;
    testing::writeWhole(folder / "in.json", inputs.dump());
    // Python's quote leaves "/" alone by default; naming the safe characters makes it escape the
    // slash, as urlEncode does.
    const std::string program =
        "import json,sys,urllib.parse\n"
        "print(json.dumps([urllib.parse.quote(bytes.fromhex(h), safe='-._~') for h in json.load(open(sys.argv[1]))]))\n";
    const std::string out = drovik::testing::captureOutput({drovik::testing::python3(), "-c", program, (folder / "in.json").string()});
    // With exceptions turned off, output that is not JSON gives a discarded value, so the
    // assertion below fails and prints what python wrote.
    const nlohmann::json expected = nlohmann::json::parse(out, nullptr, false);
    ASSERT_TRUE(expected.is_array()) << out;
    // The script answers with one entry for each input in the same order, so index i pairs a text
    // with its own quotation.
    for (size_t i = 0; i < texts.size(); ++i) {
        EXPECT_EQ(urlEncode(texts[i]), expected[i].get<std::string>());
        EXPECT_EQ(urlDecode(urlEncode(texts[i])), texts[i]);
    }
}

TEST(LauncherHttpFailures, EachCodeHasItsRowAndOnlyResetsAndSecureFailuresRetry) {
    // The retry column is true for a failed send or receive, an empty reply and the two TLS
    // failures; a timeout, a failed lookup or a refused connection is final. A code without a
    // sentence of its own shows its number, as CURLE_RECV_ERROR gives "network error 56".
    struct Case {
        int code;
        bool retry;
        const char* text;
    } cases[] = {
        {CURLE_OPERATION_TIMEDOUT, false, "the server took too long to answer"},
        {CURLE_COULDNT_RESOLVE_HOST, false, "no internet connection (could not find example.test)"},
        {CURLE_COULDNT_CONNECT, false, "could not connect to example.test"},
        {CURLE_SEND_ERROR, true, "network error 55"},
        {CURLE_RECV_ERROR, true, "network error 56"},
        {CURLE_GOT_NOTHING, true, "network error 52"},
        {CURLE_SSL_CONNECT_ERROR, true, "the secure connection to example.test failed (check the PC's date and time)"},
        {CURLE_PEER_FAILED_VERIFICATION, true,
         "the secure connection to example.test failed (check the PC's date and time)"},
        {CURLE_PARTIAL_FILE, false, "network error 18"},
        {CURLE_TOO_MANY_REDIRECTS, false, "network error 47"},
        {CURLE_UNSUPPORTED_PROTOCOL, false, "refused a redirect from example.test to an address that is not https"},
    };
    for (const Case& c : cases) {
        const HttpFailure f = httpFailure(c.code, "example.test");
        EXPECT_EQ(f.retry, c.retry) << c.code;
        EXPECT_EQ(f.text, c.text) << c.code;
    }
}

TEST(LauncherServiceSettings, OverridesTakeValidStringsOnly) {
    const ServiceSettings built = builtInServiceSettings();
    EXPECT_EQ(built.zuriredevServicesHost, "api.zuriredev.net");
    EXPECT_TRUE(built.modvaneApi.rfind("https://", 0) == 0);
    // Valid and invalid members share one document to show that each is judged alone: the number,
    // the host with spaces and a path, the plain http page and the empty string leave the built-in
    // values, and the unknown name is ignored, while the four good members still apply.
    const ServiceSettings s = applyServiceOverrides(built, R"({
        "versionManifestHost": "127.0.0.1:4443",
        "modvaneApi": "https://127.0.0.1:4444/v2",
        "modvaneFileHost": "127.0.0.1:4445",
        "signInScope": "service::example::MBI_SSL",
        "assetObjectHost": 5,
        "skinTextureHost": "bad host/with a path",
        "appRegistrationPage": "http://plain.example/",
        "playAuthHost": "",
        "noSuchMember": "x"
    })");
    EXPECT_EQ(s.versionManifestHost, "127.0.0.1:4443");
    EXPECT_EQ(s.modvaneApi, "https://127.0.0.1:4444/v2");
    EXPECT_EQ(s.modvaneFileHost, "127.0.0.1:4445");
    EXPECT_EQ(s.signInScope, "service::example::MBI_SSL");
    EXPECT_EQ(s.assetObjectHost, built.assetObjectHost);
    EXPECT_EQ(s.skinTextureHost, built.skinTextureHost);
    EXPECT_EQ(s.appRegistrationPage, built.appRegistrationPage);
    EXPECT_EQ(s.playAuthHost, built.playAuthHost);
    // None of these texts is a JSON object, so each must leave the settings as they were rather
    // than throw.
    for (const char* text : {"", "[]", "not json", "\"text\""}) {
        const ServiceSettings same = applyServiceOverrides(built, text);
        EXPECT_EQ(same.modvaneApi, built.modvaneApi) << text;
    }
}

// The built-in hosts are placeholders under ".invalid" (any letter case, a trailing dot, a port);
// a file that names real hosts sets a use up, and each use names only what it needs.
TEST(LauncherServiceSettings, PlaceholdersByUse) {
    using Names = std::vector<std::string>;
    const ServiceSettings built = builtInServiceSettings();
    // The results are compared as vectors, so the order of the names counts as well as their
    // presence.
    EXPECT_EQ(placeholderServices(built, ServiceUse::signIn), (Names{"halvenorAccountHost", "playAuthHost", "pstsHost"}));
    EXPECT_EQ(placeholderServices(built, ServiceUse::install), (Names{"versionManifestHost", "assetObjectHost"}));
    EXPECT_EQ(placeholderServices(built, ServiceUse::mods), (Names{"modvaneApi", "modvaneFileHost"}));
    struct Row {
        std::string file;
        ServiceUse use;
        Names left;
    };
    // Only a last label that is exactly "invalid" marks a placeholder: "notinvalid" merely ends in
    // those letters and "invalid.example" has the label in front, so both count as real, while a
    // bare "invalid" does not. For modvaneApi the host is judged inside the URL, past its scheme
    // and before its port and path.
    const std::vector<Row> rows = {
        {R"({"halvenorAccountHost":"127.0.0.1:4443","playAuthHost":"user.example","pstsHost":"psts.example"})", ServiceUse::signIn, {}},
        {R"({"halvenorAccountHost":"LOGIN.EXAMPLE.INVALID","playAuthHost":"user.invalid.:8443","pstsHost":"invalid"})",
         ServiceUse::signIn, {"halvenorAccountHost", "playAuthHost", "pstsHost"}},
        {R"({"halvenorAccountHost":"notinvalid","playAuthHost":"invalid.example","pstsHost":"[::1]:443"})", ServiceUse::signIn, {}},
        {R"({"versionManifestHost":"127.0.0.1:1"})", ServiceUse::install, {"assetObjectHost"}},
        {R"({"modvaneApi":"https://127.0.0.1:4444/v2","modvaneFileHost":"127.0.0.1:4445"})", ServiceUse::mods, {}},
        {R"({"modvaneApi":"https://api.modvane.invalid:8443/v2","modvaneFileHost":"127.0.0.1:4445"})", ServiceUse::mods, {"modvaneApi"}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(placeholderServices(applyServiceOverrides(built, row.file), row.use), row.left) << row.file;
}

TEST(LauncherServiceSettings, TheFileOfTheSettingIsReadOnce) {
    testing::TempHome home;
    testing::writeWhole(home / "services.json", R"({"assetObjectHost":"127.0.0.1:9"})");
    home.env.set("DROVIK_LAUNCHER_SERVICES", (home / "services.json").c_str());
    // Other tests of the program read the settings too: the first call is made in a fresh run of
    // the program that runs only this test.
    const std::string style = GTEST_FLAG_GET(death_test_style);
    // In this style the child process runs the program again from its start, up to the statement
    // below, instead of continuing from a fork; settings already read by the parent are therefore
    // not inherited.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The file changes from port 9 to port 10 between the two calls, and the second must still
    // answer 9. The child can report only through its exit code, so the checks are gathered in one
    // flag, and 0 means that all of them held.
    EXPECT_EXIT(
        {
            bool ok = serviceSettings().assetObjectHost == "127.0.0.1:9";
            testing::writeWhole(home / "services.json", R"({"assetObjectHost":"127.0.0.1:10"})");
            ok = ok && serviceSettings().assetObjectHost == "127.0.0.1:9";
            ok = ok && serviceSettings().modvaneApi == builtInServiceSettings().modvaneApi;
            std::_Exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    // The flag is global to the program, so the earlier style is put back for the tests that
    // follow.
    GTEST_FLAG_SET(death_test_style, style);
}

}  // namespace
}  // namespace launcher
