#pragma once
// What the server screen tests share: a language table made from a few texts (through a
// throw-away assets folder), favicon PNGs of any size, and a ping whose snapshot the test
// scripts.
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "client/net/server_ping.h"
#include "client/resources/language.h"
#include "client/resources/resource_manager.h"
#include "tests/kit/kit.h"
#include "tests/kit/kit_textures.h"
#include "tests/client/ui/ui_test_support.h"

namespace drovik::servertest {

inline Language languageOf(const std::map<std::string, std::string>& texts) {
    const std::filesystem::path root = kit::freshFolder("server-language");
    kit::writeTextFile(root / "zuriredev/lang/en_us.json", nlohmann::json(texts).dump());
    Language language(ResourceManager(root, {}), "en_us");
    std::filesystem::remove_all(root);
    return language;
}

inline std::vector<uint8_t> png(int width, int height) {
    const std::string bytes = kit::pngBytes(uitest::solidImage(width, height, 200, 40, 40, 255));
    return {bytes.begin(), bytes.end()};
}

// A ping that never opens a socket: the test sets its snapshot.
inline std::shared_ptr<ServerPing> scriptedPing(const std::function<void(PingSnapshot&)>& change = {}) {
    auto ping = std::make_shared<ServerPing>();
    if (change) ping->update(change);
    return ping;
}

}  // namespace drovik::servertest
