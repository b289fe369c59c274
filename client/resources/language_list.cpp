// The languages a resource tree offers, from the "language" object of its pack.mcmeta. Kept
// apart from the language files' reader: each instantiates its own JSON parser, which in one
// translation unit took more than 20 s to compile in the sanitizer tree.
#include <map>

#include <nlohmann/json.hpp>

#include "client/app/core/json_budget.h"
#include "client/resources/language.h"
#include "client/resources/resource_manager.h"

namespace drovik {

namespace {

using nlohmann::json;

std::string stringMember(const json& object, const char* name, std::string fallback) {
    auto it = object.find(name);
    if (it != object.end() && it->is_string()) return it->get<std::string>();
    return fallback;
}

}  // namespace

std::vector<LanguageInfo> listLanguages(const ResourceManager& resources) {
    std::map<std::string, LanguageInfo> byCode;
    auto bytes = readFileBytes(resources.assetsRoot() / "pack.mcmeta");
    if (bytes && bytes->size() <= maxPackMetadataBytes) {
        std::optional<json> parsed = parseJsonWithin(
            std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()), kPackJsonBudget);
        json root = parsed ? std::move(*parsed) : json();
        auto languages = root.is_object() ? root.find("language") : root.end();
        if (root.is_object() && languages != root.end() && languages->is_object()) {
            for (const auto& [code, entry] : languages->items()) {
                if (!entry.is_object()) continue;
                LanguageInfo info;
                info.code = code;
                // A value of the wrong type counts as absent rather than ending the start-up.
                info.name = stringMember(entry, "name", code);
                info.region = stringMember(entry, "region", "");
                auto bidi = entry.find("bidirectional");
                info.bidirectional = bidi != entry.end() && bidi->is_boolean() && bidi->get<bool>();
                byCode.insert_or_assign(code, std::move(info));
            }
        }
    }
    std::vector<LanguageInfo> list;
    if (byCode.empty()) {
        list.push_back({"en_us", "English", "US", false});
        return list;
    }
    list.reserve(byCode.size());
    for (auto& [code, info] : byCode) list.push_back(std::move(info));
    return list;
}

}  // namespace drovik
