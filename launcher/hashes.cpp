/*
 * Turns buffers and whole files into hexadecimal digests, and seals one block of bytes to disk and
 * opens it again. A failure to read or to hash comes out as an empty text, so callers need no
 * separate error value. Sealing and opening must both pass the text that purpose() builds, and
 * each wipes its own vector of plain bytes once it is done with it.
 */
#include "launcher/hashes.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "launcher/util.h"
#include "platform/crypto.h"
#include "platform/data_protection.h"
#include "platform/files.h"

namespace launcher {
namespace {

// What the account file's seal is bound to besides the key: the description and a fixed
// 26-byte text, so that no other sealed data of this user opens as the account file.
constexpr std::string_view kDescription = "Drovik Launcher";
constexpr std::string_view kEntropy = "Drovik launcher account v1";
static_assert(kEntropy.size() == 26);

// What is sealed under this text opens only under the same text, so changing either part makes
// account files already stored unreadable.
std::string purpose() { return std::string(kDescription) + '\n' + std::string(kEntropy); }

std::string hexOf(const std::vector<uint8_t>& digest) {
    return digest.empty() ? std::string() : toHex(digest.data(), digest.size());
}

std::string bufferHash(const char* algorithm, std::string_view bytes) {
    return hexOf(drovik::platform::digest(algorithm, bytes.data(), bytes.size()));
}

}  // namespace

std::string sha1Hex(std::string_view bytes) { return bufferHash("SHA1", bytes); }
std::string sha256Hex(std::string_view bytes) { return bufferHash("SHA256", bytes); }

std::string fileHashHex(const std::filesystem::path& path, bool sha256) {
    const drovik::platform::OpenedFile file = drovik::platform::openRegularFile(path);
    if (!file.ok()) return {};
    drovik::platform::DigestStream hash(sha256 ? "SHA256" : "SHA1");
    std::vector<uint8_t> buffer(size_t{256} << 10);
    bool failed = false;
    for (;;) {
        const ssize_t n = ::read(file.fd, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        // An error part way must not pass for the end of the file, or the digest of a mere prefix
        // would be returned.
        if (n < 0) failed = true;
        if (n <= 0) break;
        hash.update(buffer.data(), static_cast<size_t>(n));
    }
    ::close(file.fd);
    if (failed) return {};
    return hexOf(hash.finish());
}

bool writeProtectedFile(const std::filesystem::path& path, std::string_view bytes) {
    std::vector<uint8_t> plain(bytes.begin(), bytes.end());
    const auto sealed = drovik::platform::protectData(plain, purpose());
    // Wiped before the result is tested, so that a failed sealing clears this copy too.
    drovik::platform::wipe(plain.data(), plain.size());
    if (!sealed) return false;
    return writeFileAtomic(path, std::string_view(reinterpret_cast<const char*>(sealed->data()), sealed->size()), 0600);
}

std::optional<std::string> readProtectedFile(const std::filesystem::path& path) {
    std::string sealed;
    if (!readFile(path, sealed) || sealed.empty()) return std::nullopt;
    std::optional<std::vector<uint8_t>> plain =
        drovik::platform::unprotectData(std::vector<uint8_t>(sealed.begin(), sealed.end()), purpose());
    if (!plain) return std::nullopt;
    std::string out(plain->begin(), plain->end());
    drovik::platform::wipe(plain->data(), plain->size());
    return out;
}

}  // namespace launcher
