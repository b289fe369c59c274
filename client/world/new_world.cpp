/*
 * Creates, locks and deletes world folders. Creation picks a free folder name, claims it by making
 * the directory, then writes level.dat and the lock file, and takes the folder away again when
 * either write fails. Deletion and an open world meet at the lock on "session.lock", so a delete
 * tries to take that lock before it removes anything. Folder names given as text pass
 * isPlainFolderName before they are joined to the saves folder.
 */
#include "client/world/new_world.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "client/app/core/text.h"
#include "client/world/level_info.h"
#include "client/world/world_names.h"

namespace drovik {
namespace fs = std::filesystem;

namespace {

// These strings are stored in level.dat, where levelInfoFromNbt compares "zuriredev:flat" and
// "zuriredev:amplified" letter by letter, so both places must change together. A preset outside 1
// to 4 is written as normal.
const char* presetIdentifier(int32_t preset) {
    switch (preset) {
    case 1: return "zuriredev:flat";
    case 2: return "zuriredev:large_biomes";
    case 3: return "zuriredev:amplified";
    case 4: return "zuriredev:single_biome_surface";
    default: return "zuriredev:normal";
    }
}

// Goes through effectiveDifficulty, so a hardcore world is stored as "hard" whatever the
// difficulty field holds. An out-of-range number becomes "normal".
const char* difficultyName(const NewWorldSettings& s) {
    switch (s.effectiveDifficulty()) {
    case 0: return "peaceful";
    case 1: return "easy";
    case 3: return "hard";
    default: return "normal";
    }
}

NbtTag byteTag(bool value) { return NbtTag(NbtType::Byte, value ? 1 : 0); }

// A whole-file write lock on an open-file description: conflicts with every other open of the
// file, in this process too.
bool tryOfdLock(int fd, short type, int& err) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0;  // to the end of the file, however it grows
    // The open-file-description lock commands require 0 here and fail with EINVAL otherwise.
    lock.l_pid = 0;
    for (;;) {
        // F_OFD_SETLK does not wait: a conflict comes back at once as EAGAIN or EACCES, which the
        // callers tell apart from other errors.
        if (::fcntl(fd, F_OFD_SETLK, &lock) == 0) return true;
        if (errno == EINTR) continue;
        // Saved for the caller, because a later call such as close may overwrite errno.
        err = errno;
        return false;
    }
}

}  // namespace

bool isPlainFolderName(const std::string& name) {
    if (name.empty() || name == "." || name == ".." || name.find_first_of("/:\\") != std::string::npos) return false;
    // A name that the conversion alters was not valid UTF-8 and is refused.
    return lossyUtf8(name) == name;
}

fs::path savesFolderFor(const fs::path& gameFolder) { return gameFolder / "saves"; }

NbtTag buildLevelData(const NewWorldSettings& s, int64_t seed, int64_t lastPlayedMillis) {
    const bool hardcore = s.hardcore();
    NbtTag data = NbtTag::compound();
    data.put("version", NbtTag(NbtType::Int, kLevelFormatVersion));
    data.put("DataVersion", NbtTag(NbtType::Int, kLevelDataVersion));
    // May come out empty for a blank name; levelInfoFromNbt then shows the folder name instead.
    data.put("LevelName", NbtTag(trimWhitespace(s.name)));
    // Hardcore is stored as game type 0; what marks it is the "hardcore" flag below.
    data.put("GameType", NbtTag(NbtType::Int, s.gameMode == 2 ? 1 : 0));
    data.put("allowCommands", byteTag(s.effectiveAllowCommands()));
    data.put("LastPlayed", NbtTag(NbtType::Long, lastPlayedMillis));

    NbtTag difficulty = NbtTag::compound();
    difficulty.put("difficulty", NbtTag(std::string(difficultyName(s))));
    difficulty.put("hardcore", byteTag(hardcore));
    difficulty.put("locked", byteTag(false));
    data.put("difficulty_settings", std::move(difficulty));

    NbtTag version = NbtTag::compound();
    version.put("Id", NbtTag(NbtType::Int, kLevelDataVersion));
    version.put("Name", NbtTag(std::string(kLevelVersionName)));
    version.put("Series", NbtTag(std::string("main")));
    version.put("Snapshot", byteTag(false));
    data.put("Version", std::move(version));

    NbtTag generation = NbtTag::compound();
    generation.put("seed", NbtTag(NbtType::Long, seed));
    generation.put("generate_features", byteTag(s.generateFeatures));
    generation.put("bonus_chest", byteTag(s.effectiveBonusChest()));
    data.put("WorldGenSettings", std::move(generation));

    NbtTag client = NbtTag::compound();
    // levelInfoFromNbt finds this compound again, takes the world type from it and sets
    // hasClientData.
    client.put("world_type", NbtTag(std::string(presetIdentifier(s.worldPreset))));
    data.put("Drovik", std::move(client));

    NbtTag root = NbtTag::compound();
    root.put("Data", std::move(data));
    return root;
}

bool writeBytesToFile(const fs::path& path, const std::vector<uint8_t>& bytes) {
    return replaceFileWhole(path, bytes.data(), bytes.size());
}

std::string uniqueWorldFolder(const fs::path& savesFolder, const NewWorldSettings& settings, const std::string& fallbackName) {
    std::string name = trimWhitespace(settings.name);
    if (name.empty()) name = fallbackName;
    if (auto folder = worldFolderNameFor(savesFolder, name)) return *folder;
    if (auto folder = worldFolderNameFor(savesFolder, "World")) return *folder;
    // This last resort is not checked for being free; createWorld refuses it when the folder
    // exists.
    return "World";
}

namespace {

// Taken makes createNewWorld try again with a fresh name, while Failed ends its tries at once.
enum class Creation : uint8_t { Made, Taken, Failed };

Creation makeWorld(const fs::path& savesFolder, const std::string& folderName, const NewWorldSettings& settings, int64_t seed,
                   int64_t lastPlayedMillis, std::string& error) {
    std::error_code ec;
    // The return value is false for a folder that already exists, so the error code and the type
    // of the path decide instead.
    fs::create_directories(savesFolder, ec);
    if (ec || !fs::is_directory(savesFolder)) {
        error = "could not create the saves folder " + lossyUtf8(savesFolder.native());
        return Creation::Failed;
    }
    // The folder name comes from the user (the "--play" option passes it as typed): it must name
    // one folder inside the saves folder, never a path that leaves it.
    if (!isPlainFolderName(folderName)) {
        error = "could not create the world folder: the name is not a plain folder name";
        return Creation::Failed;
    }
    const fs::path world = savesFolder / pathFromUtf8(folderName);
    // This call claims the name: it returns true only when it made the folder itself. That is why
    // removeWorld below cannot wipe a folder that was there before.
    const bool made = fs::create_directory(world, ec);
    if (ec) {
        error = "could not create the world folder: " + ec.message();
        // A file of that name takes the name as a folder would.
        return ec == std::errc::file_exists ? Creation::Taken : Creation::Failed;
    }
    if (!made) {
        error = "the world folder already exists";
        return Creation::Taken;
    }
    const auto removeWorld = [&] {
        std::error_code ignored;
        fs::remove_all(world, ignored);
    };
    if (!writeBytesToFile(world / "level.dat", gzipEncode(serializeNbt(buildLevelData(settings, seed, lastPlayedMillis), "")))) {
        error = "could not write level.dat";
        removeWorld();
        return Creation::Failed;
    }
    if (!writeBytesToFile(world / "session.lock", sessionLockBytes())) {
        error = "could not write session.lock";
        removeWorld();
        return Creation::Failed;
    }
    return Creation::Made;
}

// The probe used when the caller gives none. A failed status call shows up in the returned type
// instead of being thrown.
fs::file_type statusType(const fs::path& path) {
    std::error_code ignored;
    return fs::status(path, ignored).type();
}

}  // namespace

bool createWorld(const fs::path& savesFolder, const std::string& folderName, const NewWorldSettings& settings, int64_t seed,
                 int64_t lastPlayedMillis, std::string& error) {
    return makeWorld(savesFolder, folderName, settings, seed, lastPlayedMillis, error) == Creation::Made;
}

std::optional<std::string> createNewWorld(const fs::path& savesFolder, const NewWorldSettings& settings,
                                          const std::string& fallbackName, int64_t seed, int64_t lastPlayedMillis,
                                          std::string& error, const FolderProbe& probe) {
    // The conditional yields a temporary, which the const reference keeps alive until the function
    // returns.
    const FolderProbe& look = probe ? probe : FolderProbe(statusType);
    std::string name = trimWhitespace(settings.name);
    if (name.empty()) name = fallbackName;
    // Each try probes again: a name another program took since the last probe is seen as taken.
    for (int attempt = 0; attempt < 16; ++attempt) {
        std::optional<std::string> folder = worldFolderNameFor(savesFolder, name, look);
        if (!folder) folder = worldFolderNameFor(savesFolder, "World", look);
        if (!folder) folder = "World";
        const Creation outcome = makeWorld(savesFolder, *folder, settings, seed, lastPlayedMillis, error);
        if (outcome == Creation::Made) {
            // An earlier try that met a taken name has left its sentence in `error`.
            error.clear();
            return folder;
        }
        if (outcome == Creation::Failed) return std::nullopt;
    }
    // Reached when all 16 tries met a taken name; `error` still holds the text of the last one.
    return std::nullopt;
}

bool deleteWorld(const fs::path& savesFolder, const std::string& folderName) {
    // Must come before the join below: joining an absolute path would discard savesFolder, and
    // ".." would name its parent.
    if (!isPlainFolderName(folderName)) return false;
    return deleteWorldFolder(savesFolder / pathFromUtf8(folderName));
}

bool deleteWorldFolder(const fs::path& world) {
    std::string reason;
    return deleteWorldFolder(world, reason);
}

bool deleteWorldFolder(const fs::path& world, std::string& reason) {
    reason.clear();
    std::error_code ec;
    const auto status = fs::status(world, ec);
    if (ec || status.type() != fs::file_type::directory) {
        // Tested first, because a missing folder can set `ec` as well and would then be reported
        // with the system's text.
        reason = status.type() == fs::file_type::not_found ? "it is no longer there"
                 : ec && !ec.message().empty()             ? ec.message()
                                                           : "it is not a folder";
        return false;
    }
    // Another program playing the world would go on saving into a folder without its level.dat.
    std::string lockError;
    const std::unique_ptr<SessionLock> lock = SessionLock::acquire(world, lockError);
    // A failed acquire alone does not stop the deletion, so a folder whose lock file cannot be
    // opened can still go. Only a lock held elsewhere does, and a SessionLock of this program
    // counts: it must be released first.
    if (!lock && probeSessionLock(world / "session.lock") == 2) {
        reason = kWorldOpenElsewhere;
        return false;
    }
    // When the path is a symbolic link to a folder, this removes the link and not the folder it
    // points to.
    fs::remove_all(world, ec);
    if (ec) {
        reason = ec.message().empty() ? "it could not be removed" : ec.message();
        return false;
    }
    // Looks at the path itself without following links, so that a link left behind, even a
    // dangling one, is still seen.
    const auto after = fs::symlink_status(world, ec);
    if (ec || after.type() == fs::file_type::not_found) return true;
    reason = "it is still there";
    return false;
}

const std::vector<uint8_t>& sessionLockBytes() {
    static const std::vector<uint8_t> bytes = {0x00, 0x03, 0xE2, 0x98, 0x83};
    return bytes;
}

int probeSessionLock(const fs::path& lockFile) {
    // Non-blocking: a FIFO in place of the lock file must not stall the world list.
    const int fd = ::open(lockFile.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return 0;
    int err = 0;
    // Stays 1 when the lock request fails for a reason other than a conflict, for example on a
    // file system without such locks.
    int result = 1;
    if (tryOfdLock(fd, F_WRLCK, err)) {
        int ignored = 0;
        tryOfdLock(fd, F_UNLCK, ignored);
    } else if (err == EAGAIN || err == EACCES) {
        result = 2;
    }
    ::close(fd);
    return result;
}

std::unique_ptr<SessionLock> SessionLock::acquire(const fs::path& worldFolder, std::string& error) {
    const fs::path file = worldFolder / "session.lock";
    // Without O_CREAT a missing file comes back as ENOENT and is made below. O_CLOEXEC keeps the
    // descriptor out of programs started from here: a copy there would hold the lock after this
    // one is closed.
    int fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY);
    if (fd < 0 && errno == ENOENT) {
        // Made whole under a temporary name and linked in place: a lock file that appeared
        // meanwhile (another program's, maybe locked) is never replaced.
        fs::path temporary = file;
        temporary += ".tmp";
        if (writeBytesToFile(temporary, sessionLockBytes())) {
            ::link(temporary.c_str(), file.c_str());
            ::unlink(temporary.c_str());
        }
        // The result of the link is not needed: whether the file in place is ours or another
        // program's, opening it again and locking it decides.
        fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY);
    }
    if (fd < 0) {
        error = "cannot open " + lossyUtf8(file.native()) + ": " + std::strerror(errno);
        return nullptr;
    }
    int err = 0;
    if (!tryOfdLock(fd, F_WRLCK, err)) {
        ::close(fd);
        if (err == EAGAIN || err == EACCES)
            error = "the world " + folderNameOf(worldFolder) + " is in use by another program";
        else
            error = "cannot lock " + lossyUtf8(file.native()) + ": " + std::strerror(err);
        return nullptr;
    }
    // The constructor is private, so std::make_unique cannot be used. From here on the object owns
    // the descriptor.
    return std::unique_ptr<SessionLock>(new SessionLock(worldFolder, fd));
}

SessionLock::~SessionLock() {
    if (fd_ >= 0) ::close(fd_);  // closing the only descriptor of the description releases the lock
}

// Compares folders by identity and not by spelling, so a path through a symbolic link matches too.
// Only the direct parent counts, and `file` itself need not exist; a folder that cannot be looked
// up gives false.
bool SessionLock::covers(const fs::path& file) const {
    std::error_code ec;
    return fs::equivalent(file.parent_path(), worldFolder_, ec) && !ec;
}

}  // namespace drovik
