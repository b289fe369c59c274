#pragma once
// DNS SRV records through the system resolver (glibc's res_nquery), one resolver state per
// thread so concurrent queries never share one.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace drovik::platform {

struct SrvRecord {
    int priority = 0;
    int weight = 0;
    int port = 0;
    std::string target;   // the name as the answer gives it, without the final dot of the root
};

// The SRV answers for `name` (for example "_service._tcp.example.org"); no value when the query
// fails or the answer does not parse.
std::optional<std::vector<SrvRecord>> querySrv(const std::string& name);

}  // namespace drovik::platform
