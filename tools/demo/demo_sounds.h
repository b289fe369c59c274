#pragma once
// The demo tree's sounds, synthesised here and encoded as Ogg Vorbis: the button click, a track
// for each of the menu, the game and creative play, the eight previews of the sound options, and
// the "sounds.json" that names them.
#include <string>
#include <utility>
#include <vector>

namespace drovik::demo {

// (path below the assets folder, file bytes): "zuriredev/sounds.json" and
// "zuriredev/sounds/<path>.ogg" for every sound it names.
std::vector<std::pair<std::string, std::string>> demoSoundFiles();

}  // namespace drovik::demo
