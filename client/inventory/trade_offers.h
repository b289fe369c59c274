#pragma once
// A merchant's offers as a server sends them: what the merchant window keeps and the trade panel
// shows. Plain values, so the network layer can decode straight into them.
#include <cstdint>
#include <vector>

#include "client/data/item_stack.h"

namespace drovik::net {

// One offer, in the order of the wire.
struct TradeOffer {
    ItemStack costA;   // the first price
    ItemStack result;
    ItemStack costB;   // empty when the offer has no second price
    bool outOfStock = false;
    int32_t uses = 0;
    int32_t maxUses = 0;
    int32_t xp = 0;
    int32_t specialPriceDiff = 0;
    float priceMultiplier = 0.0f;
    int32_t demand = 0;
};

struct TradeOffers {
    int32_t windowId = 0;
    std::vector<TradeOffer> offers;
    int32_t level = 0;       // the merchant's level; the screen shows 1-5
    int32_t experience = 0;  // the merchant's experience
    uint8_t showLevel = 0;   // the screen shows the level
};

}  // namespace drovik::net
