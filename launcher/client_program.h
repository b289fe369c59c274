#pragma once
// The client program the launcher carries, written out as "Drovik" (mode 0755) in a folder of its
// own, "client/<first 16 digits of its SHA-256>" under a root (the home folder), with the folders
// of earlier builds removed; and the signature check before it starts.
#include <filesystem>
#include <string>
#include <string_view>

#include "launcher/byte_span.h"
#include "launcher/error.h"

namespace launcher {

struct ClientResult {
    std::filesystem::path path;  // of "Drovik"; empty on failure
    bool ok = false;
    Error error;
};

struct SignatureCheck {
    int status = 0;      // 0 unsigned, 1 signed and accepted, 2 refused
    std::string signer;  // the signer's display name; may be empty
    std::string reason;  // why it was refused
};

// The SHA-256 of the program's bytes as lower-case hexadecimal (a seam for tests); empty when it
// cannot be computed.
using ClientDigest = std::string (*)(std::string_view bytes);

// "client" in the root, and in it the first 16 characters of the digest.
std::filesystem::path clientFolder(const std::filesystem::path& root, const std::string& digest);
// True when "Drovik" in the client folder is an exact copy of the bytes and executable by its
// owner; `out` (when given) then receives its path. An empty digest never matches.
bool clientIsCurrent(const std::filesystem::path& root, ByteSpan bytes, std::filesystem::path* out = nullptr,
                     ClientDigest digest = nullptr);
// Makes sure the copy exists (writing it when it does not) and removes the folders of other
// builds (names of 12 or 16 lower-case hexadecimal digits). "no_client" without bytes, "disk"
// when the folder or the file cannot be made, "corrupt" when the digest cannot be computed
// (nothing written or removed) or the file does not read back.
ClientResult installClient(const std::filesystem::path& root, ByteSpan bytes, ClientDigest digest = nullptr);
// The signature check of a program file. This system has no code-signing service and its
// programs carry no signature: an existing regular file is unsigned (status 0), anything else is
// refused with "the file is missing". `expectedPublisher` only matters where signatures exist.
SignatureCheck checkSignature(const std::filesystem::path& file, const std::string& expectedPublisher);

}  // namespace launcher
