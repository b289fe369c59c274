/*
 * Swaps the client's resource packs and language while it runs, without stopping the frames. A
 * request on the main thread gets a new generation number and wakes one worker, which decodes what
 * changed into a PreparedReload with the help of a few short-lived threads. The main thread's
 * frame step, update(), claims that result, uploads its images in slices of about 2 ms per frame,
 * and then swaps everything into the live objects in a single frame. A newer request makes older
 * work stale at each stage, so only the newest generation is applied. The mutex guards just the
 * hand-over of requests and results.
 */
#include "client/app/resource_reloader.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <stdexcept>
#include <utility>

#include "client/app/core/log.h"
#include "client/audio/sound_player.h"
#include "client/render/gl/texture_manager.h"
#include "client/render/world/panorama.h"
#include "client/resources/pack_repository.h"
#include "client/resources/resource_manager.h"
#include "client/screens/edition_badge.h"
#include "client/screens/splash_texts.h"

namespace drovik {

namespace {

// This texture alone may be made by the badge loader; prepare() and apply() both test for the
// name.
constexpr const char* kEditionBadgeName = "gui/title/edition.png";

int64_t steadyNowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

double msSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Runs every task once, on the calling thread and on up to threadCount - 1 more; tasks start in
// list order, each taken by whichever thread comes first.
void runParallel(std::vector<std::function<void()>>& tasks, unsigned threadCount) {
    std::atomic<size_t> next{0};
    // fetch_add gives each index to one thread, so no task runs twice. The tasks must keep their
    // exceptions to themselves, since one that leaves a thread's function ends the program.
    const auto drain = [&tasks, &next] {
        for (;;) {
            const size_t index = next.fetch_add(1);
            if (index >= tasks.size()) return;
            tasks[index]();
        }
    };
    std::vector<std::thread> threads;
    // The count starts at 1 because the calling thread drains too: with 4 threads and 3 tasks, two
    // are started, and with one task none.
    for (size_t i = 1; i < threadCount && i < tasks.size(); ++i) threads.emplace_back(drain);
    drain();
    // The tasks and the counter are held by reference, so the threads must end before this
    // returns.
    for (std::thread& thread : threads) thread.join();
}

const ResourceLocation kSoundsLocation{"zuriredev", "sounds.json"};
const ResourceLocation kSplashesLocation{"zuriredev", "texts/splashes.txt"};

}  // namespace

// An unknown count, reported as 0, also gives 2. Otherwise it is half the hardware threads up to
// 4: 6 gives 3, 8 gives 4, and 16 still gives 4.
unsigned reloadThreadCount(unsigned hardwareThreads) {
    if (hardwareThreads < 6) return 2;
    return std::min(hardwareThreads / 2, 4u);
}

// Each loader reads from the manager it is handed, so prepare() can pass the requested sources
// while the live ones stay in use. The loaders run on several threads at once.
ReloadLoaders ReloadLoaders::standard() {
    ReloadLoaders loaders;
    loaders.face = [](const ResourceManager& resources, unsigned face) { return PanoramaRenderer::loadFace(resources, face); };
    loaders.font = [](const ResourceManager& resources) { return Font::loadData(resources, "default"); };
    loaders.language = [](const ResourceManager& resources, const std::string& code) { return Language(resources, code); };
    loaders.sounds = [](const ResourceManager& resources) { return SoundRegistry::load(resources); };
    loaders.splashes = [](const ResourceManager& resources) { return SplashManager(resources).lines(); };
    loaders.texture = [](const ResourceManager& resources, const std::string& name) {
        return loadTextureImage(resources, name);
    };
    loaders.badge = [](const ResourceManager& resources) { return loadEditionBadge(resources); };
    loaders.sprite = [](const ResourceManager& resources, const std::string& name) { return loadGuiSprite(resources, name); };
    return loaders;
}

PreparedReload::PreparedReload() = default;
PreparedReload::~PreparedReload() = default;

ResourceReloader::ResourceReloader(ReloadTargets targets, ReloadLoaders loaders)
    : targets_(std::move(targets)),
      loaders_(std::move(loaders)),
      lastRequestedLanguage_(targets_.languageCode),
      appliedLanguage_(targets_.languageCode) {
    // Started last, once the members above are set, because the worker reads targets_ and loaders_
    // without a lock.
    worker_ = std::thread([this] { workerLoop(); });
}

// Stops the worker before anything is freed. A reload being prepared is finished first, as
// stopping_ is looked at only between requests.
ResourceReloader::~ResourceReloader() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    worker_.join();
    // After the join no other thread touches these, so no lock is needed. applying_ may own
    // uploaded textures, which are thus released on the destroying thread.
    applying_.reset();
    finished_.reset();
    pending_.reset();
}

// Returns the same object for a pack as long as it stays selected, which lets request() compare
// selections by pointer. A null result is not cached, so the pack is tried again at the next
// request.
std::shared_ptr<const ResourceSource> ResourceReloader::sourceFor(const std::string& packId) {
    if (auto cached = sourceCache_.find(packId); cached != sourceCache_.end()) return cached->second;
    std::shared_ptr<const ResourceSource> source = targets_.packs ? targets_.packs->makeSource(packId) : nullptr;
    if (source) sourceCache_.emplace(packId, source);
    return source;
}

void ResourceReloader::request(const std::vector<std::string>& packIds, const std::string& language) {
    // The base sources come first and the packs follow in the order given. An id without a source
    // is left out and the rest of the request goes on.
    ResourceSourceList sources = targets_.baseSources;
    std::vector<std::string> kept;
    for (const std::string& id : packIds)
        if (std::shared_ptr<const ResourceSource> source = sourceFor(id)) {
            sources.push_back(std::move(source));
            kept.push_back(id);
        }
    const std::string code = language.empty() ? "en_us" : language;

    // Compared with what is applied while idle, else with the newest request.
    std::vector<const ResourceSource*> identities;
    // Order counts in the comparison: the same packs in another order are a new request.
    identities.reserve(sources.size());
    for (const auto& source : sources) identities.push_back(source.get());
    bool same = false;
    // While a reload is under way the live list is out of date as a measure. Going back to the
    // live packs must then count as a change, or the running reload would still be applied.
    if (idle()) {
        const ResourceSourceList live = targets_.resources->sources();
        same = code == appliedLanguage_ && live.size() == identities.size() &&
               std::equal(live.begin(), live.end(), identities.begin(),
                          [](const auto& a, const ResourceSource* b) { return a.get() == b; });
    } else {
        same = code == lastRequestedLanguage_ && identities == lastRequestedSources_;
    }
    if (same) return;
    // These raw pointers own nothing and serve only for comparison.
    lastRequestedSources_ = identities;
    lastRequestedLanguage_ = code;
    // A pack deselected now is opened afresh when it is selected again.
    for (auto it = sourceCache_.begin(); it != sourceCache_.end();)
        it = std::find(kept.begin(), kept.end(), it->first) == kept.end() ? sourceCache_.erase(it) : std::next(it);

    Request next;
    next.generation = ++generationCounter_;
    next.language = code;
    // Copied here, together with the loaded names below, so that the worker does not read state
    // the main thread may change.
    next.appliedLanguage = appliedLanguage_;
    next.sources = std::move(sources);
    next.textureNames = targets_.textures ? targets_.textures->loadedNames() : std::vector<std::string>{};
    next.spriteNames = targets_.sprites ? targets_.sprites->loadedNames() : std::vector<std::string>{};
    next.requestedAt = steadyNowNs();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The number and the request change under one lock, so the worker cannot take a request
        // whose generation is not yet current. A request still waiting in pending_ is simply
        // replaced.
        currentGeneration_.store(next.generation);
        pending_ = std::move(next);
    }
    wake_.notify_one();
}

void ResourceReloader::workerLoop() {
    for (;;) {
        Request next;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            // The predicate is checked before sleeping, so a request or stop made while the worker
            // was busy is not missed.
            wake_.wait(lock, [this] { return stopping_ || pending_.has_value(); });
            if (stopping_) return;
            next = std::move(*pending_);
            pending_.reset();
        }
        std::unique_ptr<PreparedReload> result = prepare(next);
        if (!result) continue;
        // Declared outside the locked block so that it outlives the lock. What it frees has had no
        // upload yet, as uploads begin only after update() has claimed a result.
        std::unique_ptr<PreparedReload> unclaimed;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            unclaimed = std::exchange(finished_, std::move(result));
        }
        // A result the main thread never took is freed outside the lock.
    }
}

// Runs on the worker and returns null when a newer request came meanwhile. A part that is
// unchanged, fails to load or is over the budget stays empty in the result, and apply() then keeps
// the live object for it.
std::unique_ptr<PreparedReload> ResourceReloader::prepare(const Request& request) {
    auto r = std::make_unique<PreparedReload>();
    r->generation = request.generation;
    r->language = request.language;
    r->sources = request.sources;
    r->requestedAt = request.requestedAt;
    r->resources = std::make_unique<ResourceManager>(targets_.resources->withSources(request.sources));
    // Reading the live list here is sound because this class changes it only in apply(), for the
    // current generation, and that cannot happen while a newer one is being prepared.
    const ResourceManager& live = *targets_.resources;
    const ResourceManager& fresh = *r->resources;
    PreparedReload& out = *r;

    // The reload's pictures together stay within the budget: each decoded one is counted, and one
    // that would pass it is dropped (the old object stays) with a line naming its file.
    std::atomic<uint64_t> imageBytes{0};
    const auto withinBudget = [this, &imageBytes](const Image* image, const ResourceLocation& file) {
        if (!image) return true;
        const uint64_t bytes = uint64_t(image->pixels.size());
        // The bytes are claimed before the check, so two threads cannot both pass on the same
        // remaining room. With a budget of 100 and 80 taken, an image of 30 makes 110, is refused
        // and gives its 30 back.
        const uint64_t before = imageBytes.fetch_add(bytes);
        if (before + bytes <= targets_.imageBudgetBytes) return true;
        imageBytes.fetch_sub(bytes);
        log::logMessage("reload: %s refused: %d x %d pixels would pass the %llu MB all of a reload's images may take\n",
                        file.toString().c_str(), image->width, image->height,
                        static_cast<unsigned long long>(targets_.imageBudgetBytes >> 20));
        return false;
    };

    std::vector<std::function<void()>> jobs;
    // Each job does nothing once a newer request exists, and keeps its exceptions to itself.
    const auto add = [this, &jobs, generation = request.generation](std::function<void()> job) {
        jobs.push_back([this, generation, job = std::move(job)] {
            // Jobs already running finish, but those not yet started are skipped, so a superseded
            // reload ends early.
            if (currentGeneration_.load() != generation) return;
            try {
                job();
            } catch (const std::exception& failure) {
                log::logMessage("reload: %s\n", failure.what());
            }
        });
    };

    // Panorama: one changed face reloads all six.
    if (targets_.panorama && loaders_.face) {
        // All six faces are compared before any is queued, because a cube map can be swapped only
        // as a whole. A face that fails to load or is refused leaves the old sky in place.
        for (unsigned face = 0; face < 6; ++face)
            if (sourcesChanged(live, fresh, PanoramaRenderer::faceLocation(face))) out.panoramaChanged = true;
        if (out.panoramaChanged)
            for (unsigned face = 0; face < 6; ++face)
                add([this, &out, &fresh, face, &withinBudget] {
                    out.faces[face] = loaders_.face(fresh, face);
                    if (out.faces[face] && !withinBudget(&*out.faces[face], PanoramaRenderer::faceLocation(face)))
                        out.faces[face].reset();
                });
    }
    // The default font, always.
    add([this, &out, &fresh] { out.fontData = loaders_.font(fresh); });
    // The language, when it or the files that make it changed.
    if (languageNeedsReload(request.language, request.appliedLanguage, live, fresh))
        add([this, &out, &fresh, code = request.language] { out.translations = loaders_.language(fresh, code); });
    if (targets_.sounds && sourcesChanged(live, fresh, kSoundsLocation))
        add([this, &out, &fresh] { out.sounds = loaders_.sounds(fresh); });
    if (targets_.splashes && sourcesChanged(live, fresh, kSplashesLocation))
        add([this, &out, &fresh] { out.splashLines = loaders_.splashes(fresh); });

    out.textureJobs.reserve(request.textureNames.size());
    // Unchanged textures get an entry too: apply() takes a name without one for a texture first
    // loaded after the request.
    for (const std::string& name : request.textureNames) out.textureJobs.push_back({name, std::nullopt, std::nullopt});
    // The list is complete before this loop starts. The jobs keep references to its elements, so
    // it must not grow from here on.
    for (TextureReloadJob& job : out.textureJobs) {
        if (!sourcesChanged(live, fresh, textureLocation(job.name))) continue;
        const bool badge = targets_.replaceEditionBadge && job.name == kEditionBadgeName;
        add([this, &job, &fresh, badge, &withinBudget] {
            if (badge) job.image = loaders_.badge(fresh);
            // The plain texture is the fallback when the badge loader gives nothing.
            if (!job.image) job.image = loaders_.texture(fresh, job.name);
            if (job.image && !withinBudget(&*job.image, textureLocation(job.name))) job.image.reset();
        });
    }
    out.spriteJobs.reserve(request.spriteNames.size());
    for (const std::string& name : request.spriteNames) out.spriteJobs.push_back({name, std::nullopt, std::nullopt});
    for (SpriteReloadJob& job : out.spriteJobs) {
        // A sprite is its picture and its metadata, so a change in either reloads both.
        if (!sourcesChanged(live, fresh, spriteLocation(job.name)) &&
            !sourcesChanged(live, fresh, spriteMetaLocation(job.name)))
            continue;
        add([this, &job, &fresh, &withinBudget] {
            job.sprite = loaders_.sprite(fresh, job.name);
            if (job.sprite && !withinBudget(&job.sprite->image, spriteLocation(job.name))) job.sprite.reset();
        });
    }

    // Blocks until all jobs are done, which keeps the locals they refer to, such as the byte
    // counter, alive long enough.
    runParallel(jobs, reloadThreadCount(std::thread::hardware_concurrency()));
    // A skipped job looks just like an unchanged part, so an overtaken result must not be handed
    // on as complete.
    if (currentGeneration_.load() != request.generation) return nullptr;

    // Counts what was prepared, before any upload. The font is left out, since it is loaded every
    // time.
    uint32_t files = 0;
    for (const TextureReloadJob& job : out.textureJobs) files += job.image ? 1 : 0;
    for (const SpriteReloadJob& job : out.spriteJobs) files += job.sprite ? 1 : 0;
    for (const std::optional<Image>& face : out.faces) files += face ? 1 : 0;
    files += out.sounds ? 1 : 0;
    files += out.translations ? 1 : 0;
    files += out.splashLines ? 1 : 0;
    out.filesReloaded = files;
    // Measured from the request, so time spent waiting for the worker to come free is included.
    out.backgroundMs = double(steadyNowNs() - request.requestedAt) / 1e6;
    return r;
}

// Call once per frame on the main thread. It returns true only in the frame in which a reload was
// applied, and a reload needing several frames of uploads returns false until then.
bool ResourceReloader::update() {
    std::unique_ptr<PreparedReload> taken;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Only a pointer moves under the lock, so the frame does not wait for preparation.
        taken = std::move(finished_);
    }
    const uint64_t current = currentGeneration_.load();
    if (taken) {
        // A request may have arrived after the worker's own check, so the generation is compared
        // again here.
        if (taken->generation == current) applying_ = std::move(taken);
        else taken.reset();
    }
    // A half-uploaded reload is dropped with the textures it made. The live objects were not
    // touched, so nothing has to be undone.
    if (applying_ && applying_->generation != current) applying_.reset();
    if (!applying_) return false;

    const auto uploadStart = std::chrono::steady_clock::now();
    const bool uploaded = uploadStep(*applying_);
    const double uploadMs = msSince(uploadStart);
    applying_->mainThreadMs += uploadMs;
    applying_->longestFrameMs = std::max(applying_->longestFrameMs, uploadMs);
    if (!uploaded) return false;

    const auto applyStart = std::chrono::steady_clock::now();
    // Runs in the same frame as the last upload step, so no frame shows a mix of old and new
    // packs.
    apply(*applying_);
    const double applyMs = msSince(applyStart);
    appliedGeneration_ = applying_->generation;
    lastLongestUploadMs_ = applying_->longestUploadMs;
    log::logMessage(
        "resource packs applied: %d file(s) reloaded; background %.1f ms, main thread %.1f ms in total (longest single "
        "frame %.1f ms)\n",
        int(applying_->filesReloaded), applying_->backgroundMs, applying_->mainThreadMs + applyMs,
        std::max(applyMs, applying_->longestFrameMs));
    applying_.reset();
    return true;
}

namespace {

// A texture of a prepared image; an image the GL layer refuses (empty, or short of bytes) is
// logged and skipped, so the live object keeps what it has.
std::optional<Texture> uploadImage(const Image& image) {
    try {
        return Texture(image, false);
    } catch (const std::exception& failure) {
        log::logMessage("reload: %s\n", failure.what());
        return std::nullopt;
    }
}

}  // namespace

// Resumes where the last frame stopped, by the positions kept in the PreparedReload: textures,
// then sprites, the font and the panorama. It returns true once nothing is left; a step that ends
// past the deadline returns false even after the last item, and the next frame then finds the work
// done.
bool ResourceReloader::uploadStep(PreparedReload& r) {
    using Clock = std::chrono::steady_clock;
    constexpr auto kBudget = std::chrono::nanoseconds(2000000);
    // A fixed cost per image, counted as this many bytes of pixels.
    constexpr double kBytesPerImage = 4096;
    const Clock::time_point deadline = Clock::now() + kBudget;
    bool first = true;
    // Whether the image fits the rest of the frame's budget at the slowest recent rate; the
    // frame's first upload always goes, so every frame makes progress.
    const auto fits = [&](const Image& image) {
        if (first) return true;
        // At 1 ns per byte, a 256 x 256 image of 4 bytes per pixel is foreseen as (262144 + 4096)
        // x 1 ns, about 0.27 ms, and waits for the next frame if less is left.
        const double foreseenNs = (double(image.pixels.size()) + kBytesPerImage) * uploadNsPerByte_;
        return Clock::now() + std::chrono::nanoseconds(int64_t(foreseenNs)) <= deadline;
    };
    // Uploads one image, learning the rate: a slower one counts at once, a faster one a quarter.
    const auto upload = [&](const Image& image) {
        first = false;
        const Clock::time_point at = Clock::now();
        std::optional<Texture> texture = uploadImage(image);
        const double ns = double(std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - at).count());
        r.longestUploadMs = std::max(r.longestUploadMs, ns / 1e6);
        const double rate = ns / (double(image.pixels.size()) + kBytesPerImage);
        // From a rate of 4, a measured 6 gives 6 at once, while a measured 2 gives 4 x 0.75 + 2 x
        // 0.25 = 3.5. Rising fast and falling slowly keeps the forecast cautious.
        uploadNsPerByte_ = rate > uploadNsPerByte_ ? rate : uploadNsPerByte_ * 0.75 + rate * 0.25;
        return texture;
    };
    const auto pastDeadline = [deadline] { return Clock::now() >= deadline; };

    for (; r.nextTextureJob < r.textureJobs.size();) {
        TextureReloadJob& job = r.textureJobs[r.nextTextureJob];
        // The position has not moved yet, so the next frame begins with this image, and as its
        // first upload it goes whatever its size.
        if (job.image && !fits(*job.image)) return false;
        // Moved on before the upload, so an image the GL layer refuses is not tried again every
        // frame.
        ++r.nextTextureJob;
        if (!job.image) continue;
        job.texture.reset();
        job.texture = upload(*job.image);
        // The pixels are no longer needed, and freeing them now lowers the memory held during a
        // long reload.
        job.image.reset();
        if (pastDeadline()) return false;
    }
    for (; r.nextSpriteJob < r.spriteJobs.size();) {
        SpriteReloadJob& job = r.spriteJobs[r.nextSpriteJob];
        if (job.sprite && !fits(job.sprite->image)) return false;
        ++r.nextSpriteJob;
        if (!job.sprite) continue;
        job.texture.reset();
        // The sprite itself stays after the upload, because apply() hands its data to swapIn along
        // with the texture.
        job.texture = upload(job.sprite->image);
        // With the sprite atlas on, the swap packs the picture into a page.
        if (!targets_.sprites || !targets_.sprites->atlas()) job.sprite->image = Image{};
        if (pastDeadline()) return false;
    }
    if (r.fontData && !r.font) {
        // The font makes its pages at once: a frame of its own unless it is the frame's first work.
        if (!first) return false;
        first = false;
        try {
            r.font.emplace(std::move(*r.fontData));
        } catch (const std::exception& failure) {
            log::logMessage("reload: %s\n", failure.what());
        }
        // Cleared on failure too; otherwise the condition above would hold again every frame and
        // the reload would never end.
        r.fontData.reset();
        if (pastDeadline()) return false;
    }
    if (!r.panoramaChanged) return true;
    // The flag keeps a later frame from allocating the cube again and losing the faces already
    // set.
    if (!r.cubeAllocated) {
        r.cube.allocate(true);
        r.cubeAllocated = true;
    }
    for (;;) {
        while (r.nextFace < 6 && !r.faces[r.nextFace]) ++r.nextFace;
        if (r.nextFace >= 6) return true;
        // Faces use the learned rate to decide whether they fit, but do not change it.
        std::optional<Image>& face = r.faces[r.nextFace];
        if (!fits(*face)) return false;
        first = false;
        try {
            r.cube.setFace(int(r.nextFace), *face);
            // Counted only when setFace succeeds, as apply() wants all six before it swaps the
            // sky.
            ++r.facesUploaded;
        } catch (const std::exception& failure) {
            log::logMessage("reload: %s\n", failure.what());
        }
        face.reset();
        ++r.nextFace;
        if (pastDeadline()) return false;
    }
}

// The order matters: whatever compares the live sources with the fresh ones comes first, then the
// live list changes, then the prepared objects are swapped in. Empty parts are passed over, so a
// failed item keeps its old version.
void ResourceReloader::apply(PreparedReload& r) {
    ResourceManager& live = *targets_.resources;
    const ResourceManager& fresh = *r.resources;

    // Textures and sprites first loaded after the request, read now when their sources changed.
    if (targets_.textures) {
        // Loading goes on while the worker prepares, so names can appear that the request did not
        // list. Without this pass they would go on showing the old pack's picture.
        for (const std::string& name : targets_.textures->loadedNames()) {
            if (std::any_of(r.textureJobs.begin(), r.textureJobs.end(),
                            [&name](const TextureReloadJob& job) { return job.name == name; }))
                continue;
            if (!sourcesChanged(live, fresh, textureLocation(name))) continue;
            std::optional<Image> image;
            if (targets_.replaceEditionBadge && name == kEditionBadgeName) image = loaders_.badge(fresh);
            if (!image) image = loaders_.texture(fresh, name);
            if (!image) continue;
            if (std::optional<Texture> texture = uploadImage(*image)) targets_.textures->swapIn(name, *texture);
        }
    }
    if (targets_.sprites) {
        for (const std::string& name : targets_.sprites->loadedNames()) {
            if (std::any_of(r.spriteJobs.begin(), r.spriteJobs.end(),
                            [&name](const SpriteReloadJob& job) { return job.name == name; }))
                continue;
            if (!sourcesChanged(live, fresh, spriteLocation(name)) && !sourcesChanged(live, fresh, spriteMetaLocation(name)))
                continue;
            std::optional<GuiSpriteData> sprite = loaders_.sprite(fresh, name);
            if (!sprite) continue;
            if (std::optional<Texture> texture = uploadImage(sprite->image))
                targets_.sprites->swapIn(name, *texture, *sprite, &sprite->image);
        }
    }
    // The sound player compares its cached sounds' sources before the live list changes.
    if (targets_.sounds) targets_.sounds->resourcesReloaded(std::move(r.sounds), fresh);
    // From here live and fresh have the same sources, so a sourcesChanged test placed after this
    // line would find no difference.
    live.setSources(r.sources);

    if (targets_.textures)
        for (TextureReloadJob& job : r.textureJobs)
            if (job.texture) targets_.textures->swapIn(job.name, *job.texture);
    // The picture is passed only if uploadStep kept its pixels for the atlas; otherwise swapIn
    // gets null.
    if (targets_.sprites)
        for (SpriteReloadJob& job : r.spriteJobs)
            if (job.texture && job.sprite)
                targets_.sprites->swapIn(job.name, *job.texture, *job.sprite,
                                         job.sprite->image.pixels.empty() ? nullptr : &job.sprite->image);
    if (r.font && targets_.font) *targets_.font = std::move(*r.font);
    if (r.translations && targets_.language) {
        *targets_.language = std::move(*r.translations);
        // Set only when the translations were really replaced. After a failed load the old code
        // stays, so asking for the same language again counts as a change.
        appliedLanguage_ = r.language;
    }
    if (r.splashLines && targets_.splashes) targets_.splashes->setLines(std::move(*r.splashLines));
    // The new cube map replaces the old one only when every face reached it.
    if (r.panoramaChanged && r.cubeAllocated && r.facesUploaded == 6 && targets_.panorama)
        targets_.panorama->swapSky(r.cube);
}

}  // namespace drovik
