/*
 * Downloads player profiles, skins and capes on one background thread and converts the pictures to
 * the layouts the rest of the code expects. request and requestProfile queue jobs in a shared
 * State; the worker runs them in order, and a profile job goes on to fetch its own textures.
 * Finished pictures collect in the state until takeResults empties the list, while profileOf reads
 * the decoded profiles. The mutex guards the queue, the results, the profiles and the sets of what
 * was already requested, and it is not held during a download. The functions after the fetcher's
 * methods work on their arguments and touch no fetcher state.
 */
#include "client/net/skins.h"

#include <cstring>
#include <span>
#include <thread>

#include <nlohmann/json.hpp>

#include "client/net/reader.h"

namespace drovik::net {
namespace {

using json = nlohmann::json;

// A hash becomes part of a request path and a key of requestedTextures, so its length is bounded
// as well as its characters.
constexpr size_t kMaxHashLength = 128;

// The host (and port) of the texture service, as its texture addresses name it.
std::string textureHost() {
    std::string address = serviceAddress(Service::Textures);
    // The scheme goes because textureHash puts each of its two in front, and the trailing slashes
    // go because its prefix brings its own.
    if (address.rfind("https://", 0) == 0) address.erase(0, 8);
    while (!address.empty() && address.back() == '/') address.pop_back();
    return address;
}

// The hash of a texture address of the texture service: the rest after "http://" or "https://",
// the host and "/texture/"; none for another beginning or a rest that is no hash.
std::optional<std::string> textureHash(const std::string& url, const std::string& host) {
    for (const char* scheme : {"http://", "https://"}) {
        const std::string prefix = std::string(scheme) + host + "/texture/";
        if (url.size() < prefix.size() || url.compare(0, prefix.size(), prefix) != 0) continue;
        // Only the hash is taken from the address. The downloads build their own path from it, so
        // the address in a profile is never requested itself.
        std::string hash = url.substr(prefix.size());
        if (hash.size() > kMaxHashLength || !isHexString(hash, hash.size())) return std::nullopt;
        return hash;
    }
    return std::nullopt;
}

// The pointer leads into `textures` and is valid only while that JSON value lives unchanged.
const std::string* urlOf(const json& textures, const char* kind) {
    auto it = textures.find(kind);
    if (it == textures.end() || !it->is_object()) return nullptr;
    auto url = it->find("url");
    return url != it->end() && url->is_string() ? &url->get_ref<const std::string&>() : nullptr;
}

// Skins pass at 64 x 32 and 64 x 64. Capes pass at 22 x 17 or at multiples such as 128 x 64 up to
// 1024 x 512; 96 x 48 fails because 96 is no multiple of 64.
std::optional<Image> decodeSized(const std::string& body, bool cape) {
    // The header first: only the sizes that are kept are ever unpacked.
    const auto size = pngSize(body);
    if (!size) return std::nullopt;
    const auto [w, h] = *size;
    // A cape is drawn from a 64 x 32 layout: pictures of up to 16 times its side are kept, a larger
    // one (a few kilobytes of a service's answer for tens of megabytes of pixels) is not.
    const bool accepted = cape ? (w == 22 && h == 17) || (w >= 64 && w <= 1024 && w % 64 == 0 && w == 2 * h)
                               : w == 64 && (h == 32 || h == 64);
    if (!accepted) return std::nullopt;
    return decodeImage(std::span(reinterpret_cast<const uint8_t*>(body.data()), body.size()));
}

// Both corners are inclusive. The row length of 64 is fixed, so the image must be 64 pixels wide
// and reach down to y1.
void setAlpha(Image& image, int x0, int y0, int x1, int y1, uint8_t alpha) {
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) image.pixels[(static_cast<size_t>(y) * 64 + x) * 4 + 3] = alpha;
}

// Copies a block four pixels wide to 32 rows further down and dx columns across, reversing each
// row. With x = 4 and dx = 16, columns 4 to 7 land in columns 23 down to 20.
void mirrorBlock(Image& image, int x, int y, int rows, int dx) {
    for (int row = 0; row < rows; ++row)
        for (int k = 0; k < 4; ++k) {
            const size_t from = (static_cast<size_t>(y + row) * 64 + x + k) * 4;
            const size_t to = (static_cast<size_t>(y + row + 32) * 64 + x + dx + 3 - k) * 4;
            std::memcpy(&image.pixels[to], &image.pixels[from], 4);
        }
}

// The thread's own shared pointer keeps the state alive after the fetcher is gone, until this loop
// returns.
void worker(std::shared_ptr<SkinFetcher::State> state) {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(state->mutex);
            // The condition is checked before sleeping and after each wake-up, so neither an early
            // notification nor a spurious one does harm.
            state->wake.wait(lock, [&] { return state->stop || !state->jobs.empty(); });
            // Stop comes before the queue: jobs still waiting are dropped.
            if (state->stop) return;
            job = std::move(state->jobs.front());
            state->jobs.pop_front();
        }
        // Runs without the lock, because the fetch functions take the same mutex and a download
        // would hold up the callers.
        job();
    }
}

}  // namespace

void SkinFetcher::State::push(std::function<void()> job) {
    {
        std::lock_guard lock(mutex);
        jobs.push_back(std::move(job));
    }
    // Notified after the lock is released, so the woken worker does not block on it at once.
    wake.notify_one();
}

SkinFetcher::SkinFetcher()
    : SkinFetcher([](Service service, const std::string& path) {
          return httpsRequest("GET", serviceAddress(service), path, "", "");
      }) {}

SkinFetcher::SkinFetcher(Getter get) : state(std::make_shared<State>()) {
    // The getter is set before the thread starts, since the jobs read it without the lock.
    state->get = std::move(get);
    std::thread(worker, state).detach();
}

// Does not wait for the worker: a running job finishes first, then the worker sees the flag.
// Setting it under the mutex keeps it from slipping in between the worker's check and its sleep.
SkinFetcher::~SkinFetcher() {
    {
        std::lock_guard lock(state->mutex);
        state->stop = true;
    }
    state->wake.notify_all();
}

void SkinFetcher::request(const SkinInfo& info) {
    bool skinIsNew = false, capeIsNew = false;
    {
        std::lock_guard lock(state->mutex);
        if (state->requestedTextures.size() > kMaxRequestedTextures) return;
        // Only the first insertion of a hash reports true, so a texture is queued once however
        // many players wear it. fetchProfile uses the same set.
        skinIsNew = state->requestedTextures.insert(info.skin).second;
        if (!info.cape.empty()) capeIsNew = state->requestedTextures.insert(info.cape).second;
    }
    // Jobs hold the state weakly: a job that outlives its fetcher's worker is never run anyway.
    std::weak_ptr<State> weak = state;
    // Queued after the lock above has ended, because push takes the same mutex.
    if (skinIsNew)
        state->push([weak, info] {
            if (auto s = weak.lock()) fetchSkin(s, info);
        });
    if (capeIsNew)
        state->push([weak, cape = info.cape] {
            if (auto s = weak.lock()) fetchCape(s, cape);
        });
}

void SkinFetcher::requestProfile(const std::string& id) {
    // Without dashes both spellings of an id share one key, and profileOf looks it up the same
    // way. The digit check keeps other characters out of the request path.
    const std::string plain = withoutDashes(id);
    if (!isHexString(plain, plain.size())) return;
    {
        std::lock_guard lock(state->mutex);
        if (!state->requestedProfiles.insert(plain).second) return;
    }
    // A strong pointer in a job that the state itself queues would form a cycle and keep the state
    // alive.
    std::weak_ptr<State> weak = state;
    state->push([weak, plain] {
        if (auto s = weak.lock()) fetchProfile(s, plain);
    });
}

std::vector<SkinDownload> SkinFetcher::takeResults() {
    std::lock_guard lock(state->mutex);
    // Moves the list out and leaves an empty one, so each picture is delivered once and no pixels
    // are copied under the lock.
    return std::exchange(state->results, {});
}

// Returns a copy, so no reference into the guarded map escapes. None can mean never requested,
// still on its way or failed.
std::optional<SkinInfo> SkinFetcher::profileOf(const std::string& id) const {
    std::lock_guard lock(state->mutex);
    auto it = state->profiles.find(withoutDashes(id));
    if (it == state->profiles.end()) return std::nullopt;
    return it->second;
}

// Runs on the worker and therefore fetches the textures directly instead of queueing them. The
// first "textures" property that decodes ends the search; one that does not decode lets the next
// be tried.
void SkinFetcher::fetchProfile(const std::shared_ptr<State>& state, const std::string& id) {
    const HttpsResponse response = state->get(Service::Session, "/session/zuriredev/profile/" + id);
    if (response.status != 200) return;
    const json profile = json::parse(response.body, nullptr, false);
    if (!profile.is_object()) return;
    auto properties = profile.find("properties");
    if (properties == profile.end() || !properties->is_array()) return;
    for (const json& property : *properties) {
        if (!property.is_object()) continue;
        auto name = property.find("name");
        auto value = property.find("value");
        if (name == property.end() || value == property.end() || !name->is_string() || !value->is_string() ||
            *name != "textures")
            continue;
        const auto info = decodeTextures(value->get<std::string>());
        if (!info) continue;
        bool skinIsNew = false, capeIsNew = false;
        {
            std::lock_guard lock(state->mutex);
            // Stored before the pictures are fetched, so profileOf can answer while the downloads
            // still run.
            state->profiles.emplace(id, *info);
            skinIsNew = state->requestedTextures.insert(info->skin).second;
            if (!info->cape.empty()) capeIsNew = state->requestedTextures.insert(info->cape).second;
        }
        // The lock must have ended here, since fetchSkin and fetchCape take it again for their
        // results.
        if (skinIsNew) fetchSkin(state, *info);
        if (capeIsNew) fetchCape(state, info->cape);
        return;
    }
}

void SkinFetcher::fetchSkin(const std::shared_ptr<State>& state, const SkinInfo& info) {
    const HttpsResponse response = state->get(Service::Textures, "/texture/" + info.skin);
    if (response.status != 200) return;
    auto image = decodeSized(response.body, false);
    if (!image) return;
    Image skin = normaliseSkin(std::move(*image));
    // normaliseSkin reports a refusal as an empty image; like the failures above, it leaves no
    // entry in the results.
    if (skin.width == 0 || skin.height == 0) return;
    std::lock_guard lock(state->mutex);
    state->results.push_back(SkinDownload{info.skin, info.slim, std::move(skin), false});
}

void SkinFetcher::fetchCape(const std::shared_ptr<State>& state, const std::string& hash) {
    const HttpsResponse response = state->get(Service::Textures, "/texture/" + hash);
    if (response.status != 200) return;
    auto image = decodeSized(response.body, true);
    if (!image) return;
    Image cape = normaliseCape(std::move(*image));
    if (cape.width == 0) return;
    std::lock_guard lock(state->mutex);
    // The last value sets capes apart from skins in the shared list; the slim flag stays false for
    // a cape.
    state->results.push_back(SkinDownload{hash, false, std::move(cape), true});
}

// The value is base64 around a JSON object. A usable skin address is required for any result,
// while a missing or foreign cape address only leaves the cape empty.
std::optional<SkinInfo> decodeTextures(const std::string& value) {
    const std::vector<uint8_t> bytes = decodeBase64(value);
    if (bytes.empty()) return std::nullopt;
    const json root = json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (!root.is_object()) return std::nullopt;
    auto textures = root.find("textures");
    if (textures == root.end() || !textures->is_object()) return std::nullopt;
    const std::string* skinUrl = urlOf(*textures, "SKIN");
    if (!skinUrl) return std::nullopt;
    const std::string host = textureHost();
    auto skin = textureHash(*skinUrl, host);
    if (!skin) return std::nullopt;
    SkinInfo info;
    info.skin = std::move(*skin);
    // Indexing a const object needs an existing key; urlOf has already found this one.
    const json& skinObject = (*textures)["SKIN"];
    if (auto metadata = skinObject.find("metadata"); metadata != skinObject.end() && metadata->is_object()) {
        auto model = metadata->find("model");
        info.slim = model != metadata->end() && model->is_string() && *model == "slim";
    }
    if (const std::string* capeUrl = urlOf(*textures, "CAPE"))
        if (auto cape = textureHash(*capeUrl, host)) info.cape = std::move(*cape);
    return info;
}

Image normaliseSkin(Image image) {
    // The check of the pixel count is what keeps all the indexing below in range.
    if (image.width != 64 || (image.height != 32 && image.height != 64) ||
        image.pixels.size() != static_cast<size_t>(image.width) * image.height * 4)
        return Image{};
    const bool old = image.height == 32;
    if (old) {
        image.height = 64;
        // The rows keep their length of 64 pixels, so the old half stays in place and the new
        // lower half starts out transparent.
        image.pixels.resize(64 * 64 * 4, 0);
        // Each entry holds x, y, rows and dx for mirrorBlock. The 64 x 32 layout has one arm and
        // one leg, and these blocks build the other pair: {4, 16, 4, 16} fills columns 20 to 23 of
        // rows 48 to 51.
        static constexpr int kBlocks[12][4] = {
            {4, 16, 4, 16},  {8, 16, 4, 16},  {0, 20, 12, 24}, {4, 20, 12, 16}, {8, 20, 12, 8},   {12, 20, 12, 16},
            {44, 16, 4, -8}, {48, 16, 4, -8}, {40, 20, 12, 0}, {44, 20, 12, -8}, {48, 20, 12, -16}, {52, 20, 12, -8},
        };
        for (const auto& b : kBlocks) mirrorBlock(image, b[0], b[1], b[2], b[3]);
    }
    setAlpha(image, 0, 0, 31, 15, 255);
    if (old) {
        // An old skin without transparency in this area would draw its filler as a second layer
        // over the head, so the area is made invisible. One pixel with alpha 127 is enough to keep
        // it; 128 still counts as opaque.
        bool opaque = true;
        for (int y = 0; y < 32 && opaque; ++y)
            for (int x = 32; x < 64; ++x)
                if (image.pixels[(static_cast<size_t>(y) * 64 + x) * 4 + 3] < 128) {
                    opaque = false;
                    break;
                }
        if (opaque) setAlpha(image, 32, 0, 63, 31, 0);
    }
    // Has to follow the step above, which also clears columns 32 to 63 of rows 16 to 31, where
    // body and arm pixels lie. This makes them opaque again.
    setAlpha(image, 0, 16, 63, 31, 255);
    // The second arm and leg, whether mirrored or the skin's own. The outer layers around them
    // keep their alpha.
    setAlpha(image, 16, 48, 47, 63, 255);
    return image;
}

Image normaliseCape(Image image) {
    if (image.pixels.size() != static_cast<size_t>(image.width) * image.height * 4) return Image{};
    if (image.width == 22 && image.height == 17) {
        Image cape;
        cape.width = 64;
        cape.height = 32;
        cape.pixels.assign(64 * 32 * 4, 0);
        // Copied row by row because the row lengths differ: 88 bytes in the source, 256 in the
        // target. The rest stays transparent.
        for (int y = 0; y < 17; ++y)
            std::memcpy(&cape.pixels[static_cast<size_t>(y) * 64 * 4], &image.pixels[static_cast<size_t>(y) * 22 * 4], 22 * 4);
        return cape;
    }
    if (image.width >= 64 && image.width % 64 == 0 && image.width == 2 * image.height) return image;
    return Image{};
}

// Looks at the first `length` characters only, so "12xy" passes with length 2. Empty text, a
// length of zero and one beyond the text are refused.
bool isHexString(const std::string& text, size_t length) {
    if (text.empty() || length == 0 || length > text.size()) return false;
    for (size_t i = 0; i < length; ++i) {
        const char c = text[i];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
    }
    return true;
}

// Folds the two big-endian halves of the id into a signed 32-bit hash and takes it modulo 18, so
// an id keeps the same skin at every call. If only the last byte is set, to 20, the index is 2.
int defaultSkinIndex(const std::array<uint8_t, 16>& uuid) {
    uint64_t hi = 0, lo = 0;
    for (int i = 0; i < 8; ++i) {
        hi = (hi << 8) | uuid[i];
        lo = (lo << 8) | uuid[8 + i];
    }
    const uint64_t x = hi ^ lo;
    const auto h = static_cast<int32_t>(static_cast<uint32_t>(x ^ (x >> 32)));
    int r = h % 18;
    // The remainder of a negative hash is negative: -1 becomes 17. An unsigned hash would give 3
    // for the same bits and so another skin.
    if (r < 0) r += 18;
    return r;
}

std::optional<std::pair<uint32_t, uint32_t>> pngSize(const std::string& bytes) {
    static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // The 24 bytes are the signature, the first chunk's length and type, and the width and height.
    // The length check comes first, as the reads below rely on it.
    if (bytes.size() < 24 || std::memcmp(bytes.data(), kSignature, 8) != 0 || bytes.compare(12, 4, "IHDR") != 0)
        return std::nullopt;
    const auto be32 = [&](size_t at) {
        uint32_t v = 0;
        // The cast matters where char is signed: a byte of 0x80 or more would otherwise fill the
        // higher bits with ones. 00 00 04 00 reads as 1024.
        for (size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<uint8_t>(bytes[at + i]);
        return v;
    };
    return std::make_pair(be32(16), be32(20));
}

}  // namespace drovik::net
