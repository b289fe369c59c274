#pragma once
// The player's multiplayer servers and their file "servers.dat" in the game folder: the visible
// list in the player's order and the hidden list of remembered direct connections, newest first.
// Main thread only.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace drovik {

enum class ResourcePackPolicy : int32_t { Enabled = 0, Disabled = 1, Prompt = 2 };

struct ServerEntry {
    std::string name;
    std::string ip;               // as typed: host or literal address, optionally ":port"
    std::vector<uint8_t> icon;    // PNG bytes; empty for none
    ResourcePackPolicy resourcePacks = ResourcePackPolicy::Prompt;
    int32_t acceptedCodeOfConduct = 0;
    bool hidden = false;
};

class ServerList {
public:
    explicit ServerList(std::filesystem::path folder);

    // Replaces both lists with the file's contents; a missing or broken file gives empty lists.
    void load();
    // Writes the file; true when the new file is in place. "servers.dat" is replaced in one
    // rename, so it always holds either the old or the new list; "servers.dat_old" then holds
    // the previous contents.
    bool save() const;

    // A visible entry is appended; a hidden one goes to the front of the hidden list, which is
    // then cut to 16 entries. Does not save.
    void add(std::shared_ptr<ServerEntry>&& entry, bool hidden);
    // Exchanges two visible entries and saves; nothing when an index is out of range.
    void swap(size_t i, size_t j);
    // Removes that very entry (by identity) from the visible, else the hidden list. Does not save.
    void remove(const ServerEntry& entry);
    // Moves the first hidden entry with exactly this address to the end of the visible list.
    std::shared_ptr<ServerEntry> unhide(const std::string& address);
    // The first visible, else hidden, entry with exactly this address.
    std::shared_ptr<ServerEntry> find(const std::string& address) const;
    std::filesystem::path filePath() const;

    std::filesystem::path folder;
    std::vector<std::shared_ptr<ServerEntry>> servers;
    std::vector<std::shared_ptr<ServerEntry>> hiddenServers;

    // Tests only: called after each step of save (1 the new file written, 2 the old one linked
    // as "servers.dat_old", 3 the new one in place), so a test can end the process there.
    static inline void (*saveStepHook)(int step) = nullptr;
};

// The file's bytes for the two lists (what save writes).
std::vector<uint8_t> serializeServerList(const ServerList& list);
// Fills the lists from the bytes of a file (plain or gzip NBT); empty lists when unreadable.
void parseServerList(const std::vector<uint8_t>& bytes, ServerList& list);

}  // namespace drovik
