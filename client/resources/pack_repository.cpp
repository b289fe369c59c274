#include "client/resources/pack_repository.h"

#include <algorithm>
#include <climits>
#include <system_error>
#include <tuple>

#include <nlohmann/json.hpp>

#include "client/app/core/json_budget.h"
#include "client/app/core/translation_format.h"
#include "client/resources/language.h"
#include "common/archive/zip_archive.h"

namespace drovik {

namespace {

using nlohmann::json;

constexpr std::string_view folderPackPrefix = "file/";
constexpr uint32_t builtInColour = 0xffaaaaaa;
constexpr uint32_t folderPackColour = 0xff808080;

bool isFolderPackId(std::string_view id) { return id.substr(0, folderPackPrefix.size()) == folderPackPrefix; }

// The part of a "file/" id after the prefix names one entry directly inside a pack folder. Ids
// come from folder listings, whose names are single components; an id turned into a path
// without its listed path must be one too, passing the archive library's name check, so that no
// id reaches a path below, above or beside the folder ("file/../x", "file/a/b", "file//x").
bool isPackFileName(std::string_view name) {
    return isSafeEntryName(name) && name != "." && name.find_first_of("/\\") == std::string_view::npos;
}

// The "pack" object of a "pack.mcmeta", or null when the text is too large, malformed, not an
// object or has no object member "pack". Parsed without exceptions and without comments.
std::optional<json> packObject(std::string_view mcmeta) {
    if (mcmeta.size() > maxPackMetadataBytes) return std::nullopt;
    std::optional<json> parsed = parseJsonWithin(mcmeta, kPackJsonBudget);
    if (!parsed || !parsed->is_object()) return std::nullopt;
    json& root = *parsed;
    auto pack = root.find("pack");
    if (pack == root.end() || !pack->is_object()) return std::nullopt;
    return std::move(*pack);
}

std::optional<int32_t> integerMember(const json& object, const char* name) {
    auto it = object.find(name);
    if (it == object.end()) return std::nullopt;
    // Signed and unsigned JSON integers count; a floating-point number or an array does not.
    // Values beyond 32 bits are clamped rather than wrapped, so a huge "max_format" stays huge.
    if (it->is_number_unsigned())
        return static_cast<int32_t>(std::min<uint64_t>(it->get<uint64_t>(), INT32_MAX));
    if (it->is_number_integer())
        return static_cast<int32_t>(std::clamp<int64_t>(it->get<int64_t>(), INT32_MIN, INT32_MAX));
    return std::nullopt;
}

// UTF-8 as the pack list shows it: well-formed sequences, no overlong forms or surrogates.
bool isUtf8(std::string_view text) {
    size_t i = 0;
    while (i < text.size()) {
        auto c = static_cast<unsigned char>(text[i]);
        size_t length;
        uint32_t code;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            length = 2, code = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            length = 3, code = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            length = 4, code = c & 0x07;
        } else {
            return false;
        }
        if (i + length > text.size()) return false;
        for (size_t k = 1; k < length; ++k) {
            auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            code = (code << 6) | (next & 0x3F);
        }
        static constexpr uint32_t smallest[5] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < smallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
        i += length;
    }
    return true;
}

// "pack.mcmeta" and "pack.png" of an archive, each read only when its recorded size is within
// what is parsed or decoded, so that a forged size cannot make the reader inflate gigabytes.
std::optional<std::string> readArchiveMetadata(ZipArchive& archive) {
    archive.setEntrySizeLimit(maxPackMetadataBytes);
    return archive.readText("pack.mcmeta");
}

std::optional<std::vector<uint8_t>> readArchiveIcon(ZipArchive& archive) {
    archive.setEntrySizeLimit(maxResourceFileBytes);
    return archive.read("pack.png");
}

// Each pixel the alpha-weighted mean of the 2 x 2 block it covers (a last odd row or column
// stands alone), so a transparent pixel lends no colour to its neighbours.
Image halved(const Image& image) {
    Image out;
    out.width = (image.width + 1) / 2;
    out.height = (image.height + 1) / 2;
    out.pixels.resize(size_t(out.width) * size_t(out.height) * 4);
    for (int32_t y = 0; y < out.height; ++y) {
        for (int32_t x = 0; x < out.width; ++x) {
            uint32_t colour[3] = {0, 0, 0}, alpha = 0, count = 0;
            for (int32_t dy = 0; dy < 2; ++dy) {
                for (int32_t dx = 0; dx < 2; ++dx) {
                    const int32_t sx = 2 * x + dx, sy = 2 * y + dy;
                    if (sx >= image.width || sy >= image.height) continue;
                    const uint8_t* p = &image.pixels[(size_t(sy) * size_t(image.width) + size_t(sx)) * 4];
                    for (int c = 0; c < 3; ++c) colour[c] += uint32_t(p[c]) * p[3];
                    alpha += p[3];
                    ++count;
                }
            }
            uint8_t* q = &out.pixels[(size_t(y) * size_t(out.width) + size_t(x)) * 4];
            for (int c = 0; c < 3; ++c) q[c] = alpha ? uint8_t((colour[c] + alpha / 2) / alpha) : 0;
            q[3] = uint8_t((alpha + count / 2) / count);
        }
    }
    return out;
}

std::optional<Image> decodeIcon(const std::optional<std::vector<uint8_t>>& bytes) {
    if (!bytes) return std::nullopt;
    std::optional<Image> icon = decodeImageWithin(*bytes, maxPackIconFileSide, maxPackIconFileSide);
    while (icon && (icon->width > maxPackIconSide || icon->height > maxPackIconSide)) icon = halved(*icon);
    return icon;
}

std::filesystem::path builtInArchivePath(const std::filesystem::path& assetsRoot, const std::string& id) {
    return assetsRoot / "zuriredev" / "resourcepacks" / (id + ".zip");
}

std::string builtInDescription(const Language& language, const std::string& text) {
    return formatTranslation(language.translate("pack.nameAndSource"),
                             {text, language.translate("pack.source.builtin")});
}

}  // namespace

int32_t PackRepository::readCompatibility(std::string_view mcmeta) {
    auto pack = packObject(mcmeta);
    if (!pack) return PackCompatibility::Unspecified;
    int32_t min, max;
    if (auto minFormat = integerMember(*pack, "min_format")) {
        min = *minFormat;
        max = integerMember(*pack, "max_format").value_or(min);
    } else if (auto format = integerMember(*pack, "pack_format")) {
        min = max = *format;
    } else {
        return PackCompatibility::Unspecified;
    }
    if (min > supportedPackFormat) return PackCompatibility::TooNew;
    if (max < supportedPackFormat) return PackCompatibility::TooOld;
    return PackCompatibility::Compatible;
}

std::string PackRepository::readDescription(std::string_view mcmeta) {
    auto pack = packObject(mcmeta);
    if (!pack) return {};
    auto description = pack->find("description");
    if (description == pack->end()) return {};
    if (description->is_string()) return description->get<std::string>();
    if (description->is_object()) {
        auto text = description->find("text");
        if (text != description->end() && text->is_string()) return text->get<std::string>();
    }
    return {};
}

PackRepository PackRepository::load(const Language& language, const std::filesystem::path& assetsRoot,
                                    const std::filesystem::path& gameDir,
                                    std::vector<std::filesystem::path> extraFolders) {
    PackRepository repository;
    repository.assetsRoot_ = assetsRoot;
    repository.gameDir_ = gameDir;
    repository.extraFolders_ = std::move(extraFolders);

    PackInfo vanilla;
    vanilla.id = "vanilla";
    vanilla.title = language.translate("resourcePack.vanilla.name");
    vanilla.description = builtInDescription(language, language.translate("resourcePack.vanilla.description"));
    vanilla.descriptionColour = builtInColour;
    vanilla.required = true;
    vanilla.builtIn = true;
    vanilla.compatibility = PackCompatibility::Compatible;
    vanilla.icon = decodeIcon(readFileBytes(assetsRoot.parent_path() / "pack.png"));
    repository.add(std::move(vanilla));

    for (std::string id : {"high_contrast", "programmer_art"}) {
        auto archive = ZipArchive::open(builtInArchivePath(assetsRoot, id));
        if (!archive) continue;
        auto mcmeta = readArchiveMetadata(*archive);
        PackInfo pack;
        pack.id = id;
        pack.title = language.translate("resourcePack." + id + ".name");
        pack.description = builtInDescription(language, readDescription(mcmeta.value_or("")));
        pack.descriptionColour = builtInColour;
        pack.builtIn = true;
        pack.compatibility = mcmeta ? readCompatibility(*mcmeta) : PackCompatibility::Unspecified;
        pack.icon = decodeIcon(readArchiveIcon(*archive));
        repository.add(std::move(pack));
    }

    repository.scanFolders();
    return repository;
}

void PackRepository::add(PackInfo pack) {
    std::string id = pack.id;
    packs_.try_emplace(std::move(id), std::move(pack));
}

std::filesystem::path PackRepository::resourcePacksFolder() const { return gameDir_ / "resourcepacks"; }

std::vector<std::filesystem::path> PackRepository::packFolders() const {
    std::vector<std::filesystem::path> folders;
    folders.reserve(1 + extraFolders_.size());
    folders.push_back(resourcePacksFolder());
    folders.insert(folders.end(), extraFolders_.begin(), extraFolders_.end());
    return folders;
}

void PackRepository::scanFolders() {
    for (const auto& folder : packFolders()) {
        std::error_code error;
        std::filesystem::directory_iterator it(folder, error);
        for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
            const auto& entry = *it;
            // File names are bytes here; a name that is not UTF-8 cannot be a pack id, so the
            // entry is skipped and the rest of the list kept.
            std::string name = entry.path().filename().native();
            if (!isUtf8(name)) continue;
            std::string id = std::string(folderPackPrefix) + name;
            if (packs_.count(id)) continue;

            std::optional<std::string> mcmeta;
            std::optional<std::vector<uint8_t>> icon;
            std::error_code typeError;
            // Follows links; the listing's own type is used when it has one.
            if (entry.is_directory(typeError)) {
                if (auto bytes = readFileBytes(entry.path() / "pack.mcmeta"))
                    mcmeta.emplace(bytes->begin(), bytes->end());
                icon = readFileBytes(entry.path() / "pack.png");
            } else {
                std::string extension = entry.path().extension().native();
                if (extension != ".zip" && extension != ".ZIP") continue;
                // A ZIP file that does not open is still listed, with neither.
                if (auto archive = ZipArchive::open(entry.path())) {
                    mcmeta = readArchiveMetadata(*archive);
                    icon = readArchiveIcon(*archive);
                }
            }

            PackInfo pack;
            pack.id = std::move(id);
            pack.title = name;
            pack.description = mcmeta ? readDescription(*mcmeta) : std::string();
            pack.descriptionColour = folderPackColour;
            pack.compatibility = mcmeta ? readCompatibility(*mcmeta) : PackCompatibility::Unspecified;
            pack.icon = decodeIcon(icon);
            pack.path = entry.path();
            add(std::move(pack));
        }
    }
}

bool PackRepository::rescan() {
    using Record = std::tuple<std::string, std::filesystem::path, std::string>;
    auto record = [this] {
        std::vector<Record> records;
        for (const auto& [id, pack] : packs_)
            if (isFolderPackId(id)) records.emplace_back(id, pack.path, pack.description);
        return records;
    };
    std::vector<Record> before = record();
    for (auto it = packs_.begin(); it != packs_.end();) {
        if (isFolderPackId(it->first))
            it = packs_.erase(it);
        else
            ++it;
    }
    scanFolders();
    return record() != before;
}

const PackInfo* PackRepository::find(const std::string& id) const {
    auto it = packs_.find(id);
    return it == packs_.end() ? nullptr : &it->second;
}

std::shared_ptr<const ResourceSource> PackRepository::makeSource(const std::string& id) const {
    const PackInfo* pack = find(id);
    if (!pack || id == "vanilla") return nullptr;
    if (pack->builtIn) {
        auto archive = ZipArchive::open(builtInArchivePath(assetsRoot_, id));
        return archive ? makeZipPack(std::move(*archive)) : nullptr;
    }
    if (isFolderPackId(id)) {
        std::string_view name = std::string_view(id).substr(folderPackPrefix.size());
        if (pack->path.empty() && !isPackFileName(name)) return nullptr;
        std::filesystem::path path = pack->path.empty() ? resourcePacksFolder() / name : pack->path;
        std::error_code error;
        if (std::filesystem::is_directory(std::filesystem::status(path, error))) return makeDirectoryPack(path);
        auto archive = ZipArchive::open(path);
        return archive ? makeZipPack(std::move(*archive)) : nullptr;
    }
    return nullptr;
}

}  // namespace drovik
