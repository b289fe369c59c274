/*
 * Seals and opens byte vectors with AES-256-GCM under a key read from a private file on every
 * call. Sealing reads the key, makes the key file when there is none and reads it back, then
 * writes magic, nonce, cipher text and tag into one vector. Opening takes the same layout apart
 * and gives plain data out only after the tag has matched. The key is held in a struct that wipes
 * itself, and the overloads without a path use the per-user key file.
 */
#include "platform/data_protection.h"

#include "platform/crypto.h"
#include "platform/folders.h"

#include <openssl/err.h>
#include <openssl/evp.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace drovik::platform {
namespace {

namespace fs = std::filesystem;

// Four characters without a closing null, so sizeof gives 4: the key file is 4 + 32 = 36 bytes and
// sealing adds 4 + 12 + 16 = 32. The seal magic is authenticated as well, so changing it makes
// older sealed data unreadable.
constexpr char kKeyMagic[4] = {'D', 'P', 'K', '1'};
constexpr char kSealMagic[4] = {'D', 'P', 'G', '1'};
constexpr size_t kKeyBytes = 32;
constexpr size_t kNonceBytes = 12;
constexpr size_t kTagBytes = 16;

// The key, wiped when it goes.
struct Key {
    std::array<uint8_t, kKeyBytes> bytes{};
    ~Key() { wipe(bytes.data(), bytes.size()); }
};

struct CipherFree {
    void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
using Cipher = std::unique_ptr<EVP_CIPHER_CTX, CipherFree>;

// A folder the key may live in: a real folder of this user that no one else may write.
bool folderIsPrivate(const fs::path& folder) {
    // lstat does not follow a link, so a link to a folder fails S_ISDIR. The mask 022 covers
    // writing by group and others: 0755 passes, 0775 does not.
    struct stat info {};
    return ::lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() &&
           (info.st_mode & 022) == 0;
}

// Leaves `key` untouched unless every check passes. The reason for a refusal is not reported;
// protectData looks for itself whether the file is missing.
bool readKey(const fs::path& keyFile, Key& key) {
    if (!folderIsPrivate(keyFile.parent_path())) return false;
    // O_NOFOLLOW refuses a link as the last part of the path, and O_NONBLOCK keeps the open from
    // hanging on a FIFO.
    const int fd = ::open(keyFile.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return false;
    struct stat info {};
    // One byte more than a key file has, so a longer file fills 37 bytes and fails the exact
    // comparison with 36 below.
    uint8_t buffer[sizeof kKeyMagic + kKeyBytes + 1];
    size_t filled = 0;
    // Asks about the open descriptor, not the path, so the file checked is the file read even if
    // the name is changed meanwhile. The mask 077 allows the owner alone: 0600 passes, 0640 does
    // not.
    bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 077) == 0;
    while (ok && filled < sizeof buffer) {
        const ssize_t n = ::read(fd, buffer + filled, sizeof buffer - filled);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        filled += static_cast<size_t>(n);
    }
    ::close(fd);
    ok = ok && filled == sizeof kKeyMagic + kKeyBytes && std::memcmp(buffer, kKeyMagic, sizeof kKeyMagic) == 0;
    if (ok) std::memcpy(key.bytes.data(), buffer + sizeof kKeyMagic, kKeyBytes);
    wipe(buffer, sizeof buffer);
    return ok;
}

// A write may take only part of the data, so it goes on from where the last one stopped and
// repeats a call broken off by a signal.
bool writeAll(int fd, const uint8_t* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Makes the key file when there is none: written whole under a name of its own, then linked to
// its name, so two programs making it at once end with one key (the first one's).
bool makeKey(const fs::path& keyFile, std::string& failure) {
    const fs::path folder = keyFile.parent_path();
    if (!makePrivateFolder(folder)) {
        failure = "the key folder " + folder.string() + " cannot be made private";
        return false;
    }
    uint8_t content[sizeof kKeyMagic + kKeyBytes];
    std::memcpy(content, kKeyMagic, sizeof kKeyMagic);
    uint8_t tag[8];
    if (!randomBytes(content + sizeof kKeyMagic, kKeyBytes) || !randomBytes(tag, sizeof tag)) {
        failure = "no random bytes for a key";
        return false;
    }
    std::string suffix;
    // Two hex digits for each byte, high half first: 0xa7 becomes "a7". Eight random bytes give 16
    // digits, so programs running at once do not meet on one temporary name.
    for (const uint8_t b : tag) suffix += "0123456789abcdef"[b >> 4], suffix += "0123456789abcdef"[b & 15];
    const fs::path temporary = folder / ("." + keyFile.filename().string() + "." + suffix);
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    bool ok = fd >= 0;
    if (ok) {
        // The umask can take bits away from the mode given to open, so it is set again here. The
        // content is synced before the link, so the final name does not appear ahead of its bytes.
        ok = ::fchmod(fd, 0600) == 0 && writeAll(fd, content, sizeof content) && ::fsync(fd) == 0;
        // close stands first so that it runs even when the writing failed.
        ok = ::close(fd) == 0 && ok;
    }
    wipe(content, sizeof content);
    // link never replaces an existing name. EEXIST means another program's key came first; that
    // counts as success and this key is dropped, which is why the caller must read the file again.
    if (ok && ::link(temporary.c_str(), keyFile.c_str()) != 0 && errno != EEXIST) ok = false;
    // Removes only the temporary name; after a successful link the file lives on under its real
    // one.
    if (fd >= 0) ::unlink(temporary.c_str());
    if (ok) {
        const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir >= 0) {
            ::fsync(dir);
            ::close(dir);
        }
    } else {
        failure = "the key file " + keyFile.string() + " cannot be written";
    }
    return ok;
}

// The text the tag covers besides the data: for the purpose "chat" it is "DPG1chat". Sealing and
// opening must build it alike or nothing opens.
std::vector<uint8_t> additionalData(std::string_view purpose) {
    std::vector<uint8_t> aad(kSealMagic, kSealMagic + sizeof kSealMagic);
    aad.insert(aad.end(), purpose.begin(), purpose.end());
    return aad;
}

}  // namespace

std::optional<fs::path> defaultProtectionKeyFile() {
    const std::optional<fs::path> folder = perUserFolder();
    if (!folder) return std::nullopt;
    return *folder / "keys" / "protection.key";
}

bool makePrivateFolder(const fs::path& folder) {
    if (folder.empty()) return false;
    std::error_code ignored;
    // An error here is ignored because the mkdir that follows fails when the parent is not there.
    if (folder.has_parent_path()) fs::create_directories(folder.parent_path(), ignored);
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
    struct stat info {};
    // Checked before the chmod, so the mode of a link's target or of another user's folder is not
    // changed.
    if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) return false;
    // Compares the special bits too: an existing folder with 0755 or 01700 is brought to 0700.
    if ((info.st_mode & 07777) != 0700 && ::chmod(folder.c_str(), 0700) != 0) return false;
    return true;
}

std::optional<std::vector<uint8_t>> protectData(const std::vector<uint8_t>& plain, std::string_view purpose,
                                                const fs::path& keyFile, std::string* failure) {
    std::string ignored;
    std::string& why = failure ? *failure : ignored;
    Key key;
    if (!readKey(keyFile, key)) {
        struct stat info {};
        // Only a file that is truly absent leads to a new key. One that exists but was refused is
        // left alone, since replacing it would make everything sealed under it unreadable.
        const bool missing = ::lstat(keyFile.c_str(), &info) != 0 && errno == ENOENT;
        if (!missing) {
            why = "the key file " + keyFile.string() + " is not a private file of this user";
            return std::nullopt;
        }
        if (!makeKey(keyFile, why)) return std::nullopt;
        if (!readKey(keyFile, key)) {
            why = "the key file " + keyFile.string() + " cannot be read";
            return std::nullopt;
        }
    }
    // OpenSSL takes lengths as int; the margin of 64 leaves room for the 32 added bytes, so the
    // sealed size also stays within the limit of unprotectData.
    if (plain.size() > static_cast<size_t>(INT_MAX) - 64) {
        why = "the data is too large";
        return std::nullopt;
    }
    // For 100 plain bytes this is 132: magic at 0, nonce at 4, cipher text at 16, tag at 116. GCM
    // keeps the length of the data.
    std::vector<uint8_t> sealed(sizeof kSealMagic + kNonceBytes + plain.size() + kTagBytes);
    std::memcpy(sealed.data(), kSealMagic, sizeof kSealMagic);
    uint8_t* nonce = sealed.data() + sizeof kSealMagic;
    uint8_t* body = nonce + kNonceBytes;
    // GCM breaks down when a nonce repeats under one key, so each call draws a new one.
    if (!randomBytes(nonce, kNonceBytes)) {
        why = "no random bytes for a nonce";
        return std::nullopt;
    }
    const std::vector<uint8_t> aad = additionalData(purpose);
    const Cipher ctx(EVP_CIPHER_CTX_new());
    int written = 0, last = 0;
    // The order matters: cipher, then nonce length, then key and nonce, then the additional data
    // (null output), then the plain data. The tag exists only after the final step.
    const bool ok = ctx && EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
                    EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(kNonceBytes), nullptr) == 1 &&
                    EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, key.bytes.data(), nonce) == 1 &&
                    EVP_EncryptUpdate(ctx.get(), nullptr, &written, aad.data(), static_cast<int>(aad.size())) == 1 &&
                    EVP_EncryptUpdate(ctx.get(), body, &written, plain.data(), static_cast<int>(plain.size())) == 1 &&
                    EVP_EncryptFinal_ex(ctx.get(), body + written, &last) == 1 &&
                    EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kTagBytes), body + plain.size()) == 1;
    ERR_clear_error();
    if (!ok) {
        why = "the data cannot be sealed";
        return std::nullopt;
    }
    return sealed;
}

std::optional<std::vector<uint8_t>> unprotectData(const std::vector<uint8_t>& sealed, std::string_view purpose,
                                                  const fs::path& keyFile) {
    constexpr size_t overhead = sizeof kSealMagic + kNonceBytes + kTagBytes;
    // Anything shorter than 32 bytes cannot hold magic, nonce and tag; checking the size first
    // also keeps the subtraction below from wrapping. Exactly 32 bytes is sealed empty data.
    if (sealed.size() < overhead || sealed.size() > static_cast<size_t>(INT_MAX) ||
        std::memcmp(sealed.data(), kSealMagic, sizeof kSealMagic) != 0)
        return std::nullopt;
    Key key;
    if (!readKey(keyFile, key)) return std::nullopt;
    const uint8_t* nonce = sealed.data() + sizeof kSealMagic;
    const uint8_t* body = nonce + kNonceBytes;
    const size_t size = sealed.size() - overhead;
    uint8_t tag[kTagBytes];
    std::memcpy(tag, body + size, kTagBytes);
    const std::vector<uint8_t> aad = additionalData(purpose);
    std::vector<uint8_t> plain(size);
    const Cipher ctx(EVP_CIPHER_CTX_new());
    int written = 0, last = 0;
    // Mirrors the sealing steps, except that the tag is handed over before the final call, which
    // compares it. Until that call succeeds the decrypted bytes are unproven.
    const bool ok = ctx && EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
                    EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(kNonceBytes), nullptr) == 1 &&
                    EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, key.bytes.data(), nonce) == 1 &&
                    EVP_DecryptUpdate(ctx.get(), nullptr, &written, aad.data(), static_cast<int>(aad.size())) == 1 &&
                    EVP_DecryptUpdate(ctx.get(), plain.data(), &written, body, static_cast<int>(size)) == 1 &&
                    EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kTagBytes), tag) == 1 &&
                    EVP_DecryptFinal_ex(ctx.get(), plain.data() + written, &last) == 1;
    ERR_clear_error();
    if (!ok) {
        // The buffer may already hold decrypted bytes whose tag did not match, so they are wiped
        // and never returned.
        wipe(plain.data(), plain.size());
        return std::nullopt;
    }
    return plain;
}

std::optional<std::vector<uint8_t>> protectData(const std::vector<uint8_t>& plain, std::string_view purpose,
                                                std::string* failure) {
    const std::optional<fs::path> keyFile = defaultProtectionKeyFile();
    if (!keyFile) {
        if (failure) *failure = "the per-user folder is not known";
        return std::nullopt;
    }
    return protectData(plain, purpose, *keyFile, failure);
}

std::optional<std::vector<uint8_t>> unprotectData(const std::vector<uint8_t>& sealed, std::string_view purpose) {
    const std::optional<fs::path> keyFile = defaultProtectionKeyFile();
    if (!keyFile) return std::nullopt;
    return unprotectData(sealed, purpose, *keyFile);
}

}  // namespace drovik::platform
