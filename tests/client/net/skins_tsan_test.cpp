// The skin fetcher's main-thread calls against its worker.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "client/net/skins.h"
#include "platform/png_writer.h"
#include "tests/kit/kit.h"

namespace drovik::net {
namespace {

TEST(SkinFetcherThreads, RequestsAndResultsAgainstTheWorker) {
    // Skins answer with a real 64 x 64 picture, so results arrive while the main thread takes
    // them; capes answer with a body that is no picture; profiles give records without textures.
    const auto file = kit::freshFolder("skins-tsan") / "skin.png";
    std::vector<uint8_t> pixels(64 * 64 * 4, 90);
    ASSERT_TRUE(platform::writePngFile(file, 64, 64, pixels.data()));
    static const std::string* png = new std::string(kit::readTextFile(file));
    static std::atomic<int> asked{0};
    size_t taken = 0;
    {
        SkinFetcher fetcher([](Service, const std::string& path) {
            ++asked;
            if (path.rfind("/session/", 0) == 0) return HttpsResponse{200, R"({"properties":[]})", "", 0};
            if (path.rfind("/texture/a", 0) == 0) return HttpsResponse{200, *png, "", 0};
            return HttpsResponse{200, "not a png", "", 0};
        });
        std::thread other([&] {
            for (int i = 0; i < 200; ++i) fetcher.requestProfile(std::to_string(1000 + i));
        });
        for (int i = 0; i < 200; ++i) {
            fetcher.request(SkinInfo{"a" + std::to_string(i), false, "b" + std::to_string(i)});
            taken += fetcher.takeResults().size();
            (void)fetcher.profileOf(std::to_string(1000 + i));
        }
        other.join();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (taken < 200 && std::chrono::steady_clock::now() < deadline) {
            taken += fetcher.takeResults().size();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        while (asked < 600 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(asked.load(), 600);
    EXPECT_EQ(taken, 200u);
}

}  // namespace
}  // namespace drovik::net
