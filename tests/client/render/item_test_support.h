#pragma once
// Shared by the item icon tests: a folder pack of item definitions, models and textures read
// through a counting source, with block models and the icons over it (made on first use, after
// the files are written), and a published item registry of named items for the test's life.
#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "client/app/core/shared_tables.h"
#include "client/data/item_registry.h"
#include "client/data/item_stack.h"
#include "client/render/item_icons.h"
#include "tests/client/render/blocks/provider_test_support.h"
#include "tests/kit/kit_entity_models.h"

namespace drovik::itemtest {

struct ItemPack : modeltest::ProviderPack {
    // "apple" writes zuriredev/items/apple.json, "mod:x" mod/items/x.json, in the pack.
    void definition(std::string_view id, std::string_view json) const {
        const size_t colon = id.find(':');
        const std::string ns = colon == std::string_view::npos ? "zuriredev" : std::string(id.substr(0, colon));
        const std::string path(colon == std::string_view::npos ? id : id.substr(colon + 1));
        models.rawFile(ns + "/items/" + path + ".json", json);
    }
    // A generated item model "item/<name>" with the given layer textures.
    void generatedModel(std::string_view name, const std::vector<std::string>& layers) const {
        std::string textures;
        for (size_t i = 0; i < layers.size(); ++i)
            textures += (i ? "," : "") + std::string("\"layer") + std::to_string(i) + "\":\"" + layers[i] + "\"";
        models.model("item/" + std::string(name), R"({"parent":"builtin/generated","textures":{)" + textures + "}}");
    }
    // entity-models.json in the data folder (the resource manager's, beside the base assets).
    void entityModels(const std::vector<std::pair<std::string, std::string>>& entries) const {
        kit::writeEntityModels(folder, entries);
    }
    ItemIcons& icons() {
        if (!iconsMade) iconsMade = std::make_unique<ItemIcons>(provider());
        return *iconsMade;
    }
    // Destroyed before the block models it uses.
    std::unique_ptr<ItemIcons> iconsMade;
};

// Publishes a registry of air and the named items (model id = name unless given) and puts the
// previous registry back when it goes.
class ScopedItems {
public:
    struct Item {
        std::string name;
        std::string model;  // empty: the name
        int32_t maxDamage = 0;
    };
    explicit ScopedItems(const std::vector<Item>& items) : previous_(sharedItemRegistry()) {
        auto registry = std::make_shared<ItemRegistry>();
        ItemInfo air;
        air.name = "air";
        air.model = "air";
        registry->addItem(air);
        for (const Item& item : items) {
            ItemInfo info;
            info.name = item.name;
            info.model = item.model.empty() ? item.name : item.model;
            info.maxDamage = item.maxDamage;
            info.maxStackSize = item.maxDamage > 0 ? 1 : 64;
            registry->addItem(info);
        }
        setItemRegistry(registry);
        registry_ = registry;
    }
    ~ScopedItems() { setItemRegistry(previous_); }
    ScopedItems(const ScopedItems&) = delete;
    ScopedItems& operator=(const ScopedItems&) = delete;

    ItemStack stack(const std::string& name, int32_t count = 1) const { return ItemStack(*registry_->findItem(name), count); }

private:
    std::shared_ptr<const ItemRegistry> previous_;
    std::shared_ptr<const ItemRegistry> registry_;
};

inline std::array<uint8_t, 4> pixel(const Image& image, int x, int y) { return modeltest::pixelOf(image, x, y); }

// True when no pixel has a non-zero byte.
inline bool isBlank(const Image& image) {
    for (uint8_t b : image.pixels)
        if (b) return false;
    return true;
}

}  // namespace drovik::itemtest
