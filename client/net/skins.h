#pragma once
// Player skins: the "textures" property of a profile turned into texture hashes, downloads of
// skins and capes from the skin texture service on a worker thread, the two image layouts the
// player renderer takes, and the default skin chosen from a player's UUID.
#include <array>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "client/app/core/image.h"
#include "client/net/https_request.h"

namespace drovik::net {

// What a "textures" property says.
struct SkinInfo {
    std::string skin;    // 1 to 128 hexadecimal digits
    bool slim = false;   // the slim arm model
    std::string cape;    // same form, or empty for none

    bool operator==(const SkinInfo&) const = default;
};

// One finished download, its image already in the renderer's layout.
struct SkinDownload {
    std::string hash;
    bool slim = false;
    Image image;
    bool cape = false;
};

// Downloads skins and capes on one detached worker thread, each hash and profile at most once in
// the fetcher's life. The main thread's calls never wait for the network; destroying the fetcher
// returns at once (a download under way finishes on its own, queued ones never run).
class SkinFetcher {
public:
    // One GET without a token from a service (by default `httpsRequest` to its address).
    using Getter = std::function<HttpsResponse(Service service, const std::string& path)>;

    struct State {
        Getter get;
        std::mutex mutex;
        std::condition_variable wake;
        std::deque<std::function<void()>> jobs;
        std::set<std::string> requestedTextures;
        std::set<std::string> requestedProfiles;
        std::vector<SkinDownload> results;
        std::map<std::string, SkinInfo> profiles;   // by profile id as queued (no dashes)
        bool stop = false;

        void push(std::function<void()> job);
    };

    SkinFetcher();
    // Tests: downloads through `get` instead of the services.
    explicit SkinFetcher(Getter get);
    ~SkinFetcher();
    SkinFetcher(const SkinFetcher&) = delete;
    SkinFetcher& operator=(const SkinFetcher&) = delete;

    // The skin and, when there is one, the cape; ignored once more than 512 hashes are known.
    void request(const SkinInfo& info);
    // The profile of an account id (with or without dashes), then its skin and cape.
    void requestProfile(const std::string& id);
    std::vector<SkinDownload> takeResults();
    // What a fetched profile's "textures" property named; none before the profile arrived.
    std::optional<SkinInfo> profileOf(const std::string& id) const;

    // The jobs, run on the worker.
    static void fetchProfile(const std::shared_ptr<State>& state, const std::string& id);
    static void fetchSkin(const std::shared_ptr<State>& state, const SkinInfo& info);
    static void fetchCape(const std::shared_ptr<State>& state, const std::string& hash);

private:
    std::shared_ptr<State> state;
};

// The most texture hashes `request` takes.
inline constexpr size_t kMaxRequestedTextures = 512;

std::optional<SkinInfo> decodeTextures(const std::string& value);
// The skin in 64 x 64 layout (old 64 x 32 skins get their left limbs mirrored from the right
// ones); an empty image for any size but 64 x 32 and 64 x 64.
Image normaliseSkin(Image image);
// A cape in 64n x 32n layout (22 x 17 capes placed in a 64 x 32 one); empty for other sizes.
Image normaliseCape(Image image);
bool isHexString(const std::string& text, size_t length);
// 0 to 8 the slim default skins, 9 to 17 the wide ones.
int defaultSkinIndex(const std::array<uint8_t, 16>& uuid);
// The width and height a PNG's header declares; none when it is no PNG header.
std::optional<std::pair<uint32_t, uint32_t>> pngSize(const std::string& bytes);

}  // namespace drovik::net
