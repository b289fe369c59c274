// The mod status summary as golden texts over hand-built statuses.
#include "client/jvm/screens/mod_summary.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace drovik::jvm {
namespace {

ModStatus runnable() {
    ModStatus s;
    s.runnable = true;
    return s;
}

// Ids count from 1 and carry the kind, so ("item", 8) gives m:item1 to m:item8, the names the
// expected texts spell out.
std::vector<Registration> registrations(std::string const& kind, int count) {
    std::vector<Registration> out;
    for (int i = 1; i <= count; ++i) out.push_back(Registration{kind, "m:" + kind + std::to_string(i), "", "", nullptr});
    return out;
}

TEST(ModSummary, GoldenTexts) {
    struct Case {
        const char* what;
        ModStatus status;
        std::vector<std::string> lines;
    };
    std::vector<Case> cases;
    {
        ModStatus s;
        s.notRunReason = "no fabric.mod.json or quilt.mod.json";
        // With a reason for not running, that reason is the whole summary; the problem text must
        // not show up.
        s.problems = "ignored";
        cases.push_back({"not run", s, {"Not run: no fabric.mod.json or quilt.mod.json."}});
    }
    cases.push_back({"nothing", runnable(), {"Its start-up code ran and registered nothing."}});
    {
        ModStatus s = runnable();
        // Two past the six ids a line lists: the count still says 8, and dots replace item7 and
        // item8.
        s.registrations = registrations("item", 8);
        cases.push_back({"eight items", s, {"Adds 8 to item: m:item1, m:item2, m:item3, m:item4, m:item5, m:item6, ..."}});
    }
    {
        ModStatus s = runnable();
        s.registrations = registrations("item", 6);
        std::vector<Registration> blocks = registrations("block", 1);
        // The block lands between item2 and item3, so the items are not contiguous, yet they must
        // still come out as one line, after the blocks.
        s.registrations.insert(s.registrations.begin() + 2, blocks.begin(), blocks.end());
        cases.push_back({"blocks before items, six without dots", s,
                         {"Adds 1 to block: m:block1", "Adds 6 to item: m:item1, m:item2, m:item3, m:item4, m:item5, m:item6"}});
    }
    {
        ModStatus s = runnable();
        s.keyBindings = {"key.a (G)"};
        cases.push_back({"one key", s, {"1 key binding: key.a (G)"}});
        // The case above holds its own copy of the status, so changing s here leaves it intact.
        // All three keys are counted, but just the first is named.
        s.keyBindings = {"key.a (G)", "key.b", "key.c"};
        cases.push_back({"three keys", s, {"3 key bindings: key.a (G)"}});
    }
    {
        ModStatus s = runnable();
        // A handler is cut at its first colon, so "hud: x: y" gives hud, and one without a colon
        // stays whole. The fifth is counted but not listed.
        s.eventHandlers = {"tick: Events.onTick", "whole", "hud: x: y", "d:1", "fifth: never"};
        cases.push_back({"handlers", s, {"5 event handlers: tick; whole; hud; d"}});
        s.eventHandlers = {"one"};
        cases.push_back({"one handler", s, {"1 event handler: one"}});
    }
    {
        ModStatus s = runnable();
        MixinClass m;
        m.className = "x/Mixin";
        // Only the part after the last slash or dollar sign is shown: a/b/D$E becomes E.
        m.targets = {"a/b/C", "a/b/D$E"};
        m.injections.resize(3);
        s.mixins = {m};
        cases.push_back({"one mixin", s, {"1 mixin (3 injections, not applied) patching: C, E"}});
        MixinClass n;
        // a/C shortens to the C already listed and is not repeated. That leaves eight distinct
        // names, six shown before the dots, while injections add up to 3 + 1 = 4.
        n.targets = {"F", "a/C", "G", "H", "I", "J", "K"};
        n.injections.resize(1);
        s.mixins.push_back(n);
        cases.push_back({"two mixins", s, {"2 mixins (4 injections, not applied) patching: C, E, F, G, H, I, ..."}});
    }
    {
        ModStatus s = runnable();
        s.output = {"1", "2", "3", "4", "5"};
        s.missingCalls = {"a.b()", "c.d()"};
        cases.push_back({"output and missing calls", s,
                         {"Wrote: 1", "Wrote: 2", "Wrote: 3", "2 library calls not available to the VM, e.g. a.b()"}});
    }
    {
        ModStatus s = runnable();
        // A problem replaces the "registered nothing" line that an otherwise empty runnable status
        // gets.
        s.problems = "the mod ran out of instructions in Loop.onInitializeClient";
        cases.push_back({"only a problem", s, {"Stopped: the mod ran out of instructions in Loop.onInitializeClient"}});
    }
    // Whole vectors are compared, so an extra, missing or reordered line fails too.
    for (Case const& c : cases) EXPECT_EQ(summarizeStatus(c.status), c.lines) << c.what;
}

}  // namespace
}  // namespace drovik::jvm
