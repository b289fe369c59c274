/*
 * Turns the process's arguments into a ClientOptions, or throws std::invalid_argument at the first
 * one it cannot use. parseOptions walks them left to right and asks for a field to write:
 * switches, then paths, then texts. Other names go to parseValued, which finds a reader in a
 * table, takes the next argument and lets the reader store it. Number readers signal trouble with
 * BadNumber, which parseValued words for the user. Scripted events pile up in lists in the order
 * given, while a single-value option keeps its last value. The help text is a separate table, so a
 * new option needs a row there too.
 */
#include "client/app/core/command_line.h"

#include <cmath>
#include <cctype>
#include <stdexcept>
#include <string>

namespace drovik {
namespace {

// Raises the error that ends parsing. It is not a BadNumber, so parseValued lets it through and a
// reader can word its own message. As it never returns, a failed check needs no else branch, and
// parseGameMode can end on it without a return value.
[[noreturn]] void fail(const std::string& message) { throw std::invalid_argument(message); }

// A number that cannot be read, lies beyond its type's range or (for the real types) is not
// finite; parseValued turns it into the option's own sentence.
struct BadNumber {};

// The unsigned 32-bit reading of "--seed": the standard conversion's rules (leading blanks, an
// optional sign, the longest run of digits) with a 32-bit range whatever the width of long; a
// minus sign wraps the magnitude modulo 2^32.
uint32_t toSeed(const std::string& text) {
    // The cast to unsigned char matters here and below: the character tests are undefined for
    // negative values, which a plain char can hold for bytes beyond ASCII.
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    bool negative = false;
    // Steps over one sign and remembers whether it was a minus. What follows must be a digit, so
    // "-", "+-5" and "- 5" are all refused by the next check.
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    if (i >= text.size() || !std::isdigit(static_cast<unsigned char>(text[i]))) throw BadNumber{};
    uint64_t magnitude = 0;
    bool tooLarge = false;
    // Stops at the first character that is not a digit, so "12abc" reads as 12.
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        magnitude = magnitude * 10 + static_cast<uint64_t>(text[i] - '0');
        // The largest magnitude carried into another round is 2^32, and 2^32 * 10 + 9 fits easily
        // in 64 bits, so the product cannot overflow however many digits follow. The flag records
        // that the limit was passed, since the stored magnitude no longer is the number typed.
        if (magnitude > 0xFFFFFFFFull) {
            tooLarge = true;
            magnitude = 0xFFFFFFFFull + 1;  // keeps the arithmetic bounded for long digit runs
        }
    }
    if (tooLarge) throw BadNumber{};
    uint32_t value = static_cast<uint32_t>(magnitude);
    // Unsigned subtraction wraps by definition: "-1" becomes 4294967295 and "-4294967295" becomes
    // 1. The range check came before this, on the magnitude, so "-4294967296" is refused just like
    // "4294967296".
    return negative ? static_cast<uint32_t>(0u - value) : value;
}

// The standard conversions (leading blanks, the longest number at the start), each failure a
// BadNumber.
template <class Convert>
auto convert(Convert&& read) -> decltype(read()) {
    try {
        // Only a standard conversion runs inside this try, so the broad catch below cannot swallow
        // a message raised by fail().
        return read();
    } catch (const std::logic_error&) {  // std::invalid_argument and std::out_of_range
        throw BadNumber{};
    }
}
int32_t toInt(const std::string& text) {
    // Base ten with the rest of the text ignored: "12px" gives 12. Empty text or text without a
    // leading number throws, and so does a value outside the range of int, such as 3000000000.
    return convert([&] { return std::stoi(text); });
}
int64_t toLong(const std::string& text) {
    // Reads 64 bits where toInt reads 32, so "--time" accepts 3000000000. A minus sign is kept as
    // a negative number, unlike in toSeed.
    return convert([&] { return static_cast<int64_t>(std::stoll(text)); });
}
double toDouble(const std::string& text) {
    const double v = convert([&] { return std::stod(text); });
    // std::stod accepts the words "inf" and "nan" without throwing, so they have to be turned away
    // here. A number too large for a double, such as 1e999, has already failed inside convert.
    if (!std::isfinite(v)) throw BadNumber{};
    return v;
}
float toFloat(const std::string& text) {
    // Reads straight to float rather than narrowing a double, so 1e39, which a double could hold,
    // is reported as out of range instead of turning into infinity.
    const float v = convert([&] { return std::stof(text); });
    if (!std::isfinite(v)) throw BadNumber{};
    return v;
}

// Splits at every comma from the left; the value must have at least `count` fields, of which
// only the first `count` are kept.
std::vector<std::string> leadingFields(const std::string& value, size_t count) {
    std::vector<std::string> fields;
    size_t start = 0;
    // With a count of 4, "20,18,5,0.5,9" fills four fields and leaves the loop before looking at
    // the 9. An empty field is kept as an empty string, which the number readers then reject.
    while (fields.size() < count) {
        size_t comma = value.find(',', start);
        // The last field has no comma after it: take the rest and stop. This may be the field that
        // completes the count or may leave the list short, which the check after the loop decides.
        if (comma == std::string::npos) {
            fields.push_back(value.substr(start));
            break;
        }
        fields.push_back(value.substr(start, comma - start));
        start = comma + 1;
    }
    // An empty list is the sign of failure that callers test for, so a short list must not be
    // handed back as it is: they index up to count - 1 without looking at the size.
    if (fields.size() < count) fields.clear();
    return fields;
}

// The three marks of "X,Y,DY@S" and "X,Y,B@S": the first comma, the next comma after it and the
// first "@" from the start. The four parts lie between them.
struct ThreeMarks {
    // The pieces are raw text, possibly empty; the caller chooses the number type for each. The
    // third is read as a real number for a scroll and as an integer for a button.
    std::string first, second, third, seconds;
};

std::optional<ThreeMarks> splitThreeMarks(const std::string& value) {
    size_t c1 = value.find(',');
    if (c1 == std::string::npos) return std::nullopt;
    size_t c2 = value.find(',', c1 + 1);
    size_t at = value.find('@');
    if (c2 == std::string::npos || at == std::string::npos) return std::nullopt;
    ThreeMarks parts;
    parts.first = value.substr(0, c1);
    parts.second = value.substr(c1 + 1, c2 - c1 - 1);
    // An "@" before the second comma leaves the third part running to the end of the value.
    parts.third = value.substr(c2 + 1, at > c2 ? at - c2 - 1 : std::string::npos);
    parts.seconds = value.substr(at + 1);
    return parts;
}

// The pieces of a pointer position with a time, still as text, shared by "--move" and "--click".
struct TwoMarks {
    std::string x, y, seconds;
};

// "X,Y@S" with the "@" after the comma.
std::optional<TwoMarks> splitPointAt(const std::string& value) {
    size_t comma = value.find(',');
    size_t at = value.find('@');
    // The order check also protects the length worked out below: with the "@" before the comma, at
    // - comma - 1 would wrap to a huge unsigned value. For "5,6@2" the marks are at 1 and 3, so y
    // is the single character from 2.
    if (comma == std::string::npos || at == std::string::npos || at < comma) return std::nullopt;
    return TwoMarks{value.substr(0, comma), value.substr(comma + 1, at - comma - 1), value.substr(at + 1)};
}

void parseSize(const std::string& value, ClientOptions& options) {
    // The first lower-case "x" divides the value, so "854x480" gives 854 and 480, and "854X480" is
    // refused. With nothing on one side, as in "x480", the empty piece fails in toInt and ends in
    // the same sentence about the form.
    size_t x = value.find('x');
    if (x == std::string::npos) fail("--size expects WxH, got " + value);
    int32_t width = toInt(value.substr(0, x));
    int32_t height = toInt(value.substr(x + 1));
    // A size that reads well but is zero or negative gets its own message, as "expects WxH" would
    // not tell the user what is wrong.
    if (width < 1 || height < 1) fail("--size must be positive");
    options.windowWidth = width;
    options.windowHeight = height;
}

void parseMouse(const std::string& value, ClientOptions& options) {
    size_t comma = value.find(',');
    if (comma == std::string::npos) fail("--mouse expects X,Y");
    PointerPosition position;
    // The y part is everything after the first comma. As a conversion stops at the first character
    // it cannot use, "3,4,5" puts the pointer at 3,4.
    position.y = toDouble(value.substr(comma + 1));
    position.x = toDouble(value.substr(0, comma));
    options.mouse = position;
}

void parseCamera(const std::string& value, ClientOptions& options) {
    std::vector<std::string> f = leadingFields(value, 5);
    if (f.empty()) fail("--cam expects X,Y,Z,YAW,PITCH, got " + value);
    CameraPose pose;
    pose.x = toDouble(f[0]);
    pose.y = toDouble(f[1]);
    pose.z = toDouble(f[2]);
    pose.yaw = toDouble(f[3]);
    pose.pitch = toDouble(f[4]);
    // A view is five numbers: "nan" or "inf" place no camera.
    for (double v : {pose.x, pose.y, pose.z, pose.yaw, pose.pitch})
        if (!std::isfinite(v)) fail("--cam expects X,Y,Z,YAW,PITCH, got " + value);
    options.camera = pose;
}

void parseVitals(const std::string& value, ClientOptions& options) {
    std::vector<std::string> f = leadingFields(value, 4);
    if (f.empty()) fail("--vitals expects HEALTH,FOOD,LEVEL,PROGRESS, got " + value);
    VitalsOverride vitals;
    // Order is all that tells the four apart: "20,18,5,0.5" is health 20, food 18, level 5 and a
    // progress of one half.
    vitals.health = toFloat(f[0]);
    vitals.food = toFloat(f[1]);
    vitals.level = toFloat(f[2]);
    vitals.progress = toFloat(f[3]);
    options.vitals = vitals;
}

void parsePacks(const std::string& value, ClientOptions& options) {
    // The last "@" marks the time, so an id may itself contain one.
    size_t at = value.rfind('@');
    if (at == std::string::npos) fail("--packs expects IDS@SECONDS, got " + value);
    ScheduledPacks packs;
    std::string ids = value.substr(0, at);
    size_t start = 0;
    // The bound is inclusive so that empty text still gets one pass. Each pass jumps past a comma
    // or past the end; after the last id start becomes size + 1, which ends the loop.
    while (start <= ids.size()) {
        size_t comma = ids.find(',', start);
        if (comma == std::string::npos) comma = ids.size();
        // Empty entries are dropped, so "a,,b@5" selects "a" and "b", and "@5" schedules an empty
        // selection.
        if (comma > start) packs.ids.push_back(ids.substr(start, comma - start));
        start = comma + 1;
    }
    packs.atSeconds = toDouble(value.substr(at + 1));
    options.packSelections.push_back(std::move(packs));
}

void parseTypedText(const std::string& value, ClientOptions& options) {
    // Searching from the end leaves the text free to contain "@": "me@home@2" types "me@home" at 2
    // seconds. The text may also be empty.
    size_t at = value.rfind('@');
    if (at == std::string::npos) fail("--type expects TEXT@SECONDS, got " + value);
    ScriptedText text;
    text.text = value.substr(0, at);
    text.atSeconds = toDouble(value.substr(at + 1));
    options.typedTexts.push_back(std::move(text));
}

void parseKey(const std::string& value, ClientOptions& options) {
    size_t at = value.find('@');
    if (at == std::string::npos) fail("--key expects CODE@SECONDS, got " + value);
    ScriptedKey key;
    key.key = toInt(value.substr(0, at));
    std::string rest = value.substr(at + 1);
    // An optional last character narrows the event: "340@1+" clears release and leaves the key
    // down, "340@2-" clears press and lets it go. With neither, both flags keep the defaults of
    // ScriptedKey.
    if (!rest.empty() && rest.back() == '+') {
        key.release = false;
        rest.pop_back();
    } else if (!rest.empty() && rest.back() == '-') {
        key.press = false;
        rest.pop_back();
    }
    key.atSeconds = toDouble(rest);
    options.keyEvents.push_back(key);
}

void parseRenderDistance(const std::string& value, ClientOptions& options) {
    size_t at = value.find('@');
    if (at == std::string::npos) fail("--render-distance expects N@SECONDS, got " + value);
    ScheduledRenderDistance change;
    change.chunks = toInt(value.substr(0, at));
    change.atSeconds = toDouble(value.substr(at + 1));
    // Appended, so repeated options build up a list of changes. It stays in command-line order and
    // is not sorted by time here.
    options.renderDistanceChanges.push_back(change);
}

void parseScroll(const std::string& value, ClientOptions& options) {
    std::optional<ThreeMarks> parts = splitThreeMarks(value);
    // The checks on the marks come first because the parts are dereferenced right after. A number
    // that fails to read is left to parseValued, whose form for this option says the same.
    if (!parts) fail("--scroll expects X,Y,DY@SECONDS, got " + value);
    ScriptedScroll scroll;
    scroll.x = toDouble(parts->first);
    scroll.y = toDouble(parts->second);
    scroll.dy = toDouble(parts->third);
    scroll.atSeconds = toDouble(parts->seconds);
    options.scrolls.push_back(scroll);
}

// Shared by "--press" and "--release", which differ only in `down`. The option's name is passed in
// because it opens the error message, and a Reader does not receive it.
void parseButton(const std::string& name, const std::string& value, bool down, ClientOptions& options) {
    std::optional<ThreeMarks> parts = splitThreeMarks(value);
    if (!parts) fail(name + " expects X,Y,BUTTON@SECONDS, got " + value);
    ScriptedPointer pointer;
    pointer.x = toDouble(parts->first);
    pointer.y = toDouble(parts->second);
    pointer.button = toInt(parts->third);
    pointer.atSeconds = toDouble(parts->seconds);
    pointer.down = down;
    options.pointerEvents.push_back(pointer);
}

void parseMove(const std::string& value, ClientOptions& options) {
    std::optional<TwoMarks> parts = splitPointAt(value);
    if (!parts) fail("--move expects X,Y@SECONDS, got " + value);
    ScriptedPointer pointer;
    pointer.x = toDouble(parts->x);
    pointer.y = toDouble(parts->y);
    pointer.atSeconds = toDouble(parts->seconds);
    // Moves go into the same list as presses and releases, which keeps their relative order. The
    // -1 is none of the buttons 0, 1 and 2 that the help text names, and so marks an event without
    // a button.
    pointer.button = -1;
    pointer.down = true;
    options.pointerEvents.push_back(pointer);
}

void parseClick(const std::string& value, ClientOptions& options) {
    std::optional<TwoMarks> parts = splitPointAt(value);
    if (!parts) fail("--click expects X,Y@SECONDS, got " + value);
    ScriptedClick click;
    click.x = toDouble(parts->x);
    click.y = toDouble(parts->y);
    click.atSeconds = toDouble(parts->seconds);
    // Clicks have a list of their own, so their order relative to "--press", "--release" and
    // "--move" on the command line is not kept; only the times relate them.
    options.clicks.push_back(click);
}

// Maps the exact lower-case word to the number kept in the options. Other spellings, including the
// numbers themselves, are refused.
int32_t parseGameMode(const std::string& value) {
    if (value == "survival") return 0;
    if (value == "creative") return 1;
    if (value == "adventure") return 2;
    if (value == "spectator") return 3;
    fail("--gamemode expects survival, creative, adventure or spectator, got " + value);
}

void parseGraphicsApiOption(const std::string& value, ClientOptions& options) {
    // The names are compared exactly, and the options stay untouched unless one of them matches.
    if (value == "opengl") options.graphicsApi = GraphicsApi::OpenGL;
    else if (value == "vulkan") options.graphicsApi = GraphicsApi::Vulkan;
    else fail("--graphics-api expects opengl or vulkan");
}

// Finds the flag that a switch turns on, as a pointer into `o` for the caller to set, or null when
// the name is not a switch. Names listed here take no value, so the argument after one is read as
// the next option.
bool* switchField(const std::string& name, ClientOptions& o) {
    if (name == "--help" || name == "-h") return &o.help;
    if (name == "--borderless") return &o.borderless;
    if (name == "--background") return &o.background;
    if (name == "--java-edition") return &o.javaEditionBadge;
    if (name == "--music-toast") return &o.musicToast;
    if (name == "--mute") return &o.mute;
    if (name == "--audio") return &o.audio;
    if (name == "--audio-test") return &o.audioTest;
    if (name == "--audio-devices") return &o.audioDevices;
    if (name == "--audit-lighting") return &o.auditLighting;
    if (name == "--capture-loading") return &o.captureLoading;
    if (name == "--capture-far-terrain") return &o.captureFarTerrain;
    if (name == "--mem-report") return &o.memReport;
    if (name == "--new-world") return &o.newWorld;
    if (name == "--cheats") return &o.cheats;
    if (name == "--shift") return &o.shiftHeld;
    return nullptr;
}

// Finds the path option called `name`, or null. The pointer leads into `o` and is good only as
// long as that object lives; nothing is written here.
std::optional<std::filesystem::path>* pathField(const std::string& name, ClientOptions& o) {
    if (name == "--assets") return &o.assetsDir;
    if (name == "--data") return &o.dataDir;
    if (name == "--game-dir") return &o.gameDir;
    if (name == "--mods-dir") return &o.modsDir;
    if (name == "--capture") return &o.capturePath;
    if (name == "--compare-vanilla") return &o.compareVanilla;
    return nullptr;
}

// The counterpart of pathField for options kept as plain text. Their values are stored unchecked,
// so a malformed address or id is not noticed during parsing.
std::optional<std::string>* textField(const std::string& name, ClientOptions& o) {
    if (name == "--language") return &o.language;
    if (name == "--username") return &o.username;
    if (name == "--uuid") return &o.uuid;
    if (name == "--connect") return &o.connectAddress;
    if (name == "--play") return &o.playWorld;
    return nullptr;
}

using Reader = void (*)(const std::string&, ClientOptions&);
// An option with a value, its reader and, for one that reads numbers, what its value must be: a
// number it cannot use ends in "<option> expects <form>, got <value>".
struct ValuedOption {
    // Also the start of the error message, so it must be spelled exactly as the user types it,
    // dashes included.
    const char* name;
    Reader read;
    // May be null only when the reader cannot throw BadNumber, as with "--give" or "--gamemode".
    // parseValued appends it to a string without a test, so a reader that uses one of the number
    // conversions needs a form here.
    const char* form;
};

// The valued option called `name` (beyond the path and text fields), or null.
const ValuedOption* findValued(std::string_view name) {
    // Static, because callers receive a pointer into the table. The lambdas capture nothing, which
    // is what lets them convert to the plain function pointer in Reader; those too short for a
    // function of their own are written in place.
    static const ValuedOption readers[] = {
        {"--give", [](const std::string& v, ClientOptions& o) { o.giveItems.push_back(v); }, nullptr},
        {"--edit", [](const std::string& v, ClientOptions& o) { o.edits.push_back(v); }, nullptr},
        {"--capture-after", [](const std::string& v, ClientOptions& o) { o.captureAfter = toDouble(v); }, "SECONDS"},
        {"--hold-loading", [](const std::string& v, ClientOptions& o) { o.holdLoading = toDouble(v); }, "SECONDS"},
        {"--bench", [](const std::string& v, ClientOptions& o) { o.benchSeconds = toDouble(v); }, "SECONDS"},
        {"--drop-from", [](const std::string& v, ClientOptions& o) { o.dropFrom = toDouble(v); }, "BLOCKS"},
        {"--seed", [](const std::string& v, ClientOptions& o) { o.seed = toSeed(v); }, "a number below 2^32"},
        {"--time", [](const std::string& v, ClientOptions& o) { o.timeOfDay = toLong(v); }, "TICKS"},
        {"--gamemode", [](const std::string& v, ClientOptions& o) { o.gameMode = parseGameMode(v); }, nullptr},
        {"--graphics-api", parseGraphicsApiOption, nullptr},
        {"--size", parseSize, "WxH"},
        {"--mouse", parseMouse, "X,Y"},
        {"--cam", parseCamera, "X,Y,Z,YAW,PITCH"},
        {"--vitals", parseVitals, "HEALTH,FOOD,LEVEL,PROGRESS"},
        {"--packs", parsePacks, "IDS@SECONDS"},
        {"--type", parseTypedText, "TEXT@SECONDS"},
        {"--key", parseKey, "CODE@SECONDS"},
        {"--render-distance", parseRenderDistance, "N@SECONDS"},
        {"--scroll", parseScroll, "X,Y,DY@SECONDS"},
        {"--press", [](const std::string& v, ClientOptions& o) { parseButton("--press", v, true, o); },
         "X,Y,BUTTON@SECONDS"},
        {"--release", [](const std::string& v, ClientOptions& o) { parseButton("--release", v, false, o); },
         "X,Y,BUTTON@SECONDS"},
        {"--move", parseMove, "X,Y@SECONDS"},
        {"--click", parseClick, "X,Y@SECONDS"},
    };
    for (const ValuedOption& option : readers)
        if (name == option.name) return &option;
    return nullptr;
}

// The options with a value; false when `name` is none of them. `take` moves onto the value and
// returns it.
template <class TakeValue>
bool parseValued(const std::string& name, TakeValue&& take, ClientOptions& o) {
    // The lookup comes before take(), so an unknown name consumes no argument and parseOptions can
    // report it as unknown rather than as missing a value.
    const ValuedOption* option = findValued(name);
    if (!option) return false;
    const std::string value = take();
    try {
        option->read(value, o);
    } catch (const BadNumber&) {
        // For "--seed abc" this gives "--seed expects a number below 2^32, got abc".
        fail(std::string(option->name) + " expects " + option->form + ", got " + value);
    }
    return true;
}

// One line of the help text. A long description is split by hand into several rows, as nothing
// wraps it.
struct UsageRow {
    const char* option;  // null: a continuation line of the previous description
    const char* description;
};

std::string buildUsageText() {
    // Has to outlive `rows`, which keeps only a pointer to its characters.
    const std::string editionLine = "Keep the original \"JAVA EDITION\" title badge (default: " +
                                    std::string(kEditionBadgeText) + ")";
    const UsageRow rows[] = {
        {"--assets <dir>", "Unpacked game assets (the folder that contains 'zuriredev/')."},
        {nullptr, "Default: $DROVIK_ASSETS_DIR, then the newest quorvel-launcher 26.3 assets (development)."},
        {"--size <W>x<H>", "Initial window size (default 854x480)"},
        {"--capture <file.png>", "Save one frame as a PNG and exit"},
        {"--capture-after <s>", "Seconds to run before capturing (default 4)"},
        {"--hold-loading <s>", "Keep the \"Loading terrain...\" screen up for at least this many seconds (for screenshots)"},
        {"--capture-loading", "With --play: capture without waiting for the world to be ready (the loading screen)"},
        {"--capture-far-terrain", "With --play: capture once the far terrain has built every tile it draws"},
        {"--audit-lighting", "Mesh every block beside stone pillars, report which are not smooth-lit, and exit"},
        {"--seed <n>", "Fix the random splash text"},
        {"--mouse <X>,<Y>", "Pretend the cursor is at this window position (for captures)"},
        {"--audio-test", "Decode and play a click and a music track, report, and exit"},
        {"--audio-devices", "List the output devices, switch to each one silently, report, and exit"},
        {"--language <code>", "Start in this language (e.g. de_de, fr_fr, ja_jp)"},
        {"--borderless", "No title bar or frame; the top edge of the window moves it (F11 still toggles fullscreen)"},
        {"--data <dir>", "The folder with Drovik's data tables (registries.json, gameplay-facts.json, ...) and the game's data/;"},
        {nullptr, "by default the folder that holds the assets folder"},
        {"--username <name>", "The player's name (shown in chat); the launcher passes the account's"},
        {"--uuid <id>", "The player's account id"},
        {"--game-dir <dir>", "The .zuriredev folder to use (its resourcepacks/ folder lists the packs)"},
        {"--mods-dir <dir>", "The folder the mods are loaded from and the Mods screen lists (Drovik's own mods folder by default)"},
        {"--packs <ids>@<s>", "Select resource packs (comma-separated ids, lowest priority first, e.g."},
        {nullptr, "high_contrast or file/MyPack.zip) after <s> seconds, as the packs screen would"},
        {"--background", "Hidden, unfocused window (implied by --capture): never pops up over other apps"},
        {"--graphics-api <api>", "opengl or vulkan, for this run (instead of the Graphics API setting; OpenGL is used when Vulkan cannot be)"},
        {"--mem-report", "Print the process's RAM use after each loading step"},
        {"--play <folder>", "Open this world of <game dir>/saves right away"},
        {"--cam X,Y,Z,YAW,PITCH", "Put the player there and let them fly (for screenshots)"},
        {"--bench <seconds>", "Fly a fixed path, print frame times and memory, and exit (needs --play)"},
        {"--music-toast", "Show the \"now playing\" toast when a track starts (game default: off)"},
        {"--mute", "Do not output any sound"},
        {"--audio", "Output sound even with --capture (captures are silent by default)"},
        {"--java-edition", editionLine.c_str()},
        {"--scroll <X>,<Y>,<DY>@<s>", "Inject a mouse-wheel turn (DY > 0 = up) at that position"},
        {"--type <text>@<s>", "Inject typed characters"},
        {"--key <code>@<s>", "Inject a key press (GLFW code, e.g. 256 = Escape)"},
        {"--press <X>,<Y>,<B>@<s>", "Press mouse button B (0 left, 1 right, 2 middle) at that window position"},
        {"--release <X>,<Y>,<B>@<s>", "Release it (repeatable; with --press, for scripted drags and right clicks)"},
        {"--move <X>,<Y>@<s>", "Move the pointer there (repeatable)"},
        {"--shift", "Treat shift as held (a shift-click)"},
        {"--give <item>[:<n>]", "Put items in the inventory once a world is open (repeatable)"},
        {"--gamemode <mode>", "survival, creative, adventure or spectator, whatever the world says"},
        {"--cheats", "allow commands whatever the world says"},
        {"--connect <host[:port]>", "join a server at start-up; --username <name> says who as; one that checks accounts also needs the launcher's DROVIK_GAME_TOKEN (and --uuid)"},
        {"--drop-from <blocks>", "Lift the player that far once the world is ready and let them fall (to test fall damage)"},
        {"--vitals <h>,<f>,<l>,<p>", "What the survival bars show: health (20 = full), food (20), level, progress 0..1 (for screenshots)"},
        {"--time <ticks>", "The time of day once the world is ready (0 sunrise, 6000 noon, 18000 midnight); the clock stops there (for screenshots)"},
        {"--click <X>,<Y>@<s>", "Inject a left click at that window position after <s> seconds"},
        {nullptr, "(repeatable; for scripted tests)"},
        {"--help", "Show this message"},
    };
    // These columns reach past the description column and keep a fixed gap instead.
    const std::pair<std::string_view, size_t> fixedGaps[] = {
        {"--scroll <X>,<Y>,<DY>@<s>", 2},
        {"--press <X>,<Y>,<B>@<s>", 3},
        {"--release <X>,<Y>,<B>@<s>", 1},
        {"--vitals <h>,<f>,<l>,<p>", 2},
    };
    constexpr size_t descriptionColumn = 26;  // descriptions begin at the 27th character

    std::string text = "Usage: Drovik [options]\n";
    for (const UsageRow& row : rows) {
        std::string line;
        if (!row.option) {
            line.assign(descriptionColumn, ' ');
        } else {
            line = "  ";
            line += row.option;
            size_t gap = 0;
            for (const auto& [option, blanks] : fixedGaps)
                if (option == row.option) gap = blanks;
            // Zero stands for "no fixed gap". Otherwise the line is padded to the column: "
            // --assets <dir>" is 16 characters and gets 10 blanks. An option that reaches the
            // column or passes it still gets one blank. fixedGaps is matched on the whole option
            // text, so rewording such a row means changing its entry there too.
            if (gap == 0) gap = line.size() < descriptionColumn ? descriptionColumn - line.size() : 1;
            line.append(gap, ' ');
        }
        line += row.description;
        text += line;
        text += '\n';
    }
    return text;
}

}  // namespace

// Advances the caller's index onto the value, so the loop in parseOptions continues after it. The
// next argument is taken whatever it looks like, which lets a value begin with a minus. When there
// is none, the index stays on the option so that the message can name it.
std::string nextOptionValue(int& index, int argc, const char* const* argv) {
    if (index + 1 >= argc) throw std::invalid_argument(std::string("missing value for ") + argv[index]);
    ++index;
    return argv[index];
}

bool optionTakesValue(std::string_view name) {
    // The field lookups need an object to point into; this one serves only for the null test and
    // is dropped on return. The result is false for switches and for unknown names alike.
    ClientOptions scratch;
    const std::string text(name);
    return pathField(text, scratch) || textField(text, scratch) || findValued(name);
}

// Argument 0 is the program's name and is skipped. A failure throws, so the caller gets either
// complete options or none. "--help" only sets its flag: the arguments after it are still read and
// can still fail.
ClientOptions parseOptions(int argc, const char* const* argv) {
    ClientOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string name = argv[i];
        if (bool* field = switchField(name, options)) {
            *field = true;
        } else if (auto* path = pathField(name, options)) {
            *path = std::filesystem::path(nextOptionValue(i, argc, argv));
        } else if (auto* text = textField(name, options)) {
            *text = nextOptionValue(i, argc, argv);
        } else if (!parseValued(name, [&] { return nextOptionValue(i, argc, argv); }, options)) {
            fail("unknown option " + name);
        }
    }
    // The flight benchmark flies a local world: without one it would never start nor end.
    if (options.benchSeconds && !options.playWorld) fail("--bench needs --play");
    return options;
}

const std::string& usageText() {
    // Built on the first call and kept until the process ends, so the returned reference stays
    // valid and later calls cost nothing.
    static const std::string text = buildUsageText();
    return text;
}

}  // namespace drovik
