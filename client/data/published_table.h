#pragma once
// The publication slot of a table derived from the block registry (outlines, collision shapes):
// derived again whenever the registry object or its state count changes, until a table is
// published with set(), which pins it. The slot is guarded by a mutex, so a publication never
// races a reader on another thread. get() hands out the table's shared pointer: a reader that may
// run while another thread republishes the registry holds it for as long as it reads the table.
#include <memory>
#include <mutex>

#include "client/data/block_registry.h"

namespace drovik {

template <class Table>
class PublishedTable {
public:
    // `derive` makes a table from a registry; `stateCount` gives a table's number of states.
    template <class Derive, class StateCount>
    std::shared_ptr<const Table> get(Derive derive, StateCount stateCount) {
        blockRegistry();  // publishes the built-in set on first use
        // Held across the derivation, so that a publication on another thread meanwhile cannot
        // free the registry the table is derived from.
        std::shared_ptr<BlockRegistry> shared = sharedBlockRegistry();
        const BlockRegistry& registry = shared ? *shared : blockRegistry();
        std::lock_guard lock(mutex_);
        if (table_ && (pinned_ || (!from_.expired() && from_.lock().get() == &registry &&
                                   stateCount(*table_) == registry.states.size())))
            return table_;
        retired_ = std::move(table_);
        table_ = derive(registry);
        pinned_ = false;
        from_ = shared.get() == &registry ? shared : std::shared_ptr<BlockRegistry>();
        return table_;
    }

    void set(std::shared_ptr<Table> table) {
        std::shared_ptr<Table> old;
        std::lock_guard lock(mutex_);
        old = std::move(table_);
        table_ = std::move(table);
        pinned_ = table_ != nullptr;
        from_.reset();
        retired_.reset();
    }

    template <class Loaded>
    bool loaded(Loaded isLoaded) {
        std::lock_guard lock(mutex_);
        return table_ && isLoaded(*table_);
    }

    std::shared_ptr<Table> shared() {
        std::lock_guard lock(mutex_);
        return table_;
    }

private:
    std::mutex mutex_;
    std::shared_ptr<Table> table_;
    // The table replaced by the last derivation, kept until the next publication so that a plain
    // reference of a caller on this thread does not dangle at once (other threads hold get()'s
    // pointer instead).
    std::shared_ptr<Table> retired_;
    bool pinned_ = false;
    std::weak_ptr<BlockRegistry> from_;
};

}  // namespace drovik
