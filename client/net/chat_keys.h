#pragma once
// The signed-in player's profile, the chat keys the Zuriredev services issue (with their cache
// file, kept sealed by the data-protection layer), and the signing of chat messages and command
// arguments.
#include <array>
#include <cstdint>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "client/net/https_request.h"

namespace drovik::net {

// The player's chat key pair, the services' signature over the public key and its expiry.
struct ChatKeys {
    std::vector<uint8_t> privateKey;          // DER, PKCS#1 or PKCS#8
    std::vector<uint8_t> publicKey;           // DER SubjectPublicKeyInfo
    std::vector<uint8_t> publicKeySignature;  // as the services sent it (decoded)
    int64_t expiresAt = -1;                   // ms since the Unix epoch (UTC); -1 when none was given
};

// The chat-key task's result: whether keys were obtained, the keys, and why not.
struct KeysResult {
    bool ok = false;
    ChatKeys keys;
    std::string error;
};

// Asks the Zuriredev services which account and player name the access token belongs to.
bool requestProfile(const std::string& accessToken, std::string& id, std::string& name, std::string& error,
                    RetryWait* wait = nullptr);

// The chat keys: from the cache when it is fresh, else from the services (the cache is then
// rewritten), else from a cache that has not expired yet.
bool fetchChatKeys(const std::string& accessToken, const std::string& accountId, ChatKeys& keys, std::string& error,
                   RetryWait* wait = nullptr);
// The cache file of an account: "profilekeys/<32 lower-case digits>.json" in the per-user folder;
// empty when that folder is not known or the id is not 32 hexadecimal digits.
std::filesystem::path chatKeyCachePath(const std::string& accountId);
// Reads the cache file under the fresh rule (expiry more than an hour away and the file written
// at most six hours ago) or the not-expired rule; `keys` changes only when it is accepted. A file
// that does not open (changed, sealed under another key, or of another account) is no cache.
bool loadCachedChatKeys(const std::filesystem::path& path, bool fresh, ChatKeys& keys);
// Writes the answer's body to the cache file, sealed, through a new file renamed over the old
// one (0600, in a 0700 folder; a link at its name is replaced, never followed). False when any
// step fails.
bool storeCachedChatKeys(const std::filesystem::path& path, const std::string& body);
// Reads a player-certificates answer.
bool parseChatKeys(const std::string& text, ChatKeys& keys, std::string& error);

// An ISO date-time "Y-M-DTh:m:s[.fff]..." as milliseconds since the Unix epoch, the zone
// ignored (taken as UTC); -1 without the six fields, for a field past the int range, or for a
// result past the 64-bit range.
int64_t parseIsoTimeMillis(const std::string& text);
// The DER bytes of a PEM text (its "-----" lines and empty lines dropped); empty when nothing
// decodes.
std::vector<uint8_t> pemToDer(const std::string& pem);
// RSASSA-PKCS1-v1_5 with SHA-256 under a private key in DER (PKCS#1 or PKCS#8 form); the
// signature is as long as the modulus.
bool signSha256Rsa(const std::vector<uint8_t>& privateKey, const std::vector<uint8_t>& data,
                   std::vector<uint8_t>& signature, std::string& error);
// The bytes signed for a chat message or a command argument: 64 + text bytes + 256 per
// last-seen signature.
std::vector<uint8_t> chatSignaturePayload(const uint8_t sender[16], const uint8_t session[16], int32_t index, int64_t salt,
                                          int64_t timestamp, const std::string& text,
                                          const std::vector<std::array<uint8_t, 256>>& lastSeen);

// The chat-key task: fetchChatKeys on a thread of its own (std::async) with copies of the token
// and the account id. `wait` (may be null) is shared with the caller, who may stop the retries.
std::future<KeysResult> startChatKeys(std::string accessToken, std::string accountId,
                                      std::shared_ptr<RetryWait> wait = nullptr);

// The wall clock of the cache rules (ms since the Unix epoch). Tests replace it; null puts the
// system clock back.
using MillisClock = int64_t (*)();
void setChatKeyClock(MillisClock clock);

}  // namespace drovik::net
