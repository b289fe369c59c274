// The music manager's tick rule.
#include "client/audio/music_manager.h"

#include <algorithm>
#include <cstdio>
#include <limits>

#include "client/app/core/game_options.h"
#include "client/app/core/log.h"
#include "client/audio/audio_engine.h"
#include "client/audio/sound_player.h"

namespace drovik {

// Player and options are kept as pointers, so both must outlive the manager. The frequency is read
// from the options at each use, so a change takes effect without a call here.
MusicManager::MusicManager(SoundPlayer& player, const GameOptions& options, uint32_t seed)
    : player_(&player), options_(&options), random_(seed) {}

int MusicManager::frequency() const { return options_->musicFrequency; }

int MusicManager::cap() const {
    if (situation_ == Menu) return 600;
    return frequency() == 1 ? 6000 : 24000;
}

// Frequency 2 is tested before the menu, so its fixed 100 ticks (5 s) apply there too.
int MusicManager::randomDelay() {
    if (frequency() == 2) return 100;
    auto draw = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random_); };
    if (situation_ == Menu) return draw(20, 600);
    if (frequency() == 1) return draw(1200, 6000);
    return draw(12000, 24000);
}

int MusicManager::rollDelay() {
    delay_ = randomDelay();
    return delay_;
}

void MusicManager::tickOnce() {
    if (!playing_) {
        // Capping before counting lets a newly shortened limit cut a pause already under way:
        // 20,000 ticks left become 5999 once the frequency is 1.
        delay_ = std::min(delay_, cap()) - 1;
        if (delay_ <= 0) startTrack();
    } else if (player_->engine().hasMusic()) {
        delay_ = std::min(delay_, cap());
    } else {
        playing_ = false;
        int d = std::min(delay_, randomDelay());
        if (situation_ == Menu) d = std::min(d, 600);
        else if (frequency() == 1) d = std::min(d, 6000);
        // The tick that notices the track's end already counts towards the pause.
        delay_ = d - 1;
        if (delay_ <= 0) startTrack();
    }
}

void MusicManager::update(float ticks) {
    tickAccumulator_ += ticks;
    // Written as a negation so that NaN returns here as well.
    if (!(tickAccumulator_ >= 1)) return;
    int ran = 0;
    while (tickAccumulator_ >= 1 && ran < 20) {
        tickAccumulator_ -= 1;
        tickOnce();
        ++ran;
    }
    // After a long stall the rest is dropped: 50 ticks run 20 and forget 30.
    if (ran == 20) tickAccumulator_ = 0;
}

void MusicManager::startTrack() {
    static const char* const events[] = {"music.menu", "music.game", "music.creative"};
    const char* event = situation_ == Menu ? events[0] : situation_ == Creative ? events[2] : events[1];
    const int status = player_->playMusic(event);
    // Set even when the start failed, so that the next tick without music draws a new pause
    // instead of retrying at once.
    playing_ = true;
    if (status != 2) ++tracksStarted_;
    const char* how = status == 0 ? "started" : status == 1 ? "started silently" : "could not start";
    log::logMessage("music: %s (%s)\n", player_->musicName().c_str(), how);
    std::fflush(stdout);
    if (status == 0 && onTrackStarted) onTrackStarted(player_->musicName());
    // The largest value leaves the next pause to the minimums in tickOnce.
    delay_ = std::numeric_limits<int32_t>::max();
}

void MusicManager::setSituation(int situation) {
    // Without this, repeating the same situation would stop the track and restart the pause.
    if (situation == situation_) return;
    situation_ = situation;
    player_->stopMusic();
    playing_ = false;
    delay_ = 100;
}

}  // namespace drovik
