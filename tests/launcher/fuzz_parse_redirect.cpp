// parseRedirect of any address: it never fails, and what it finds was in the address.
#include <cstddef>
#include <cstdint>
#include <string>

#include "launcher/halvenor.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string redirect = "https://login.test/oauth20_desktop.srf";
    const std::string tail(reinterpret_cast<const char*>(data), size);
    for (const std::string& address : {redirect + tail, tail}) {
        const launcher::AuthRedirect r = launcher::parseRedirect(address, redirect);
        for (const std::string* value : {&r.code, &r.state, &r.error, &r.errorDescription})
            if (value->size() > address.size()) __builtin_trap();
    }
    return 0;
}
