/*
 * Turns a finished ModStatus into display lines in a fixed order: registrations, key bindings,
 * event handlers, mixins, output, missing calls and the reason for stopping. Sections with nothing
 * in them add no line, and long ones are cut to a few samples while their counts stay complete.
 * The function only reads the status and keeps no state.
 */
#include "client/jvm/screens/mod_summary.h"

#include <map>

namespace drovik::jvm {

namespace {

std::string counted(size_t count, std::string const& word) {
    return std::to_string(count) + " " + word + (count == 1 ? "" : "s");
}

// The part of a target after its last '$' or '/'.
std::string targetName(std::string const& target) {
    // "a/b/Outer$Inner" gives "Inner" and "a/b/Thing" gives "Thing"; a target with neither mark is
    // returned whole.
    size_t cut = target.find_last_of("$/");
    return cut == std::string::npos ? target : target.substr(cut + 1);
}

}  // namespace

std::vector<std::string> summarizeStatus(ModStatus const& status) {
    // A mod that did not run yields this one line, whatever else its status holds.
    if (!status.runnable) return {"Not run: " + status.notRunReason + "."};
    std::vector<std::string> lines;
    std::map<std::string, std::vector<std::string>> kinds;  // ascending byte order
    // Kinds come out sorted by the map, while the ids within a kind keep the order of
    // registration.
    for (Registration const& r : status.registrations) kinds[r.kind].push_back(r.id);
    for (auto const& [kind, ids] : kinds) {
        std::string line = "Adds " + std::to_string(ids.size()) + " to " + kind + ":";
        // Eight ids print as "Adds 8 to ..." with the first six named and ", ..." after them;
        // exactly six get no dots.
        for (size_t i = 0; i < ids.size() && i < 6; ++i) line += (i == 0 ? " " : ", ") + ids[i];
        if (ids.size() > 6) line += ", ...";
        lines.push_back(std::move(line));
    }
    if (!status.keyBindings.empty())
        lines.push_back(counted(status.keyBindings.size(), "key binding") + ": " + status.keyBindings.front());
    if (!status.eventHandlers.empty()) {
        std::string line = counted(status.eventHandlers.size(), "event handler") + ":";
        for (size_t i = 0; i < status.eventHandlers.size() && i < 4; ++i) {
            std::string const& text = status.eventHandlers[i];
            // Keeps the text before the first colon. Without a colon, find returns npos and substr
            // keeps the whole text.
            line += (i == 0 ? " " : "; ") + text.substr(0, text.find(':'));
        }
        lines.push_back(std::move(line));
    }
    if (!status.mixins.empty()) {
        size_t injections = 0;
        std::vector<std::string> names;
        for (MixinClass const& mixin : status.mixins) {
            // Injections are summed over all mixins, but a target name is listed once however many
            // mixins share it. Names are compared after shortening, so two targets in different
            // packages with the same last part become one.
            injections += mixin.injections.size();
            for (std::string const& target : mixin.targets) {
                std::string name = targetName(target);
                bool seen = false;
                for (std::string const& n : names) seen = seen || n == name;
                if (!seen) names.push_back(std::move(name));
            }
        }
        std::string line = counted(status.mixins.size(), "mixin") + " (" + std::to_string(injections) +
                           " injections, not applied) patching:";
        for (size_t i = 0; i < names.size() && i < 6; ++i) line += (i == 0 ? " " : ", ") + names[i];
        if (names.size() > 6) line += ", ...";
        lines.push_back(std::move(line));
    }
    for (size_t i = 0; i < status.output.size() && i < 3; ++i) lines.push_back("Wrote: " + status.output[i]);
    if (!status.missingCalls.empty())
        lines.push_back(std::to_string(status.missingCalls.size()) + " library calls not available to the VM, e.g. " +
                        status.missingCalls.front());
    if (!status.problems.empty()) lines.push_back("Stopped: " + status.problems);
    // Guarantees that the caller gets at least one line.
    if (lines.empty()) lines.push_back("Its start-up code ran and registered nothing.");
    return lines;
}

}  // namespace drovik::jvm
