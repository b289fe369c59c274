#pragma once
// A check of a PNG file's chunk lengths before a decoder sees it, shared by the client's picture
// reader and the launcher's avatar.
#include <cstdint>
#include <span>

namespace drovik::platform {

// Every chunk's declared length fits within the file (the 8-byte signature first). A decoder grows
// its buffer of picture data to a chunk's declared length before it reads the chunk, so a file of a
// hundred bytes whose data chunk claims 2 GiB would otherwise allocate that much to fail on the next
// read. A last chunk without its checksum passes: the decoder reads zeros past the end.
bool pngChunksWithinFile(std::span<const uint8_t> bytes);

}  // namespace drovik::platform
