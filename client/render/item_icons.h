#pragma once
// The item icon service of a running game: icons are rendered on the CPU (the rasteriser) from
// the items' model definitions and kept in one GL texture, the icon atlas, so that every GUI
// draws an icon as one textured rectangle. Icons are made on demand on the main thread, or ahead
// of time on a worker thread when a screen asks for them with prefetch.
//
// The atlas is 2048 x 1024, a grid of 32 x 16 cells of 64 x 64 pixels; an icon fills the top-left
// iconSize x iconSize pixels of its cell. Slots are handed out as a ring of 512: the 513th icon
// placed takes slot 0 back from the first.
//
// Threads and locks:
// - Main thread: construction, destruction, setGuiScale, iconPosition, prefetch, the atlas and
//   the slots (these take no lock).
// - The worker (started by the first prefetch that queues a job, below normal priority): takes
//   jobs first in, first out and renders them.
// - The model mutex is held for every icon render (renderItem) and guards the definitions, the
//   texture image cache and the chest model. It is taken before the block models' own mutex.
//   It is not recursive: definition runs with it held (the caller passes the lock) and takes no
//   lock itself.
// - The queue mutex guards jobs, pending, finished and stop, and is never held while rendering.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "client/app/core/image.h"
#include "client/data/item_stack.h"
#include "client/render/entity_model.h"
#include "client/render/gl/gl_resources.h"
#include "client/render/item_model_definition.h"

namespace drovik {

class BlockModels;
struct ItemModelBake;

// The key of a stack's icon: its item's model id, then "#" and the stack's colour value when
// that is 0 or more. Count, damage, name and components are not part of it.
std::string iconKey(const ItemStack& stack);

// The banner drawing's colour of a dye name; 0xF9FFFE (white) for any other name.
uint32_t dyeColor(const std::string& name);

// The "missingno" cube at the default GUI transform.
Image missingIcon(BlockModels& models, int n);

class ItemIcons {
public:
    using ModelLock = std::unique_lock<std::mutex>;

    static constexpr int kAtlasWidth = 2048;
    static constexpr int kAtlasHeight = 1024;
    static constexpr int kCell = 64;
    static constexpr int kSlots = 512;

    // Empty caches, icon size 48, no atlas, no worker. The models must outlive this object.
    explicit ItemIcons(BlockModels& models);
    // Stops and joins the worker (a render in progress finishes first, queued jobs are dropped),
    // then deletes the atlas: on the main thread, before the block models go.
    ~ItemIcons();
    ItemIcons(const ItemIcons&) = delete;
    ItemIcons& operator=(const ItemIcons&) = delete;

    // ---- definitions ----

    ModelLock lockModel() { return ModelLock(modelMutex_); }
    // The cached definition of an item model id for a display context, read from
    // items/<path>.json on first request (a missing or broken file is stored too and not read
    // again). Cached under the id for "gui", else under id + "|" + context. The reference stays
    // valid for this object's life. Throws std::logic_error "the item model mutex is not held"
    // when `held` is not a lock of this object's model mutex.
    const ItemModelList& definition(const ModelLock& held, const std::string& id, const std::string& context);

    // ---- rendering ----

    // The n x n icon of a stack; a blank one for an empty stack. Any thread.
    Image renderIcon(const ItemStack& stack, int n);
    // The icon of an item model id, the colour value replacing dynamic tints when it is 0 or
    // more. Holds the model mutex from start to end. Any thread.
    Image renderItem(const std::string& id, int n, int32_t colourValue);
    // One entry of a definition; with the model mutex held.
    Image renderEntry(const ModelLock& held, const ItemModelDef& entry, int n, int32_t colourValue);

    // ---- the atlas ----

    // Icons of 16 x scale pixels, within 16..64. A change empties the slots and the worker's
    // queue and results; the atlas keeps its pixels.
    void setGuiScale(int scale);
    // The atlas pixel of a (non-empty) stack's cell: the icon placed on first request, from the
    // worker's result when it has one of the current size, else rendered now.
    std::pair<float, float> iconPosition(const ItemStack& stack);
    // Asks for a stack's icon in the background; returns at once.
    void prefetch(const ItemStack& stack);

    const Texture& atlas() const { return atlas_; }
    int iconSize() const { return iconSize_.load(std::memory_order_relaxed); }
    BlockModels& models() const { return models_; }

    // ---- figures for tests and benchmarks ----

    // Icons rendered (renderItem calls finished) since construction.
    uint64_t renderedIcons() const { return rendered_.load(); }
    size_t queuedJobs() const;
    size_t pendingKeys() const;
    size_t finishedIcons() const;
    // The slot of a key, -1 when it has none.
    int slotOf(const std::string& key) const;
    // The worker's kernel thread id (0 until it has started).
    long workerThreadId() const { return workerTid_.load(); }

private:
    void checkHeld(const ModelLock& held) const;
    void workerLoop();
    // The first frame of a layer texture, resampled to n x n, cached per name and size.
    const Image& layerTexture(const std::string& name, int n);
    const Image& chestTexture(const std::string& name);
    Image renderSpecial(const ItemModelDef& entry, const ItemModelBake& baked, const std::vector<int32_t>& tints, int n);

    BlockModels& models_;

    // Under the model mutex.
    std::mutex modelMutex_;
    std::unordered_map<std::string, ItemModelList> definitions_;  // node-based: references stay
    std::map<std::pair<std::string, int>, Image> layerImages_;
    std::unordered_map<std::string, Image> chestTextures_;
    bool chestTried_ = false;
    std::optional<ModelPartTree> chestModel_;
    std::atomic<uint64_t> rendered_{0};

    // Main thread only.
    Texture atlas_;
    std::unordered_map<std::string, int> slots_;
    std::vector<std::string> slotKeys_ = std::vector<std::string>(kSlots);
    int placed_ = 0;
    std::atomic<int> iconSize_{48};

    // Under the queue mutex.
    mutable std::mutex queueMutex_;
    std::condition_variable workAvailable_;
    std::deque<ItemStack> jobs_;
    std::unordered_set<std::string> pending_;
    std::unordered_map<std::string, Image> finished_;
    bool stop_ = false;
    std::thread worker_;
    std::atomic<long> workerTid_{0};
};

}  // namespace drovik
