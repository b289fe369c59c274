// The session's sounds: the one entry point that fades positioned sounds with the distance from
// the eye, holds the pitch in range and logs on request; block sounds by sound group; the
// player's steps, swimming and splashes; the fizz of water meeting lava.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "client/app/core/log.h"
#include "client/data/block_registry.h"
#include "client/session/game_session.h"
#include "client/session/session_rules.h"
#include "client/ui/screen_services.h"

namespace drovik {

namespace {

bool soundLogSet() {
    static const bool set = std::getenv("DROVIK_SOUND_LOG") != nullptr;
    return set;
}

// The volume of a swimming stroke or splash from a motion: vertical speed counts fully, the
// horizontal one at a fifth of its square.
float waterSoundVolume(double mx, double my, double mz, double scale) {
    return float(std::min(1.0, std::sqrt(mx * mx * 0.2 + my * my + mz * mz * 0.2) * scale));
}

}  // namespace

bool GameSession::playSound(const std::string& name, int category, float volume, float pitch, const double* position) {
    // 1. Fading with the distance from the eye.
    if (position) {
        const double ex = player.position.x - position[0];
        const double ey = player.position.y + double(player.eyeHeight) - position[1];
        const double ez = player.position.z - position[2];
        const double d = std::sqrt(ex * ex + ey * ey + ez * ez);
        const double r = double(std::max(volume, 1.0f)) * 16.0;
        if (d >= r) return false;
        volume = float(double(volume) * (1.0 - std::max(d - 1.0, 0.0) / (r - 1.0)));
    }
    // 2, 3.
    pitch = std::clamp(pitch, 0.5f, 2.0f);
    if (soundLogSet()) log::logMessage("sound %s volume %.2f pitch %.2f\n", name.c_str(), double(volume), double(pitch));
    // 4. Nothing plays while there is no audio engine.
    if (!services.playSound) return false;
    services.playSound(name, category, volume, pitch);
    return true;
}

void GameSession::playBlockSound(Block state, const char* kind, float volume, float pitch, int category,
                                 const double* position) {
    const BlockType& block = blockRegistry->blockOf(state);
    if (block.soundType.empty()) return;
    playSound("block." + block.soundType + "." + kind, category, volume, pitch, position);
}

void GameSession::playFizz(int x, int y, int z) {
    const double at[3] = {x + 0.5, y + 0.5, z + 0.5};
    const float u1 = uniformDraw(random);
    const float u2 = uniformDraw(random);
    playSound("block.lava.extinguish", 4, 0.5f, 2.6f + (u1 - u2) * 0.8f, at);
}

void GameSession::playStepSounds(bool sneakHeld) {
    const Entity& p = player;
    // 1. Flying, no-clip and sneaking on the ground are silent.
    if (p.flying || p.noClip || (p.onGround && sneakHeld)) return;
    // 2. The distance walked, in single precision.
    const double dx = p.position.x - p.previousPosition.x;
    const double dz = p.position.z - p.previousPosition.z;
    stepDistance += float(std::sqrt(dx * dx + dz * dz) * 0.6000000238418579);
    if (!(stepDistance > nextStepDistance)) return;
    // 3. The block stepped on.
    const int bx = int(std::floor(p.position.x));
    const int by = int(std::floor(p.position.y - 0.2));
    const int bz = int(std::floor(p.position.z));
    const World& world = worldRenderer.world;
    const BlockRegistry& blocks = *blockRegistry;
    Block below = world.getBlock(bx, by, bz);
    if (blocks.stateInfo(below).flags & BlockStateFlag::Air) return;
    auto swim = [&] {
        const float v = waterSoundVolume(p.motion.x, p.motion.y, p.motion.z, 0.4);
        const float u1 = uniformDraw(random);
        const float u2 = uniformDraw(random);
        playSound("entity.player.swim", 7, v, 1.0f + (u1 - u2) * 0.4f);
    };
    const bool steps = (p.onGround || (p.pose == Pose::Crouching && p.position.y == p.previousPosition.y)) && !p.swimming;
    if (steps) {
        nextStepDistance = float(int64_t(stepDistance)) + 1.0f;
        if (p.inWater) {
            swim();
            const BlockType& b = blocks.blockOf(below);
            playBlockSound(below, "step", b.soundVolume * 0.05f, b.soundPitch * 0.8f, 7);
            return;
        }
        // Snow layers and moss carpets at the feet sound instead of the block under them.
        const Block feet = world.getBlock(bx, by + 1, bz);
        if (!(blocks.stateInfo(feet).flags & BlockStateFlag::Air)) {
            const std::string& name = blocks.blockOf(feet).name;
            if (name == "snow" || name == "moss_carpet" || name == "pale_moss_carpet") below = feet;
        }
        const BlockType& b = blocks.blockOf(below);
        playBlockSound(below, "step", b.soundVolume * 0.15f, b.soundPitch, 7);
    } else if (p.inWater) {
        nextStepDistance = float(int64_t(stepDistance)) + 1.0f;
        swim();
    }
}

void GameSession::playSplash(double mx, double my, double mz) {
    const float v = waterSoundVolume(mx, my, mz, 0.2);
    const float u1 = uniformDraw(random);
    const float u2 = uniformDraw(random);
    playSound(v < 0.25f ? "entity.player.splash" : "entity.player.splash.high_speed", 7, v, 1.0f + (u1 - u2) * 0.4f);
}

}  // namespace drovik
