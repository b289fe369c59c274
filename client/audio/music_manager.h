#pragma once
// When background music plays: one track at a time from the situation's event (menu, game,
// creative), with a random pause between tracks, counted in game ticks of wall-clock time.
#include <cstdint>
#include <functional>
#include <random>
#include <string>

namespace drovik {

class SoundPlayer;
struct GameOptions;

class MusicManager {
public:
    enum Situation : int32_t { Menu = 0, Game = 1, Creative = 2 };

    MusicManager(SoundPlayer& player, const GameOptions& options, uint32_t seed);

    // The frame's duration in ticks (milliseconds / 50); at most 20 ticks run per call.
    void update(float ticks);
    void setSituation(int situation);
    // A new pause (after a music frequency change); returns it.
    int rollDelay();
    int randomDelay();
    void startTrack();
    void tickOnce();

    int delay() const { return delay_; }
    bool playing() const { return playing_; }
    int tracksStarted() const { return tracksStarted_; }
    int situation() const { return situation_; }
    float tickAccumulator() const { return tickAccumulator_; }

    // Called with the track's sound path when a track starts audibly.
    std::function<void(const std::string&)> onTrackStarted;

private:
    int cap() const;
    int frequency() const;

    SoundPlayer* player_;
    const GameOptions* options_;
    std::mt19937 random_;
    float tickAccumulator_ = 0;
    int32_t delay_ = 100;
    bool playing_ = false;
    int32_t tracksStarted_ = 0;
    int32_t situation_ = Menu;
};

}  // namespace drovik
