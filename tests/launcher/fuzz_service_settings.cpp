// The service settings file from any bytes: every value taken is a valid one of its kind.
#include <cstddef>
#include <cstdint>
#include <string>

#include "launcher/service_settings.h"
#include "platform/https.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const launcher::ServiceSettings s = launcher::applyServiceOverrides(launcher::builtInServiceSettings(), text);
    for (const std::string* host : {&s.halvenorAccountHost, &s.playAuthHost, &s.pstsHost, &s.zuriredevServicesHost,
                                    &s.skinTextureHost, &s.versionManifestHost, &s.assetObjectHost, &s.modvaneFileHost,
                                    &s.modvaneFileHost2})
        if (!drovik::platform::validHostAndPort(*host)) __builtin_trap();
    return 0;
}
