#pragma once
// The record of client-wide services that every screen and the game session are built with:
// the client fills it once at start-up and destroys it at shutdown. Main thread only.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "client/resources/language.h"
#include "client/ui/screen.h"

namespace drovik {

namespace jvm {
class ModHost;
}

class Font;
class GameSession;
struct ScreenServices;
class MusicManager;
class Panorama;
class PackRepository;
class SoundPlayer;
struct GameOptions;

// Makes a screen over a navigator and the services; empty where that screen does not exist.
using ScreenMaker = std::function<std::unique_ptr<Screen>(ScreenNavigator&, ScreenServices&)>;

// The screens the in-game and pause screens open that live above the menu screens' library or
// come with later parts; the client fills those it has. An empty maker opens nothing: its key
// goes on to the game, its button is drawn inactive.
struct ScreenMakers {
    ScreenMaker inventory;     // the inventory key outside creative
    ScreenMaker creative;      // the inventory key in creative
    ScreenMaker modScreen;     // a mod opened its screen
};

// The client-wide services a screen or the game session reaches. The objects behind the plain
// pointers belong to the run and outlive every screen; the record owns its strings, paths, list
// and functions. (The mod host joins it with its subsystem.)
struct ScreenServices {
    const Language* language = nullptr;
    Font* font = nullptr;
    Panorama* panorama = nullptr;
    GameOptions* options = nullptr;
    // The sound player and the music manager (the sound options screen, the game session).
    SoundPlayer* soundPlayer = nullptr;
    MusicManager* musicManager = nullptr;
    // The client's pack list; the pack screen rescans it.
    PackRepository* packs = nullptr;
    std::filesystem::path gameDir;
    // The largest GUI scale for the framebuffer the main loop saw last.
    std::function<int()> maxGuiScale;
    std::function<std::vector<std::string>()> videoModes;
    std::vector<LanguageInfo> languages;
    // The running game session; null while none runs.
    GameSession* session = nullptr;
    // Requests: open the local world in this folder of the saves; end the session and show the
    // title screen; join the server at "host" or "host:port".
    std::function<void(const std::string&)> openWorld;
    std::function<void()> returnToTitle;
    std::string playerName = "Player";
    std::string playerUuid;
    std::string accessToken;
    std::function<void(const std::string&)> joinServer;
    // Asks for the options' packs and language to be loaded; the main loop applies them in a
    // later frame. Empty where no reloader runs.
    std::function<void()> applyResourcePacks;
    std::filesystem::path modsDir;
    // The mod host; null without mods (DROVIK_NO_MODS, or its start failed).
    std::shared_ptr<jvm::ModHost> modHost;
    // Pushes the client's own record (text width and translation) into the mods, so that none
    // keeps a callback into a session that ended. Empty without mods.
    std::function<void()> restoreModState;
    // Plays a sound event (such as "block.stone.break") in a sound category (0 master, 1 music,
    // 2 record, 3 weather, 4 block, 5 hostile, 6 neutral, 7 player, 8 ambient, 9 voice, 10 ui)
    // at a volume and a pitch, both already final. Empty while there is no audio engine: callers
    // then play nothing.
    std::function<void(const std::string& event, int category, float volume, float pitch)> playSound;
    ScreenMakers screenMakers;
};

}  // namespace drovik
