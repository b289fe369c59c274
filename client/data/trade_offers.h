#pragma once
// A merchant's offers as a server sends them: the record the multiplayer client decodes and the
// merchant menu keeps. Small and low, so both can use it.
#include <cstdint>
#include <vector>

#include "client/data/item_stack.h"

namespace drovik::net {

struct TradeOffer {
    ItemStack firstCost;
    ItemStack secondCost;  // empty when the offer has none
    ItemStack result;
    bool outOfStock = false;
    int32_t uses = 0;
    int32_t maxUses = 0;
    int32_t experience = 0;
    int32_t specialPrice = 0;
    int32_t demand = 0;
    float priceMultiplier = 0.0f;
};

struct TradeOffers {
    int32_t windowId = 0;
    std::vector<TradeOffer> offers;
    int32_t level = 0;       // the screen shows it for 1 to 5
    int32_t experience = 0;
    bool regularVillager = false;  // a villager with levels: the screen shows the level
    bool canRestock = false;
};

}  // namespace drovik::net
