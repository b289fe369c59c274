/*
 * Completes the demo tree with its pack description, its English and German language files and the
 * pack's icon. writeDemoLanguage makes each file's full contents in memory and hands them to
 * writeIfChanged, which writes only when the file is missing or its bytes differ. The English file
 * is read back and filled up, so the code that writes the rest of that file has to run first; the
 * German one is made anew from the tables here each time. A file that cannot be written turns the
 * end result to false but does not stop the files after it.
 */
#include "tools/demo/demo_language.h"

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "client/app/core/image.h"
#include "tests/kit/kit_textures.h"
#include "tools/demo/demo_containers.h"
#include "tools/demo/demo_options.h"
#include "tools/demo/demo_servers.h"

namespace drovik::demo {

namespace {

namespace fs = std::filesystem;
using nlohmann::ordered_json;

// The texts the pack list needs, in English and German.
struct Text {
    const char* key;
    // Read for kPackTexts and kWorldTexts. In kMenuTexts it only shows what the German translates:
    // englishTexts does not go through that table, as those texts are expected in the file
    // already.
    const char* english;
    // Has to be UTF-8, as dump throws on bytes that are not, so the source must be saved and
    // compiled as such. Each %s in the English has its match in the German; a text changed on one
    // side needs the same marks on the other.
    const char* german;
};

// Goes into both language files, so an entry needs both texts. New keys are added to the files in
// the order they have here, which ordered_json keeps.
const Text kPackTexts[] = {
    {"resourcePack.vanilla.name", "Default", "Standard"},
    {"resourcePack.vanilla.description", "The demo look of Drovik", "Das Demo-Aussehen von Drovik"},
    {"resourcePack.high_contrast.name", "High Contrast", "Hoher Kontrast"},
    {"resourcePack.programmer_art.name", "Programmer Art", "Programmierer-Grafik"},
    {"pack.nameAndSource", "%s (%s)", "%s (%s)"},
    {"pack.source.builtin", "built-in", "integriert"},
    {"options.language", "Language...", "Sprache..."},
    // The pack and language screens, the pause and death screens.
    {"resourcePack.title", "Select Resource Packs", "Ressourcenpakete auswählen"},
    {"pack.dropInfo", "Drag and drop files into this window to add packs", "Dateien in dieses Fenster ziehen, um Pakete hinzuzufügen"},
    {"gui.packSelection.search", "Search...", "Suchen..."},
    {"pack.openFolder", "Open Pack Folder", "Paketordner öffnen"},
    {"pack.available.title", "Available", "Verfügbar"},
    {"pack.selected.title", "Selected", "Ausgewählt"},
    {"pack.incompatible", "Incompatible", "Inkompatibel"},
    {"pack.incompatible.old", "(Made for an older version)", "(Für eine ältere Version erstellt)"},
    {"pack.incompatible.new", "(Made for a newer version)", "(Für eine neuere Version erstellt)"},
    {"pack.incompatible.unknown", "(Unknown version)", "(Unbekannte Version)"},
    {"options.language.title", "Language", "Sprache"},
    {"options.languageAccuracyWarning", "(Translations may not be 100% accurate)", "(Übersetzungen sind eventuell nicht 100% genau)"},
    {"gui.language.search", "Search...", "Suchen..."},
    {"options.font", "Font Settings...", "Schriftarteinstellungen..."},
    {"menu.game", "Game Menu", "Spielmenü"},
    {"menu.returnToGame", "Back to Game", "Zurück zum Spiel"},
    {"menu.returnToMenu", "Save and Quit to Title", "Speichern und zurück zum Titelbildschirm"},
    {"gui.advancements", "Advancements", "Fortschritte"},
    {"gui.stats", "Statistics", "Statistiken"},
    {"options.worldOptions.button", "World Options...", "Weltoptionen..."},
    {"deathScreen.title", "You Died!", "Du bist gestorben!"},
    {"deathScreen.score", "Score", "Punkte"},
    {"deathScreen.respawn", "Respawn", "Wiederbeleben"},
    {"deathScreen.titleScreen", "Title Screen", "Titelbildschirm"},
    {"debug.gamemodes.select_next", "%s Next", "%s Weiter"},
    {"stat.generalButton", "General", "Allgemein"},
    {"stat.itemsButton", "Items", "Gegenstände"},
    {"stat.mobsButton", "Mobs", "Kreaturen"},
    {"stat.zuriredev.play_time", "Time Played", "Gespielte Zeit"},
    {"stat.zuriredev.jump", "Jumps", "Sprünge"},
    {"stat.zuriredev.walk_one_cm", "Distance Walked", "Gelaufene Strecke"},
    {"stat.zuriredev.total_world_time", "Time with World Open", "Zeit mit geöffneter Welt"},
    {"stat.zuriredev.time_since_death", "Time Since Last Death", "Zeit seit dem letzten Tod"},
    {"stat.zuriredev.deaths", "Number of Deaths", "Anzahl der Tode"},
    {"stat.zuriredev.mob_kills", "Mob Kills", "Getötete Kreaturen"},
    {"stat.zuriredev.damage_dealt", "Damage Dealt", "Verursachter Schaden"},
    {"stat.zuriredev.damage_taken", "Damage Taken", "Erlittener Schaden"},
    {"stat.zuriredev.sprint_one_cm", "Distance Sprinted", "Gesprintete Strecke"},
    {"stat.zuriredev.crouch_one_cm", "Distance Crouched", "Geschlichene Strecke"},
    {"stat.zuriredev.swim_one_cm", "Distance Swum", "Geschwommene Strecke"},
    {"stat.zuriredev.walk_under_water_one_cm", "Distance Walked under Water", "Unter Wasser gelaufene Strecke"},
    {"stat.zuriredev.fall_one_cm", "Distance Fallen", "Gefallene Strecke"},
    {"stat.zuriredev.climb_one_cm", "Distance Climbed", "Geklettere Strecke"},
    {"stat.zuriredev.fly_one_cm", "Distance Flown", "Geflogene Strecke"},
    {"advancements.empty", "There doesn't seem to be anything here...", "Hier scheint nichts zu sein ..."},
    {"advancements.sad_label", ":(", ":("},
};

// German for the texts the rest of the demo tree writes in English.
const Text kMenuTexts[] = {
    {"language.name", "English", "Deutsch"},
    {"language.region", "United States", "Deutschland"},
    {"language.code", "en_us", "de_de"},
    {"menu.singleplayer", "Singleplayer", "Einzelspieler"},
    {"menu.multiplayer", "Multiplayer", "Mehrspieler"},
    {"menu.options", "Options...", "Optionen..."},
    {"menu.quit", "Quit Game", "Spiel beenden"},
    {"menu.online", "Online Play", "Online spielen"},
    {"options.on", "ON", "AN"},
    {"options.off", "OFF", "AUS"},
    {"options.generic_value", "%s: %s", "%s: %s"},
    {"gui.done", "Done", "Fertig"},
    {"gui.cancel", "Cancel", "Abbrechen"},
    {"gui.back", "Back", "Zurück"},
    {"gui.yes", "Yes", "Ja"},
    {"gui.no", "No", "Nein"},
    {"screenshot.success", "Saved screenshot as %s", "Bildschirmfoto gespeichert als %s"},
    {"screenshot.failure", "Couldn't save screenshot: %s", "Bildschirmfoto konnte nicht gespeichert werden: %s"},
    {"connect.failed", "Failed to connect to the server", "Verbindung zum Server fehlgeschlagen"},
    {"disconnect.lost", "Connection Lost", "Verbindung verloren"},
};

// The world list and the world creation screen.
const Text kWorldTexts[] = {
    {"selectWorld.title", "Select World", "Welt auswählen"},
    {"gui.selectWorld.search", "Search for worlds", "Nach Welten suchen"},
    {"selectWorld.select", "Play Selected World", "Ausgewählte Welt spielen"},
    {"selectWorld.create", "Create New World", "Neue Welt erstellen"},
    {"selectWorld.edit", "Edit", "Bearbeiten"},
    {"selectWorld.delete", "Delete", "Löschen"},
    {"selectWorld.recreate", "Re-Create", "Neu erstellen"},
    {"selectWorld.loading_list", "Loading the world list", "Weltliste wird geladen"},
    {"selectWorld.deleteQuestion", "Delete this world?", "Diese Welt löschen?"},
    {"selectWorld.deleteWarning", "'%s' will be gone for good!", "„%s“ ist dann für immer weg!"},
    {"selectWorld.deleteButton", "Delete", "Löschen"},
    {"selectWorld.newWorld", "New World", "Neue Welt"},
    {"selectWorld.enterName", "World Name", "Name der Welt"},
    {"selectWorld.targetFolder", "Saved in the folder: %s", "Gespeichert im Ordner: %s"},
    {"selectWorld.gameMode", "Game Mode", "Spielmodus"},
    {"selectWorld.gameMode.survival", "Survival", "Überleben"},
    {"selectWorld.gameMode.survival.info", "Gather, build and stay alive.", "Sammeln, bauen, überleben."},
    {"selectWorld.gameMode.hardcore", "Hardcore", "Hardcore"},
    {"selectWorld.gameMode.hardcore.info", "Survival at the hardest difficulty, with one life.",
     "Überleben auf der schwersten Stufe, mit einem Leben."},
    {"selectWorld.gameMode.creative", "Creative", "Kreativ"},
    {"selectWorld.gameMode.creative.info", "Build freely, fly, and never run out of blocks.",
     "Frei bauen, fliegen, unendlich viele Blöcke."},
    {"options.difficulty", "Difficulty", "Schwierigkeit"},
    {"options.difficulty.peaceful.info", "No hostile mobs.", "Keine feindlichen Kreaturen."},
    {"options.difficulty.easy.info", "Hostile mobs deal less damage.", "Feindliche Kreaturen richten weniger Schaden an."},
    {"options.difficulty.normal.info", "Hostile mobs deal their usual damage.", "Feindliche Kreaturen richten normalen Schaden an."},
    {"options.difficulty.hard.info", "Hostile mobs deal more damage.", "Feindliche Kreaturen richten mehr Schaden an."},
    {"selectWorld.allowCommands", "Allow Commands", "Befehle erlauben"},
    {"selectWorld.allowCommands.info", "Commands such as /gamemode and /time.", "Befehle wie /gamemode und /time."},
    {"selectWorld.mapType", "World Type", "Welttyp"},
    {"generator.zuriredev.normal", "Default", "Standard"},
    {"generator.zuriredev.flat", "Superflat", "Flachland"},
    {"generator.zuriredev.large_biomes", "Large Biomes", "Große Biome"},
    {"generator.zuriredev.amplified", "Amplified", "Zerklüftet"},
    {"generator.zuriredev.single_biome_surface", "Single Biome", "Ein Biom"},
    {"generator.zuriredev.amplified.info", "Tall mountains: needs a fast computer.", "Hohe Berge: braucht einen schnellen Rechner."},
    {"selectWorld.customizeType", "Customize", "Anpassen"},
    {"selectWorld.enterSeed", "Seed for the world generator", "Startwert für den Weltgenerator"},
    {"selectWorld.seedInfo", "Leave empty for a random seed", "Leer lassen für einen zufälligen Startwert"},
    {"selectWorld.mapFeatures", "Generate Structures", "Bauwerke erzeugen"},
    {"selectWorld.mapFeatures.info", "Villages, shipwrecks and more.", "Dörfer, Schiffswracks und mehr."},
    {"selectWorld.bonusItems", "Bonus Chest", "Bonustruhe"},
    {"selectWorld.gameRules", "Game Rules", "Spielregeln"},
    {"selectWorld.experiments", "Experiments", "Experimente"},
    {"selectWorld.dataPacks", "Data Packs", "Datenpakete"},
    {"createWorld.tab.game.title", "Game", "Spiel"},
    {"createWorld.tab.world.title", "World", "Welt"},
    {"createWorld.tab.more.title", "More", "Weiteres"},
    {"gameMode.hardcore", "Hardcore Mode", "Hardcore-Modus"},
    {"gameMode.survival", "Survival Mode", "Überlebensmodus"},
    {"gameMode.creative", "Creative Mode", "Kreativmodus"},
    {"gameMode.adventure", "Adventure Mode", "Abenteuermodus"},
    {"gameMode.spectator", "Spectator Mode", "Zuschauermodus"},
    {"options.difficulty.peaceful", "Peaceful", "Friedlich"},
    {"options.difficulty.easy", "Easy", "Einfach"},
    {"options.difficulty.normal", "Normal", "Normal"},
    {"options.difficulty.hard", "Hard", "Schwer"},
    {"selectWorld.commands", "Commands", "Befehle"},
    {"selectWorld.experimental", "Experimental", "Experimentell"},
    {"selectWorld.version", "Version:", "Version:"},
    {"selectWorld.versionUnknown", "unknown", "unbekannt"},
    {"selectWorld.locked", "Open in another running program", "In einem anderen laufenden Programm geöffnet"},
    {"selectWorld.conversion", "Must be converted first", "Muss erst umgewandelt werden"},
    {"selectWorld.incompatible.info", "Incompatible version: %s", "Inkompatible Version: %s"},
    {"selectWorld.upgrade_and_play", "Upgrade and Play", "Aktualisieren und spielen"},
    {"recover_world.warning", "The world's summary could not be read", "Die Zusammenfassung der Welt ist unlesbar"},
    {"recover_world.button", "Try to Recover", "Wiederherstellen"},
    {"symlink_warning.title", "The world folder holds a symbolic link", "Der Weltordner enthält einen symbolischen Link"},
    {"symlink_warning.more_info", "More Information", "Mehr erfahren"},
};

// The English texts of the chat's commands and their errors (the demo chat answers in words).
const std::pair<const char*, const char*> kCommandTexts[] = {
    {"command.unknown.command", "Unknown or incomplete command, see below for error"},
    {"command.unknown.argument", "Incorrect argument for command"},
    {"command.context.here", "<--[HERE]"},
    {"argument.entity.notfound.player", "No player was found"},
    {"argument.entity.notfound.entity", "No entity was found"},
    {"commands.fill.toobig", "Too many blocks in the specified area (maximum %s, specified %s)"},
    {"commands.fill.failed", "No blocks were filled"},
    {"commands.fill.success", "Successfully filled %s block(s)"},
    {"commands.give.failed.toomanyitems", "Can't give more than %s of %s"},
    {"commands.give.success.single", "Gave %s %s to %s"},
    {"commands.setblock.failed", "Could not set the block"},
    {"commands.setblock.success", "Changed the block at %s, %s, %s"},
    {"commands.clear.failed.single", "No items were found on player %s"},
    {"commands.clear.test.single", "Found %s matching item(s) on player %s"},
    {"commands.clear.success.single", "Removed %s item(s) from player %s"},
    {"commands.item.target.no_such_slot", "The target does not have slot %s"},
    {"commands.item.entity.set.success.single", "Replaced a slot on %s with %s"},
    {"commands.kill.success.single", "Killed %s"},
    {"commands.kill.success.multiple", "Killed %s entities"},
    {"commands.summon.success", "Summoned new %s"},
    {"commands.summon.invalidPosition", "Invalid position for summon"},
    {"commands.teleport.invalidPosition", "Invalid position for teleport"},
    {"commands.teleport.success.location.single", "Teleported %s to %s, %s, %s"},
    {"commands.setworldspawn.success", "Set the world spawn point to %s, %s, %s [%s]"},
    {"commands.spawnpoint.success.single", "Set spawn point to %s, %s, %s [%s] in %s for %s"},
    {"commands.message.display.outgoing", "You whisper to %s: %s"},
    {"commands.message.display.incoming", "%s whispers to you: %s"},
    {"chat.type.announcement", "[%s] %s"},
    {"chat.type.emote", "* %s %s"},
    {"entity.zuriredev.item", "Item"},
    {"argument.pos.outofworld", "That position is out of this world!"},
    {"argument.pos.unloaded", "That position is not loaded"},
    {"gameMode.survival", "Survival Mode"},
    {"gameMode.creative", "Creative Mode"},
    {"gameMode.adventure", "Adventure Mode"},
    {"gameMode.spectator", "Spectator Mode"},
    {"options.difficulty.peaceful", "Peaceful"},
    {"options.difficulty.easy", "Easy"},
    {"options.difficulty.normal", "Normal"},
    {"options.difficulty.hard", "Hard"},
    {"commands.defaultgamemode.success", "The default game mode is now %s"},
    {"commands.seed.success", "Seed: %s"},
    {"commands.list.players", "There are %s of a max of %s players online: %s"},
    {"commands.save.success", "Saved the game"},
    {"commands.help.failed", "Unknown command or insufficient permissions"},
    {"commands.difficulty.success", "The difficulty has been set to %s"},
    {"commands.difficulty.query", "The difficulty is %s"},
    {"commands.experience.query.levels", "%s has %s experience levels"},
    {"commands.experience.query.points", "%s has %s experience points"},
    {"commands.experience.set.points.invalid", "Cannot set experience points above the maximum points for the player's current level"},
    {"commands.experience.set.levels.success.single", "Set %s experience levels on %s"},
    {"commands.experience.set.points.success.single", "Set %s experience points on %s"},
    {"commands.experience.add.levels.success.single", "Gave %s experience levels to %s"},
    {"commands.experience.add.points.success.single", "Gave %s experience points to %s"},
    {"commands.time.set", "Set the time to %s"},
    {"commands.time.query", "The time is %s"},
    {"commands.time.query.gametime", "The game time is %s"},
    {"commands.time.query.timeline", "The time of %s is %s"},
    {"commands.time.query.timeline.repetitions", "%s has repeated %s times"},
    {"commands.time.pause", "Paused the clock %s"},
    {"commands.time.pause.already_paused", "The clock %s is already paused"},
    {"commands.time.pause.already_running", "The clock %s is already running"},
    {"commands.time.resume", "Resumed the clock %s"},
    {"commands.time.rate", "The clock %s now runs at the rate %s"},
    {"commands.time.rate.already_same", "The clock %s already runs at the rate %s"},
    {"commands.time.no_time_marker_found", "No time marker %s was found for the clock %s"},
    {"commands.gamemode.success.self", "Set own game mode to %s"},
    {"commands.gamerule.query", "Gamerule %s is currently set to: %s"},
    {"commands.gamerule.set", "Gamerule %s is now set to: %s"},
    {"multiplayer.downloadingTerrain", "Loading terrain..."},
    {"chat.type.advancement.task", "%s has made the advancement %s"},
    // The titles of the data folder's advancements (the kit's), which the chat announces.
    {"advancements.story.root.title", "Getting Started"},
    {"advancements.story.mine_stone.title", "Stone Age"},
    {"advancements.story.a/z.title", "From A to Z"},
    {"advancements.story.b.title", "Onward"},
    {"advancements.story.orphan.title", "A Lost Chapter"},
    {"advancements.nether.root.title", "Into the Heat"},
    {"advancements.nether.both_items.title", "Full Hands"},
    {"advancements.nether.anywhere.title", "Elsewhere"},
    {"advancements.end.root.title", "The Far End"},
    {"advancements.adventure.kill_a_mob.title", "First Hunt"},
    {"advancements.adventure.secret.title", "A Secret"},
    {"advancements.husbandry.root.title", "Harvest"},
    {"advancements.husbandry.empty_group.title", "Nothing Needed"},
    {"advancements.other.ignored.title", "Set Aside"},
};

// Gives an empty string both for an empty file and for one that cannot be opened, so a caller who
// has to tell them apart must ask the file system. Binary mode keeps line ends as they are on
// disk, which the byte comparison in writeIfChanged relies on.
std::string readWhole(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return in ? std::string(std::istreambuf_iterator<char>(in), {}) : std::string();
}

// Puts the contents in place through a temporary file and a rename, so that a run cut short while
// writing leaves the old file whole. True means the file holds the contents, whether or not it had
// to be written; an unchanged file keeps its time stamp, so tools that go by it see no change.
bool writeIfChanged(const fs::path& file, const std::string& contents) {
    std::error_code error;
    // The result is not looked at: if the folder could not be made, the stream below fails to open
    // and the flush test reports it. The error_code forms are used so that a failed step comes
    // back as false and not as an exception.
    fs::create_directories(file.parent_path(), error);
    // exists is asked first because readWhole gives an empty string for a missing file, which
    // would pass for a match if the contents were empty too.
    if (fs::exists(file, error) && readWhole(file) == contents) return true;
    fs::path temporary = file;
    // Added after the whole name, as in en_us.json.tmp, and in the same folder, so the rename
    // stays within one file system.
    temporary += ".tmp";
    {
        // The stream lives in a block of its own so that it is closed before the rename; Windows
        // can refuse to rename a file that is still open.
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
        // Forces the buffered bytes out, so a full disk is noticed here and not in the destructor,
        // which would say nothing. It also catches a failed open, as the stream's fail bit stays
        // set. On this path the target file has not been touched.
        if (!out.flush()) return false;
    }
    // Replaces an existing target. The call sets error anew, so the return value speaks only of
    // the rename and not of the folder step above.
    fs::rename(temporary, file, error);
    return !error;
}

// The language codes have to match the file names under zuriredev/lang, en_us.json and de_de.json.
// A further language therefore needs an entry here and a file of its own written in
// writeDemoLanguage. Each brace list of name and value pairs becomes a JSON object.
std::string packMetadata() {
    ordered_json meta;
    meta["pack"]["pack_format"] = 97;
    meta["pack"]["description"] = "Drovik's own demo assets";
    meta["language"]["de_de"] = {{"name", "Deutsch"}, {"region", "Deutschland"}, {"bidirectional", false}};
    meta["language"]["en_us"] = {{"name", "English"}, {"region", "United States"}, {"bidirectional", false}};
    return meta.dump(2) + "\n";
}

// The English file as the rest of the demo tree wrote it, with the pack-list and command texts
// added.
std::string englishTexts(const fs::path& file) {
    // With exceptions off, a missing, empty or broken file parses to a discarded value, which is
    // not an object. The next line then starts from an empty one, so the result holds just the
    // texts added below. A readable file keeps its own keys in their order.
    ordered_json texts = ordered_json::parse(readWhole(file), nullptr, false);
    if (!texts.is_object()) texts = ordered_json::object();
    // A key that is there already wins, here and in the loops below. So a run over its own output
    // adds nothing and gives the same bytes, which writeIfChanged then skips. It also means that
    // an English text changed in a table does not reach an en_us.json that already holds the key
    // until that file is made anew.
    for (const Text& text : kPackTexts)
        if (!texts.contains(text.key)) texts[text.key] = text.english;
    // Some keys stand both in this table and in kWorldTexts, such as gameMode.survival and
    // options.difficulty.hard. The first loop to add a key settles its text, so this one does it
    // for them; the two tables agree on the wording, and an edit has to change both.
    for (const auto& [key, english] : kCommandTexts)
        if (!texts.contains(key)) texts[key] = english;
    for (const Text& text : kWorldTexts)
        if (!texts.contains(text.key)) texts[text.key] = text.english;
    // The server, option and container texts come from other parts of the demo as pairs of key and
    // English text. They have no German column, and germanTexts does not take them up. Coming
    // after the tables, they fill only keys that are still absent.
    for (const auto& [key, english] : demoServerTexts())
        if (!texts.contains(key)) texts[key] = english;
    for (const auto& [key, english] : demoOptionTexts())
        if (!texts.contains(key)) texts[key] = english;
    for (const auto& [key, english] : demoContainerTexts())
        if (!texts.contains(key)) texts[key] = english;
    return texts.dump(2) + "\n";
}

// Starts from nothing and does not read the old file, so a text edited or removed in the tables is
// edited or removed in de_de.json at the next run. Plain assignment would let the last of two
// equal keys win, the reverse of englishTexts. The command texts are in English only and are left
// out here.
std::string germanTexts() {
    ordered_json texts = ordered_json::object();
    for (const Text& text : kMenuTexts) texts[text.key] = text.german;
    for (const Text& text : kPackTexts) texts[text.key] = text.german;
    for (const Text& text : kWorldTexts) texts[text.key] = text.german;
    return texts.dump(2) + "\n";
}

// A 32 x 32 icon: a green hill under a blue sky, framed in dark grey.
std::string packIcon() {
    constexpr int size = 32;
    std::vector<uint8_t> pixels(size * size * 4);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            // Four bytes per pixel, row by row from the top: pixel (2, 1) starts at (1 * 32 + 2) *
            // 4 = 136, out of 4096 bytes in all.
            uint8_t* p = &pixels[(y * size + x) * 4];
            // The row where the hill begins, a parabola in whole numbers. Rows count downwards, so
            // the smallest value is the hilltop: x = 16 gives 20, x = 0 gives 20 + 256 / 40 = 26
            // and x = 31 gives 20 + 225 / 40 = 25.
            int hill = 20 + ((x - 16) * (x - 16)) / 40;
            bool frame = x == 0 || y == 0 || x == size - 1 || y == size - 1;
            uint8_t r = 96, g = 160, b = 232;
            // The frame is tested first, so it runs unbroken over sky and hill. The soil test has
            // to come before the grass test, as every soil row would pass both. Column 16 thus has
            // sky in rows 1 to 19, grass in 20 to 22 and soil in 23 to 30.
            if (frame) r = g = b = 48;
            else if (y >= hill + 3) r = 121, g = 85, b = 58;
            else if (y >= hill) r = 89, g = 166, b = 63;
            p[0] = r, p[1] = g, p[2] = b, p[3] = 255;
        }
    }
    return kit::pngBytes(Image{size, size, std::move(pixels)});
}

}  // namespace

// assetsRoot is the folder that gets pack.mcmeta and holds zuriredev; missing folders are made on
// the way. The result is true only if all four files are in place.
bool writeDemoLanguage(const fs::path& assetsRoot) {
    const fs::path english = assetsRoot / "zuriredev/lang/en_us.json";
    bool ok = writeIfChanged(assetsRoot / "pack.mcmeta", packMetadata());
    // The write stands to the left of && ok, so each file is still tried after an earlier one
    // failed; turned round, the first failure would skip the rest. englishTexts has read the old
    // file before writeIfChanged replaces it, as arguments are worked out before the call.
    ok = writeIfChanged(english, englishTexts(english)) && ok;
    ok = writeIfChanged(assetsRoot / "zuriredev/lang/de_de.json", germanTexts()) && ok;
    // The icon lies beside the assets folder, not in it. parent_path drops only what follows the
    // last separator, so the root has to come without a trailing slash: demo/assets gives demo,
    // while demo/assets/ would give demo/assets.
    ok = writeIfChanged(assetsRoot.parent_path() / "pack.png", packIcon()) && ok;
    return ok;
}

}  // namespace drovik::demo
