#pragma once
// The fixed name tables that say how each particle type's options and each data component's
// value are laid out on the wire, and the id-keyed tables a server connection derives from the
// data folder's registries.json.
#include <filesystem>
#include <string>
#include <vector>

#include "client/net/item_payload.h"

namespace drovik::net {

// The option kind (0 to 9) of a particle type; "zuriredev:" may stand before the name. 0 for a
// name outside the table (and for any other namespace).
int particleKindOf(const std::string& name);
// The value kind (1 to 41) of a data component; 0 for a name outside the table.
int componentKindOf(const std::string& name);

// What a connection needs of registries.json to step over item and particle data.
struct RegistryTables {
    ComponentKinds componentKinds;
    ParticleKinds particleKinds;
    // Sound event names by protocol id (empty where no entry has the id).
    std::vector<std::string> soundEventNames;
};

// Reads the data folder's registries.json. Entries with a negative protocol id are left out. False
// with `error` set when the file cannot be read or is not JSON.
bool loadRegistryTables(const std::filesystem::path& dataFolder, RegistryTables& out, std::string& error);

}  // namespace drovik::net
