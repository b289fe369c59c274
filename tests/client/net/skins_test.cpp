// Skins: the fetcher against the HTTPS stand-in and against an in-memory service, the image
// layouts pixel by pixel against python, the "textures" property and the default skin.
#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <thread>
#include <tuple>

#include <nlohmann/json.hpp>

#include "client/app/core/text.h"
#include "client/net/skins.h"
#include "platform/png_writer.h"
#include "tests/client/net/account_support.h"

namespace drovik::net {
namespace {

using json = nlohmann::json;
using accounttest::AccountTest;
using drovik::testing::answer;
using drovik::testing::HttpsStandIn;

// Runs servers/skins.py once for a list of commands; its answers in order.
json skinsPy(const json& commands) {
    // The last argument turns exceptions off: output that is not JSON gives a discarded value,
    // which the check below treats like any other wrong answer.
    const json answers =
        json::parse(testing::runPython({testing::serversFolder() + "/skins.py", commands.dump()}), nullptr, false);
    // Anything but one answer for each command becomes an empty array, so callers can pair answers
    // with commands by index once the size is checked.
    return answers.is_array() && answers.size() == commands.size() ? answers : json::array();
}

// The same picture twice: the file is served to the fetcher, the pixels are what its decoding is
// compared with.
struct PythonPicture {
    std::string png;            // the file's bytes
    std::vector<uint8_t> rgba;  // its pixels
};
PythonPicture pictureOf(const json& answer) {
    const auto png = testing::fromHex(answer.value("png", ""));
    return {std::string(png.begin(), png.end()), testing::fromHex(answer.value("rgba", ""))};
}
// Pictures of python's PNG writer, one for each {width, height, seed, opaque hat}.
std::vector<PythonPicture> pictures(const std::vector<std::tuple<int, int, int, bool>>& specs) {
    json commands = json::array();
    for (const auto& [w, h, seed, opaque] : specs) commands.push_back({"png", w, h, seed, opaque});
    std::vector<PythonPicture> out;
    for (const json& answer : skinsPy(commands)) out.push_back(pictureOf(answer));
    // If python failed there are no answers. Padding with empty pictures keeps indexing by spec in
    // range, and the tests then fail on their comparisons.
    out.resize(specs.size());
    return out;
}

// The caller has to bring w * h * 4 bytes; nothing here checks that.
Image imageOf(int w, int h, std::vector<uint8_t> rgba) {
    Image image;
    image.width = w;
    image.height = h;
    image.pixels = std::move(rgba);
    return image;
}

// The property's value is JSON text in Base64. Taking text instead of a JSON object lets a test
// wrap something that is not JSON as well.
std::string texturesValue(const std::string& textJson) { return base64Encode({textJson.begin(), textJson.end()}); }

// An in-memory service: answers by path, counts the requests, and can hold them.
struct FakeServices {
    // Guards the two containers below, which a fetcher's worker reaches through the getter while
    // the test reads or fills them.
    std::mutex mutex;
    std::map<std::string, HttpsResponse> answers;
    std::vector<std::string> asked;

    SkinFetcher::Getter getter() {
        return [this](Service service, const std::string& path) {
            std::lock_guard lock(mutex);
            // The prefix records which service was asked, as in "texture /texture/d1", since the
            // path alone does not tell.
            asked.push_back(std::string(service == Service::Session ? "session " : "texture ") + path);
            auto it = answers.find(path);
            // A path without an answer gives 404, but it has been counted by then. Tests can
            // therefore wait for a number of requests without scripting each one.
            return it == answers.end() ? HttpsResponse{404, "", "", 0} : it->second;
        };
    }
    // Takes no lock itself: hold the mutex around it while a fetcher is running. The mutex is not
    // recursive, so locking here as well would hang those callers.
    void answerPng(const std::string& path, const std::string& png) { answers[path] = HttpsResponse{200, png, "", 0}; }
    size_t count() {
        std::lock_guard lock(mutex);
        return asked.size();
    }
    // A copy made under the lock, which the test can walk through while the worker goes on.
    std::vector<std::string> requests() {
        std::lock_guard lock(mutex);
        return asked;
    }
};

// Fakes outlive their fetchers' workers.
FakeServices& fakeServices() {
    // The list is never freed, so a worker that outlasts its fetcher can still call the getter,
    // which holds a plain pointer to its fake. Each fake sits behind its own unique_ptr, so
    // references handed out earlier survive the list's growth.
    static auto* fakes = new std::vector<std::unique_ptr<FakeServices>>;
    fakes->push_back(std::make_unique<FakeServices>());
    return *fakes->back();
}

template <class Ready>
bool eventually(Ready ready, int timeoutMs = 10000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // The condition is tested before the clock, so it gets at least one chance even with a
    // time-out of 0.
    while (!ready()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Collects results until `count` have arrived (or the time-out).
std::vector<SkinDownload> collect(SkinFetcher& fetcher, size_t count, int timeoutMs = 10000) {
    // May return fewer than count after a time-out, or more when one batch brings them, so callers
    // check the size.
    std::vector<SkinDownload> all;
    eventually(
        [&] {
            // Each result is handed out once; what is taken here will not come back from a later
            // call.
            for (auto& r : fetcher.takeResults()) all.push_back(std::move(r));
            return all.size() >= count;
        },
        timeoutMs);
    return all;
}

std::string profileJson(const std::string& id, const std::string& value) {
    // Two properties stand before the good one: another name, and the right name with a value that
    // does not decode. The search has to pass over both and not stop at the first "textures".
    return json{{"id", id}, {"name", "P"}, {"properties", json::array({{{"name", "other"}, {"value", "x"}},
                                                                       {{"name", "textures"}, {"value", "!!"}},
                                                                       {{"name", "textures"}, {"value", value}}})}}
        .dump();
}

class Skins : public AccountTest {
protected:
    // Skin and cape use different schemes, so both are exercised. Only the hash at the end of an
    // address ends up in the SkinInfo.
    std::string textures(const std::string& skin, const std::string& cape = "", bool slim = false) {
        json t = {{"SKIN", {{"url", "http://" + host() + "/texture/" + skin}}}};
        if (slim) t["SKIN"]["metadata"] = {{"model", "slim"}};
        if (!cape.empty()) t["CAPE"] = {{"url", "https://" + host() + "/texture/" + cape}};
        return texturesValue(json{{"textures", t}}.dump());
    }
    std::string host() { return "127.0.0.1:" + std::to_string(standIn.port()); }
};

TEST_F(Skins, DownloadsFromTheServices) {
    // The second has the small 22 x 17 cape layout, which must come out as 64 x 32.
    const auto made = pictures({{64, 64, 1, false}, {22, 17, 2, false}});
    const PythonPicture& skin = made[0];
    const PythonPicture& cape = made[1];
    standIn.on("GET /texture/aa11", {answer(200, skin.png)});
    standIn.on("GET /texture/cc33", {answer(200, cape.png)});
    standIn.on("GET /texture/bb22", {answer(404)});
    start();
    // The profiles come from a second stand-in, scripted with the first one's texture addresses.
    const std::string id = "0123456789abcdef0123456789ABCDEF";
    HttpsStandIn sessions;
    sessions.on("GET /session/zuriredev/profile/" + id, {answer(200, profileJson(id, textures("aa11", "cc33", true)))});
    ASSERT_TRUE(sessions.start()) << sessions.error();
    env.set("DROVIK_SESSION_SERVICE", sessions.address().c_str());
    {
        SkinFetcher fetcher;
        fetcher.request(SkinInfo{"aa11", false, ""});
        fetcher.request(SkinInfo{"aa11", false, ""});
        // This skin answers 404, so it is asked for but yields no result.
        fetcher.request(SkinInfo{"bb22", false, "aa11"});  // a cape equal to a known skin
        // Of the four textures named above, the repeated skin and the cape with the same hash are
        // dropped and bb22 is not found. One result is left.
        auto results = collect(fetcher, 1);
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results[0].hash, "aa11");
        EXPECT_FALSE(results[0].cape);
        EXPECT_EQ(results[0].image.width, 64);
        EXPECT_EQ(results[0].image.height, 64);
        // The profile, in dashed form: its skin is already known, its cape is new.
        EXPECT_FALSE(fetcher.profileOf(id));
        // Both spellings are the same id once the dashes are gone, so the two calls must make a
        // single request; the counts below check it.
        fetcher.requestProfile("01234567-89ab-cdef-0123-456789ABCDEF");
        fetcher.requestProfile(id);
        results = collect(fetcher, 1);
        ASSERT_EQ(results.size(), 1u);
        EXPECT_TRUE(results[0].cape);
        EXPECT_EQ(results[0].hash, "cc33");
        EXPECT_EQ(results[0].image.width, 64);
        EXPECT_EQ(results[0].image.height, 32);
        // No wait is needed: the cape's address came from this profile, so with the cape in hand
        // the record must be there.
        const auto info = fetcher.profileOf(id);
        ASSERT_TRUE(info);
        EXPECT_EQ(*info, (SkinInfo{"aa11", true, "cc33"}));
        EXPECT_EQ(fetcher.profileOf("01234567-89ab-cdef-0123-456789abcdef"), std::nullopt);  // case differs
        // Dashes are ignored wherever they stand, while letter case is kept.
        EXPECT_EQ(fetcher.profileOf("0123-4567-89ab-cdef-0123-4567-89AB-CDEF"), info);
    }
    std::map<std::string, int> counts;
    auto requests = standIn.requests();
    for (auto& r : sessions.requests()) requests.push_back(r);
    for (const auto& r : requests) {
        ++counts[r.path];
        EXPECT_EQ(r.header("Authorization"), nullptr);
    }
    EXPECT_EQ(counts["/texture/aa11"], 1);
    EXPECT_EQ(counts["/texture/bb22"], 1);
    EXPECT_EQ(counts["/texture/cc33"], 1);
    EXPECT_EQ(counts["/session/zuriredev/profile/" + id], 1);
    // Both logs were merged, so four different paths mean that nothing else was asked of either
    // server.
    EXPECT_EQ(counts.size(), 4u);
}

TEST_F(Skins, DestroyingAFetcherDoesNotWaitForItsDownload) {
    standIn.on("GET /texture/*", {[] {
                   auto r = answer(404);
                   r.delaySeconds = 3;
                   return r;
               }()});
    start();
    const auto before = std::chrono::steady_clock::now();
    {
        SkinFetcher fetcher;
        fetcher.request(SkinInfo{"aa", false, "bb"});
        // Gives the worker time to begin the first download, so that the fetcher is destroyed in
        // the middle of it.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    // The measured time includes the 300 ms sleep. Waiting for the answer, which is held for 3
    // seconds, would go well past the limit.
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(1500));
    // The held download ends on its own; the queued cape job never runs.
    std::this_thread::sleep_for(std::chrono::seconds(4));
    ASSERT_EQ(standIn.requests().size(), 1u);
    EXPECT_EQ(standIn.requests()[0].path, "/texture/aa");
}

TEST(SkinFetcher, RequestRules) {
    FakeServices& services = fakeServices();
    SkinFetcher fetcher(services.getter());
    // No cape job without a cape; hashes and profiles once.
    fetcher.request(SkinInfo{"a0", false, ""});
    // None of these is a hex id once its dashes are gone, so no request may follow. The exact
    // totals further down would show one.
    fetcher.requestProfile("not-hex-zz");
    fetcher.requestProfile("");
    fetcher.requestProfile("----");
    ASSERT_TRUE(eventually([&] { return services.count() == 1; }));
    // 1 + 2 + 2 * 254 = 511 hashes known; with 512 a request is still taken, with 513 none is.
    fetcher.request(SkinInfo{"a1", false, "a2"});
    for (int i = 0; i < 254; ++i) {
        char hash[16];
        // Gives the skins b000 to b0fd; hash + 1 skips the first letter, so the capes are c000 to
        // c0fd. They are valid hex and do not repeat, so each one adds to the known hashes.
        std::snprintf(hash, sizeof hash, "b%03x", i);
        fetcher.request(SkinInfo{hash, false, std::string("c") + (hash + 1)});
    }
    // "dd" becomes the 512th known hash and "d1" the 513th. "ee" and "ff" come after that and must
    // leave no request.
    fetcher.request(SkinInfo{"dd", false, ""});
    fetcher.request(SkinInfo{"d1", false, ""});
    fetcher.request(SkinInfo{"ee", false, "ff"});
    ASSERT_TRUE(eventually([&] { return services.count() == 513; }));
    // A profile is still fetched, its textures too, and a failed download leaves its record.
    const std::string id = "abcdef";
    json t = {{"SKIN", {{"url", "http://" + std::string(builtInServiceHost(Service::Textures)) + "/texture/e1"}}},
              {"CAPE", {{"url", "https://" + std::string(builtInServiceHost(Service::Textures)) + "/texture/e2"}}}};
    {
        std::lock_guard lock(services.mutex);
        services.answers["/session/zuriredev/profile/" + id] = HttpsResponse{200, profileJson(id, texturesValue(json{{"textures", t}}.dump())), "", 0};
    }
    // The limit applies to request() but not to a profile's textures: one profile, one skin and
    // one cape bring 513 requests to 516.
    fetcher.requestProfile("ab-cd-ef");
    ASSERT_TRUE(eventually([&] { return services.count() == 516; }));
    // Time for a surplus request to show up before the exact list is compared.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const auto asked = services.requests();
    ASSERT_EQ(asked.size(), 516u);
    EXPECT_EQ(asked[512], "texture /texture/d1");
    EXPECT_EQ(asked[513], "session /session/zuriredev/profile/abcdef");
    EXPECT_EQ(asked[514], "texture /texture/e1");
    EXPECT_EQ(asked[515], "texture /texture/e2");
    EXPECT_EQ(fetcher.profileOf("abcdef"), (SkinInfo{"e1", false, "e2"}));
    EXPECT_TRUE(fetcher.takeResults().empty());
}

TEST(SkinFetcher, ImageSizes) {
    FakeServices& services = fakeServices();
    struct Case {
        int w, h;
        bool cape, kept;
    };
    // Skins are kept at 64 x 32 and 64 x 64 only. Among the capes, 22 x 17, 64 x 32 and 128 x 64
    // are kept, while 96 x 48 is refused although it is twice as wide as high, so the ratio alone
    // does not decide.
    const Case cases[] = {
        {64, 32, false, true},  {64, 64, false, true},   {128, 128, false, false}, {64, 48, false, false},
        {32, 32, false, false}, {22, 17, true, true},    {64, 32, true, true},     {128, 64, true, true},
        {64, 64, true, false},  {96, 48, true, false},   {22, 18, true, false},
    };
    std::vector<std::tuple<int, int, int, bool>> specs;
    // A seed of its own for each picture, so that a mix-up between two of the same size would show
    // in the pixels.
    for (size_t i = 0; i < std::size(cases); ++i) specs.emplace_back(cases[i].w, cases[i].h, static_cast<int>(i) + 10, false);
    const std::vector<PythonPicture> made = pictures(specs);
    // From here on this map hides the function of the same name, so the function has to be called
    // above.
    std::map<std::string, PythonPicture> pictures;
    SkinFetcher fetcher(services.getter());
    size_t kept = 0;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const std::string hash = "f" + std::to_string(i);
        pictures[hash] = made[i];
        {
            // The worker is already running and may be looking up an earlier answer.
            std::lock_guard lock(services.mutex);
            services.answerPng("/texture/" + hash, pictures[hash].png);
        }
        // Capes go as the cape of a skin that is already known.
        fetcher.request(c.cape ? SkinInfo{"f0", false, hash} : SkinInfo{hash, false, ""});
        kept += c.kept;
    }
    // A small body declaring a huge picture, and a body that is no picture.
    std::string forged = pictures["f0"].png.substr(0, 33);
    // The 33 bytes are the PNG signature (8) and the whole IHDR chunk (25). The height lies in
    // bytes 20 to 23, most significant first, so 0x40 in byte 22 adds 16384 to the 32 already
    // there.
    forged[22] = 0x40;  // height 16416
    {
        std::lock_guard lock(services.mutex);
        services.answerPng("/texture/ab", forged);
        services.answers["/texture/ac"] = HttpsResponse{200, "not a png", "", 0};
    }
    fetcher.request(SkinInfo{"ab", false, "ac"});
    // Capes of one colour a few kilobytes long: 1024 x 512 is kept, 2048 x 1024 (8 MiB of pixels
    // from a service's answer) refused from its header.
    std::vector<uint8_t> edgeCape, bigCape;
    ASSERT_TRUE(platform::encodePng(1024, 512, std::vector<uint8_t>(1024 * 512 * 4, 90).data(), 0, edgeCape));
    ASSERT_TRUE(platform::encodePng(2048, 1024, std::vector<uint8_t>(2048 * 1024 * 4, 90).data(), 0, bigCape));
    {
        std::lock_guard lock(services.mutex);
        services.answerPng("/texture/ad", std::string(edgeCape.begin(), edgeCape.end()));
        services.answerPng("/texture/ae", std::string(bigCape.begin(), bigCape.end()));
    }
    // One worker, in turn: the kept cape's result comes after the refused one's work.
    fetcher.request(SkinInfo{"f0", false, "ae"});
    fetcher.request(SkinInfo{"f0", false, "ad"});
    // Adds the 1024 x 512 cape to the five kept from the table: six results to wait for.
    ++kept;
    auto results = collect(fetcher, kept, 20000);
    // Eleven pictures from the table and four extra paths make 15 requests; the refused ones are
    // downloaded too.
    ASSERT_TRUE(eventually([&] { return services.count() == std::size(cases) + 4; }));
    // Picks up late results, so that a picture kept by mistake would be counted below.
    for (auto& r : fetcher.takeResults()) results.push_back(std::move(r));
    std::map<std::string, SkinDownload> byHash;
    for (auto& r : results) byHash[r.hash] = std::move(r);
    EXPECT_EQ(byHash.size(), kept);
    ASSERT_EQ(byHash.count("ad"), 1u);
    EXPECT_EQ(byHash["ad"].image.width, 1024);
    EXPECT_EQ(byHash.count("ae"), 0u);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const std::string hash = "f" + std::to_string(i);
        SCOPED_TRACE(hash);
        ASSERT_EQ(byHash.count(hash), c.kept ? 1u : 0u);
        if (!c.kept) continue;
        const SkinDownload& d = byHash[hash];
        EXPECT_EQ(d.cape, c.cape);
        if (c.cape && c.w == 22) {
            ASSERT_EQ(d.image.width, 64);
            ASSERT_EQ(d.image.height, 32);
            // The small cape lies in the top left corner and the rest is zero in all four
            // channels. Pixel (21, 16) comes from source index 16 * 22 + 21 = 373 and lands at 16
            // * 64 + 21 = 1045; pixel (22, 16) is already empty.
            for (int y = 0; y < 32; ++y)
                for (int x = 0; x < 64; ++x)
                    for (int k = 0; k < 4; ++k) {
                        const uint8_t want = x < 22 && y < 17 ? pictures[hash].rgba[(y * 22 + x) * 4 + k] : 0;
                        ASSERT_EQ(d.image.pixels[(y * 64 + x) * 4 + k], want) << x << "," << y;
                    }
        } else if (c.cape) {
            EXPECT_EQ(d.image, imageOf(c.w, c.h, pictures[hash].rgba));
        } else {
            // A 64 x 32 skin grows to 64 x 64 as well. Its pixels are compared in the next test.
            EXPECT_EQ(d.image.height, 64);
        }
    }
}

TEST(SkinImages, NormaliseAgainstPython) {
    const std::tuple<int, int, bool> cases[] = {{64, 32, false}, {64, 32, true}, {64, 64, false}, {64, 64, true}};
    json commands = json::array();
    // Two commands for each case with the same seed: answer 2c is the source picture and answer 2c
    // + 1 is python's version of the result.
    for (const auto& [w, h, opaque] : cases) {
        commands.push_back({"png", w, h, 7, opaque});
        commands.push_back({"normalised", w, h, 7, opaque});
    }
    const json answers = skinsPy(commands);
    ASSERT_EQ(answers.size(), commands.size());
    for (size_t c = 0; c < std::size(cases); ++c) {
        const auto& [w, h, opaque] = cases[c];
        SCOPED_TRACE(std::to_string(h) + (opaque ? " opaque hat" : " see-through hat"));
        const PythonPicture pic = pictureOf(answers[2 * c]);
        const auto expected = testing::fromHex(answers[2 * c + 1].value("rgba", ""));
        const Image got = normaliseSkin(imageOf(w, h, pic.rgba));
        ASSERT_EQ(got.width, 64);
        ASSERT_EQ(got.height, 64);
        ASSERT_EQ(got.pixels.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i)
            ASSERT_EQ(got.pixels[i], expected[i]) << "pixel " << i / 4 % 64 << "," << i / 4 / 64 << " byte " << i % 4;
        // The hat rule: an old skin's fully opaque hat area goes transparent, otherwise it stays.
        const uint8_t hatAlpha = got.pixels[(5 * 64 + 40) * 4 + 3];
        // One pixel stands for the hat area: (40, 5), whose alpha is byte (5 * 64 + 40) * 4 + 3 =
        // 1443. The rule needs both the old height and an opaque area, so a 64 x 64 skin keeps an
        // opaque hat.
        if (h == 32 && opaque) EXPECT_EQ(hatAlpha, 0);
        else EXPECT_NE(hatAlpha, 0);
    }
    // Other sizes give an empty 0 x 0 image, even when the width is right, as with 64 x 48 and 64
    // x 16. Callers have to look at the size.
    for (const auto& [w, h] : {std::pair{128, 128}, {64, 48}, {32, 32}, {64, 16}}) {
        const Image got = normaliseSkin(imageOf(w, h, std::vector<uint8_t>(static_cast<size_t>(w) * h * 4, 9)));
        EXPECT_EQ(got.width, 0);
        EXPECT_EQ(got.height, 0);
    }
}

TEST(SkinTextures, Decoding) {
    const std::string host = builtInServiceHost(Service::Textures);
    const auto value = [&](json textures) { return texturesValue(json{{"textures", textures}}.dump()); };
    const auto url = [&](const std::string& hash, const char* scheme = "http") {
        return std::string(scheme) + "://" + host + "/texture/" + hash;
    };
    // Both schemes are accepted, the hash keeps its letter case, and only the model "slim" sets
    // the flag; "wide" below leaves it false.
    auto info = decodeTextures(value({{"SKIN", {{"url", url("abc")}, {"metadata", {{"model", "slim"}}}}},
                                      {"CAPE", {{"url", url("DEF", "https")}}}}));
    ASSERT_TRUE(info);
    EXPECT_EQ(*info, (SkinInfo{"abc", true, "DEF"}));
    info = decodeTextures(value({{"SKIN", {{"url", url("abc", "https")}, {"metadata", {{"model", "wide"}}}}}}));
    ASSERT_TRUE(info);
    EXPECT_EQ(*info, (SkinInfo{"abc", false, ""}));
    // A bad cape only drops the cape.
    for (const json& cape : {json{{"url", "http://elsewhere.example/texture/abc"}}, json{{"url", url(std::string(129, 'a'))}},
                             json{{"url", url("xyz")}}, json{{"url", 5}}, json("string"), json{{"url", url("")}}}) {
        // The skin stays the same good one in each round, so a missing result would mean that a
        // cape's fault had spread to it.
        info = decodeTextures(value({{"SKIN", {{"url", url("abc")}}}, {"CAPE", cape}}));
        ASSERT_TRUE(info) << cape.dump();
        EXPECT_EQ(info->cape, "") << cape.dump();
    }
    // 128 digits is the longest hash accepted; with 129 the cape above is dropped and the skin
    // below refused.
    EXPECT_TRUE(decodeTextures(value({{"SKIN", {{"url", url(std::string(128, 'a'))}}}})));
    // Without a usable skin there is no result at all, even beside a good cape. Another host,
    // another scheme, a hash that is not hex and a value that is not the expected object each lead
    // there.
    for (const std::string& bad : {value({{"SKIN", {{"url", "http://elsewhere.example/texture/abc"}}}}),
                                   value({{"SKIN", {{"url", url(std::string(129, 'a'))}}}}),
                                   value({{"SKIN", {{"url", url("")}}}}), value({{"SKIN", {{"url", url("g1")}}}}),
                                   value({{"SKIN", {{"url", "ftp://" + host + "/texture/abc"}}}}),
                                   value({{"CAPE", {{"url", url("abc")}}}}), value(json::array()),
                                   texturesValue("[1]"), texturesValue("not json"), std::string(""), std::string("!!!")}) {
        EXPECT_FALSE(decodeTextures(bad)) << bad;
    }
}

TEST(SkinTextures, HexAndDefaultSkins) {
    // Only the first n characters are examined, so "09afAFzz" passes with 6 and fails with 8. A
    // length of 0 does not count as hex.
    EXPECT_TRUE(isHexString("09afAF", 6));
    EXPECT_TRUE(isHexString("09afAFzz", 6));
    EXPECT_FALSE(isHexString("09afAFzz", 8));
    EXPECT_FALSE(isHexString("", 0));
    EXPECT_FALSE(isHexString("g", 1));
    std::array<uint8_t, 16> zero{};
    EXPECT_EQ(defaultSkinIndex(zero), 0);
    // The first: its fold is the most negative 32-bit number; then random ones.
    std::vector<std::array<uint8_t, 16>> uuids(21);
    // The most negative number has no positive counterpart in 32 bits, so an absolute value would
    // leave it negative. Its index still has to land in the range checked below.
    uuids[0][0] = 0x80;
    // A fixed seed gives the same ids on every run, so a failure can be repeated.
    std::mt19937 rng(5);
    for (size_t i = 1; i < uuids.size(); ++i)
        for (auto& b : uuids[i]) b = static_cast<uint8_t>(rng());
    json commands = json::array();
    for (const auto& uuid : uuids) commands.push_back({"index", testing::toHex(std::vector<uint8_t>(uuid.begin(), uuid.end()))});
    const json answers = skinsPy(commands);
    ASSERT_EQ(answers.size(), uuids.size());
    for (size_t i = 0; i < uuids.size(); ++i) {
        // Agreement with python is checked along with the range 0 to 17, which keeps the index
        // usable for a table of 18 skins.
        const int index = defaultSkinIndex(uuids[i]);
        EXPECT_EQ(index, answers[i]["index"].get<int>()) << i;
        EXPECT_GE(index, 0);
        EXPECT_LT(index, 18);
    }
}

}  // namespace
}  // namespace drovik::net
