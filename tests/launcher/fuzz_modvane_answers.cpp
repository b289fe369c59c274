// The readers of the Modvane answers on any bytes: the first byte picks the reader (search,
// versions, projects). Whatever they accept keeps the bounds the catalogue promises.
#include <cstddef>
#include <cstdint>
#include <string>

#include "launcher/modvane.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 3) {
        case 0: {
            const launcher::SearchResult r = launcher::parseSearchAnswer(text);
            if (r.ok() == r.error.failed()) __builtin_trap();
            if (r.ok() && r.page->hits.size() > 50) __builtin_trap();  // a page at most, whatever the answer lists
            if (r.ok())
                for (const launcher::ModHit& hit : r.page->hits)
                    if (!launcher::isValidProjectId(hit.projectId) || hit.title.empty() || hit.categories.size() > 8 ||
                        hit.blocked == hit.blockedReason.empty())
                        __builtin_trap();
            break;
        }
        case 1: {
            const launcher::VersionResult r = launcher::parseVersionsAnswer(text, "p", "cdn.test", "raw.test:8443");
            if (r.ok() == r.error.failed()) __builtin_trap();
            if (r.ok() && (!launcher::isSha1Hex(r.version->sha1) || !launcher::hasJarExtension(r.version->fileName) ||
                           !launcher::isAllowedFileUrl(r.version->url, "cdn.test", "raw.test:8443") ||
                           r.version->dependencies.size() > 20 || r.version->size > (uint64_t{512} << 20)))
                __builtin_trap();
            break;
        }
        default: {
            const launcher::ProjectsResult r = launcher::parseProjectsAnswer(text);
            if (r.ok() == r.error.failed()) __builtin_trap();
            break;
        }
    }
    return 0;
}
