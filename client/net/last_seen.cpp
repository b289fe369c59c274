/*
 * Keeps the received signatures in a ring: add overwrites the slot at head_ and raises the pending
 * count, and makeUpdate walks the ring from there and takes that count.
 */
#include "client/net/last_seen.h"

#include <cstddef>

namespace drovik::net {

bool LastSeenTracker::add(const MessageSignature& signature) {
    if (hasLast_ && signature == lastAdded_) return false;
    lastAdded_ = signature;
    hasLast_ = true;
    Entry& slot = entries_[static_cast<size_t>(head_)];
    slot.signature = signature;
    slot.present = true;
    ++pendingCount_;
    head_ = (head_ + 1) % kLastSeenSlots;
    return true;
}

int32_t LastSeenTracker::takePending() {
    const int32_t n = pendingCount_;
    pendingCount_ = 0;
    return n;
}

LastSeenUpdate LastSeenTracker::makeUpdate() {
    LastSeenUpdate update;
    update.offset = takePending();
    uint32_t checksum = 1;
    for (int i = 0; i < kLastSeenSlots; ++i) {
        // head_ is the next slot to be written, hence the oldest in a full ring. Before that the
        // empty slots come first: after 3 adds, bits 17 to 19 are set.
        const Entry& entry = entries_[static_cast<size_t>((head_ + i) % kLastSeenSlots)];
        if (!entry.present) continue;
        update.acknowledged |= 1u << i;
        update.signatures.push_back(entry.signature);
        uint32_t hash = 1;
        // Bytes count as signed: 0xFF adds -1, not 255.
        for (uint8_t b : entry.signature) hash = hash * 31u + static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(b)));
        checksum = checksum * 31u + hash;
    }
    update.checksum = static_cast<uint8_t>(checksum);
    if (update.checksum == 0) update.checksum = 1;
    return update;
}

}  // namespace drovik::net
