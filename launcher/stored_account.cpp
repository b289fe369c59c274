/*
 * Turns the stored account into text and back, and keeps that text in a protected file. Reading
 * accepts two forms, a JSON object or a bare refresh token, while writing produces only the
 * object. An empty refresh token is how a reader learns that there is no account.
 */
#include "launcher/stored_account.h"

#include "launcher/hashes.h"
#include "launcher/json_read.h"
#include "launcher/json_text.h"
#include "launcher/util.h"

namespace launcher {
namespace {

using json = nlohmann::json;

// A missing member, a string or a fraction such as 1.5 gives 0. An unsigned value above INT64_MAX
// is held at that limit, since converting it could turn a huge time into a negative one.
int64_t wholeMember(const json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_number_integer()) return 0;
    return it->is_number_unsigned() && it->get<uint64_t>() > INT64_MAX ? INT64_MAX : it->get<int64_t>();
}

}  // namespace

std::filesystem::path accountPath() { return homeDir() / "account.bin"; }

StoredAccount readAccount(const std::filesystem::path& path) {
    StoredAccount account;
    const std::optional<std::string> plain = readProtectedFile(path);
    if (!plain || plain->empty()) return account;
    const json parsed = parseJson(*plain);
    if (!parsed.is_object()) {
        // Only text that is no JSON object is the short form's bare token.
        account.refresh = *plain;
        return account;
    }
    // An object without this member is not passed on as a bare token; the account stays empty.
    if (!parsed.contains("refresh")) return account;
    account.refresh = jsonString(parsed, "refresh");
    account.access = jsonString(parsed, "access");
    account.accessAt = wholeMember(parsed, "accessAt");
    account.accessLife = wholeMember(parsed, "accessLife");
    return account;
}

std::string storedAccountText(const StoredAccount& a) {
    return jsonText(json{{"access", a.access}, {"accessAt", a.accessAt}, {"accessLife", a.accessLife}, {"refresh", a.refresh}});
}

bool writeAccountFile(const std::filesystem::path& path, const StoredAccount& account) {
    return writeProtectedFile(path, storedAccountText(account));
}

json accountJson(const ZuriredevAccount& account, const std::string& avatar) {
    return json{{"avatar", avatar}, {"hasProfile", account.hasProfile}, {"name", account.name}, {"uuid", account.id}};
}

}  // namespace launcher
