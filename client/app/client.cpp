#include "client/app/client.h"

#include "client/app/core/product.h"

#include <cstdio>
#include <string>
#include <utility>

namespace drovik {

Client::Client(ClientOptions options) : options_(std::move(options)) {}

int Client::run() {
    const std::string name(productName()), version(productVersion()), game(gameVersion());
    std::printf("%s v%s (targeting Zuriredev Java %s)\n", name.c_str(), version.c_str(), game.c_str());

    return 0;
}

}  // namespace drovik
