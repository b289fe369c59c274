// The mod API: the host state record and its fill rules, the GUI drawing and game-object shims,
// net/drovik/Host's natives (state, text, log, chat, screens, keys, drawing, shapes, content,
// images) over a javac-compiled test mod built against the mod API jar, the jar's natives against
// the installer's keys (read with javap), and the bounds of the per-event queues.
#include "client/app/core/log.h"
#include "tests/client/jvm/jvm_runner.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace drovik::jvm {
namespace {

using testing::openJar;
using testing::Outcome;
using testing::Runner;

// Runs a compiled Java test mod inside the Vm and checks what its calls leave behind: draw
// commands, registrations, log lines, chat queues and the contents of shim objects. HostRunner
// prepares a Vm, its call() runs one static method of the mod and expects a normal return, and the
// test then reads the lists on r.vm. Tests set hostState fields and callbacks before a call, and
// clear the lists between calls where counts would add up. Other tests need no mod and check the
// HostState helpers, or compare sets of shim and native keys.
std::shared_ptr<ZipArchive> modApi() {
    // The static local opens the jar on the first call; later runners share the same archive.
    static auto jar = openJar(DROVIK_MODAPI_JAR);
    return jar;
}

// A runner of the host test mod with the mod API, as the mod runtime sets one up: the API jar
// and the host natives before any class loads, then the mod's jar.
struct HostRunner : Runner {
    HostRunner() {
        vm.addApiJar(modApi());
        installHostNatives(vm);
        vm.addModJar(openJar(DROVIK_JVM_HOST_MOD));
        // The log tests look for this name in the "[mod:hostmod]" prefix of the lines.
        vm.modName = "hostmod";
    }
    // Runs with a budget of 50000000 and reports a missing method, a Java exception or an early
    // stop. The checks are EXPECTs, so the caller still gets the outcome after a failure. A
    // streamed message is evaluated only when its check fails, so *o.stop is read only when stop
    // is set.
    Outcome call(char const* cls, char const* method, char const* descriptor, std::vector<Value> const& args = {}) {
        Outcome o = run(cls, 50000000, method, descriptor, args);
        EXPECT_TRUE(o.found) << method;
        EXPECT_FALSE(o.exception) << method << ": " << o.exceptionClass << " " << o.exceptionMessage;
        EXPECT_FALSE(o.stop) << method << ": " << *o.stop;
        return o;
    }
    // Fits only methods that take no arguments and return a String, because the descriptor is
    // fixed here.
    std::string text(char const* cls, char const* method) {
        return testing::textOf(call(cls, method, "()Ljava/lang/String;").result);
    }
    Object* gui() { return pin(vm.newShimObject("net/zuriredev/client/gui/GuiGraphics", "")); }
    Object* font() { return pin(vm.newShimObject("net/zuriredev/client/gui/Font", "")); }
    // The C++ locals of a test are no roots for the collector. An object that has to outlive a
    // later call goes on the pin list, where it stays as long as the runner.
    Object* pin(Object* o) {
        vm.pinnedObjects.push_back(o);
        return o;
    }
};

// A null array gives an empty vector, so a comparison with the expected numbers fails instead of
// crashing.
std::vector<double> doublesOf(Value v) {
    std::vector<double> out;
    if (Object* a = v.asRef())
        for (Value e : a->elements()) out.push_back(e.asDouble());
    return out;
}

// A draw command as a short text: kind, the rectangle, the colours in hex, then what differs
// from the default record.
std::string describe(DrawCommand const& c) {
    // Indexed by the numeric value of DrawCommand's kind, so the order here has to follow that
    // enum.
    static char const* const kKinds[] = {"fill", "gradient", "text", "texture", "item", "scissor", "unscissor"};
    char buf[256];
    // Eight padded hex digits keep a zero alpha visible: colour 1 prints as 00000001. The buffer
    // is reused below, which is why its text is copied out first.
    std::snprintf(buf, sizeof buf, "%s %g,%g %g,%g %08x", kKinds[static_cast<int>(c.kind)], c.x0, c.y0, c.x1, c.y1, c.color);
    std::string out = buf;
    // Opaque white is the default second colour and is left out, so a gradient that ends in it
    // shows one colour only.
    if (c.color2 != 0xFFFFFFFFu) {
        std::snprintf(buf, sizeof buf, " %08x", c.color2);
        out += buf;
    }
    if (!c.text.empty()) out += " '" + c.text + "'";
    if (!c.shadow) out += " noshadow";
    if (c.centered) out += " centered";
    // std::to_string writes six decimals, and the first four characters are kept: 2.0 becomes
    // "2.000000" and then "2.00".
    if (c.scale != 1.0f) out += " scale=" + std::to_string(c.scale).substr(0, 4);
    // One value other than zero is enough to print all four, so a region at uv 0,0 still shows its
    // offset.
    if (c.u || c.v || c.regionWidth || c.regionHeight) {
        std::snprintf(buf, sizeof buf, " uv=%g,%g region=%gx%g", c.u, c.v, c.regionWidth, c.regionHeight);
        out += buf;
    }
    if (c.textureWidth != 256 || c.textureHeight != 256) out += " of " + std::to_string(c.textureWidth) + "x" + std::to_string(c.textureHeight);
    return out;
}

std::vector<std::string> describeAll(std::vector<DrawCommand> const& list) {
    std::vector<std::string> out;
    for (auto const& c : list) out.push_back(describe(c));
    return out;
}

// A file that can't be opened gives an empty vector, not an error; the test that decodes it then
// fails on its expectations.
std::vector<uint8_t> readFile(std::string const& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

Value byteArray(Vm& vm, std::vector<uint8_t> const& bytes) {
    Object* a = vm.newArray('B', static_cast<int32_t>(bytes.size()));
    // Java bytes are signed, so the cast maps 0x89, the first byte of a PNG file, to -119 before
    // it is stored.
    for (size_t i = 0; i < bytes.size(); ++i) a->setArrayElement(i, Value::ofInt(static_cast<int8_t>(bytes[i])));
    vm.pinnedObjects.push_back(a);
    return Value::ofRef(a);
}

// --- The host state ---------------------------------------------------------------------------------

TEST(HostState, DefaultsAndFillRules) {
    HostState s;
    EXPECT_EQ(s.eyeHeight, 1.62);
    EXPECT_EQ(s.guiWidth, 427);
    EXPECT_EQ(s.guiHeight, 240);
    EXPECT_EQ(s.health, 20);
    EXPECT_EQ(s.food, 20);
    // The default flags hold just the bit that the last argument of playerFlags sets, as the two
    // calls further down show.
    EXPECT_EQ(s.flags, 32);
    EXPECT_EQ(s.fov, 70.0);
    EXPECT_EQ(s.windowWidth, 854);
    EXPECT_EQ(s.windowHeight, 480);
    EXPECT_EQ(s.guiScale, 2);
    ASSERT_EQ(s.drawTransforms.size(), 1u);
    EXPECT_EQ(s.drawTransforms[0].scaleX, 1.0f);
    EXPECT_EQ(s.drawTransforms[0].translateX, 0.0f);
    EXPECT_FALSE(s.blockAt || s.sendChat || s.translate);

    // Health is rounded up: rounding to the nearest number would turn 0.2 into 0 and show a living
    // player as dead.
    EXPECT_EQ(roundedHealth(19.5f), 20);
    EXPECT_EQ(roundedHealth(0.2f), 1);
    EXPECT_EQ(roundedHealth(20.0f), 20);
    struct Scale {
        int32_t window, gui, scale;
    };
    // The scale is the whole quotient of window and GUI width, at least 1, and 2 when the GUI
    // width is 0: 1000 / 427 gives 2, 300 / 427 would give 0 and becomes 1, and 1708 / 427 is
    // exactly 4.
    for (auto c : {Scale{854, 0, 2}, Scale{1000, 427, 2}, Scale{300, 427, 1}, Scale{1708, 427, 4}})
        EXPECT_EQ(guiScaleFor(c.window, c.gui), c.scale) << c.window << " " << c.gui;
    // A crouching, dead spectator standing in water on the ground.
    EXPECT_EQ(playerFlags(true, true, true, false, true, false), 23);
    // The arguments stand for the bits 1, 2, 4, 8, 16 and 32 in order. The call above sets the
    // first three and the fifth, 1 + 2 + 4 + 16 = 23; here the fourth argument suppresses the
    // fifth, which leaves 40.
    EXPECT_EQ(playerFlags(false, false, false, true, true, true), 8 + 32);  // spectator only when not creative
    EXPECT_EQ(dimensionName(1), "zuriredev:the_nether");
    EXPECT_EQ(dimensionName(2), "zuriredev:the_end");
    // A number that stands for neither of the other two dimensions falls back to the overworld.
    EXPECT_EQ(dimensionName(7), "zuriredev:overworld");
    // Position times GUI size over window size: 427 * 427 / 854 = 213.5. A window size of 0 counts
    // as 1, so the next line gives 5 * 240 = 1200 and not a division by zero.
    EXPECT_EQ(guiMouse(427, 427, 854), 213.5);
    EXPECT_EQ(guiMouse(5, 240, 0), 1200.0);
    // The answer has its lowest bit set even for input 0; input 1 adds 2 to it, and 16 with 2 adds
    // 4. Input and output bits are therefore numbered differently.
    EXPECT_EQ(blockFlagsOf(0), 1);
    EXPECT_EQ(blockFlagsOf(1), 3);
    EXPECT_EQ(blockFlagsOf(16 | 2), 5);
    EXPECT_EQ(namespacedBlockId("stone"), "zuriredev:stone");
    EXPECT_EQ(namespacedBlockId("m:ore"), "m:ore");
}

TEST(HostState, TheCopyKeepsTheMachinesSixFields) {
    HostState machine;
    machine.gameDir = "/game";
    machine.modsDir = "/game/mods";
    // The explicit length keeps the two NUL separators, at which a plain C string would end. The
    // literal is split because "\01" would be read as a single octal escape.
    machine.loadedMods = {std::string("a\0" "1\0" "A", 5)};
    machine.consumeClick = [](std::string const&) { return true; };
    machine.isDown = [](std::string const&) { return true; };
    // Joins the default entry, so the machine holds two transforms against the snapshot's one, and
    // the size tells afterwards whose list was kept.
    machine.drawTransforms.push_back({1, 2, 3, 4});
    machine.sendChat = [](std::string const&) {};
    HostState snapshot;
    snapshot.playerX = 5;
    snapshot.gameDir = "/other";
    snapshot.guiWidth = 300;
    snapshot.textWidth = [](std::string const& t) { return static_cast<int32_t>(t.size()); };
    // The machine keeps both folders, the mod list, the two key callbacks and the transform stack.
    // Everything else comes from the snapshot, empty callbacks included, which is why sendChat is
    // gone afterwards.
    copyHostState(machine, snapshot);
    EXPECT_EQ(machine.playerX, 5);
    EXPECT_EQ(machine.guiWidth, 300);
    EXPECT_TRUE(machine.textWidth);
    EXPECT_EQ(machine.gameDir, "/game");
    EXPECT_EQ(machine.modsDir, "/game/mods");
    EXPECT_EQ(machine.loadedMods.size(), 1u);
    EXPECT_TRUE(machine.consumeClick && machine.isDown);
    EXPECT_EQ(machine.drawTransforms.size(), 2u);
    EXPECT_FALSE(machine.sendChat);  // no snapshot sets it
}

// --- GUI drawing shims --------------------------------------------------------------------------------

TEST(GuiShims, TheDefaultRecord) {
    DrawCommand c;
    // describe() leaves out the fields that still have their default value, so this short text
    // already shows that the rest of the record is untouched.
    EXPECT_EQ(describe(c), "fill 0,0 0,0 ffffffff");
    EXPECT_EQ(c.color2, 0xFFFFFFFFu);
    EXPECT_EQ(c.shadow, 1);
    EXPECT_EQ(c.textureWidth, 256);
}

TEST(GuiShims, TheDrawListStopsAt20000AndTheCallStillAnswers) {
    HostRunner r;
    Object* g = r.gui();
    Object* f = r.font();
    Outcome o = r.call("hostmod/Gui", "strings", "(Lnet/zuriredev/client/gui/GuiGraphics;Lnet/zuriredev/client/gui/Font;I)I",
                       {Value::ofRef(g), Value::ofRef(f), Value::ofInt(20001)});
    // Without a callback a text is six wide per byte, 5 * 6 = 30. The answer has to stay right
    // even though the last string was not recorded.
    EXPECT_EQ(o.result.asInt(), 30);  // five bytes, no text-width callback
    EXPECT_EQ(r.vm.drawCommands.size(), 20000u);
    EXPECT_EQ(describe(r.vm.drawCommands[0]), "text 1,2 0,0 ffff0000 'abcde'");
}

TEST(GuiShims, Commands) {
    HostRunner r;
    // The angle brackets show that a text went through the callback: a translatable component is
    // drawn as '<key.x>', a literal one without brackets.
    r.vm.hostState.translate = [](std::string const& key) { return "<" + key + ">"; };
    Object* g = r.gui();
    Object* f = r.font();
    char const* gd = "(Lnet/zuriredev/client/gui/GuiGraphics;)V";
    struct Case {
        char const* method;
        std::vector<std::string> commands;
    };
    // Colours serve as labels that tie a command to its call. In "lines", the four fills of colour
    // 3 make one outline: the side strips run from y 1 to 9, between the top and bottom rows, so
    // no corner is painted twice.
    for (auto const& c : {
             Case{"colours",
                  {"text 0,0 0,0 ffff0000 'a'", "text 0,0 0,0 80ff0000 'b'", "text 0,0 0,0 12345678 'c' noshadow",
                   "text 50,9 0,0 ffffffff 'd' centered", "text 0,0 0,0 ffffffff '<key.x>'"}},
             Case{"lines",
                  {"fill 10,5 21,6 00000001", "fill 10,5 11,21 00000002", "fill 0,0 10,1 00000003", "fill 0,9 10,10 00000003",
                   "fill 0,1 1,9 00000003", "fill 9,1 10,9 00000003"}},
             Case{"posed",
                  {"fill 7,10 9,13 00000004", "fill 1,1 2,2 00000005", "fill 0,0 1,1 00000006", "fill 0,0 1,1 00000008"}},
             Case{"textures",
                  {"texture 1,2 6,8 ffffffff 'm:tex.png' uv=3,4 region=5x6 of 64x32",
                   "texture 1,2 6,8 ffffffff 'm:tex.png' uv=3,4 region=7x8 of 64x32",
                   "texture 1,2 6,8 ffffffff 'm:tex.png' uv=3,4 region=7x8 of 64x32",
                   "texture 1,2 4,6 ffffffff 'sprite:m:hud/bar'", "item 4,5 0,0 ffffffff 'zuriredev:diamond'",
                   "scissor 1,2 3,4 ffffffff", "unscissor 0,0 0,0 ffffffff", "gradient 0,0 4,4 00000009 0000000a"}},
             Case{"shortFill", {}},
             Case{"longFill", {"fill 1,2 3,4 0000000b"}},
             Case{"spilledFill", {"fill 1,2 3,4 0000000c"}},
         }) {
        r.vm.drawCommands.clear();
        // A pose left over from one case would move and scale the commands of the next, so each
        // case starts with a single identity entry.
        r.vm.hostState.drawTransforms = {PoseEntry{}};
        // This method draws text and needs a Font as well, so its descriptor differs from that of
        // the other cases.
        if (std::string(c.method) == "colours")
            r.call("hostmod/Gui", c.method, "(Lnet/zuriredev/client/gui/GuiGraphics;Lnet/zuriredev/client/gui/Font;)V",
                   {Value::ofRef(g), Value::ofRef(f)});
        else
            r.call("hostmod/Gui", c.method, gd, {Value::ofRef(g)});
        // The whole list is compared, so an extra command fails too; for "shortFill" the right
        // result is no command at all.
        EXPECT_EQ(describeAll(r.vm.drawCommands), c.commands) << c.method;
    }
    EXPECT_EQ(r.vm.hostState.drawTransforms.size(), 1u);
    EXPECT_TRUE(r.call("hostmod/Gui", "pushAnswersItself", "(Lnet/zuriredev/client/gui/GuiGraphics;)Z", {Value::ofRef(g)}).result.asInt());
    // Width and height come back packed into one int, 427 * 1000 + 240, from the default GUI size.
    EXPECT_EQ(r.call("hostmod/Gui", "sizes", "(Lnet/zuriredev/client/gui/GuiGraphics;)I", {Value::ofRef(g)}).result.asInt(), 427240);
    // Another class's object is no GUI object: the fill is recorded on it, nothing drawn.
    r.vm.drawCommands.clear();
    Object* other = r.pin(r.vm.newShimObject("net/zuriredev/client/gui/Other", ""));
    r.call("hostmod/Gui", "notGui", "(Ljava/lang/Object;)V", {Value::ofRef(other)});
    EXPECT_TRUE(r.vm.drawCommands.empty());
    ASSERT_EQ(other->shim()->calls.size(), 1u);
    EXPECT_EQ(other->shim()->calls[0].name, "fill");
}

// --- Game-object shims --------------------------------------------------------------------------------

TEST(GameShims, TheirKeys) {
    Vm vm;
    // Emptied first, so the set below holds only what installGameShims adds and not what the
    // constructor put there.
    vm.shimHandlers.clear();
    installGameShims(vm);
    std::set<std::string> keys;
    for (auto const& [key, handler] : vm.shimHandlers) keys.insert(key);
    std::set<std::string> expected;
    for (char const* name :
         {"getInstance", "getGuiScaledWidth", "getScaledWidth", "getGuiScaledHeight", "getScaledHeight", "getX", "x",
          "getY", "y", "getZ", "z", "getYRot", "getYaw", "getXRot", "getPitch", "blockPosition", "position",
          "getBlockPos", "getPosition", "getEyePosition", "getHealth", "width", "getString", "append", "fill",
          "fillGradient", "hLine", "vLine", "renderOutline", "drawString", "drawCenteredString", "blit", "blitSprite",
          "renderItem", "renderFakeItem", "enableScissor", "disableScissor", "guiWidth", "guiHeight", "pushPose",
          "pushMatrix", "popPose", "popMatrix", "translate", "scale", "build", "getButtons", "addRenderableWidget",
          "addDrawableChild", "addRenderableOnly", "addWidget", "addDrawable", "addSelectableChild", "consumeClick",
          "wasPressed", "isDown", "isPressed"})
        expected.insert(std::string("*.") + name);
    // The one key bound to a class and not to the "*." wildcard: other classes have a builder
    // method too, and theirs must not answer with a button builder.
    expected.insert("net/zuriredev/client/gui/components/Button.builder");
    // A set swallows duplicates, so the count shows that the 57 wildcard names above are distinct;
    // this key makes 58.
    EXPECT_EQ(expected.size(), 58u);
    EXPECT_EQ(keys, expected);
}

TEST(GameShims, ThePlayerTheClientFontsAndComponents) {
    HostRunner r;
    // A negative fraction tells rounding down from cutting off: the block position must be -1,
    // where a plain cast would give 0.
    r.vm.hostState.playerX = -0.5;
    r.vm.hostState.playerY = 64.25;
    r.vm.hostState.playerZ = 3.5;
    r.vm.hostState.playerYaw = 90.5f;
    r.vm.hostState.playerPitch = -10.0f;
    r.vm.hostState.health = 20;
    // Only the width is changed, so "300x240" below shows the new width next to the default
    // height.
    r.vm.hostState.guiWidth = 300;
    r.vm.hostState.translate = [](std::string const& key) { return key == "key.hello" ? "Hello" : key; };
    EXPECT_EQ(r.text("hostmod/Objects", "position"), "-1|-0.5|64|3.5|-0.5|64.25");
    EXPECT_EQ(r.text("hostmod/Objects", "rotations"), "90.5|90.5|-10.0|-10.0|20.0");
    EXPECT_EQ(r.text("hostmod/Objects", "gui"), "300x240|true");
    EXPECT_EQ(r.text("hostmod/Objects", "fonts"), "30|12|0");
    EXPECT_EQ(r.text("hostmod/Objects", "components"), "Hello|key.hello world");
    // getInstance of a class not named Zuriredev is not the client.
    Object* other = r.call("hostmod/Objects", "notTheClient", "()Ljava/lang/Object;").result.asRef();
    EXPECT_NE(other, r.vm.zuriredevInstance());
    EXPECT_EQ(other->shim()->className, "net/zuriredev/client/Other");
}

TEST(GameShims, ButtonsScreensAndKeys) {
    HostRunner r;
    Object* label = r.pin(newTextShim(r.vm, "net/zuriredev/network/chat/MutableComponent", "Go"));
    // A plain Object is enough for the handler, because the test compares its identity and never
    // presses the button.
    Object* handler = r.pin(r.vm.allocate(r.vm.loadClass("java/lang/Object")));
    Object* button = r.call("hostmod/Objects", "button",
                            "(Lnet/zuriredev/network/chat/Component;Lnet/zuriredev/client/gui/components/Button$OnPress;)Ljava/lang/Object;",
                            {Value::ofRef(label), Value::ofRef(handler)})
                         .result.asRef();
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->shim()->className, "net/zuriredev/client/gui/components/Button");
    // The button keeps the builder it came from, and label and handler are reached through it.
    // at() throws on a missing entry, which ends the test there instead of following a null
    // pointer.
    Object* builder = button->shim()->objects.at("builder");
    EXPECT_EQ(builder->shim()->className, "net/zuriredev/client/gui/components/Button$Builder");
    EXPECT_EQ(builder->shim()->objects.at("message"), label);
    EXPECT_EQ(builder->shim()->objects.at("onPress"), handler);
    ASSERT_EQ(builder->shim()->calls.size(), 1u);  // bounds, answered by the generic path
    // Another builder's build: the food builder answers itself.
    Object* food = r.call("hostmod/Objects", "food", "()Ljava/lang/Object;").result.asRef();
    EXPECT_EQ(food->shim()->className, "net/zuriredev/world/food/FoodProperties$Builder");
    EXPECT_EQ(r.text("hostmod/Objects", "widgets"), "true|true|1|object");
    // Key bindings: the callback is asked for the name the binding was made with ("" without one).
    std::vector<std::string> asked;
    r.vm.hostState.consumeClick = [&](std::string const& name) {
        asked.push_back(name);
        return name == "key.hostmod.zoom";
    };
    EXPECT_EQ(r.text("hostmod/Objects", "keys"), "true|false|false");
    // Three answers stand in the text but the callback ran twice, so one of the answers did not
    // come from consumeClick.
    EXPECT_EQ(asked, (std::vector<std::string>{"key.hostmod.zoom", ""}));
}

// --- Host natives -------------------------------------------------------------------------------------

// Every `static native` method of the classes of a jar, as "Class.name(descriptor)", read with javap.
std::set<std::string> jarNatives(std::string const& jar) {
    // -p includes private methods and -s prints a descriptor line under each member, which is what
    // the loop below pairs up. The quotes allow spaces in the jar's path.
    std::string command = std::string(DROVIK_JAVAP) + " -p -s -cp '" + jar + "' net.drovik.Host net.drovik.Fs net.drovik.Reflect net.drovik.Regex 2>&1";
    std::set<std::string> out;
    FILE* pipe = popen(command.c_str(), "r");
    // Without a pipe the set is empty, and the comparison with the expected keys fails.
    if (!pipe) return out;
    // State carried from line to line: the class last seen, and the native method still waiting
    // for its descriptor.
    std::string cls, pending;
    char line[4096];
    while (std::fgets(line, sizeof line, pipe)) {
        std::string s = line;
        if (size_t at = s.find("class net.drovik."); at != std::string::npos) {
            // Six characters skip "class ", so "public final class net.drovik.Host {" yields
            // net.drovik.Host, and with the dots replaced net/drovik/Host.
            size_t from = at + 6;
            cls = s.substr(from, s.find_first_of(" {", from) - from);
            for (char& c : cls)
                if (c == '.') c = '/';
        } else if (s.find(" static native ") != std::string::npos) {
            size_t open = s.find('(');
            // The last space before the parenthesis ends the return type, so "static native void
            // drawFill(float" yields drawFill.
            size_t space = s.rfind(' ', open);
            pending = s.substr(space + 1, open - space - 1);
        } else if (size_t at = s.find("descriptor: "); at != std::string::npos && !pending.empty()) {
            std::string descriptor = s.substr(at + 12);
            while (!descriptor.empty() && (descriptor.back() == '\n' || descriptor.back() == '\r')) descriptor.pop_back();
            out.insert(cls + "." + pending + descriptor);
            // Descriptor lines follow ordinary methods and fields too; with no name pending they
            // are skipped.
            pending.clear();
        }
    }
    pclose(pipe);
    return out;
}

// The natives the jar must declare: what installHostNatives binds.
std::set<std::string> installerNatives() {
    Vm vm;
    // The constructor already binds natives of its own. Their keys are noted before installing, so
    // the difference holds only the host's.
    size_t core = vm.natives.size();
    std::set<std::string> before;
    for (auto const& [key, body] : vm.natives) before.insert(key);
    installHostNatives(vm);
    std::set<std::string> out;
    for (auto const& [key, body] : vm.natives)
        if (!before.count(key)) out.insert(key);
    // Holds only if every key from before is still there; one that the installer removed would
    // make the two counts differ.
    EXPECT_EQ(out.size(), vm.natives.size() - core);
    return out;
}

TEST(ModApiJar, DeclaresExactlyTheInstallersNatives) {
    std::set<std::string> expected = installerNatives();
    // 73 natives in all. The fixed number catches one that vanished from both the installer and
    // the jar, which the comparison of the sets would not notice.
    EXPECT_EQ(expected.size(), 39u + 13u + 2u + 19u);
    EXPECT_EQ(jarNatives(DROVIK_MODAPI_JAR), expected);
    // The check sees a descriptor that differs by one character (the test jar holds only Host).
    std::set<std::string> host;
    for (auto const& key : expected)
        if (key.starts_with("net/drovik/Host.")) host.insert(key);
    std::set<std::string> mismatch = jarNatives(DROVIK_MODAPI_MISMATCH_JAR);
    // Equal counts but unequal sets mean that a descriptor differs and no method is absent, so the
    // check looks at more than names.
    EXPECT_EQ(mismatch.size(), host.size());
    EXPECT_NE(mismatch, host);
    EXPECT_TRUE(mismatch.count("net/drovik/Host.drawFill(FFFFJ)V"));
}

TEST(HostNatives, StateAndTexts) {
    HostRunner r;
    EXPECT_EQ(r.text("hostmod/Api", "widths"), "0|18|12|0");
    // First with no callbacks set: the queries fall back to answers such as air for the block and
    // false for the keys. Further down the same method runs again and answers from the callbacks.
    EXPECT_EQ(r.text("hostmod/Api", "texts"), "[]k|zuriredev:air|0||0|false|false");
    EXPECT_EQ(doublesOf(r.call("hostmod/Api", "player", "()[D").result),
              (std::vector<double>{0, 0, 0, 0, 0, 1.62, 20, 20, 32}));
    EXPECT_EQ(doublesOf(r.call("hostmod/Api", "window", "()[D").result), (std::vector<double>{427, 240, 854, 480, 2, 0, 0, 0}));
    EXPECT_EQ(doublesOf(r.call("hostmod/Api", "camera", "()[D").result), (std::vector<double>{0, 0, 0, 0, 0, 70}));
    // The sum of the three coordinates goes into the id, so "m:b6" shows that they all arrived.
    r.vm.hostState.blockAt = [](int32_t x, int32_t y, int32_t z) { return "m:b" + std::to_string(x + y + z); };
    r.vm.hostState.blockFlags = [](int32_t, int32_t, int32_t) { return 5; };
    r.vm.hostState.translate = [](std::string const& key) { return "T" + key; };
    r.vm.hostState.keyDown = [](int32_t key) { return key == 32; };
    r.vm.hostState.isDown = [](std::string const& name) { return name == "x"; };
    r.vm.hostState.dimension = "zuriredev:the_end";
    r.vm.hostState.worldKind = 1;
    EXPECT_EQ(r.text("hostmod/Api", "texts"), "[T]Tk|m:b6|5|zuriredev:the_end|1|true|true");
    // 8 + 6 + 9 = 23 bytes with both NUL separators. The length check at the end shows that the
    // Java String carries them through and does not stop at the first one.
    r.vm.hostState.loadedMods = {std::string("hostmod\0" "0.2.0\0" "Host Test", 23)};
    Object* mods = r.call("hostmod/Api", "mods", "()[Ljava/lang/String;").result.asRef();
    ASSERT_EQ(mods->elements().size(), 1u);
    EXPECT_EQ(mods->elements()[0].asRef()->text().size(), 23u);
}

TEST(HostNatives, LogChatScreensAndKeys) {
    HostRunner r;
    log::logger().echoToConsole = false;
    r.call("hostmod/Api", "logs", "()V");
    // The list keeps the real line break, while the log writes it as a backslash and an n, so one
    // message stays one log line.
    EXPECT_EQ(r.vm.outputLines, (std::vector<std::string>{"[debug] low", "[error] high", "[warn] w\nx"}));
    auto lines = log::recentLines(3);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[0].find("[mod:hostmod] debug: low"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("ERROR"), std::string::npos) << lines[1];
    EXPECT_NE(lines[2].find("[mod:hostmod] warn: w\\nx"), std::string::npos) << lines[2];

    int sent = 0;
    r.vm.hostState.sendChat = [&](std::string const&) { ++sent; };
    // One more than the queue takes. The last entry is c199, so a full queue refuses new messages
    // and keeps the old ones; the overlay queue stops at 20.
    r.call("hostmod/Api", "chat", "(I)V", {Value::ofInt(201)});
    EXPECT_EQ(r.vm.chatMessages.size(), 200u);
    EXPECT_EQ(r.vm.chatMessages.back(), "c199");
    EXPECT_EQ(r.vm.overlayMessages.size(), 20u);
    EXPECT_EQ(sent, 1);  // set here by hand; sendCommand, unset, does nothing

    size_t before = log::recentLines(log::RecentLineCount).size();
    r.call("hostmod/Api", "screens", "()V");
    EXPECT_TRUE(r.vm.screenOpen);
    auto after = log::recentLines(1);
    ASSERT_EQ(after.size(), 1u);
    EXPECT_NE(after[0].find("[mod:hostmod] openScreen open=1 title=''"), std::string::npos) << after[0];
    // Once the log holds RecentLineCount lines its size can't grow, so the count says something
    // only below that.
    if (before < log::RecentLineCount) EXPECT_EQ(log::recentLines(log::RecentLineCount).size(), before + 1);  // the unpressed click logs nothing
    r.vm.hostState.consumeClick = [](std::string const& name) { return name == "zoom"; };
    EXPECT_TRUE(r.call("hostmod/Api", "click", "(Ljava/lang/String;)Z", {Value::ofRef(r.vm.newString("zoom"))}).result.asInt());
    EXPECT_NE(log::recentLines(1)[0].find("[mod:hostmod] consumeClick('zoom') -> true"), std::string::npos);
    log::logger().echoToConsole = true;
    // The file natives answer (no game folder here: refused), never as a missing feature.
    Outcome fs = r.run("hostmod/Api", 1000000, "fs", "()Z", {});
    EXPECT_FALSE(fs.exception);
    EXPECT_EQ(fs.result.asInt(), 0);
    EXPECT_FALSE(r.vm.missingFeatures.count("net/drovik/Fs.exists(Ljava/lang/String;)Z"));
}

TEST(HostNatives, DrawingAndShapes) {
    HostRunner r;
    r.call("hostmod/Api", "drawing", "()V");
    // An unscissor from this native holds the rectangle 1,2 3,4, while the one the GUI shim
    // records is all zeros.
    EXPECT_EQ(describeAll(r.vm.drawCommands),
              (std::vector<std::string>{"text 1,2 0,0 ff000000 't'", "text 1,2 0,0 80123456 'u' noshadow centered scale=2.00",
                                        "fill 1,2 3,4 00000000", "gradient 1,2 3,4 00000005 00000006",
                                        "texture 1,2 3,4 00000009 'm:t.png' uv=5,6 region=7x8 of 64x32",
                                        "texture 1,2 3,4 0000000a 'sprite:m:s'", "item 5,6 0,0 ffffffff 'm:gem'",
                                        "scissor 1,2 3,4 ffffffff", "unscissor 1,2 3,4 ffffffff"}));
    r.vm.drawCommands.clear();
    r.call("hostmod/Api", "fills", "(I)V", {Value::ofInt(20001)});
    EXPECT_EQ(r.vm.drawCommands.size(), 20000u);
    // The fills are numbered by colour from 0, so 19999 in last place means that the extra one was
    // refused and no earlier one pushed out.
    EXPECT_EQ(r.vm.drawCommands.back().color, 19999u);

    r.call("hostmod/Api", "shapes", "()V");
    ASSERT_EQ(r.vm.worldDrawRecords.size(), 2u);
    // A vertex takes nine floats. Count 5 would need 45, but the array has 20, so 20 / 9 = 2
    // vertices or 18 floats are copied and the other two dropped.
    EXPECT_EQ(r.vm.worldDrawRecords[0].vertices.size(), 18u);  // 20 floats, count 5: two whole vertices
    EXPECT_EQ(r.vm.worldDrawRecords[0].mode, 2);
    EXPECT_EQ(r.vm.worldDrawRecords[0].flags, 1);
    EXPECT_TRUE(r.vm.worldDrawRecords[1].vertices.empty());    // count 0; null and -1 queue nothing
    r.vm.worldDrawRecords.clear();
    // Shapes have a count limit of their own, 4001, so one of these 4002 is dropped. Nine floats
    // make a single vertex, which keeps the data far below the size limit.
    r.call("hostmod/Api", "manyShapes", "(II)V", {Value::ofInt(4002), Value::ofInt(9)});
    EXPECT_EQ(r.vm.worldDrawRecords.size(), 4001u);
}

TEST(HostNatives, QueuesStopAt16MiBOfTextAndVertexData) {
    HostRunner r;
    // The default limit need not hold a text of 100000000 characters, so the heap gets 512 MiB
    // here.
    r.vm.heapLimit = uint64_t{512} << 20;
    Object* huge = r.pin(r.vm.newString(std::string(100000000, 'x')));
    Object* mega = r.pin(r.call("hostmod/Api", "big", "(I)Ljava/lang/String;", {Value::ofInt(1 << 20)}).result.asRef());
    ASSERT_EQ(huge->text().size(), 100000000u);
    Object* g = r.gui();
    Object* f = r.font();
    for (Object* text : {huge, mega}) {
        r.vm.drawCommands.clear();
        r.call("hostmod/Api", "bigTexts", "(Ljava/lang/String;I)V", {Value::ofRef(text), Value::ofInt(20000)});
        r.call("hostmod/Gui", "bigTexts", "(Lnet/zuriredev/client/gui/GuiGraphics;Lnet/zuriredev/client/gui/Font;Ljava/lang/String;I)V",
               {Value::ofRef(g), Value::ofRef(f), Value::ofRef(text), Value::ofInt(20000)});
        uint64_t queued = 0;
        for (auto const& c : r.vm.drawCommands) queued += c.text.size();
        EXPECT_LE(queued, Vm::kQueueDataBytes);
        // The huge text exceeds the 16 MiB by itself, so none is queued. Of the 1 MiB texts 16
        // fit, and the calls through the GUI shim add nothing because they count against the same
        // bound.
        EXPECT_EQ(r.vm.drawCommands.size(), text == huge ? 0u : 16u);
    }
    // A taken list starts the count again.
    r.vm.drawCommands.clear();
    r.call("hostmod/Api", "bigTexts", "(Ljava/lang/String;I)V", {Value::ofRef(mega), Value::ofInt(1)});
    EXPECT_EQ(r.vm.drawCommands.size(), 1u);
    // Shapes of 1 MiB of floats each: 16 of 4001.
    r.call("hostmod/Api", "manyShapes", "(II)V", {Value::ofInt(4001), Value::ofInt((1 << 20) / 4 / 9 * 9)});
    // Rounding down to whole vertices gives 262143 floats, or 1048572 bytes. Sixteen shapes stay
    // 64 bytes below 16 MiB, and a seventeenth would pass it.
    EXPECT_EQ(r.vm.worldDrawRecords.size(), 16u);
}

TEST(HostNatives, Registrations) {
    HostRunner r;
    r.call("hostmod/Content", "items", "()V");
    auto const& items = r.vm.itemRegistrations;
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].tab, "mytab");
    EXPECT_EQ(items[0].rarity, "");
    EXPECT_EQ(items[0].maxStackSize, 0);
    EXPECT_FALSE(items[0].food);
    EXPECT_EQ(items[0].className, "Item");
    EXPECT_EQ(items[1].tab, "zuriredev:building_blocks");
    EXPECT_EQ(items[1].rarity, "COMMON");
    EXPECT_EQ(items[1].maxStackSize, 1000);
    EXPECT_EQ(items[1].durability, 50);
    // A negative nutrition can stand in a record that is no food, so a reader has to look at the
    // food flag and not at this number.
    EXPECT_EQ(items[1].nutrition, -3);
    EXPECT_FALSE(items[1].food);
    EXPECT_TRUE(items[1].fireResistant);
    EXPECT_EQ(items[2].tab, "mytab");  // both definitions of the id
    // The case of the name survives: one record holds "COMMON" and this one "Common", so code that
    // compares rarities has to expect both.
    EXPECT_EQ(items[2].rarity, "Common");
    EXPECT_TRUE(items[2].food);
    EXPECT_EQ(items[2].saturation, 1.5f);
    EXPECT_EQ(items[2].blockId, "");
    r.call("hostmod/Content", "keys", "()V");
    ASSERT_EQ(r.vm.keyRegistrations.size(), 2u);
    EXPECT_TRUE(r.vm.keyRegistrations[0].mouse);
    EXPECT_EQ(r.vm.keyRegistrations[0].keyCode, 2);
    EXPECT_FALSE(r.vm.keyRegistrations[1].mouse);
    EXPECT_EQ(r.vm.keyRegistrations[1].category, "");
    r.call("hostmod/Content", "blocks", "()V");
    ASSERT_EQ(r.vm.blockRegistrations.size(), 1u);
    EXPECT_EQ(r.vm.blockRegistrations[0].sound, "");
    EXPECT_EQ(r.vm.blockRegistrations[0].lightLevel, 20);
    EXPECT_TRUE(r.vm.blockRegistrations[0].requiresTool && r.vm.blockRegistrations[0].noOcclusion);
    EXPECT_FALSE(r.vm.blockRegistrations[0].instabreak);
    ASSERT_EQ(r.vm.registrations.size(), 1u);
    EXPECT_EQ(r.vm.registrations[0].description, "MyItem");
    // This registration carries only a description, so a reader of the list must allow for a null
    // object.
    EXPECT_EQ(r.vm.registrations[0].object, nullptr);
    // The entry point declares and draws as a mod's start-up and HUD do.
    Object* entry = r.vm.newInstance(r.vm.loadClass("hostmod/Mod"));
    // The budget is an absolute mark on a counter that keeps running, so the allowance is added to
    // what has been used so far. Calls made directly on the Vm don't go through run() and need it
    // set here.
    r.vm.instructionBudget = r.vm.instructionsUsed + 1000000;
    r.vm.callVirtual(entry, "onInitializeClient", "()V", nullptr, 0);
    // The two bindings from above and one from the entry point: the list grows over the life of
    // the Vm.
    EXPECT_EQ(r.vm.keyRegistrations.size(), 3u);
    r.vm.hostState.playerName = "Alex";
    r.vm.drawCommands.clear();
    Value partial = Value::ofFloat(0.5f);
    r.vm.callStatic("net/drovik/Events", "hud", "(F)V", &partial, 1);
    EXPECT_EQ(describeAll(r.vm.drawCommands), (std::vector<std::string>{"text 2,2 0,0 ffffffff 'hud Alex'"}));
}

TEST(HostNatives, Images) {
    HostRunner r;
    Value png = byteArray(r.vm, readFile(std::string(DROVIK_JVM_IMAGES) + "/two_by_two.png"));
    Object* size = r.call("hostmod/Images", "size", "([B)[I", {png}).result.asRef();
    ASSERT_NE(size, nullptr);
    EXPECT_EQ(size->arrayElement(0).asInt(), 2);
    EXPECT_EQ(size->arrayElement(1).asInt(), 2);
    // Has the mod decode the file into an int array of the given length and returns the whole
    // array. The expectations below show that slots no pixel reaches hold 7.
    auto pixels = [&](Value file, int count) {
        std::vector<uint32_t> out;
        Object* a = r.call("hostmod/Images", "pixels", "([BI)[I", {file, Value::ofInt(count)}).result.asRef();
        for (Value v : a->arrayValues()) out.push_back(static_cast<uint32_t>(v.asInt()));
        return out;
    };
    EXPECT_EQ(pixels(png, 4), (std::vector<uint32_t>{0xFF0000FF, 0xFF00FF00, 0xFFFF0000, 0x00FFFFFF}));
    // The image has four pixels. A shorter array takes the first three, and a longer one keeps its
    // 7s after the fourth.
    EXPECT_EQ(pixels(png, 3), (std::vector<uint32_t>{0xFF0000FF, 0xFF00FF00, 0xFFFF0000}));
    EXPECT_EQ(pixels(png, 6), (std::vector<uint32_t>{0xFF0000FF, 0xFF00FF00, 0xFFFF0000, 0x00FFFFFF, 7, 7}));
    // An empty file and one that is no image: the size is null and the array stays untouched, and
    // neither raises a Java exception, which call() would report.
    for (auto const& bytes : {std::vector<uint8_t>{}, std::vector<uint8_t>{'h', 'e', 'l', 'l', 'o'}}) {
        Value file = byteArray(r.vm, bytes);
        EXPECT_EQ(r.call("hostmod/Images", "size", "([B)[I", {file}).result.asRef(), nullptr);
        EXPECT_EQ(pixels(file, 2), (std::vector<uint32_t>{7, 7}));
    }
}

TEST(HostNatives, AHudHandlerDecodingWithoutEndStopsAtItsBudget) {
    HostRunner r;
    Value file = byteArray(r.vm, readFile(std::string(DROVIK_JVM_IMAGES) + "/huge.png"));
    // This call returns normally, so the endless decoding has to happen in the hud event fired
    // below.
    r.call("hostmod/Images", "decodeForever", "([B)V", {file});
    Value partial = Value::ofFloat(0);
    r.vm.instructionBudget = r.vm.instructionsUsed + 6000000;
    EXPECT_THROW(r.vm.callStatic("net/drovik/Events", "hud", "(F)V", &partial, 1), BudgetExceeded);
    Class* images = r.vm.loadClass("hostmod/Images");
    FieldInfo const* decodes = &images->fieldInfos.at("decodes");
    // The handler counts its decodes. If a decode cost no more than an ordinary call, 6000000
    // instructions would allow many; at most one shows that the decoder's work is charged to the
    // budget.
    EXPECT_LE(images->staticValues[decodes->slot].asInt(), 1);
}

}  // namespace
}  // namespace drovik::jvm
