#pragma once
// World folders: the saves folder, new worlds and their level.dat, "session.lock" and its lock,
// and deleting a world.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "client/app/core/nbt.h"
#include "client/world/world_names.h"

namespace drovik {

// The choices of the create-world screen.
struct NewWorldSettings {
    std::string name = "New World";  // the screen puts the translation of "selectWorld.newWorld" here
    std::string seedText;
    int32_t gameMode = 0;    // 0 survival, 1 hardcore, 2 creative
    int32_t difficulty = 2;  // 0 peaceful, 1 easy, 2 normal, 3 hard
    bool allowCommands = false;
    bool allowCommandsSet = false;
    bool generateFeatures = true;
    bool bonusChest = false;
    int32_t worldPreset = 0;  // 0 normal, 1 flat, 2 large_biomes, 3 amplified, 4 single_biome_surface

    // What the world gets: hardcore is hard, without commands or bonus chest, whatever the other
    // fields hold (they come back when the mode changes); commands otherwise follow the player's
    // choice once made, else creative.
    bool hardcore() const { return gameMode == 1; }
    int32_t effectiveDifficulty() const { return hardcore() ? 3 : difficulty; }
    bool effectiveAllowCommands() const { return !hardcore() && (allowCommandsSet ? allowCommands : gameMode == 2); }
    bool effectiveBonusChest() const { return !hardcore() && bonusChest; }
};

// One plain folder name: not empty, "." or "..", holding no '/', ':' or '\', and UTF-8.
bool isPlainFolderName(const std::string& name);

// The game folder's "saves".
std::filesystem::path savesFolderFor(const std::filesystem::path& gameFolder);

// The root Compound of a new world's level.dat.
NbtTag buildLevelData(const NewWorldSettings& settings, int64_t seed, int64_t lastPlayedMillis);

// Writes the bytes to "<path>.tmp", flushes them to the disk and renames the file over `path`, so
// that the file is either the old one or the whole new one; false on any failure (the ".tmp"
// file is removed then).
bool writeBytesToFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);

// The folder name for a new world: from the trimmed name (the fallback when it is blank), made
// unique in the saves folder; "World" when no name can be made.
std::string uniqueWorldFolder(const std::filesystem::path& savesFolder, const NewWorldSettings& settings,
                              const std::string& fallbackName);

// Makes the world folder with level.dat and "session.lock". On failure `error` holds one
// sentence and a folder made here is removed again. A name that is not one plain folder name
// (empty, "." or "..", holding '/', ':' or '\', or not UTF-8) is refused.
bool createWorld(const std::filesystem::path& savesFolder, const std::string& folderName, const NewWorldSettings& settings,
                 int64_t seed, int64_t lastPlayedMillis, std::string& error);

// The create-world screen's world: createWorld under uniqueWorldFolder's name; when a folder of
// that name appeared after it was probed (another program made a world of the same name at the
// same time), under the next free name, up to 16 tries. The folder name made; empty with `error`
// set when no world was made. The probe is std::filesystem::status's type unless one is given.
std::optional<std::string> createNewWorld(const std::filesystem::path& savesFolder, const NewWorldSettings& settings,
                                          const std::string& fallbackName, int64_t seed, int64_t lastPlayedMillis,
                                          std::string& error, const FolderProbe& probe = {});

// Removes a world folder; refuses names that are empty, "." or ".." or hold '/', ':' or '\'.
bool deleteWorld(const std::filesystem::path& savesFolder, const std::string& folderName);
// Removes the world folder at that path (as a scan found it: its name need not be UTF-8) when
// it is a folder; true when it is gone. A world another program has open (it holds the lock of
// its "session.lock") is left whole; the lock is held while the folder is removed, so that no
// program opens the world meanwhile.
bool deleteWorldFolder(const std::filesystem::path& world);
// The same, with why a world was not deleted: kWorldOpenElsewhere, "it is no longer there", "it
// is not a folder", or the system's text of the failed removal ("Permission denied"), after which
// part of the folder may be gone. Empty when it is gone.
bool deleteWorldFolder(const std::filesystem::path& world, std::string& reason);
inline constexpr const char* kWorldOpenElsewhere = "it is open in another program";

// The 5 bytes of "session.lock": the length-prefixed snowman.
const std::vector<uint8_t>& sessionLockBytes();

// 0: the lock file cannot be opened for writing (missing, for example); 1: nobody holds its lock;
// 2: another open file (another program, or a SessionLock of this one) holds it. The lock is an
// open-file-description lock over the whole file, taken and released at once. Never throws.
int probeSessionLock(const std::filesystem::path& lockFile);

// Holds the lock of a world's "session.lock" while the world is open, so that other programs see
// the world as in use. Made by acquire; releases the lock when destroyed.
class SessionLock {
public:
    // Null with `error` set when the lock file cannot be opened or made, or another holder has
    // the lock. A missing "session.lock" is made first.
    static std::unique_ptr<SessionLock> acquire(const std::filesystem::path& worldFolder, std::string& error);
    ~SessionLock();
    SessionLock(const SessionLock&) = delete;
    SessionLock& operator=(const SessionLock&) = delete;

    const std::filesystem::path& worldFolder() const { return worldFolder_; }
    // True when this lock covers the world folder that holds `file`.
    bool covers(const std::filesystem::path& file) const;

private:
    SessionLock(std::filesystem::path worldFolder, int fd) : worldFolder_(std::move(worldFolder)), fd_(fd) {}
    std::filesystem::path worldFolder_;
    int fd_ = -1;
};

}  // namespace drovik
