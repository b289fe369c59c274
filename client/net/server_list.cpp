/*
 * Keeps the two server lists in step with their NBT file. Reading goes from bytes through a tag
 * tree to entries, and each entry's "hidden" flag picks its list; writing builds the same tree
 * from the two lists and puts it in place by way of a temporary file. Only swap saves by itself;
 * after add, remove or unhide the caller has to call save. The entries are shared pointers, so a
 * caller may go on holding one that has left its list.
 */
#include "client/net/server_list.h"

#include <algorithm>
#include <optional>
#include <system_error>
#include <unistd.h>

#include "client/app/core/nbt.h"
#include "client/app/core/text.h"
#include "platform/files.h"

namespace drovik {
namespace {

// Bounds the hidden list in add; a longer list read from a file stays whole until the next hidden
// entry is added.
constexpr size_t kMaxHidden = 16;
// servers.dat is small; a larger file is not ours to read.
constexpr uintmax_t kMaxListBytes = uintmax_t{64} << 20;

// The type test relies on the numeric NBT types lying side by side from Byte to Double. Having no
// value for a missing or non-numeric tag lets the caller tell "not set" from a stored 0.
std::optional<int64_t> numberOf(const NbtTag& entry, std::string_view key) {
    const NbtTag* t = entry.find(key);
    if (!t || t->type < NbtType::Byte || t->type > NbtType::Double) return std::nullopt;
    return entry.getLong(key, 0);
}

// A missing tag and one of another type both give an empty string, so a damaged entry still loads.
std::string stringOf(const NbtTag& entry, std::string_view key) {
    const NbtTag* t = entry.find(key);
    return t && t->type == NbtType::String ? t->stringValue : std::string();
}

// The flag comes from the list the entry stands in, not from e.hidden, so the file always agrees
// with the lists.
NbtTag entryCompound(const ServerEntry& e, bool hidden) {
    NbtTag c = NbtTag::compound();
    c.put("name", NbtTag(std::string(e.name)));
    c.put("ip", NbtTag(std::string(e.ip)));
    if (!e.icon.empty()) c.put("icon", NbtTag(base64Encode(e.icon)));
    // Prompt is stored by leaving the tag out, and parseServerList keeps the default Prompt when
    // it finds none. The byte is not the enum's value: Enabled (0) is written as 1 and Disabled
    // (1) as 0.
    if (e.resourcePacks != ResourcePackPolicy::Prompt)
        c.put("acceptTextures", NbtTag(NbtType::Byte, e.resourcePacks == ResourcePackPolicy::Enabled ? 1 : 0));
    if (e.acceptedCodeOfConduct != 0) c.put("acceptedCodeOfConduct", NbtTag(NbtType::Int, e.acceptedCodeOfConduct));
    c.put("hidden", NbtTag(NbtType::Byte, hidden ? 1 : 0));
    return c;
}

void step(int n) {
    if (ServerList::saveStepHook) ServerList::saveStepHook(n);
}

}  // namespace

ServerList::ServerList(std::filesystem::path f) : folder(std::move(f)) {}

std::filesystem::path ServerList::filePath() const { return folder / "servers.dat"; }

// Both lists are emptied before anything is checked, so each early return leaves them empty rather
// than with old entries. Inside a readable list, a bad element is skipped and the others still
// load.
void parseServerList(const std::vector<uint8_t>& bytes, ServerList& list) {
    list.servers.clear();
    list.hiddenServers.clear();
    const auto root = readNbtFile(bytes);
    if (!root || root->type != NbtType::Compound) return;
    const NbtTag* items = root->find("servers");
    if (!items || items->type != NbtType::List) return;
    for (const NbtTag& item : items->listItems) {
        if (item.type != NbtType::Compound) continue;
        auto entry = std::make_shared<ServerEntry>();
        entry->name = stringOf(item, "name");
        entry->ip = stringOf(item, "ip");
        if (const NbtTag* icon = item.find("icon"); icon && icon->type == NbtType::String) {
            // Text that does not decode leaves the icon empty; the entry itself is kept.
            if (auto png = base64Decode(icon->stringValue)) entry->icon = std::move(*png);
        }
        if (const auto accept = numberOf(item, "acceptTextures"))
            entry->resourcePacks = *accept != 0 ? ResourcePackPolicy::Enabled : ResourcePackPolicy::Disabled;
        // Keeps the low 32 bits of a wider number: a stored 4294967295 becomes -1.
        if (const auto conduct = numberOf(item, "acceptedCodeOfConduct"))
            entry->acceptedCodeOfConduct = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(*conduct)));
        const auto hidden = numberOf(item, "hidden");
        entry->hidden = hidden && *hidden != 0;
        (entry->hidden ? list.hiddenServers : list.servers).push_back(std::move(entry));
    }
}

// Visible entries come first, then hidden ones. The parser appends to each list in file order, so
// the order within both lists survives a round trip.
std::vector<uint8_t> serializeServerList(const ServerList& list) {
    std::vector<NbtTag> items;
    for (const auto& e : list.servers) items.push_back(entryCompound(*e, false));
    for (const auto& e : list.hiddenServers) items.push_back(entryCompound(*e, true));
    NbtTag root = NbtTag::compound();
    root.put("servers", NbtTag(std::move(items)));
    return serializeNbt(root, "");
}

void ServerList::load() {
    servers.clear();
    hiddenServers.clear();
    if (auto bytes = platform::readFileBytes(filePath(), kMaxListBytes)) parseServerList(*bytes, *this);
}

// Every step before the rename leaves "servers.dat" as it was. A failure to make the folder is not
// tested here; it shows when the temporary file cannot be written.
bool ServerList::save() const {
    const std::vector<uint8_t> bytes = serializeServerList(*this);
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    const auto target = filePath();
    const auto temporary = folder / "servers.dat.tmp";
    const auto previous = folder / "servers.dat_old";
    // Created new (a link standing there is removed, never followed) and synced.
    if (!platform::writeNewFile(temporary, bytes.data(), bytes.size())) return false;
    step(1);
    // symlink_status does not follow links, so a "servers.dat" that is itself a symbolic link gets
    // no backup, and neither does a missing one.
    if (std::filesystem::is_regular_file(std::filesystem::symlink_status(target, ec))) {
        // The old list stays under its name until the new one replaces it in one rename; its
        // copy under servers.dat_old is a second link to the same file, or a copy.
        std::filesystem::remove(previous, ec);
        // link() refuses a name that exists, hence the removal just before. Where hard links do
        // not work, the contents are copied instead; a failed backup does not stop the save.
        if (::link(target.c_str(), previous.c_str()) != 0) {
            const auto old = platform::readFileBytes(target, kMaxListBytes);
            if (old) platform::writeNewFile(previous, old->data(), old->size());
        }
    }
    step(2);
    if (!platform::renameSynced(temporary, target)) {
        std::filesystem::remove(temporary, ec);
        return false;
    }
    step(3);
    return true;
}

void ServerList::add(std::shared_ptr<ServerEntry>&& entry, bool hidden) {
    entry->hidden = hidden;
    if (!hidden) {
        servers.push_back(std::move(entry));
        return;
    }
    // Newest first means the cut takes the oldest: with 16 entries held, the insertion makes 17
    // and the resize drops the last.
    hiddenServers.insert(hiddenServers.begin(), std::move(entry));
    if (hiddenServers.size() > kMaxHidden) hiddenServers.resize(kMaxHidden);
}

void ServerList::swap(size_t i, size_t j) {
    if (i >= servers.size() || j >= servers.size()) return;
    std::swap(servers[i], servers[j]);
    save();
}

void ServerList::remove(const ServerEntry& entry) {
    for (auto* list : {&servers, &hiddenServers}) {
        // Compares addresses of objects, so another entry with the same name and ip stays. The
        // erase may destroy the entry if the list held the last reference, so the argument must
        // not be used after it.
        auto it = std::find_if(list->begin(), list->end(), [&](const auto& e) { return e.get() == &entry; });
        if (it != list->end()) {
            list->erase(it);
            return;
        }
    }
}

std::shared_ptr<ServerEntry> ServerList::unhide(const std::string& address) {
    auto it = std::find_if(hiddenServers.begin(), hiddenServers.end(), [&](const auto& e) { return e->ip == address; });
    if (it == hiddenServers.end()) return nullptr;
    // The pointer is moved out before the erase, which would otherwise drop the list's reference.
    // The visible list and the caller then share the same object.
    auto entry = std::move(*it);
    hiddenServers.erase(it);
    entry->hidden = false;
    servers.push_back(entry);
    return entry;
}

std::shared_ptr<ServerEntry> ServerList::find(const std::string& address) const {
    for (const auto* list : {&servers, &hiddenServers})
        for (const auto& e : *list)
            if (e->ip == address) return e;
    return nullptr;
}

}  // namespace drovik
