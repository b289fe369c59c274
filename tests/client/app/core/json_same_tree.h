#pragma once
// Tree comparison for the JSON tests and fuzz target: what the budgeted parses build against the
// library's own parse.
#include <cstddef>

namespace drovik::testing {

// Two trees hold the same values of the same kinds (== alone takes 1 and 1.0 as equal).
template <class Json>
bool sameTree(const Json& a, const Json& b) {
    if (a.type() != b.type()) return false;
    if (a.is_discarded()) return true;  // a callback's leftovers, which == never takes as equal
    if (a.is_object()) {
        if (a.size() != b.size()) return false;
        auto i = a.begin();
        auto j = b.begin();
        for (; i != a.end(); ++i, ++j)
            if (i.key() != j.key() || !sameTree(i.value(), j.value())) return false;
        return true;
    }
    if (a.is_array()) {
        if (a.size() != b.size()) return false;
        for (size_t k = 0; k < a.size(); ++k)
            if (!sameTree(a[k], b[k])) return false;
        return true;
    }
    return a == b;
}

}  // namespace drovik::testing
