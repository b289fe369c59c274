#pragma once
// The network ids of entity types and menus, read from the "protocol_id" numbers of the data
// folder's registries.json, and the motion of the projectiles the client moves itself. Nothing is
// kept: every call reads the file anew.
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace drovik {

struct ProjectileMotion {
    float gravity = 0.0f;  // taken from the vertical velocity each tick, after the drag
    float drag = 1.0f;     // factor on the whole velocity each tick
};

// The protocol id of an entity type by its full name ("zuriredev:player"); -1 when unknown.
int entityTypeId(const std::filesystem::path& dataFolder, const char* fullName);
// Protocol id to bare entity name, for the names the entity renderer draws (`rendererEntityIds`,
// in its table order), the hanging entities and the thrown projectiles. The entity renderer lives
// above this library, so its caller hands its list in.
std::map<int, std::string> loadEntityTypeIds(const std::filesystem::path& dataFolder,
                                             const std::vector<std::string>& rendererEntityIds);
// Menu names (without "zuriredev:") indexed by protocol id; empty texts where no menu has an id.
std::vector<std::string> loadMenuTypeIds(const std::filesystem::path& dataFolder);
// The projectiles' motion by protocol id.
std::map<int, ProjectileMotion> loadProjectileTypeIds(const std::filesystem::path& dataFolder);

// One client-side tick of a projectile: move by the velocity, then apply drag, then gravity.
void stepProjectile(const ProjectileMotion& motion, double position[3], double velocity[3]);

}  // namespace drovik
