// The bodies of net/drovik/Host, the mod API class through which a mod reads the game's state
// (from the Vm's host state), writes log and chat lines, asks for its screen and keys, and draws:
// 2D commands in GUI pixels (no pose applied) and world-space shapes. Host natives refuse quietly:
// a null String reads as empty, an empty callback gives a neutral answer, and what a bounded
// list cannot take is dropped.
#include "client/app/core/log.h"
#include "client/jvm/natives/host_natives.h"

#include <algorithm>
#include <memory>

namespace drovik::jvm {

// Connects static Java methods to the Vm: bodies read their arguments by position, then answer
// from the host state, call one of its callbacks, or append to the Vm's output, chat and drawing
// lists. installHostNatives is the entry point; it hands each group of natives a registrar that
// already knows the Java class to register under. Callbacks in the host state may be unset, so
// they are tested before each call. Drawing natives render nothing themselves: they record
// commands and shapes, asking first whether the list takes the size where text or vertices must be
// copied.
std::string stringArg(Vm&, Object* object) { return object ? object->text() : std::string(); }

Object* newStringArray(Vm& vm, std::vector<std::string> const& texts) {
    // The length is capped at the largest int32_t before the cast, which would otherwise turn a
    // huge size into a negative length.
    Object* array = vm.newArray('L', static_cast<int32_t>(std::min<size_t>(texts.size(), 0x7fffffff)));
    // The loop follows the array's own length, so the cap above also limits how many texts are
    // read.
    for (size_t i = 0; i < array->mutableElements().size(); ++i) array->mutableElements()[i] = Value::ofRef(vm.newString(texts[i]));
    return array;
}

namespace host {

// The id comes from the Vm, so callers pass only the two texts. With the id "demo", the format
// "[mod:%s] %s: %s\n" and the texts "warn" and "hi" give "[mod:demo] warn: hi" and a line end.
void logLine(Vm& vm, char const* format, std::string_view a, std::string_view b) {
    // Nothing here calls back into Java or the log's own formatting, so one buffer per thread serves.
    thread_local std::string text;
    // Clearing drops the previous line but normally keeps the storage, which is what makes the
    // buffer worth reusing.
    text.clear();
    // These are views into the caller's strings, not copies, so those strings must stay alive
    // until the line is built.
    std::string_view const parts[3] = {vm.modName, cutUtf8View(a, Vm::kQueuedLineBytes), cutUtf8View(b, Vm::kQueuedLineBytes)};
    size_t next = 0;
    for (char const* p = format; *p; ++p) {
        // Only the format is scanned for "%s"; a "%s" inside a mod's text is plain text. Looking
        // at p[1] is fine on the last character, since the terminating zero follows it. Past three
        // placeholders, a further "%s" is copied as it stands.
        if (p[0] == '%' && p[1] == 's' && next < 3) {
            appendLogLineText(text, parts[next++]);
            // Steps over the second character of the placeholder; the loop's own increment steps
            // over the first.
            ++p;
        } else if (p[0] == '%' && p[1] == '%') {
            text += '%';
            ++p;
        } else {
            text += *p;
        }
    }
    log::logText(text);
    // One very long line is not held by the thread for good.
    if (text.capacity() > 64 * 1024) std::string().swap(text);
}

}  // namespace host

namespace {

constexpr char const* kHost = "net/drovik/Host";

Value newText(Vm& vm, std::string text) { return Value::ofRef(vm.newString(std::move(text))); }

// Packs several numbers into one double[] so that a native can return them together. The position
// is the only label a value has, so the order in each caller is a contract with the Java side.
Value doubles(Vm& vm, std::initializer_list<double> values) {
    Object* array = vm.newArray('D', static_cast<int32_t>(values.size()));
    size_t i = 0;
    for (double v : values) array->mutableElements()[i++] = Value::ofDouble(v);
    return Value::ofRef(array);
}

// The text of a String argument without a copy (empty for null).
std::string const& argText(Value v) {
    // The function returns a reference, so the empty text needs static storage. For a non-null
    // argument the reference points into the String object and is good only while that object
    // keeps its text.
    static std::string const empty;
    return v.asRef() ? v.asRef()->text() : empty;
}

// Without a font callback each byte counts as 6 pixels, so "abcd" is 24 wide. The cap of
// 0x15555555 bytes keeps the product at 2147483646, just inside an int32_t.
int32_t textWidthOf(Vm& vm, std::string const& text) {
    if (vm.hostState.textWidth) return vm.hostState.textWidth(text);
    return static_cast<int32_t>(std::min<size_t>(text.size(), 0x15555555) * 6);
}

// A command of the kind over the four floats from argument `at` on.
DrawCommand rectangle(DrawKind kind, Value const* a, size_t at) {
    DrawCommand c;
    c.kind = kind;
    // The offset is 0 where the floats come first, as in drawFill, and 1 where a String or boolean
    // precedes them, as in drawTexture and scissor.
    c.x0 = a[at].asFloat();
    c.y0 = a[at + 1].asFloat();
    c.x1 = a[at + 2].asFloat();
    c.y1 = a[at + 3].asFloat();
    return c;
}

// Takes the 32 bits as they are, so the Java int -1 becomes 0xFFFFFFFF.
uint32_t colorOf(Value v) { return static_cast<uint32_t>(v.bits); }

// Registers the natives that answer from the host state, plus log. Values are read at the time of
// the call, so two calls can differ if the host has updated its state in between.
void stateNatives(Vm&, HostNativeRegistrar const& registerHostNative) {
    registerHostNative("gameDir", "()Ljava/lang/String;", [](Vm& vm, Value*) { return newText(vm, vm.hostState.gameDir); });
    registerHostNative("modsDir", "()Ljava/lang/String;", [](Vm& vm, Value*) { return newText(vm, vm.hostState.modsDir); });
    registerHostNative("loadedMods", "()[Ljava/lang/String;",
        [](Vm& vm, Value*) { return Value::ofRef(newStringArray(vm, vm.hostState.loadedMods)); });
    registerHostNative("log", "(ILjava/lang/String;)V", [](Vm& vm, Value* a) {
        static char const* const kWords[] = {"debug", "info", "warn", "error"};
        // Levels outside the table go to its nearest end: -1 is written as "debug" and 7 as
        // "error".
        char const* word = kWords[std::clamp(a[0].asInt(), 0, 3)];
        std::string const& text = argText(a[1]);
        std::string line = "[";
        line += word;
        line += "] ";
        // The text is cut before it is appended, so a huge String never makes a huge output line.
        // logLine cuts its own copy separately.
        line += cutUtf8View(text, Vm::kQueuedLineBytes);
        // A message goes to two places: the Vm's output, without the mod's id, and the client log,
        // with it.
        vm.appendOutput(std::move(line));
        host::logLine(vm, "[mod:%s] %s: %s\n", word, text);
        return Value{};
    });
    registerHostNative("translate", "(Ljava/lang/String;)Ljava/lang/String;", [](Vm& vm, Value* a) {
        std::string key = stringArg(vm, a[0].asRef());
        // Without a translator the key itself is returned, so a mod still has something to show.
        return newText(vm, vm.hostState.translate ? vm.hostState.translate(key) : key);
    });
    registerHostNative("textWidth", "(Ljava/lang/String;)I", [](Vm& vm, Value* a) { return Value::ofInt(textWidthOf(vm, argText(a[0]))); });
    registerHostNative("player", "()[D", [](Vm& vm, Value*) {
        HostState const& s = vm.hostState;
        // Nine values in fixed order: position, yaw, pitch, eye height, health, food, flags. The
        // last three are widened to double because the array has one element type.
        return doubles(vm, {s.playerX, s.playerY, s.playerZ, s.playerYaw, s.playerPitch, s.eyeHeight,
                            static_cast<double>(s.health), static_cast<double>(s.food), static_cast<double>(s.flags)});
    });
    registerHostNative("window", "()[D", [](Vm& vm, Value*) {
        HostState const& s = vm.hostState;
        // Eight values: GUI size, window size, GUI scale, mouse position and ticks. Adding one
        // anywhere but at the end would shift the positions Java reads.
        return doubles(vm, {static_cast<double>(s.guiWidth), static_cast<double>(s.guiHeight),
                            static_cast<double>(s.windowWidth), static_cast<double>(s.windowHeight),
                            static_cast<double>(s.guiScale), s.mouseX, s.mouseY, s.ticks});
    });
    registerHostNative("camera", "()[D", [](Vm& vm, Value*) {
        HostState const& s = vm.hostState;
        // Six values: the camera's position, yaw, pitch and field of view.
        return doubles(vm, {s.cameraX, s.cameraY, s.cameraZ, s.cameraYaw, s.cameraPitch, s.fov});
    });
    registerHostNative("dimension", "()Ljava/lang/String;", [](Vm& vm, Value*) { return newText(vm, vm.hostState.dimension); });
    registerHostNative("worldName", "()Ljava/lang/String;", [](Vm& vm, Value*) { return newText(vm, vm.hostState.worldName); });
    registerHostNative("worldKind", "()I", [](Vm& vm, Value*) { return Value::ofInt(vm.hostState.worldKind); });
    registerHostNative("playerName", "()Ljava/lang/String;", [](Vm& vm, Value*) { return newText(vm, vm.hostState.playerName); });
    registerHostNative("playerUuid", "()Ljava/lang/String;", [](Vm& vm, Value*) { return newText(vm, vm.hostState.playerUuid); });
    registerHostNative("blockAt", "(III)Ljava/lang/String;", [](Vm& vm, Value* a) {
        auto const& blockAt = vm.hostState.blockAt;
        // With no world lookup set, every position reads as air; blockFlags below answers 0 in the
        // same case.
        return newText(vm, blockAt ? blockAt(a[0].asInt(), a[1].asInt(), a[2].asInt()) : std::string("zuriredev:air"));
    });
    registerHostNative("blockFlags", "(III)I", [](Vm& vm, Value* a) {
        auto const& flags = vm.hostState.blockFlags;
        return Value::ofInt(flags ? flags(a[0].asInt(), a[1].asInt(), a[2].asInt()) : 0);
    });
}

void messageNatives(Vm&, HostNativeRegistrar const& registerHostNative) {
    registerHostNative("keyDown", "(I)Z", [](Vm& vm, Value* a) {
        // The callback is tested first, so an unset one reads as a key that is not down.
        return Value::ofBool(vm.hostState.keyDown && vm.hostState.keyDown(a[0].asInt()));
    });
    registerHostNative("chat", "(Ljava/lang/String;)V", [](Vm& vm, Value* a) {
        // Puts the line in the Vm's own queue and needs no callback, unlike sendChat below, which
        // hands its text to the host straight away.
        vm.queueChat(argText(a[0]));
        return Value{};
    });
    registerHostNative("overlay", "(Ljava/lang/String;)V", [](Vm& vm, Value* a) {
        vm.queueOverlay(argText(a[0]));
        return Value{};
    });
    registerHostNative("sendChat", "(Ljava/lang/String;)V", [](Vm& vm, Value* a) {
        // Without a callback the message is dropped and the mod gets no sign of it. sendCommand
        // behaves the same way.
        if (vm.hostState.sendChat) vm.hostState.sendChat(stringArg(vm, a[0].asRef()));
        return Value{};
    });
    registerHostNative("sendCommand", "(Ljava/lang/String;)V", [](Vm& vm, Value* a) {
        if (vm.hostState.sendCommand) vm.hostState.sendCommand(stringArg(vm, a[0].asRef()));
        return Value{};
    });
    registerHostNative("openScreen", "(ZLjava/lang/String;)V", [](Vm& vm, Value* a) {
        bool open = a[0].asInt() != 0;
        // Only the flag is changed here. The title is not stored; it appears just in the log line.
        vm.screenOpen = open;
        // logLine accepts only texts, so the boolean is passed as "1" or "0".
        host::logLine(vm, "[mod:%s] openScreen open=%s title='%s'\n", open ? "1" : "0", argText(a[1]));
        return Value{};
    });
    registerHostNative("consumeClick", "(Ljava/lang/String;)Z", [](Vm& vm, Value* a) {
        std::string name = stringArg(vm, a[0].asRef());
        // An unset callback and a key without a waiting click both answer false before the log
        // line, so a mod that polls each tick logs only the clicks it gets.
        if (!vm.hostState.consumeClick || !vm.hostState.consumeClick(name)) return Value::ofBool(false);
        host::logLine(vm, "[mod:%s] consumeClick('%s') -> %s\n", name, "true");
        return Value::ofBool(true);
    });
    registerHostNative("isDown", "(Ljava/lang/String;)Z", [](Vm& vm, Value* a) {
        return Value::ofBool(vm.hostState.isDown && vm.hostState.isDown(stringArg(vm, a[0].asRef())));
    });
}

// Registers the natives that record drawing. Commands are added in call order, with scissor
// changes in the same list as the rectangles and texts, while submit adds to a separate list of
// shapes.
void drawingNatives(Vm&, HostNativeRegistrar const& registerHostNative) {
    registerHostNative("drawFill", "(FFFFI)V", [](Vm& vm, Value* a) {
        DrawCommand c = rectangle(DrawKind::Fill, a, 0);
        c.color = colorOf(a[4]);
        vm.addDrawCommand(std::move(c));
        return Value{};
    });
    registerHostNative("drawGradient", "(FFFFII)V", [](Vm& vm, Value* a) {
        DrawCommand c = rectangle(DrawKind::Gradient, a, 0);
        c.color = colorOf(a[4]);
        c.color2 = colorOf(a[5]);
        vm.addDrawCommand(std::move(c));
        return Value{};
    });
    registerHostNative("drawText", "(Ljava/lang/String;FFIZZF)V", [](Vm& vm, Value* a) {
        std::string const& text = argText(a[0]);
        // Asked before the command is built, so a text the list will not take is never copied.
        if (!vm.drawListTakes(text.size())) return Value{};
        DrawCommand c;
        c.kind = DrawKind::Text;
        c.text = text;
        c.x0 = a[1].asFloat();
        c.y0 = a[2].asFloat();
        c.color = colorOf(a[3]);
        // A color with no alpha is made opaque: 0x00FF8800 becomes 0xFFFF8800, and 0 becomes
        // opaque black. Any non-zero alpha, such as 0x01FF8800, is kept. This applies to text
        // only; the other commands keep the color as given.
        if ((c.color & 0xFF000000u) == 0) c.color |= 0xFF000000u;
        c.shadow = a[4].asInt() != 0;
        c.centered = a[5].asInt() != 0;
        c.scale = a[6].asFloat();
        // A long centred String is measured once for all the frames that draw it.
        if (Object* string = a[0].asRef(); c.centered && text.size() > kMeasuredTextBytes && string->kind == kString) {
            // The measures hang on the String object, so drawing the same object again finds them,
            // while an equal but separate String starts its own. The pointer cannot be null here:
            // a null argument reads as empty text and fails the length test.
            std::shared_ptr<TextMeasures>& measures = string->extras().textMeasures;
            if (!measures) {
                measures = std::make_shared<TextMeasures>();
                // Set once, when the measures are first made, to the byte length of the text they
                // belong to.
                measures->bytes = text.size();
            }
            // The command shares ownership, so the measures outlive the String if the command is
            // still waiting.
            c.measures = measures;
        }
        vm.addDrawCommand(std::move(c));
        return Value{};
    });
    registerHostNative("drawTexture", "(Ljava/lang/String;FFFFFFFFIII)V", [](Vm& vm, Value* a) {
        std::string const& texture = argText(a[0]);
        if (!vm.drawListTakes(texture.size())) return Value{};
        // The String is argument 0, so the rectangle takes arguments 1 to 4 and the texture region
        // starts at 5.
        DrawCommand c = rectangle(DrawKind::Texture, a, 1);
        c.text = texture;
        c.u = a[5].asFloat();
        c.v = a[6].asFloat();
        c.regionWidth = a[7].asFloat();
        c.regionHeight = a[8].asFloat();
        c.textureWidth = a[9].asInt();
        c.textureHeight = a[10].asInt();
        c.color = colorOf(a[11]);
        vm.addDrawCommand(std::move(c));
        return Value{};
    });
    registerHostNative("drawSprite", "(Ljava/lang/String;FFFFI)V", [](Vm& vm, Value* a) {
        std::string const& sprite = argText(a[0]);
        // The 7 is the length of the "sprite:" prefix added below; the two have to change
        // together.
        if (!vm.drawListTakes(sprite.size() + 7)) return Value{};
        DrawCommand c = rectangle(DrawKind::Texture, a, 1);
        // A sprite shares the Texture kind and is told apart by this prefix. Its region and
        // texture size are not set here.
        c.text = "sprite:" + sprite;
        c.color = colorOf(a[5]);
        vm.addDrawCommand(std::move(c));
        return Value{};
    });
    registerHostNative("drawItem", "(Ljava/lang/String;FF)V", [](Vm& vm, Value* a) {
        std::string const& id = argText(a[0]);
        if (!vm.drawListTakes(id.size())) return Value{};
        DrawCommand c;
        c.kind = DrawKind::Item;
        c.text = id;
        c.x0 = a[1].asFloat();
        c.y0 = a[2].asFloat();
        vm.addDrawCommand(std::move(c));
        return Value{};
    });
    registerHostNative("scissor", "(ZFFFF)V", [](Vm& vm, Value* a) {
        // The rectangle is read from the arguments for both kinds, so a ScissorOff command carries
        // one too.
        vm.addDrawCommand(rectangle(a[0].asInt() != 0 ? DrawKind::ScissorOn : DrawKind::ScissorOff, a, 1));
        return Value{};
    });
    registerHostNative("submit", "([FIIIFLjava/lang/String;)V", [](Vm& vm, Value* a) {
        Object* floats = a[0].asRef();
        int32_t count = a[1].asInt();
        // A negative count must be refused before the cast below, which would turn it into a huge
        // unsigned number.
        if (!floats || floats->kind != kArray || count < 0) return Value{};
        // A vertex takes 9 floats, and the smaller of the array's and the caller's count wins.
        // With 40 floats and a count of 10 that is 4 vertices: 36 floats are copied and the last 4
        // ignored.
        size_t vertices = std::min(floats->arrayLength() / 9, static_cast<size_t>(count));
        // Checked before the resize, so a shape that does not fit costs no allocation.
        if (!vm.shapeListTakes(vertices * 9)) return Value{};
        ModShape shape;
        shape.vertices.resize(vertices * 9);
        for (size_t i = 0; i < shape.vertices.size(); ++i) shape.vertices[i] = floats->arrayElement(i).asFloat();
        shape.mode = a[2].asInt();
        shape.flags = a[3].asInt();
        shape.lineWidth = a[4].asFloat();
        vm.addShape(std::move(shape));
        return Value{};
    });
}

}  // namespace

// Registers all the host classes on one Vm. Each registrar refers to this Vm and serves during
// this call, while the bodies get their Vm as a parameter when they run.
void installHostNatives(Vm& vm) {
    HostNativeRegistrar registerHostNative = [&vm](char const* name, char const* descriptor, NativeFn body) {
        vm.registerNative(kHost, name, descriptor, std::move(body));
    };
    stateNatives(vm, registerHostNative);
    messageNatives(vm, registerHostNative);
    host::registrationNatives(vm, registerHostNative);
    drawingNatives(vm, registerHostNative);
    // The same kind of registrar bound to another class name: a group never names its class, so
    // passing the wrong registrar would file its natives under the wrong class.
    host::fileNatives(vm, [&vm](char const* name, char const* descriptor, NativeFn body) {
        vm.registerNative("net/drovik/Fs", name, descriptor, std::move(body));
    });
    host::reflectionNatives(vm, [&vm](char const* name, char const* descriptor, NativeFn body) {
        vm.registerNative("net/drovik/Reflect", name, descriptor, std::move(body));
    });
    host::patternNatives(vm);
    installReflectNatives(vm);
    host::imageNatives(vm, registerHostNative);
}

}  // namespace drovik::jvm
