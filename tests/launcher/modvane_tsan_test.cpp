// Two icon requests at once on one catalogue client: their workers share the cache under its
// lock and never the lock during a request.
#include <gtest/gtest.h>

#include <thread>

#include "launcher/modvane.h"
#include "tests/launcher/fake_http_client.h"

namespace launcher {
namespace {

TEST(ModvaneIconsTsan, TwoCallsAtOnceShareTheCache) {
    testing::FakeHttpClient http;
    http.on("GET", "https://cdn.modvane.test/", {{200, "GIF89a", ""}});
    ServiceSettings settings = builtInServiceSettings();
    settings.modvaneFileHost = "cdn.modvane.test";
    Modvane modvane(http, "https://api.modvane.test", settings);
    // Overlapping lists, longer than the cache, so that both calls fill, read and empty it.
    std::vector<std::string> first, second;
    for (int i = 0; i < 450; ++i) first.push_back("https://cdn.modvane.test/" + std::to_string(i) + ".gif");
    for (int i = 200; i < 650; ++i) second.push_back("https://cdn.modvane.test/" + std::to_string(i) + ".gif");
    std::vector<std::string> a, b;
    std::thread one([&] { a = modvane.icons(first); });
    std::thread two([&] { b = modvane.icons(second); });
    one.join();
    two.join();
    ASSERT_EQ(a.size(), first.size());
    ASSERT_EQ(b.size(), second.size());
    for (const auto& icon : a) EXPECT_EQ(icon, "data:image/gif;base64,R0lGODlh");
    for (const auto& icon : b) EXPECT_EQ(icon, "data:image/gif;base64,R0lGODlh");
}

}  // namespace
}  // namespace launcher
