// The kill command over 1,000 to 16,000 zombies (and 1,000 and 4,000 zombified piglins) round the
// player of a ready flat world, with the session's own mob hooks (death sounds, loot tossed out
// as item entities): the wall time of "/kill @e[type=<kind>]" against the removal it replaced
// (each chosen mob looked up by its id in the list, then again by the hurt), on the same mobs in
// one run, best of three of each. The old figure leaves out the feedback text that removal made
// for every mob, so it is the old cost's floor. Goal: linear in the mobs (the time a mob about
// the same at every count) for mobs that do not wake one another.
// Runs on the GL of $DISPLAY.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "client/entity/mobs.h"
#include "client/session/command_runner.h"
#include "tests/client/session/session_harness.h"

using namespace drovik;
using namespace drovik::sessiontest;

namespace {

using Clock = std::chrono::steady_clock;

// A fresh mob list (the level's seed, the session's hooks) with `count` zombies round the spawn.
void populate(GameSession& s, const std::string& kind, int count) {
    s.makeMobs();
    s.itemEntities.items().clear();
    for (int i = 0; i < count; ++i)
        s.mobs->spawn(kind, s.spawnX - 8 + i % 16, s.spawnY, s.spawnZ - 8 + (i / 16) % 16, false);
}

size_t dead(const GameSession& s) {
    size_t n = 0;
    for (const Mob& mob : s.mobs->mobs) n += !mob.alive();
    return n;
}

// The removal before: chosen in the list's order, then for each one a pass over the list to
// clear its invulnerability and the hurt's own search by id.
double oldRemoval(GameSession& s, const std::string& kind) {
    const auto t = Clock::now();
    Mobs& mobs = *s.mobs;
    std::vector<int32_t> chosen;
    for (const Mob& mob : mobs.mobs) {
        if (!(mob.health > 0)) continue;
        const std::string type = mob.definition ? mob.definition->id : "";
        if (type != kind) continue;
        chosen.push_back(mob.id);
    }
    const Vec3d& p = s.player.position;
    for (int32_t id : chosen) {
        for (Mob& mob : mobs.mobs)
            if (mob.id == id) mob.invulnerableTime = 0;
        mobs.hurt(id, 1000000.0f, p.x, p.z, 0.0f, false);
    }
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

double command(GameSession& s, const std::string& kind) {
    CommandRunner runner(s, std::string("kill"));
    runner.words = {"kill"};
    runner.options = {{"targets", "@e[type=" + kind + "]"}};
    const auto t = Clock::now();
    runner.execute();
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t).count();
    return ms;
}

std::string loadAverage() {
    std::ifstream in("/proc/loadavg");
    std::string one, five;
    in >> one >> five;
    return one + " " + five;
}

}  // namespace

int main() {
    try {
        BenchSession bench("bench_kill", "Flat", flatWorld(), 2);
        GameSession& s = bench.loaded();
        std::printf("kill of every mob of a kind, the session's mob hooks (load %s):\n", loadAverage().c_str());
        std::printf("  %-16s %6s %12s %12s %8s %14s %14s\n", "kind", "mobs", "old ms", "command ms", "old/new",
                    "old us a mob", "new us a mob");
        // Zombified piglins wake every other one near by at each hurt (a draw for each): that
        // part stays quadratic by the rule, in both.
        const std::pair<const char*, int> runs[] = {{"zombie", 1000},          {"zombie", 4000}, {"zombie", 16000},
                                                    {"zombified_piglin", 1000}, {"zombified_piglin", 4000}};
        for (const auto& [kind, count] : runs) {
            // The best of three of each, alternating, on a fresh list every time.
            double old = 1e300, now = 1e300;
            for (int round = 0; round < 3; ++round) {
                populate(s, kind, count);
                old = std::min(old, oldRemoval(s, kind));
                if (dead(s) != size_t(count)) throw std::runtime_error("the old removal left mobs alive");
                populate(s, kind, count);
                now = std::min(now, command(s, kind));
                if (dead(s) != size_t(count)) throw std::runtime_error("the command left mobs alive");
            }
            std::printf("  %-16s %6d %12.2f %12.2f %8.1f %14.2f %14.2f\n", kind, count, old, now, old / now,
                        old * 1e3 / count, now * 1e3 / count);
        }
        s.mobs->mobs.clear();
        s.itemEntities.items().clear();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_command_kill: %s\n", e.what());
        return 1;
    }
    return 0;
}
