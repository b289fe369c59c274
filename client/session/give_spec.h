#pragma once
// The text of a "--give" argument: "<item>[:<count>[:<damage>[:<colour>]]]". The fields are split
// at every ":" (empty ones count); when there are at least two and the first is exactly
// "zuriredev" or the second holds a character that is not a decimal digit, the first two are the
// item's name again ("zuriredev:diamond:5", "mymod:gem:3"), once. The count reads as at least 1
// (absent, empty, 0, negative or no number give 1), the damage as at least 0, a number past the
// int range as its nearest limit, and a colour field that is not empty as its hexadecimal number
// masked to 0xFFFFFF (only its last six digits count). A pure function of the text: no registry.
#include <cstdint>
#include <string>
#include <string_view>

namespace drovik {

struct GiveSpec {
    std::string item;     // the name as written ("stone", "zuriredev:stone", "mymod:gem")
    int32_t count = 1;    // 1 or more
    int32_t damage = 0;   // 0 or more; the item's maximum is the giver's to apply
    int32_t colour = -1;  // 0xRRGGBB, or -1 without a colour field (or with an empty one)
};

GiveSpec parseGiveSpec(std::string_view text);

}  // namespace drovik
