/*
 * Keeps an on-disk copy of the embedded client program, in a folder named after its digest, so
 * different builds do not overwrite each other. installClient reuses a copy that currentCopy
 * accepts; otherwise it writes one, reads it back through the same test, and only then removes
 * folders of other builds. clientIsCurrent runs that test without changing anything.
 */
#include "launcher/client_program.h"

#include <sys/stat.h>

#include <system_error>
#include <vector>

#include "launcher/hashes.h"
#include "launcher/util.h"

namespace launcher {
namespace {

namespace fs = std::filesystem;

constexpr const char* kProgramName = "Drovik";

// A null digest selects the real SHA-256; a given function replaces it for the embedded bytes
// only, as the file on disk is still hashed by fileSha256Hex.
std::string digestOf(ByteSpan bytes, ClientDigest digest) {
    const std::string_view view(reinterpret_cast<const char*>(bytes.data), bytes.size);
    return digest ? digest(view) : sha256Hex(view);
}

bool isBuildFolderName(const std::string& name) {
    if (name.size() != 12 && name.size() != 16) return false;
    for (const char c : name)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

ClientResult failure(std::string code, std::string message) {
    ClientResult r;
    r.error = {std::move(code), std::move(message)};
    return r;
}

// Whether the copy in the folder of `hex` is current.
bool currentCopy(const fs::path& root, ByteSpan bytes, const std::string& hex, fs::path* out) {
    // An empty digest would make clientFolder name "client" itself instead of a build's folder.
    if (hex.empty()) return false;
    const fs::path file = clientFolder(root, hex) / kProgramName;
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    // Size and the owner's execute bit are compared first, so a file that is plainly different is
    // not hashed.
    if (static_cast<uint64_t>(info.st_size) != bytes.size || !(info.st_mode & S_IXUSR)) return false;
    if (fileSha256Hex(file) != hex) return false;
    if (out) *out = file;
    return true;
}

}  // namespace

fs::path clientFolder(const fs::path& root, const std::string& digest) {
    return root / "client" / digest.substr(0, 16);
}

bool clientIsCurrent(const fs::path& root, ByteSpan bytes, fs::path* out, ClientDigest digest) {
    if (bytes.empty()) return false;
    return currentCopy(root, bytes, digestOf(bytes, digest), out);
}

ClientResult installClient(const fs::path& root, ByteSpan bytes, ClientDigest digest) {
    if (bytes.empty()) return failure("no_client", "This launcher was built without the game client inside it.");
    const std::string hex = digestOf(bytes, digest);
    if (hex.empty()) return failure("corrupt", "The game client was written but did not read back correctly.");
    ClientResult result;
    // A current copy ends the call here, before any writing or clean-up.
    if (currentCopy(root, bytes, hex, &result.path)) {
        result.ok = true;
        return result;
    }
    const fs::path folder = clientFolder(root, hex);
    std::error_code error;
    fs::create_directories(folder, error);
    if (error || !fs::is_directory(folder, error))
        return failure("disk", "Cannot create " + folder.string() + ".");
    const fs::path file = folder / kProgramName;
    if (!writeFileAtomic(file, std::string_view(reinterpret_cast<const char*>(bytes.data), bytes.size), 0755))
        return failure("disk", "Cannot write " + file.string() + " (is it running? is the disk full?).");
    // Earlier builds are removed only after this test passes, so a bad write leaves them in place.
    if (!currentCopy(root, bytes, hex, nullptr))
        return failure("corrupt", "The game client was written but did not read back correctly.");

    // The folders of other builds go; anything else under "client" stays.
    std::vector<fs::path> earlier;
    // Paths are collected first and deleted afterwards, because removing entries during a
    // directory walk leaves it unspecified whether the iterator still sees them.
    for (fs::directory_iterator it(root / "client", error), end; !error && it != end; it.increment(error)) {
        std::error_code ignored;
        if (!it->is_directory(ignored) || it->path() == folder) continue;
        if (isBuildFolderName(it->path().filename().string())) earlier.push_back(it->path());
    }
    for (const fs::path& old : earlier) {
        std::error_code ignored;
        // Errors are dropped: a folder that cannot be removed does not fail an install whose new
        // copy is already verified.
        fs::remove_all(old, ignored);
    }
    result.path = file;
    result.ok = true;
    return result;
}

SignatureCheck checkSignature(const fs::path& file, const std::string&) {
    SignatureCheck check;
    std::error_code error;
    // With an error code passed in, a failed query also returns false, so an unreadable path is
    // refused like a missing one.
    if (!fs::is_regular_file(file, error)) {
        check.status = 2;
        check.reason = "the file is missing";
    }
    return check;
}

}  // namespace launcher
