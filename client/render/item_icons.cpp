/*
 * Draws item stacks as small RGBA pictures on the CPU and hands out their cells in a GL atlas. A
 * stack becomes a model id, then a cached definition whose entries are baked, drawn as flat
 * layers, rasterised quads or a special shape, and laid over one another in order. That path is
 * entered from iconPosition on the main thread when no finished picture waits, and from workerLoop
 * for stacks queued by prefetch. Both sides share the model caches under one mutex and the job
 * queue under another; the second is released before rendering starts, so asking for icons does
 * not wait on the queue.
 */
#include "client/render/item_icons.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>

#include "client/app/core/image_checks.h"
#include "client/app/core/log.h"
#include "client/app/core/shared_tables.h"
#include "client/app/core/task_pool.h"
#include "client/render/blocks/block_models.h"
#include "client/render/item_icon_raster.h"
#include "client/resources/resource_location.h"

namespace drovik {

namespace {

struct DyeEntry {
    const char* name;
    uint32_t rgb;
};
// Each value is 0xRRGGBB, the byte order that setPixel unpacks. dyeColor searches by exact,
// case-sensitive name.
constexpr DyeEntry kDyeColors[] = {
    {"white", 0xF9FFFE},  {"orange", 0xF9801D}, {"magenta", 0xC74EBD},    {"light_blue", 0x3AB3DA},
    {"yellow", 0xFED83D}, {"lime", 0x80C71F},   {"pink", 0xF38BAA},       {"gray", 0x474F52},
    {"light_gray", 0x9D9D97}, {"cyan", 0x169C9C}, {"purple", 0x8932B8},   {"blue", 0x3C44AA},
    {"brown", 0x835432},  {"green", 0x5E7C16},  {"red", 0xB02E26},        {"black", 0x1D1D21},
};

// f x n rounded to the nearest integer, halves away from zero.
int fraction(double f, int n) { return static_cast<int>(std::lround(f * n)); }

// Overwrites instead of blending, so alpha 0 cuts a hole in what is already drawn. Points outside
// the image are dropped, which lets the shape code below pass coordinates that overhang a small
// icon.
void setPixel(Image& image, int x, int y, uint32_t rgb, uint8_t alpha) {
    if (x < 0 || y < 0 || x >= image.width || y >= image.height) return;
    uint8_t* p = &image.pixels[(size_t(y) * size_t(image.width) + size_t(x)) * 4];
    p[0] = static_cast<uint8_t>(rgb >> 16);
    p[1] = static_cast<uint8_t>(rgb >> 8);
    p[2] = static_cast<uint8_t>(rgb);
    p[3] = alpha;
}

// Both ranges are half-open, and an empty or reversed one draws nothing. plainShield depends on
// that for the narrow rows at its tip.
void fillRows(Image& image, int y0, int y1, int x0, int x1, uint32_t rgb, uint8_t alpha) {
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) setPixel(image, x, y, rgb, alpha);
}

// Nearest-pixel resampling to n x n; a copy at the same size.
Image resampled(const Image& source, int n) {
    if (source.width == n && source.height == n) return source;
    Image out = blankIcon(n);
    const int64_t w = source.width, h = source.height;
    for (int y = 0; y < n; ++y) {
        // Maps by rounding down: from 16 source rows to n = 48, output rows 0 to 2 read row 0 and
        // output row 47 reads 16 * 47 / 48 = 15. The 64-bit operands keep the product from
        // overflowing for tall sources.
        const int64_t sy = std::min(h - 1, h * y / n);
        for (int x = 0; x < n; ++x) {
            const int64_t sx = std::min(w - 1, w * x / n);
            std::copy_n(&source.pixels[size_t(sy * w + sx) * 4], 4, &out.pixels[(size_t(y) * size_t(n) + size_t(x)) * 4]);
        }
    }
    return out;
}

Image bannerIcon(const std::string& colourName, int n) {
    Image icon = blankIcon(n);
    const uint32_t colour = dyeColor(colourName);
    // At n = 48 the cloth covers rows 6 to 39 and columns 13 to 34.
    fillRows(icon, fraction(0.12, n), fraction(0.84, n), fraction(0.28, n), fraction(0.72, n), colour, 255);
    const int a = fraction(0.66, n), m = fraction(0.5, n);
    // Cuts a triangular notch in the cloth's lower edge, so it has to come after the fill. The cut
    // widens by one pixel on both sides per row: at n = 48 it starts with no width at row 32 and
    // spans columns 17 to 30 at row 39.
    for (int y = a; y < fraction(0.84, n); ++y)
        for (int x = m - (y - a); x < m + (y - a); ++x) setPixel(icon, x, y, 0, 0);
    fillRows(icon, fraction(0.06, n), fraction(0.13, n), fraction(0.22, n), fraction(0.78, n), 0x7A5C34, 255);
    return icon;
}

constexpr uint32_t kShieldRim = 0xA0A0A8, kShieldWood = 0x8F6A3D;

Image plainShield(int n) {
    Image icon = blankIcon(n);
    const int top = fraction(0.1, n), span = std::max(1, fraction(0.82, n));
    for (int y = top; y < fraction(0.92, n); ++y) {
        // t is 0 at the top row and stays below or near 1 at the tip. At n = 48, top is 5, span is
        // 39 and the last row is 43, giving t = 38 / 39.
        const double t = double(y - top) / span;
        double h = 0.3, l = 0.2;
        // The upper 55 % has straight sides from 0.2 to 0.8 of the width. Below that h is the half
        // width, shrinking from 0.32 to 0.02 around the centre: t = 0.775 gives h = 0.17, so the
        // row runs from 0.33 to 0.67.
        if (t >= 0.55) {
            h = (1 - (t - 0.55) / 0.45) * 0.3 + 0.02;
            l = 0.5 - h;
        }
        const int x0 = fraction(l, n), x1 = fraction(h + 0.5, n);
        fillRows(icon, y, y + 1, x0, x1, kShieldRim, 255);
        // The wood goes over the rim row, inset by 2 pixels at both ends. Rows 4 pixels wide or
        // less get no wood and stay rim coloured.
        fillRows(icon, y, y + 1, x0 + 2, x1 - 2, kShieldWood, 255);
    }
    // Drawn last because the loop has already put wood on the top rows.
    fillRows(icon, top, fraction(0.14, n), fraction(0.2, n), fraction(0.8, n), kShieldRim, 255);
    return icon;
}

// The 12 x 22 front of the shield texture drawn centred at 94 % of the icon's height.
Image shieldFace(const Image& texture, int n) {
    Image face = blankIcon(0);
    // blankIcon takes a single side length, so the size of this oblong image is set by hand.
    // Width, height and the pixel buffer must agree, as the copies below index by them.
    face.width = 12;
    face.height = 22;
    face.pixels.assign(12 * 22 * 4, 0);
    for (int y = 0; y < 22; ++y)
        for (int x = 0; x < 12; ++x) {
            // The face starts at texture pixel (1, 1), hence the offsets. A texture too small to
            // cover it leaves the remaining face pixels transparent instead of being read past its
            // end.
            if (x + 1 >= texture.width || y + 1 >= texture.height) continue;
            std::copy_n(&texture.pixels[(size_t(y + 1) * size_t(texture.width) + size_t(x + 1)) * 4], 4,
                        &face.pixels[(size_t(y) * 12 + size_t(x)) * 4]);
        }
    Image icon = blankIcon(n);
    const int th = std::max(1, fraction(0.94, n));
    // Keeps the 12:22 proportions. At n = 48, th is 45, tw is 25, and the face starts at column
    // 11, row 1.
    const int tw = std::max(1, static_cast<int>(std::lround(th * 12.0 / 22.0)));
    const int x0 = (n - tw) / 2, y0 = (n - th) / 2;
    for (int j = 0; j < th; ++j)
        for (int k = 0; k < tw; ++k) {
            const int fx = std::min(11, 12 * k / tw), fy = std::min(21, 22 * j / th);
            const uint8_t* p = &face.pixels[(size_t(fy) * 12 + size_t(fx)) * 4];
            const int x = x0 + k, y = y0 + j;
            // Transparent face pixels are skipped since the icon is blank already. The bounds
            // matter for tiny icons, where the minimum of 1 pixel can exceed n.
            if (p[3] == 0 || x < 0 || y < 0 || x >= n || y >= n) continue;
            std::copy_n(p, 4, &icon.pixels[(size_t(y) * size_t(n) + size_t(x)) * 4]);
        }
    return icon;
}

// An item layer is drawn 16 pixels square: a pack's picture of it may hold 16 times that across,
// and as many such frames down as an animation keeps.
constexpr int32_t kMaxItemLayerWidth = 16 * 16;
constexpr int64_t kMaxItemLayerFrames = 64;

// Gives nullopt for an unreadable, refused, undecodable or zero-sized picture, and leaves the
// substitute to the caller. With itemLayer set, refusals and decoding failures are also logged.
std::optional<Image> readTexture(const ResourceManager& resources, const ResourceLocation& location,
                                 bool itemLayer = false) {
    const std::optional<std::vector<uint8_t>> bytes = resources.read(location);
    if (!bytes) return std::nullopt;
    // The size is tested before decodeImage, so an oversized picture costs no decoding. Exactly
    // 256 across and 64 * 256 = 16384 down still passes. Bytes whose size pngSize cannot tell go
    // on to decodeImage, which has the last word.
    if (const std::optional<std::pair<int32_t, int32_t>> size = pngSize(*bytes);
        itemLayer && size && (size->first > kMaxItemLayerWidth || int64_t{size->second} > kMaxItemLayerFrames * kMaxItemLayerWidth)) {
        log::logTagged(log::Warn, "items", "item texture %s refused: %d x %d pixels, more than an item shows (%d across, %lld frames)",
                       location.toString().c_str(), size->first, size->second, kMaxItemLayerWidth,
                       static_cast<long long>(kMaxItemLayerFrames));
        return std::nullopt;
    }
    std::optional<Image> image = decodeImage(*bytes);
    if (!image && itemLayer)
        log::logTagged(log::Warn, "items", "item texture %s cannot be decoded: %s", location.toString().c_str(),
                       imageRefusal(*bytes).c_str());
    if (!image || image->width < 1 || image->height < 1) return std::nullopt;
    return firstFrame(*image);
}

}  // namespace

// The stack's item model id, read from a snapshot of the published registry (the worker reads
// it while the main thread may publish another).
std::string modelIdOf(const ItemStack& stack) {
    // The local shared_ptr keeps this registry alive until the model string has been copied into
    // the result, even if another is published meanwhile.
    const std::shared_ptr<const ItemRegistry> registry = sharedItemRegistry();
    return registry->get(stack.id).model;
}

std::string iconKey(const ItemStack& stack) {
    std::string key = modelIdOf(stack);
    // 0 is a colour of its own and gets a suffix too; a negative value means none. Model "cap"
    // with colour 255 gives "cap#255".
    if (stack.dyeColor >= 0) key += "#" + std::to_string(stack.dyeColor);
    return key;
}

uint32_t dyeColor(const std::string& name) {
    for (const DyeEntry& entry : kDyeColors)
        if (name == entry.name) return entry.rgb;
    return 0xF9FFFE;
}

Image missingIcon(BlockModels& models, int n) {
    const std::vector<ModelQuad> cube = cubeQuads(models.textureLayer("missingno"));
    return rasterizeIcon(&models, cube, defaultGuiTransform(), true, {}, n, nullptr);
}

ItemIcons::ItemIcons(BlockModels& models) : models_(models) {}

ItemIcons::~ItemIcons() {
    {
        // stop_ changes under the mutex so that the worker cannot test it, miss the notification
        // and then sleep for good. The lock must be released before the join, because a worker
        // that is rendering needs it again before it can see stop_.
        std::lock_guard lock(queueMutex_);
        stop_ = true;
        jobs_.clear();
    }
    workAvailable_.notify_all();
    if (worker_.joinable()) worker_.join();
}

void ItemIcons::checkHeld(const ModelLock& held) const {
    // Both tests are needed: an unlocked or moved-from lock owns nothing, and the lock of another
    // ItemIcons owns the wrong mutex.
    if (!held.owns_lock() || held.mutex() != &modelMutex_) throw std::logic_error("the item model mutex is not held");
}

const ItemModelList& ItemIcons::definition(const ModelLock& held, const std::string& id, const std::string& context) {
    checkHeld(held);
    std::string key = context == "gui" ? id : id + "|" + context;
    if (auto it = definitions_.find(key); it != definitions_.end()) return it->second;
    const size_t colon = id.find(':');
    // Splits at the first colon: "a:b" reads items/b.json in namespace a, while a plain "b" falls
    // into the default namespace.
    ResourceLocation location{colon == std::string::npos ? std::string("zuriredev") : id.substr(0, colon),
                              "items/" + (colon == std::string::npos ? id : id.substr(colon + 1)) + ".json"};
    ItemModelList list;
    if (std::optional<std::string> text = models_.resources().readText(location))
        list = itemModelDefinitionFromText(*text, &models_, context);
    else
        list.missing = true;
    return definitions_.emplace(std::move(key), std::move(list)).first->second;
}

Image ItemIcons::renderIcon(const ItemStack& stack, int n) {
    if (stack.isEmpty()) return blankIcon(n);
    return renderItem(modelIdOf(stack), n, stack.dyeColor);
}

Image ItemIcons::renderItem(const std::string& id, int n, int32_t colourValue) {
    // Held to the end because renderEntry reads and fills the shared caches, and `list` refers
    // into one of them. A caller that already holds lockModel() must call renderEntry instead,
    // since taking this mutex twice on one thread is undefined.
    ModelLock held = lockModel();
    const ItemModelList& list = definition(held, id, "gui");
    Image icon;
    if (list.missing) {
        ItemModelDef missing;
        missing.model = "builtin/missing";
        icon = renderEntry(held, missing, n, -1);
    } else {
        icon = blankIcon(n);
        // Later entries cover earlier ones. A definition that was read but has no entries leaves
        // the icon blank, unlike a missing one, which gets the missing cube.
        for (const ItemModelDef& entry : list.entries) compositeOver(icon, renderEntry(held, entry, n, colourValue));
    }
    rendered_.fetch_add(1);
    return icon;
}

const Image& ItemIcons::layerTexture(const std::string& name, int n) {
    auto key = std::make_pair(name, n);
    if (auto it = layerImages_.find(key); it != layerImages_.end()) return it->second;
    const size_t colon = name.find(':');
    ResourceLocation location{colon == std::string::npos ? std::string("zuriredev") : name.substr(0, colon),
                              "textures/" + (colon == std::string::npos ? name : name.substr(colon + 1)) + ".png"};
    std::optional<Image> image = readTexture(models_.resources(), location, true);
    if (!image) image = models_.layerImage(models_.textureLayer("missingno"));
    // The substitute for an unreadable texture is cached as well, so the file is read and its
    // warning logged once per name and size.
    return layerImages_.emplace(std::move(key), resampled(*image, n)).first->second;
}

const Image& ItemIcons::chestTexture(const std::string& name) {
    std::string key = "entity/chest/" + name;
    if (auto it = chestTextures_.find(key); it != chestTextures_.end()) return it->second;
    std::optional<Image> image = readTexture(models_.resources(), ResourceLocation{"zuriredev", "textures/" + key + ".png"});
    // A failed read is stored as a default Image so that it is not tried again. Users must check
    // width and height first, as renderSpecial does.
    return chestTextures_.emplace(std::move(key), image ? std::move(*image) : Image{}).first->second;
}

Image ItemIcons::renderEntry(const ModelLock& held, const ItemModelDef& entry, int n, int32_t colourValue) {
    checkHeld(held);
    // A copy, because the entry may belong to a cached definition that later renders with other
    // colours use again.
    std::vector<int32_t> tints = entry.tints;
    if (colourValue >= 0)
        for (size_t i = 0; i < std::min(tints.size(), entry.dynamicTints.size()); ++i)
            if (entry.dynamicTints[i]) tints[i] = colourValue & 0xFFFFFF;
    const ItemModelBake baked = models_.bakeModel(entry.model);
    if (!baked.found) return missingIcon(models_, n);
    // Tested before specialType, so an entry whose base bakes to flat layers is drawn from those
    // layers even when it names a special type.
    if (baked.generated) {
        Image icon = blankIcon(n);
        for (size_t i = 0; i < baked.layers.size(); ++i) {
            // Taken by value: the tint below rewrites its pixels, and the cached texture has to
            // stay untinted.
            Image layer = layerTexture(baked.layers[i], n);
            if (i < tints.size() && (tints[i] & 0xFFFFFF) != 0xFFFFFF) {
                const double r = ((tints[i] >> 16) & 0xFF) / 255.0, g = ((tints[i] >> 8) & 0xFF) / 255.0,
                             b = (tints[i] & 0xFF) / 255.0;
                for (size_t p = 0; p + 3 < layer.pixels.size(); p += 4) {
                    // Scales the channel and drops the fraction: 200 under a tint of 0x80 becomes
                    // 200 * 128 / 255 = 100. Alpha is left alone, so tinting cannot change the
                    // layer's outline.
                    layer.pixels[p] = static_cast<uint8_t>(layer.pixels[p] * r);
                    layer.pixels[p + 1] = static_cast<uint8_t>(layer.pixels[p + 1] * g);
                    layer.pixels[p + 2] = static_cast<uint8_t>(layer.pixels[p + 2] * b);
                }
            }
            compositeOver(icon, layer);
        }
        return icon;
    }
    if (!entry.specialType.empty() || baked.entity || !baked.quads || baked.quads->empty())
        return renderSpecial(entry, baked, tints, n);
    auto gui = baked.display.find("gui");
    // A model without a "gui" transform is drawn untransformed here, whereas renderSpecial falls
    // back to the default GUI transform for chests.
    const DisplayTransform transform = gui != baked.display.end() ? gui->second : identityTransform();
    return rasterizeIcon(&models_, *baked.quads, transform, baked.guiLight != "front", tints, n, nullptr);
}

// Banner and shield always return a picture. A chest lacking its model or texture, and an unknown
// type, go on to a cube of the particle texture and finally to the missing cube. Runs under the
// model mutex held by renderEntry's caller, which guards the chest members.
Image ItemIcons::renderSpecial(const ItemModelDef& entry, const ItemModelBake& baked, const std::vector<int32_t>& tints,
                               int n) {
    if (entry.specialType == "chest") {
        if (!chestTried_) {
            // Set before loading, so a model that fails to load is logged once and not tried for
            // every chest icon.
            chestTried_ = true;
            std::string error;
            chestModel_ = loadEntityModel(models_.resources().dataRoot(), "zuriredev:chest#main", error);
            if (!chestModel_) log::logMessage("chest icon: %s\n", error.c_str());
        }
        const Image& texture = chestTexture(entry.specialTexture.empty() ? std::string("normal") : entry.specialTexture);
        if (chestModel_ && texture.width >= 1 && texture.height >= 1) {
            const std::vector<ModelQuad> quads = entityPartQuads(*chestModel_);
            auto gui = baked.display.find("gui");
            const DisplayTransform transform = gui != baked.display.end() ? gui->second : defaultGuiTransform();
            return rasterizeIcon(&models_, quads, transform, true, {}, n, &texture);
        }
    } else if (entry.specialType == "banner") {
        return bannerIcon(entry.specialColor, n);
    } else if (entry.specialType == "shield") {
        if (std::optional<Image> texture = readTexture(
                models_.resources(), ResourceLocation{"zuriredev", "textures/entity/shield/shield_base_nopattern.png"}))
            return shieldFace(*texture, n);
        return plainShield(n);
    }
    if (!baked.particle.empty()) {
        const uint16_t layer = models_.textureLayer(baked.particle);
        // Layer 0 counts as having no particle texture.
        if (layer != 0) {
            const std::vector<ModelQuad> cube = cubeQuads(layer);
            return rasterizeIcon(&models_, cube, defaultGuiTransform(), true, tints, n, nullptr);
        }
    }
    return missingIcon(models_, n);
}

void ItemIcons::setGuiScale(int scale) {
    int size = 16 * scale;
    if (size <= 0) size = 16;
    // Keeps an icon inside its 64 pixel cell: scale 4 gives 64, and scale 5 would give 80 but is
    // held at 64.
    if (size >= 80) size = 64;
    if (size == iconSize_.load()) return;
    iconSize_.store(size);
    slots_.clear();
    // The ring restarts at slot 0. Stale names in slotKeys_ do no harm, since they are looked at
    // again only after 512 new placements have overwritten them.
    placed_ = 0;
    // A render under way cannot be recalled, so a picture of the old size may still reach
    // finished_ after this. iconPosition checks the width for that reason.
    std::lock_guard lock(queueMutex_);
    finished_.clear();
    pending_.clear();
    jobs_.clear();
}

std::pair<float, float> ItemIcons::iconPosition(const ItemStack& stack) {
    // Created on first use, so building the object needs no GL texture. The main thread must make
    // this call.
    if (atlas_.id() == 0) atlas_ = Texture(kAtlasWidth, kAtlasHeight, false);
    std::string key = iconKey(stack);
    int slot;
    if (auto it = slots_.find(key); it != slots_.end()) {
        slot = it->second;
    } else {
        // Positions are not permanent: once the ring comes round, the cell shows another icon.
        // Callers should ask again whenever they draw instead of keeping the pair.
        slot = placed_ % kSlots;
        if (placed_ >= kSlots) {
            auto old = slots_.find(slotKeys_[size_t(slot)]);
            // The entry goes only if the old key still maps to this slot; one that has since been
            // placed elsewhere is kept.
            if (old != slots_.end() && old->second == slot) slots_.erase(old);
        }
        ++placed_;
        const int size = iconSize_.load();
        std::optional<Image> image;
        {
            // Covers just the hand-over from the worker. Rendering and uploading follow after the
            // release, so the queue mutex is not held while renderIcon takes the model mutex.
            std::lock_guard lock(queueMutex_);
            if (auto done = finished_.find(key); done != finished_.end()) {
                image = std::move(done->second);
                finished_.erase(done);
            }
        }
        // Also reached when the key is still queued: it is rendered here instead of waiting for
        // its turn.
        if (!image || image->width != size) image = renderIcon(stack, size);
        // Cells run along rows of 32: slot 37 is column 5, row 1, at pixel (320, 64).
        atlas_.upload(kCell * (slot % 32), kCell * (slot / 32), *image);
        // Copied before the key is moved into slots_ below.
        slotKeys_[size_t(slot)] = key;
        slots_.emplace(std::move(key), slot);
    }
    return {float(kCell * (slot % 32)), float(kCell * (slot / 32))};
}

void ItemIcons::prefetch(const ItemStack& stack) {
    if (stack.isEmpty()) return;
    std::string key = iconKey(stack);
    if (slots_.count(key)) return;
    std::lock_guard lock(queueMutex_);
    if (finished_.count(key) || pending_.count(key)) return;
    // The key stays pending until its result is stored, so repeated requests for one icon queue a
    // single job.
    pending_.insert(std::move(key));
    jobs_.push_back(stack);
    if (!worker_.joinable()) worker_ = std::thread([this] { workerLoop(); });
    workAvailable_.notify_one();
}

void ItemIcons::workerLoop() {
    lowerThreadPriority();
    workerTid_.store(static_cast<long>(::syscall(SYS_gettid)));
    std::unique_lock lock(queueMutex_);
    for (;;) {
        // The condition is tested before sleeping, so a job queued before this thread got here is
        // not missed.
        workAvailable_.wait(lock, [this] { return stop_ || !jobs_.empty(); });
        if (stop_) return;
        ItemStack job = std::move(jobs_.front());
        jobs_.pop_front();
        // Released during the render so that prefetch and iconPosition can go on using the queue.
        lock.unlock();
        std::string key = iconKey(job);
        Image image = renderIcon(job, iconSize_.load());
        lock.lock();
        // Storing the result and clearing the pending mark happen under one lock, leaving no gap
        // in which prefetch would find the key in neither place and queue it again.
        finished_.insert_or_assign(key, std::move(image));
        pending_.erase(key);
    }
}

size_t ItemIcons::queuedJobs() const {
    std::lock_guard lock(queueMutex_);
    // A job being rendered has left this queue but normally still counts in pendingKeys.
    return jobs_.size();
}

size_t ItemIcons::pendingKeys() const {
    std::lock_guard lock(queueMutex_);
    return pending_.size();
}

size_t ItemIcons::finishedIcons() const {
    std::lock_guard lock(queueMutex_);
    return finished_.size();
}

int ItemIcons::slotOf(const std::string& key) const {
    auto it = slots_.find(key);
    return it == slots_.end() ? -1 : it->second;
}

}  // namespace drovik
