/*
 * Asks the system resolver for the SRV records of a name and decodes the answer section into plain
 * structs, in the order the answer gives them, without sorting by priority or weight. Each thread
 * sets up its resolver state on its first query and closes it when the thread ends.
 */
#include "platform/dns_srv.h"

#include <arpa/nameser.h>
#include <netinet/in.h>
#include <resolv.h>

#include <cstring>

namespace drovik::platform {
namespace {

struct ResolverState {
    struct __res_state state;
    bool ready = false;
    ResolverState() {
        std::memset(&state, 0, sizeof state);
        // Tried once per thread: when it fails, later queries on that thread give no value.
        ready = res_ninit(&state) == 0;
    }
    ~ResolverState() {
        if (ready) res_nclose(&state);
    }
};

}  // namespace

std::optional<std::vector<SrvRecord>> querySrv(const std::string& name) {
    thread_local ResolverState resolver;
    if (!resolver.ready) return std::nullopt;
    std::vector<unsigned char> answer(NS_PACKETSZ);
    int length = res_nquery(&resolver.state, name.c_str(), ns_c_in, ns_t_srv, answer.data(), static_cast<int>(answer.size()));
    if (length > static_cast<int>(answer.size()) && length <= 65535) {
        // Truncated to our buffer: ask again with room for the whole answer.
        answer.resize(static_cast<size_t>(length));
        length = res_nquery(&resolver.state, name.c_str(), ns_c_in, ns_t_srv, answer.data(), static_cast<int>(answer.size()));
    }
    if (length < 0 || length > static_cast<int>(answer.size())) return std::nullopt;
    ns_msg message;
    if (ns_initparse(answer.data(), length, &message) != 0) return std::nullopt;
    std::vector<SrvRecord> out;
    const int count = ns_msg_count(message, ns_s_an);
    for (int i = 0; i < count; ++i) {
        ns_rr rr;
        if (ns_parserr(&message, ns_s_an, i, &rr) != 0) return std::nullopt;
        // Skips other record types, such as a CNAME on the way, and data too short for three
        // 16-bit numbers plus a one-byte name.
        if (ns_rr_type(rr) != ns_t_srv || ns_rr_rdlen(rr) < 7) continue;
        const unsigned char* data = ns_rr_rdata(rr);
        SrvRecord record;
        record.priority = (data[0] << 8) | data[1];
        record.weight = (data[2] << 8) | data[3];
        // Network byte order: 0x1F 0x90 is 31 * 256 + 144 = 8080.
        record.port = (data[4] << 8) | data[5];
        char target[NS_MAXDNAME];
        if (dn_expand(ns_msg_base(message), ns_msg_end(message), data + 6, target, sizeof target) < 0) continue;
        record.target = target;
        out.push_back(std::move(record));
    }
    return out;
}

}  // namespace drovik::platform
