#pragma once
// The signatures of the last 20 distinct signed chat messages received, and how many arrived
// since the last acknowledgement: what every signed message the client sends must report.
#include <array>
#include <cstdint>
#include <vector>

namespace drovik::net {

using MessageSignature = std::array<uint8_t, 256>;

inline constexpr int kLastSeenSlots = 20;

// An acknowledgement: the pending count taken, a bit per ring position (0 the oldest) holding a
// signature, their checksum (never 0) and the signatures, oldest first.
struct LastSeenUpdate {
    int32_t offset = 0;
    uint32_t acknowledged = 0;
    uint8_t checksum = 1;
    std::vector<MessageSignature> signatures;
};

class LastSeenTracker {
public:
    // Records a received signature; false (nothing counted) when it repeats the last one.
    bool add(const MessageSignature& signature);
    // The signatures added since the last take; resets the count.
    int32_t takePending();
    // The signatures added since the last take.
    int32_t pending() const { return pendingCount_; }
    // The acknowledgement for an outgoing signed message; resets the pending count.
    LastSeenUpdate makeUpdate();

private:
    struct Entry {
        MessageSignature signature{};
        bool present = false;
    };
    std::array<Entry, kLastSeenSlots> entries_{};
    int32_t head_ = 0;
    int32_t pendingCount_ = 0;
    MessageSignature lastAdded_{};
    bool hasLast_ = false;
};

}  // namespace drovik::net
