#pragma once
// Rebuilds the client's resource-dependent state when the selected packs or the language change,
// without stopping the frame loop. The main thread makes a request (the new source list, and
// whether anything changed at all); the reload thread reads and decodes whatever the new sources
// provide differently, and always the default font, on up to four threads; the main thread's
// per-frame update uploads the prepared images for about 2 ms a frame and, in the frame of the
// last upload, swaps every prepared object and the new source list into the live ones at once.
// Work of a superseded request is recognised by its generation and dropped.
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "client/app/core/image.h"
#include "client/audio/sound_registry.h"
#include "client/render/gl/gl_resources.h"
#include "client/resources/language.h"
#include "client/resources/resource_source.h"
#include "client/ui/font.h"
#include "client/ui/gui_sprites.h"

namespace drovik {

class PackRepository;
class PanoramaRenderer;
class ResourceManager;
class SoundPlayer;
class SplashManager;
class TextureManager;

// The live objects a reload refreshes. They belong to the client, outlive the reloader and are
// touched on the main thread only (the resource manager is also read by the reload thread, which
// its own lock allows). Panorama, splashes and sounds may be null: that part is not reloaded.
struct ReloadTargets {
    ResourceManager* resources = nullptr;
    const PackRepository* packs = nullptr;
    Language* language = nullptr;
    Font* font = nullptr;
    TextureManager* textures = nullptr;
    SpriteManager* sprites = nullptr;
    PanoramaRenderer* panorama = nullptr;
    SplashManager* splashes = nullptr;
    SoundPlayer* sounds = nullptr;
    // "gui/title/edition.png" is re-lettered (false with "--java-edition").
    bool replaceEditionBadge = true;
    // The language loaded at start-up.
    std::string languageCode = "en_us";
    // The sources below every pack (the mods'), bottom first.
    ResourceSourceList baseSources;
    // What all the pictures one reload decodes (textures, sprites, panorama faces) may take
    // together; a picture past it is refused with a line naming its file.
    uint64_t imageBudgetBytes = uint64_t{1} << 30;
};

// How the reload thread reads each kind of resource; every loader runs on a reload thread with
// the new manager. `standard()` gives the client's own readers (tests give stand-ins).
struct ReloadLoaders {
    std::function<std::optional<Image>(const ResourceManager&, unsigned face)> face;
    std::function<FontData(const ResourceManager&)> font;
    std::function<Language(const ResourceManager&, const std::string& code)> language;
    std::function<SoundRegistry(const ResourceManager&)> sounds;
    std::function<std::vector<std::string>(const ResourceManager&)> splashes;
    std::function<std::optional<Image>(const ResourceManager&, const std::string& name)> texture;
    std::function<std::optional<Image>(const ResourceManager&)> badge;
    std::function<std::optional<GuiSpriteData>(const ResourceManager&, const std::string& name)> sprite;

    static ReloadLoaders standard();
};

// The threads a preparation runs its jobs on, the calling one included: 2 below 6 hardware
// threads (0, unknown, among them), else half of them, at most 4.
unsigned reloadThreadCount(unsigned hardwareThreads);

// One texture or sprite of a reload: the decoded file when it was reloaded, and the texture made
// from it on the main thread.
struct TextureReloadJob {
    std::string name;
    std::optional<Image> image;
    std::optional<Texture> texture;
};
struct SpriteReloadJob {
    std::string name;
    std::optional<GuiSpriteData> sprite;
    std::optional<Texture> texture;
};

// What one preparation made; freed whole, with the old objects that the apply swapped into it.
struct PreparedReload {
    uint64_t generation = 0;
    std::string language;
    ResourceSourceList sources;
    std::unique_ptr<ResourceManager> resources;
    std::vector<TextureReloadJob> textureJobs;
    std::vector<SpriteReloadJob> spriteJobs;
    std::optional<Language> translations;
    std::optional<FontData> fontData;
    std::optional<SoundRegistry> sounds;
    std::optional<std::vector<std::string>> splashLines;
    std::array<std::optional<Image>, 6> faces;
    bool panoramaChanged = false;
    uint64_t nextTextureJob = 0;
    uint64_t nextSpriteJob = 0;
    std::optional<Font> font;
    CubeMapTexture cube;
    bool cubeAllocated = false;
    uint32_t nextFace = 0;
    // Faces that reached the new cube map; it replaces the old one only with all six.
    uint32_t facesUploaded = 0;
    uint32_t filesReloaded = 0;
    double backgroundMs = 0;
    double mainThreadMs = 0;
    double longestFrameMs = 0;
    double longestUploadMs = 0;  // one image's upload
    int64_t requestedAt = 0;

    PreparedReload();
    ~PreparedReload();
};

class ResourceReloader {
public:
    struct Request {
        uint64_t generation = 0;
        std::string language;
        std::string appliedLanguage;
        ResourceSourceList sources;
        std::vector<std::string> textureNames;
        std::vector<std::string> spriteNames;
        int64_t requestedAt = 0;
    };

    // Starts the reload thread.
    explicit ResourceReloader(ReloadTargets targets, ReloadLoaders loaders = ReloadLoaders::standard());
    // Stops and joins the reload thread (a preparation under way is finished first) and frees
    // whatever was not applied.
    ~ResourceReloader();
    ResourceReloader(const ResourceReloader&) = delete;
    ResourceReloader& operator=(const ResourceReloader&) = delete;

    // The pack selection, lowest priority first, and a language code ("" for "en_us"). Returns at
    // once; nothing is requested when the sources and the language equal what is applied (while
    // idle) or what was last requested.
    void request(const std::vector<std::string>& packIds, const std::string& language);
    // Once per frame: uploads for about 2 ms and, in the frame of the last upload, applies. True
    // in the frame a reload was applied.
    bool update();

    // No reload is waiting, being prepared or being uploaded.
    bool idle() const { return currentGeneration_.load() == appliedGeneration_; }
    const std::string& appliedLanguage() const { return appliedLanguage_; }
    // The longest single image upload of the last applied reload, in ms.
    double lastLongestUploadMs() const { return lastLongestUploadMs_; }

private:
    void workerLoop();
    std::unique_ptr<PreparedReload> prepare(const Request& request);
    std::shared_ptr<const ResourceSource> sourceFor(const std::string& packId);
    bool uploadStep(PreparedReload& r);
    void apply(PreparedReload& r);

    ReloadTargets targets_;
    ReloadLoaders loaders_;
    std::unordered_map<std::string, std::shared_ptr<const ResourceSource>> sourceCache_;
    std::vector<const ResourceSource*> lastRequestedSources_;
    std::string lastRequestedLanguage_;
    std::string appliedLanguage_;
    double lastLongestUploadMs_ = 0;
    // The slowest recent upload rate, in ns per byte of pixels (with a fixed share per image):
    // an upload foreseen to end past the frame's budget waits for the next frame.
    double uploadNsPerByte_ = 0;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::optional<Request> pending_;
    std::unique_ptr<PreparedReload> finished_;
    bool stopping_ = false;
    std::atomic<uint64_t> currentGeneration_{0};
    uint64_t generationCounter_ = 0;
    uint64_t appliedGeneration_ = 0;
    std::unique_ptr<PreparedReload> applying_;
    std::thread worker_;  // started last, joined first
};

}  // namespace drovik
