// The shim table: the dispatcher's order and defaults, the text helpers, the identifier, registry,
// bridge, chat, logger, console and loader-query handlers over a javac-compiled test mod whose
// game classes are placeholders at run time, every key called in shapes it does not expect, and
// the bounds of what a mod leaves outside its heap.
#include "client/app/core/log.h"
#include "client/jvm/natives/scratch_text.h"
#include "tests/client/jvm/jvm_runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace drovik::jvm {
namespace {

using testing::openJar;
using testing::Outcome;
using testing::Runner;

std::shared_ptr<ZipArchive> shimMod() {
    static auto jar = openJar(DROVIK_JVM_SHIM_MOD);
    return jar;
}

// A runner over the test mod, its mod id set as the mod host sets it.
struct ModRunner : Runner {
    ModRunner() : Runner(shimMod()) { vm.modName = "shimtest"; }

    // The text a static method of the mod returns: its String, "<null>", or the escaped exception.
    std::string text(char const* cls, char const* method, char const* descriptor = "()Ljava/lang/String;",
                     std::vector<Value> const& args = {}) {
        Outcome o = run(cls, 10000000, method, descriptor, args);
        if (!o.found) return "<no method>";
        if (o.exception) return "<" + o.exceptionClass + ">";
        if (o.stop) return "<stop " + *o.stop + ">";
        return testing::textOf(o.result);
    }
    Object* object(char const* cls, char const* method, char const* descriptor = "()Ljava/lang/Object;",
                   std::vector<Value> const& args = {}) {
        Outcome o = run(cls, 10000000, method, descriptor, args);
        EXPECT_TRUE(o.found && !o.exception && !o.stop) << method << ": " << o.exceptionClass;
        return o.result.asRef();
    }
    void call(char const* cls, char const* method, char const* descriptor = "()V", std::vector<Value> const& args = {}) {
        Outcome o = run(cls, 10000000, method, descriptor, args);
        EXPECT_TRUE(o.found && !o.exception && !o.stop) << method << ": " << o.exceptionClass << " " << o.exceptionMessage;
    }
};

// A call site of the dispatcher's own, as the loop would resolve it.
MethodRef callSite(Vm& vm, std::string const& cls, std::string const& name, std::string const& descriptor) {
    MethodRef ref;
    ref.owner = vm.loadClass(cls);
    ref.name = name;
    ref.descriptor = descriptor;
    ref.key = name + descriptor;
    ParsedDescriptor parsed = parseDescriptor(descriptor);
    ref.parameterTypes = parsed.parameterTypes;
    ref.returnType = parsed.returnType;
    ref.argumentSlots = parsed.argumentSlots;
    return ref;
}

constexpr uint8_t kInvokeStatic = 184;
constexpr uint8_t kInvokeVirtual = 182;

// --- The mechanism ---------------------------------------------------------------------------------

TEST(Shims, AnExactKeyThatDeclinesFallsToTheWildcardThenToTheDefault) {
    Vm vm;
    std::vector<std::string> asked;
    vm.shimHandlers["a/Thing.probe"] = [&](Vm&, Value*, MethodRef const&, Value&) {
        asked.push_back("exact");
        return false;
    };
    bool wildcardAnswers = true;
    vm.shimHandlers["*.probe"] = [&](Vm&, Value*, MethodRef const&, Value& result) {
        asked.push_back("wildcard");
        result = Value::ofInt(7);
        return wildcardAnswers;
    };
    MethodRef ref = callSite(vm, "a/Thing", "probe", "()I");
    Value none[1] = {};
    EXPECT_EQ(vm.callUnhandled(ref, kInvokeStatic, none).asInt(), 7);
    EXPECT_EQ(asked, (std::vector<std::string>{"exact", "wildcard"}));
    wildcardAnswers = false;
    asked.clear();
    EXPECT_EQ(vm.callUnhandled(ref, kInvokeStatic, none).asInt(), 0);  // the default of an int
    EXPECT_EQ(asked, (std::vector<std::string>{"exact", "wildcard"}));
    EXPECT_EQ(vm.unhandledCalls, (std::vector<std::string>{"Thing.probe()"}));
    // A second handler under one key replaces the first.
    vm.shimHandlers["*.probe"] = [](Vm&, Value*, MethodRef const&, Value& result) {
        result = Value::ofInt(9);
        return true;
    };
    EXPECT_EQ(vm.callUnhandled(ref, kInvokeStatic, none).asInt(), 9);
}

// A call site keeps what it found (no method, these handlers) only while nothing that could change
// it changed: a handler put or cleared after its first call, or a method declared after it.
TEST(Shims, ACallSiteSeesHandlersAndMethodsThatCameAfterItsFirstCall) {
    Vm vm;
    MethodRef ref = callSite(vm, "a/Late", "probe", "()I");
    Value none[1] = {};
    auto answer = [](int32_t n) {
        return [n](Vm&, Value*, MethodRef const&, Value& result) {
            result = Value::ofInt(n);
            return true;
        };
    };
    struct Step {
        char const* change;
        std::function<void()> apply;
        int32_t answered;
    } const steps[] = {
        {"nothing yet", [] {}, 0},
        {"a wildcard handler", [&] { vm.shimHandlers.emplace("*.probe", answer(6)); }, 6},
        {"an exact handler", [&] { vm.shimHandlers["a/Late.probe"] = answer(5); }, 5},
        {"the table cleared", [&] { vm.shimHandlers.clear(); }, 0},
        {"a handler again", [&] { vm.shimHandlers["a/Late.probe"] = answer(4); }, 4},
        {"a method declared", [&] {
             vm.defineNativeMethod("a/Late", "probe", "()I", true, [](Vm&, Value*) { return Value::ofInt(11); });
         }, 11},
    };
    for (Step const& step : steps) {
        step.apply();
        for (int i = 0; i < 2; ++i) EXPECT_EQ(vm.invokeMethodRef(&ref, kInvokeStatic, none).asInt(), step.answered) << step.change;
    }
}

TEST(Shims, TheDispatcherTellsTheHandlerTheCallsShapeAndPutsItBack) {
    Vm vm;
    std::vector<std::pair<uint32_t, bool>> seen;
    vm.shimHandlers["*.shape"] = [&](Vm& vm, Value*, MethodRef const&, Value&) {
        seen.emplace_back(vm.shimCall.slots, vm.shimCall.isStatic);
        return true;
    };
    vm.shimCall = {99, true};
    Object* receiver = vm.newShimObject("a/Thing", "");
    Value slots[4] = {Value::ofRef(receiver), Value::ofLong(1), Value{}, Value::ofInt(2)};
    vm.callUnhandled(callSite(vm, "a/Thing", "shape", "(JI)V"), kInvokeVirtual, slots);
    vm.callUnhandled(callSite(vm, "a/Thing", "shape", "(JI)V"), kInvokeStatic, slots);
    EXPECT_EQ(seen, (std::vector<std::pair<uint32_t, bool>>{{4, false}, {3, true}}));
    EXPECT_EQ(vm.shimCall.slots, 99u);
}

TEST(Shims, UnansweredCallsAreRecordedAndAnsweredByReturnType) {
    ModRunner r;
    Object* id = r.object("shimtest/Ids", "make", "(Ljava/lang/String;)Lnet/zuriredev/resources/Identifier;",
                          {Value::ofRef(r.vm.newString("m:thing"))});
    ASSERT_NE(id, nullptr);
    // Its own class: recorded on the object, which answers.
    Object* same = r.object("shimtest/Ids", "ownClass", "(Lnet/zuriredev/resources/Identifier;)Ljava/lang/Object;",
                            {Value::ofRef(id)});
    EXPECT_EQ(same, id);
    ASSERT_EQ(id->shim()->calls.size(), 1u);
    EXPECT_EQ(id->shim()->calls[0].name, "withSuffix");
    EXPECT_EQ(id->shim()->calls[0].texts, (std::vector<std::string>{"\"_x\""}));
    // A list: a new empty ArrayList.
    Object* list = r.object("shimtest/Ids", "list", "(Lnet/zuriredev/resources/Identifier;)Ljava/lang/Object;",
                            {Value::ofRef(id)});
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->cls->name, "java/util/ArrayList");
    EXPECT_TRUE(list->elements().empty());
    // A game type: a new shim object of its placeholder class, text and data empty.
    Object* item = r.object("shimtest/Ids", "gameType", "(Lnet/zuriredev/resources/Identifier;)Ljava/lang/Object;",
                            {Value::ofRef(id)});
    ASSERT_NE(item, nullptr);
    ASSERT_NE(item->shim(), nullptr);
    EXPECT_EQ(item->shim()->className, "net/zuriredev/world/item/Item");
    EXPECT_EQ(item->shim()->data, "");
    EXPECT_EQ(item->text(), "");
    EXPECT_TRUE(item->cls->isStub);
}

// A mod repeating an unanswered call on an object that stays alive: the repeats record nothing
// new, and different calls stop being recorded at the bound, so the heap stays flat (each call
// once kept about 270 bytes on the object: a million ended in OutOfMemoryError).
TEST(Shims, UnansweredCallsOnALiveObjectKeepTheHeapFlat) {
    struct Case {
        char const* method;
        bool onString;
        int32_t calls;
        size_t recorded;
        uint64_t mostBytes;  // the heap's growth over the loop
    };
    for (auto const& c : {Case{"sameOnString", true, 1000000, 1, 1024}, Case{"variedOnString", true, 100000, 400, 400 * 512},
                          Case{"sameOnGameObject", false, 1000000, 1, 1024},
                          Case{"variedOnGameObject", false, 100000, 400, 400 * 512}}) {
        ModRunner r;
        Object* receiver = r.vm.newString("banana");
        if (!c.onString) {
            receiver = r.object("shimtest/Repeats", "properties", "()Ljava/lang/Object;");
            ASSERT_NE(receiver, nullptr);
        }
        r.vm.pinnedObjects.push_back(receiver);
        std::string descriptor = c.onString ? "(Ljava/lang/String;I)I" : "(Lnet/zuriredev/world/item/Item$Properties;I)I";
        uint64_t before = r.vm.heapBytes;
        Outcome o = r.run("shimtest/Repeats", 100000000, c.method, descriptor.c_str(), {Value::ofRef(receiver), Value::ofInt(c.calls)});
        ASSERT_TRUE(o.found) << c.method;
        EXPECT_FALSE(o.stop) << c.method << ": " << *o.stop;
        EXPECT_EQ(o.exception, nullptr) << c.method << ": " << o.exceptionClass;
        EXPECT_LE(r.vm.heapBytes - before, c.mostBytes) << c.method;
        ASSERT_NE(receiver->shim(), nullptr) << c.method;
        EXPECT_EQ(receiver->shim()->calls.size(), c.recorded) << c.method;
        // The first calls are the ones kept, in order.
        EXPECT_EQ(receiver->shim()->calls.back().name, c.onString ? "indexOf" : "stacksTo") << c.method;
    }
}

TEST(Shims, ObjectTextAndConstantName) {
    Vm vm;
    Object* plain = vm.allocate(vm.loadClass("java/lang/Object"));
    std::string plainText = "Object@" + std::to_string(vm.hashCode(plain));
    Object* bare = vm.newShimObject("net/zuriredev/world/item/Item", "");
    Object* constant = vm.newShimObject("net/zuriredev/world/item/Item", "Things.SHINY_ROD");
    Object* noDot = vm.newShimObject("net/zuriredev/world/item/Item", "Plain_DATA");
    Object* text = newTextShim(vm, "net/zuriredev/world/item/Item", "ABC");
    struct Case {
        char const* name;
        Object* object;
        std::string objectText;
        std::string constantName;
    };
    for (auto const& c : {Case{"empty String", vm.newString(""), "", "\"\""},
                          Case{"String", vm.newString("Hi"), "Hi", "Hi"},
                          Case{"plain object", plain, plainText, plainText},
                          Case{"bare shim", bare, "Item[]", "Item[]"},
                          Case{"constant", constant, "Item[]", "shiny_rod"},
                          Case{"data without a dot", noDot, "Item[]", "plain_data"},
                          Case{"text", text, "ABC", "ABC"},
                          Case{"null", nullptr, "null", "?"}}) {
        EXPECT_EQ(objectText(vm, c.object), c.objectText) << c.name;
        EXPECT_EQ(constantName(vm, c.object), c.constantName) << c.name;
    }
}

TEST(Shims, TheInstallersKeysAreDisjoint) {
    Vm vm;
    std::set<std::string> all;
    for (auto const& [key, handler] : vm.shimHandlers) all.insert(key);
    vm.shimHandlers.clear();
    installGameShims(vm);
    std::set<std::string> game;
    for (auto const& [key, handler] : vm.shimHandlers) game.insert(key);
    for (auto const& key : game) EXPECT_TRUE(all.count(key)) << key;
    // The own table's 21 rows make 54 keys and the 9 denied calls 9 more, none of them a game key.
    EXPECT_EQ(all.size(), game.size() + 54 + 9);
}

// --- Identifiers, keys, components, registrations ----------------------------------------------------

TEST(Shims, Identifiers) {
    ModRunner r;
    struct Case {
        char const* method;
        char const* text;
    };
    for (auto const& c : {Case{"twoColons", "a|b:c"}, Case{"parseEmpty", "zuriredev||zuriredev:"},
                          Case{"leadingColon", "|x"}, Case{"plainOf", "zuriredev|stone|ns|p"},
                          Case{"prefixed", "zuriredev|x|a|b|m|n"},
                          Case{"equality", "true|true|false|false|false"},
                          Case{"literals", "[]|hi|key.x|MutableComponent[]|n"}})
        EXPECT_EQ(r.text("shimtest/Ids", c.method), c.text) << c.method;
    Object* none = r.object("shimtest/Ids", "literalNull");
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->text(), "");
    EXPECT_EQ(none->shim()->data, "");
    Object* key = r.object("shimtest/Ids", "translatable");
    EXPECT_EQ(key->text(), "key.x");
    EXPECT_EQ(key->shim()->data, "translatable");
    EXPECT_EQ(key->shim()->className, "net/zuriredev/network/chat/MutableComponent");
}

TEST(Shims, ANullStringThrowsAndMakesNothing) {
    ModRunner r;
    auto count = [&] {
        return std::count_if(r.vm.heap.begin(), r.vm.heap.end(), [](auto const& o) {
            return o->cls->name.ends_with("/Identifier") || o->cls->name.ends_with("/ResourceLocation");
        });
    };
    for (int which = 0; which < 7; ++which) {
        size_t identifiers = static_cast<size_t>(count());
        EXPECT_EQ(r.text("shimtest/Ids", "nullString", "(I)Ljava/lang/String;", {Value::ofInt(which)}), "NPE") << which;
        EXPECT_EQ(static_cast<size_t>(count()), identifiers) << which;
    }
}

TEST(Shims, Registrations) {
    ModRunner r;
    EXPECT_EQ(r.object("shimtest/Ids", "registerNull"), nullptr);
    Object* diamond = r.object("shimtest/Ids", "registerWithoutRegistry");
    Object* holder = r.object("shimtest/Ids", "registerForHolder");
    ASSERT_EQ(r.vm.registrations.size(), 3u);
    auto const& none = r.vm.registrations[0];
    EXPECT_EQ(none.kind, "item");
    EXPECT_EQ(none.id, "m:none");
    EXPECT_EQ(none.className, "null");
    EXPECT_EQ(none.description, "null");
    EXPECT_EQ(none.object, nullptr);
    auto const& loose = r.vm.registrations[1];
    EXPECT_EQ(loose.kind, "?");
    EXPECT_EQ(loose.id, "m:loose");
    EXPECT_EQ(loose.className, "Item");
    EXPECT_EQ(loose.object, diamond);
    EXPECT_EQ(diamond->shim()->data, "Items.DIAMOND");
    auto const& held = r.vm.registrations[2];
    EXPECT_EQ(held.kind, "block");
    EXPECT_EQ(held.className, "Object");
    ASSERT_NE(holder, nullptr);
    EXPECT_EQ(holder->shim()->className, "net/zuriredev/core/Holder$Reference");
    // Resource keys: a null registry key gives empty data; a registry key's data is taken over.
    Object* key = r.object("shimtest/Ids", "keyWithoutRegistry");
    EXPECT_EQ(key->shim()->data, "");
    EXPECT_EQ(key->text(), "m:k");
    EXPECT_EQ(r.object("shimtest/Ids", "keyOfRegistry")->shim()->data, "");
    EXPECT_EQ(r.object("shimtest/Ids", "keyOfConstant")->shim()->data, "CreativeModeTabs.INGREDIENTS");
    // The entry point registers as a mod's start-up does.
    Object* entry = r.vm.newInstance(r.vm.loadClass("shimtest/Mod"));
    r.vm.callVirtual(entry, "onInitializeClient", "()V", nullptr, 0);
    ASSERT_EQ(r.vm.registrations.size(), 4u);
    EXPECT_EQ(r.vm.registrations[3].id, "shimtest:rod");
    EXPECT_EQ(r.vm.registrations[3].description, "Item[<init>(Properties[])]");
}

// --- Bridges -------------------------------------------------------------------------------------------

TEST(Shims, EventsAndHudElements) {
    ModRunner r;
    r.call("shimtest/Bridges", "tickListener");
    r.call("shimtest/Bridges", "nullListener");
    ASSERT_EQ(r.vm.shimCallbacks.size(), 1u);
    EXPECT_EQ(r.vm.shimCallbacks[0].first, "ClientTickEvents.END_CLIENT_TICK");
    EXPECT_EQ(r.vm.shimCallbacks[0].second->cls->name, "shimtest/Bridges$Tick");
    ASSERT_EQ(r.vm.shimNotes.size(), 2u);
    EXPECT_TRUE(r.vm.shimNotes[0].starts_with("ClientTickEvents.END_CLIENT_TICK: Tick@")) << r.vm.shimNotes[0];
    EXPECT_EQ(r.vm.shimNotes[1], "ClientTickEvents.END_CLIENT_TICK: null");
    // An event whose data is empty: declined, recorded on the event.
    Object* empty = r.object("shimtest/Bridges", "emptyEvent");
    ASSERT_EQ(empty->shim()->calls.size(), 1u);
    EXPECT_EQ(empty->shim()->calls[0].name, "register");
    EXPECT_EQ(r.vm.shimCallbacks.size(), 1u);

    r.vm.shimNotes.clear();
    r.call("shimtest/Bridges", "hudElements");
    ASSERT_EQ(r.vm.shimCallbacks.size(), 3u);
    EXPECT_EQ(r.vm.shimCallbacks[1].first, "HudElement");
    EXPECT_EQ(r.vm.shimCallbacks[2].first, "HudElement");  // attachElementBefore's third argument
    EXPECT_EQ(r.vm.shimCallbacks[2].second->cls->name, "shimtest/Bridges$Hud");
    ASSERT_EQ(r.vm.shimNotes.size(), 3u);
    EXPECT_EQ(r.vm.shimNotes[2], "HudElementRegistry: null");
    // A registry whose name is not HudElementRegistry is declined.
    ASSERT_FALSE(r.vm.unhandledCalls.empty());
    EXPECT_TRUE(r.vm.unhandledCalls.back().starts_with("OtherRegistry.addLast(id(m:other), Hud@")) << r.vm.unhandledCalls.back();
}

TEST(Shims, KeyMappingsAndCategories) {
    ModRunner r;
    EXPECT_EQ(r.text("shimtest/Bridges", "categories"), "shimtest:keys|m:cat|Category[]");
    Object* mapping = r.object("shimtest/Bridges", "keyMapping");
    ASSERT_NE(mapping, nullptr);
    EXPECT_EQ(r.vm.listeners, (std::vector<Object*>{mapping}));
    ASSERT_EQ(r.vm.listenerTexts.size(), 1u);
    EXPECT_EQ(r.vm.listenerTexts[0], "KeyMapping[<init>(\"key.shimtest.ping\", 80, Category(\"shimtest:keys\"))]");
    // A null mapping is declined: the default answer, nothing kept.
    EXPECT_EQ(r.object("shimtest/Bridges", "nullKeyMapping")->shim()->className, "net/zuriredev/client/KeyMapping");
    EXPECT_EQ(r.vm.listeners.size(), 1u);
}

TEST(Shims, CreativeTabEntries) {
    ModRunner r;
    r.call("shimtest/Bridges", "tabEvents");
    ASSERT_EQ(r.vm.shimCallbacks.size(), 3u);
    std::vector<std::string> events;
    for (auto const& [event, handler] : r.vm.shimCallbacks) events.push_back(event);
    EXPECT_EQ(events, (std::vector<std::string>{"ItemGroupEvents.modifyEntries.TOOLS_AND_UTILITIES",
                                                "ItemGroupEvents.modifyEntries.m:mine",
                                                "ItemGroupEvents.modifyEntries."}));
    // The mod runtime's call of each listener with its entries object.
    for (auto const& [event, handler] : std::vector(r.vm.shimCallbacks)) {
        Object* entries = r.vm.newShimObject("net/fabricmc/fabric/api/itemgroup/v1/FabricItemGroupEntries", event);
        Value arg = Value::ofRef(entries);
        r.vm.instructionBudget = r.vm.instructionsUsed + 1000000;
        r.vm.invokeFunctional(handler, {"modifyEntries"}, "A", &arg);
    }
    // Per tab: the two stacks after the anchor, both accepted items, the one non-null item before
    // the anchor; nothing of the int array.
    ASSERT_EQ(r.vm.tabEntries.size(), 15u);
    std::vector<std::string> first;
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(r.vm.tabEntries[i].tabName, "TOOLS_AND_UTILITIES");
        first.push_back(itemIdOf(r.vm, r.vm.tabEntries[i].item));
    }
    EXPECT_EQ(first, (std::vector<std::string>{"zuriredev:diamond", "zuriredev:stick", "zuriredev:diamond",
                                               "zuriredev:stick", "zuriredev:diamond"}));
    EXPECT_EQ(r.vm.tabEntries[5].tabName, "m:mine");
    EXPECT_EQ(r.vm.tabEntries[14].tabName, "");
}

// --- Chat, loggers, console, loader --------------------------------------------------------------------

// The last `count` lines of the log, from their "[mod:" on.
std::vector<std::string> lastModLines(size_t count) {
    std::vector<std::string> out;
    for (auto const& line : log::recentLines(count)) {
        size_t at = line.find("[mod:");
        out.push_back(at == std::string::npos ? line : line.substr(at));
    }
    return out;
}

TEST(Shims, LoggerLines) {
    ModRunner r;
    log::logger().echoToConsole = false;
    r.call("shimtest/Messages", "logs");
    log::logger().echoToConsole = true;
    std::vector<std::string> expected = {
        "[info] one a two {}",
        "[info] one a two b",
        "[info] x and y",
        "[info] caught java.lang.RuntimeException: boom",
        "[debug] debug 7",
        "[info] [1, 2]",
        "[info] no pair",
        "[info] nullz",
        "[info] n=3 l=4 d=2.5",
        "[info] a\nb",
    };
    EXPECT_EQ(r.vm.outputLines, expected);
    std::vector<std::string> lines = lastModLines(expected.size());
    ASSERT_EQ(lines.size(), expected.size());
    EXPECT_EQ(lines[0], "[mod:shimtest] info: one a two {}");
    EXPECT_EQ(lines[4], "[mod:shimtest] debug: debug 7");
    // One line, its line feed written out.
    EXPECT_EQ(lines[9], "[mod:shimtest] info: a\\nb");
    // A message that is not a String is declined and recorded on the logger.
    r.call("shimtest/Messages", "notAString");
    EXPECT_EQ(r.vm.outputLines.size(), expected.size());
}

// A logger line made while another is being made (an argument's toString logs) leaves the outer
// one whole; long texts and a "{}" inside an argument go in as they are.
TEST(Shims, NestedAndLongLoggerLines) {
    ModRunner r;
    log::logger().echoToConsole = false;
    r.call("shimtest/Messages", "nestedLogs");
    log::logger().echoToConsole = true;
    std::string longText;
    for (int i = 0; i < 60; ++i) longText += "long text ";
    std::vector<std::string> expected = {"[info] inner deep", "[warn] outer outer-arg end tail",
                                         "[error] " + longText + longText + "|x", "[info] {} kept"};
    EXPECT_EQ(r.vm.outputLines, expected);
    std::vector<std::string> lines = lastModLines(expected.size());
    ASSERT_EQ(lines.size(), expected.size());
    EXPECT_EQ(lines[0], "[mod:shimtest] info: inner deep");
    EXPECT_EQ(lines[1], "[mod:shimtest] warn: outer outer-arg end tail");
    EXPECT_EQ(lines[2], "[mod:shimtest] error: " + longText + longText + "|x");
    EXPECT_EQ(lines[3], "[mod:shimtest] info: {} kept");
}

// The handlers' reused text buffers: one apart for each that is live at once, given back emptied
// with their room, a large one given back small.
TEST(Shims, ScratchTextsAreReusedAndNestedOnesKeptApart) {
    size_t const before = ScratchText::pooled();
    size_t const held = std::max<size_t>(before, 2);
    char const* outerData = nullptr;
    {
        ScratchText outer;
        outer.text().assign(100, 'o');
        outerData = outer.text().data();
        {
            ScratchText inner;
            EXPECT_EQ(ScratchText::pooled(), held - 2);
            EXPECT_TRUE(inner.text().empty());
            EXPECT_NE(inner.text().data(), outerData);
            inner.text().assign(200, 'i');
            EXPECT_EQ(outer.text(), std::string(100, 'o'));
        }
        EXPECT_EQ(outer.text(), std::string(100, 'o'));
    }
    EXPECT_EQ(ScratchText::pooled(), held);
    {
        ScratchText again;  // the last one given back
        EXPECT_TRUE(again.text().empty());
        EXPECT_EQ(again.text().data(), outerData);
        EXPECT_GE(again.text().capacity(), 100u);
        again.text().assign(ScratchText::kKeptBytes + 1, 'x');
    }
    {
        ScratchText small;
        EXPECT_TRUE(small.text().empty());
        EXPECT_LE(small.text().capacity(), ScratchText::kKeptBytes);
    }
    EXPECT_EQ(ScratchText::pooled(), held);
}

TEST(Shims, ConsoleLines) {
    ModRunner r;
    log::logger().echoToConsole = false;
    r.call("shimtest/Messages", "prints");
    log::logger().echoToConsole = true;
    EXPECT_EQ(r.vm.outputLines, (std::vector<std::string>{"[out] 5", "[out] \"s\"", "[out] null", "[out] 2.5",
                                                          "[out] 99", "[out] 1"}));
}

TEST(Shims, ChatLines) {
    ModRunner r;
    Object* player = r.vm.newShimObject("net/zuriredev/client/player/LocalPlayer", "");
    r.call("shimtest/Messages", "chat", "(Lnet/zuriredev/client/player/LocalPlayer;I)V",
           {Value::ofRef(player), Value::ofInt(199)});
    ASSERT_EQ(r.vm.chatMessages.size(), 200u);
    EXPECT_EQ(r.vm.chatMessages[0], "line 0");
    EXPECT_EQ(r.vm.chatMessages[199], "key.x");  // a translatable component gives its key
    r.call("shimtest/Messages", "chat", "(Lnet/zuriredev/client/player/LocalPlayer;I)V",
           {Value::ofRef(player), Value::ofInt(1)});
    EXPECT_EQ(r.vm.chatMessages.size(), 200u);  // the 201st is dropped, the call answered
    EXPECT_TRUE(player->shim()->calls.empty());
    r.call("shimtest/Messages", "nullChat", "(Lnet/zuriredev/client/player/LocalPlayer;)V", {Value::ofRef(player)});
    ASSERT_EQ(player->shim()->calls.size(), 1u);
    EXPECT_EQ(player->shim()->calls[0].name, "displayClientMessage");
}

TEST(Shims, ModQueries) {
    ModRunner r;
    struct Case {
        char const* id;
        char const* answer;
    };
    for (auto const& c : {Case{"shimtest", "true"}, Case{"zuriredev", "true"}, Case{"fabricloader", "true"},
                          Case{"java", "true"}, Case{"othermod", "false"}, Case{"", "false"}, Case{nullptr, "NPE"}}) {
        Value id = c.id ? Value::ofRef(r.vm.newString(c.id)) : Value{};
        EXPECT_EQ(r.text("shimtest/Messages", "loaded", "(Ljava/lang/String;)Ljava/lang/String;", {id}), c.answer)
            << (c.id ? c.id : "null");
    }
}

// --- Bounds -----------------------------------------------------------------------------------------

TEST(Shims, AnEndlessRegisteringStartUpEndsInOutOfMemory) {
    ModRunner r;
    r.vm.heapLimit = uint64_t{4} << 20;
    Outcome o = r.run("shimtest/Ids", uint64_t{1} << 40, "registerForever", "()V");
    EXPECT_EQ(o.exceptionClass, "java/lang/OutOfMemoryError");
    EXPECT_GT(r.vm.registrations.size(), 1000u);
    // (The OutOfMemoryError itself is made past the limit.)
    EXPECT_LE(r.vm.heapBytes, r.vm.heapLimit + 1024);
}

// Garbage made in one call is collected inside it when the call may collect (as a mod's calls
// do): 200000 identifiers fit a 4 MiB heap, which they fill without collection; the registering
// start-up still ends in OutOfMemoryError, since what it records is no garbage.
TEST(Shims, GarbageOfOneCallIsCollectedInsideIt) {
    for (bool collecting : {false, true}) {
        ModRunner r;
        r.vm.heapLimit = uint64_t{4} << 20;
        std::optional<Vm::CollectingScope> scope;
        if (collecting) scope.emplace(r.vm);
        Outcome o = r.run("shimtest/Bench", uint64_t{1} << 40, "identifier", "(I)I", {Value::ofInt(200000)});
        if (collecting) {
            EXPECT_EQ(o.exceptionClass, "") << o.exceptionMessage;
            EXPECT_EQ(o.result.asInt(), 200000);
            EXPECT_GT(r.vm.collections, 0u);
            EXPECT_LT(r.vm.heap.size(), 100000u);
            Outcome endless = r.run("shimtest/Ids", uint64_t{1} << 40, "registerForever", "()V");
            EXPECT_EQ(endless.exceptionClass, "java/lang/OutOfMemoryError");
        } else {
            EXPECT_EQ(o.exceptionClass, "java/lang/OutOfMemoryError");
        }
    }
}

TEST(Shims, QueuedLinesAreCutOnACharacterBoundary) {
    Vm vm;
    std::string line = "a" + std::string(20000, '\xe9');  // not UTF-8 pairs: lone bytes...
    std::string utf8 = "a";
    for (int i = 0; i < 9000; ++i) utf8 += "\xc3\xa9";  // ...and two-byte characters
    vm.queueChat(utf8);
    vm.queueOverlay(std::string(20000, 'x'));
    vm.appendOutput(utf8);
    ASSERT_EQ(vm.chatMessages.size(), 1u);
    EXPECT_EQ(vm.chatMessages[0].size(), Vm::kQueuedLineBytes - 1);  // the split "é" is left out
    EXPECT_EQ(vm.chatMessages[0], utf8.substr(0, Vm::kQueuedLineBytes - 1));
    EXPECT_EQ(vm.overlayMessages[0].size(), Vm::kQueuedLineBytes);
    EXPECT_EQ(vm.outputLines[0], vm.chatMessages[0]);
    EXPECT_EQ(cutUtf8(line, 5).size(), 5u);
    // Stray continuation bytes are characters of their own: a line of them is cut, not emptied.
    EXPECT_EQ(cutUtf8(std::string(10, '\x80'), 5), std::string(5, '\x80'));
    EXPECT_EQ(logLineText(std::string("a\nb\tc\x01\x7f", 7)), "a\\nb\\tc\\x01\x7f");
}

// --- Dispatch safety --------------------------------------------------------------------------------

TEST(Shims, EveryKeyDeclinesOrAnswersCallsOfEveryShape) {
    Vm vm;
    vm.modName = "m";
    log::logger().echoToConsole = false;
    std::vector<std::string> keys;
    for (auto const& [key, handler] : vm.shimHandlers) keys.push_back(key);
    std::sort(keys.begin(), keys.end());
    char const* descriptors[] = {"()V", "()Ljava/lang/Object;", "(I)I", "(I)Ljava/lang/Object;",
                                 "(J)V", "(D)Ljava/lang/Object;", "(IJD)Ljava/lang/Object;",
                                 "(Ljava/lang/Object;)Ljava/lang/Object;", "(Ljava/lang/Object;)V", "(Ljava/lang/Object;)Z",
                                 "(Ljava/lang/Object;Ljava/lang/Object;)V",
                                 "(Ljava/lang/Object;Ljava/lang/Object;Ljava/lang/Object;)Ljava/lang/Object;",
                                 "(ILjava/lang/Object;I)Ljava/lang/Object;", "([Ljava/lang/Object;)V", "([I)V"};
    Object* plain = vm.allocate(vm.loadClass("java/lang/Object"));
    Object* shim = vm.newShimObject("net/fabricmc/fabric/api/itemgroup/v1/FabricItemGroupEntries", "Events.X");
    Object* refs = vm.newArray('L', 2);
    refs->mutableElements()[0] = Value::ofRef(vm.newString("s"));
    Object* ints = vm.newArray('I', 2);
    vm.pinnedObjects = {plain, shim, refs, ints};
    // Each value fills every slot: a receiver and arguments of every kind, or numbers that are
    // no addresses where a reference might be read.
    std::vector<Value> fills = {Value{}, Value::ofRef(plain), Value::ofRef(shim), Value::ofRef(vm.newString("a:b")),
                                Value::ofRef(refs), Value::ofRef(ints)};
    size_t answered = 0;
    for (auto const& key : keys) {
        std::string cls = key.starts_with("*.") ? "net/zuriredev/Category$HudElementRegistry" : key.substr(0, key.rfind('.'));
        std::string name = key.substr(key.rfind('.') + 1);
        for (char const* descriptor : descriptors) {
            MethodRef ref = callSite(vm, cls, name, descriptor);
            for (uint8_t opcode : {kInvokeStatic, kInvokeVirtual}) {
                for (Value fill : fills) {
                    std::vector<Value> slots(8, fill);
                    // Numbers where the descriptor has them, so a handler that reads a number as a
                    // reference would touch a wild address.
                    size_t at = opcode == kInvokeStatic ? 0 : 1;
                    for (char t : ref.parameterTypes) {
                        if (t != 'A') slots[at] = Value::ofLong(0x4141414141414141);
                        at += static_cast<size_t>(slotsOf(t));
                    }
                    try {
                        vm.instructionBudget = vm.instructionsUsed + 100000;
                        Value result = vm.callUnhandled(ref, opcode, slots.data());
                        // An int-like answer is 32 bits: never an object's address.
                        if (ref.returnType == 'I') EXPECT_EQ(result.bits >> 32, 0u) << key << descriptor;
                        ++answered;
                    } catch (JavaThrow const&) {
                    }
                }
            }
        }
    }
    log::logger().echoToConsole = true;
    EXPECT_GT(answered, keys.size());
}

// --- Box text -----------------------------------------------------------------------------------------

TEST(Shims, BoxTextsAndDoublesAsPrintfWritesThem) {
    Vm vm;
    struct Case {
        char type;
        Value value;
        char const* text;
    };
    for (auto const& c : {Case{'C', Value::ofInt(0xe9), "\xc3\xa9"}, Case{'C', Value::ofInt(0x41), "A"},
                          Case{'D', Value::ofDouble(2.5), "2.5"}, Case{'D', Value::ofDouble(100), "100.0"},
                          Case{'D', Value::ofDouble(1e-7), "1e-07"}, Case{'D', Value::ofDouble(1e20), "1e+20"},
                          Case{'F', Value::ofFloat(0.1f), "0.100000001490116"}, Case{'F', Value::ofFloat(1), "1.0"},
                          Case{'Z', Value::ofInt(2), "true"}, Case{'J', Value::ofLong(-5), "-5"},
                          Case{'B', Value::ofInt(-1), "-1"}, Case{'C', Value::ofInt(0xd800), "\xed\xa0\x80"}})
        EXPECT_EQ(boxText(vm.box(c.type, c.value)), c.text) << c.type << " " << c.text;
    for (double d : {0.0, -0.0, 1.0 / 3, 123456789012345678.0, 6.02214076e23, -1.5e-300, 4.9e-324, 1.7976931348623157e308}) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.15g", d);
        std::string printed = buf;
        if (printed.find_first_of(".eE") == std::string::npos) printed += ".0";
        EXPECT_EQ(boxText(vm.box('D', Value::ofDouble(d))), printed) << d;
    }
}

}  // namespace
}  // namespace drovik::jvm
