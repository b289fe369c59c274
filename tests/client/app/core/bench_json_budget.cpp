// JSON under a budget: the peak memory and time of hostile 16 MiB documents parsed whole
// (nlohmann::json::parse) against parsed within a pack file's budget, the time of valid documents
// both ways, and, given folders, what the JSON files in them hold at most, by kind.
//   bench_json_budget [folder...]
#include "client/app/core/json_budget.h"
#include "client/app/core/json_budget_keep.h"

#include <malloc.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <new>
#include <string>

#include <nlohmann/json.hpp>

namespace {

// Bytes the process holds from operator new now, and the most it held since the last reset.
std::atomic<int64_t> gHeld{0}, gPeak{0};

// Adds a signed change to the held total and raises the peak if the new total exceeds it.
// fetch_add returns the total from before the change, so `bytes` is added again to get the one
// after it. Frees pass a negative number.
void note(int64_t bytes) {
    const int64_t now = gHeld.fetch_add(bytes, std::memory_order_relaxed) + bytes;
    int64_t peak = gPeak.load(std::memory_order_relaxed);
    // A failed exchange reloads `peak` with the value another thread has just stored, so the loop
    // ends either when this total is stored or when a peak at least as high is already there.
    while (now > peak && !gPeak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
    }
}

}  // namespace

// Replaces the global allocator, so what the JSON library and the strings take from operator new
// is counted too. The library's default array forms call these single-object forms, so arrays are
// counted as well.
void* operator new(std::size_t size) {
    // A request for zero bytes must still yield a pointer of its own, while malloc(0) may return
    // null, which the next line would take for a lack of memory.
    void* p = std::malloc(size ? size : 1);
    if (!p) throw std::bad_alloc();
    // Counts the block's usable size, which may be more than was asked for. Delete can ask for the
    // same figure from the pointer alone, so each block adds and takes away equal amounts.
    note(static_cast<int64_t>(malloc_usable_size(p)));
    return p;
}
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept {
    if (!p) return;
    // The size has to be read before the free, since the pointer may not be queried afterwards.
    note(-static_cast<int64_t>(malloc_usable_size(p)));
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }

namespace {

using Clock = std::chrono::steady_clock;
using drovik::JsonBudget;

// One run's result. Code below fills it by position, as in {1e9} for the seconds alone, so the
// order of the fields matters.
struct Measure {
    double seconds = 0;
    int64_t peakBytes = 0;
    bool read = false;
};

// Runs `parse` once and reports its time, its peak above what was already held, and its answer.
// The document's text is built before the call, so it is part of the base and not of the peak. The
// peak is one global figure, so measurements must not nest or overlap.
template <class Parse>
Measure measure(Parse parse) {
    // Lowers the peak to the present level, or an earlier and larger run would still show through
    // in this one.
    gPeak.store(gHeld.load());
    const int64_t base = gHeld.load();
    const auto start = Clock::now();
    Measure m;
    // The callers' lambdas return only a bool, so the parsed tree is destroyed before they return
    // and the time covers freeing it as well as building it.
    m.read = parse();
    m.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    m.peakBytes = gPeak.load() - base;
    return m;
}

// Whole copies of `piece`, in total shorter than `bytes` by at least 1 and at most the piece's
// length: "[]," with 10 gives 9 characters, with 9 it gives 6.
std::string repeated(const std::string& piece, size_t bytes) {
    std::string text;
    // Reserving once keeps the growing text from being copied again and again.
    text.reserve(bytes + piece.size());
    while (text.size() + piece.size() < bytes) text += piece;
    return text;
}

// Builds a document of about `n` bytes that makes a parser hold much for little text, or nest
// deeply.
std::string hostile(int kind, size_t n) {
    switch (kind) {
        // With main's n of 16,777,200 this is 8,388,600 levels deep.
        case 0: return std::string(n / 2, '[') + std::string(n / 2, ']');
        case 1: return repeated("{\"\":", n * 4 / 5) + "0" + std::string(n / 5, '}');
        // The last element is added without a comma to keep the list valid JSON. Every three bytes
        // of text become a value that has an array object of its own on the heap.
        case 2: return "[" + repeated("[],", n) + "[]]";
        case 3: return "[" + repeated("{},", n) + "{}]";
        case 4: {
            std::string text = "{";
            // Each key is a different number, so no entry replaces an earlier one and the object
            // keeps growing. The closing "x" cannot match a number either.
            for (size_t i = 0; text.size() < n; ++i) text += "\"" + std::to_string(i) + "\":0,";
            return text + "\"x\":0}";
        }
        // Two bytes of text for each value: 8,388,600 zeros with main's n.
        case 5: return "[" + repeated("0,", n) + "0]";
        default: return "[\"" + std::string(n, 'k') + "\"]";
    }
}

// Indexed by the kind given to hostile(), so the order must follow its cases, and the loop in main
// must stop at the number of names.
const char* kHostileNames[] = {"nested arrays", "nested objects", "a flat list of []", "a flat list of {}",
                               "a flat object",  "a list of 0",    "one long string"};

// Parses the .json and .mcmeta files below `folder` and prints the maxima for each kind. A folder
// that cannot be opened yields the headings with no rows.
void tallyFolder(const std::filesystem::path& folder) {
    // The maxima are taken separately and may come from different files; `file` names the one with
    // the most values.
    struct Largest {
        drovik::JsonTally tally;
        uint64_t bytes = 0;
        std::string file;
        int files = 0;
    };
    std::map<std::string, Largest> kinds;
    // Every limit is the largest number its type holds, so files are tallied rather than refused
    // for their size.
    const JsonBudget unbounded{~uint64_t{0}, ~uint32_t{0}, ~uint64_t{0}, ~uint64_t{0}};
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        const std::filesystem::path& path = it->path();
        const std::string name = path.filename().string();
        const bool mcmeta = name.ends_with(".mcmeta");
        if (!it->is_regular_file() || !(mcmeta || name.ends_with(".json"))) continue;
        std::ifstream in(path, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        drovik::JsonTally tally;
        // A file that does not parse is left out of the file count as well as the maxima.
        if (!drovik::parseJsonWithin(text, unbounded, nullptr, drovik::JsonComments::allowed, &tally)) continue;
        // The kind: the folder below assets/<namespace>/ or data/<namespace>/, else the file.
        const std::filesystem::path relative = path.lexically_relative(folder);
        auto part = relative.begin();
        std::string kind = part->string();
        // More than three parts means there is a folder below the namespace:
        // assets/x/models/a.json counts as "assets/models", while assets/x/sounds.json has three
        // parts and stays "assets".
        if ((kind == "assets" || kind == "data") && std::distance(relative.begin(), relative.end()) > 3)
            kind += "/" + std::next(part, 2)->string();
        if (mcmeta) kind += " (.mcmeta)";
        Largest& largest = kinds[kind];
        ++largest.files;
        // The comparison is strict, so among files with equally many values the first one walked
        // keeps its name in the table.
        if (tally.values > largest.tally.values) {
            largest.tally.values = tally.values;
            largest.file = relative.filename().string();
        }
        largest.tally.depth = std::max(largest.tally.depth, tally.depth);
        largest.tally.stringBytes = std::max(largest.tally.stringBytes, tally.stringBytes);
        largest.bytes = std::max<uint64_t>(largest.bytes, text.size());
    }
    std::printf("\nthe largest JSON files of %s by kind\n", folder.string().c_str());
    std::printf("%-34s %6s %10s %6s %12s %10s  %s\n", "kind", "files", "values", "depth", "string B", "bytes", "most values");
    for (const auto& [kind, l] : kinds)
        std::printf("%-34s %6d %10llu %6u %12llu %10llu  %s\n", kind.c_str(), l.files,
                    static_cast<unsigned long long>(l.tally.values), l.tally.depth,
                    static_cast<unsigned long long>(l.tally.stringBytes), static_cast<unsigned long long>(l.bytes),
                    l.file.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    // Sixteen bytes short of 16 MiB, which leaves room for the brackets and last elements that
    // hostile() adds around the repeated part.
    const size_t n = (size_t{16} << 20) - 16;
    std::printf("hostile 16 MiB documents: parsed whole against within a pack file's budget "
                "(%llu values, depth %u, %llu string bytes, %llu bytes of text)\n",
                static_cast<unsigned long long>(drovik::kPackJsonBudget.values), drovik::kPackJsonBudget.depth,
                static_cast<unsigned long long>(drovik::kPackJsonBudget.stringBytes),
                static_cast<unsigned long long>(drovik::kPackJsonBudget.textBytes));
    std::printf("%-20s %12s %10s %12s %10s %10s %s\n", "document", "whole MB", "whole s", "budget MB", "budget s",
                "MB ratio", "refusal");
    for (int kind = 0; kind < 7; ++kind) {
        const std::string text = hostile(kind, n);
        // The budget first: the whole parse's freeing of its tree would otherwise be felt in it.
        std::string why;
        const Measure budget = measure([&] {
            return drovik::parseJsonWithin(text, drovik::kPackJsonBudget, &why).has_value();
        });
        // The false turns exceptions off: text that does not parse comes back as a discarded value
        // instead of ending the benchmark with a throw.
        const Measure whole = measure([&] { return !nlohmann::json::parse(text, nullptr, false).is_discarded(); });
        // The ratio is whole over budget, so a larger number means more memory saved. The floor of
        // 1 byte avoids dividing by zero when the budgeted parse allocates nothing beyond the
        // base.
        std::printf("%-20s %12.1f %10.3f %12.1f %10.3f %10.1f %s\n", kHostileNames[kind], whole.peakBytes / 1e6,
                    whole.seconds, budget.peakBytes / 1e6, budget.seconds,
                    double(whole.peakBytes) / double(std::max<int64_t>(budget.peakBytes, 1)),
                    budget.read ? "(read)" : why.c_str());
    }

    // A string the size of the largest file a pack may hold: the library gathers it whole before
    // anything can count it, so only the text's own bound keeps it out.
    {
        const std::string text = "[\"" + std::string(size_t{256} << 20, 's') + "\"]";
        std::string why;
        const Measure budget = measure([&] {
            return drovik::parseJsonWithin(text, drovik::kPackJsonBudget, &why).has_value();
        });
        const Measure whole = measure([&] { return !nlohmann::json::parse(text, nullptr, false).is_discarded(); });
        std::printf("%-20s %12.1f %10.3f %12.1f %10.3f %10.1f %s\n", "a 256 MiB string", whole.peakBytes / 1e6,
                    whole.seconds, budget.peakBytes / 1e6, budget.seconds,
                    double(whole.peakBytes) / double(std::max<int64_t>(budget.peakBytes, 1)),
                    budget.read ? "(read)" : why.c_str());
    }

    // Valid documents: the same tree both ways, so the budget's count is the only cost.
    std::printf("\nvalid documents, best of 5: parse alone against within the budget\n");
    std::printf("%-34s %10s %10s %8s\n", "document", "whole ms", "budget ms", "ratio");
    struct Valid {
        const char* name;
        std::string text;
    };
    std::string modelStates = "{";
    for (int b = 0; b < 1000; ++b) {
        modelStates += (b ? ",\"zuriredev:block_" : "\"zuriredev:block_") + std::to_string(b) +
                       "\":{\"schema\":{\"facing\":[\"north\",\"south\",\"east\",\"west\"],\"lit\":[true,false]},\"states\":[";
        // The angles run 0, 90, 180, 270 and then repeat: state 5 gives 450 % 360 = 90.
        for (int s = 0; s < 8; ++s)
            modelStates += std::string(s ? "," : "") + "{\"model\":\"block/b" + std::to_string(b) + "\",\"y\":" +
                           std::to_string(s * 90 % 360) + "}";
        modelStates += "]}";
    }
    modelStates += "}";
    std::string model = R"({"parent":"block/block","textures":{"all":"block/stone"},"elements":[)";
    for (int e = 0; e < 2000; ++e)
        model += std::string(e ? "," : "") +
                 R"({"from":[0,0,0],"to":[16,16,16],"faces":{"down":{"uv":[0,0,16,16],"texture":"#all"},"up":{"uv":[0,0,16,16],"texture":"#all"}}})";
    model += "]}";
    const Valid valid[] = {{"a table of 1,000 blocks' states", modelStates}, {"a model of 2,000 elements", model}};
    for (const Valid& v : valid) {
        // Starts above any real time, so the first round always replaces it. The least of the five
        // is kept because other work on the machine can only lengthen a round.
        double whole = 1e9, budget = 1e9;
        for (int round = 0; round < 5; ++round) {
            whole = std::min(whole, measure([&] { return !nlohmann::json::parse(v.text, nullptr, false).is_discarded(); }).seconds);
            budget = std::min(budget, measure([&] {
                         return drovik::parseJsonWithin(v.text, drovik::kPackJsonBudget).has_value();
                     }).seconds);
        }
        // Here the ratio is budget over whole in time, the other way round from the memory ratio
        // above: 1.10 means the budget costs a tenth more.
        std::printf("%-34s %10.2f %10.2f %8.2f\n", v.name, whole * 1e3, budget * 1e3, budget / whole);
    }

    // A behaviours table whose large root sections a parser callback drops: with the library's
    // callback parse against within a downloaded table's budget, the same callback both ways.
    std::printf("\nwith a callback that drops root sections, best of 5 (peak of the last)\n");
    std::printf("%-34s %10s %10s %10s %10s %8s %s\n", "document", "whole ms", "whole MB", "budget ms", "budget MB",
                "ratio", "refusal");
    // Returns false only for the key "states" of the root object, which makes the library discard
    // that key's value. Keys of the root are reported at depth 1, so a "states" deeper down is
    // kept. The type is checked first because get_ref throws on a value that is not a string.
    const nlohmann::json::parser_callback_t drop = [](int depth, nlohmann::json::parse_event_t event,
                                                      nlohmann::json& parsed) {
        return !(depth == 1 && event == nlohmann::json::parse_event_t::key && parsed.is_string() &&
                 parsed.get_ref<const std::string&>() == "states");
    };
    std::string blocks = "\"blocks\":[";
    for (int b = 0; b < 1000; ++b)
        blocks += std::string(b ? "," : "") + "{\"name\":\"zuriredev:block_" + std::to_string(b) +
                  "\",\"class\":[\"Block\",\"BlockBehaviour\"],\"interfaces\":[],\"fields\":{}}";
    blocks += "]";
    std::string states = "\"states\":[";
    // Thirty states for each block: state 59 belongs to block_1 and state 29,999 to block_999, the
    // last of the 1,000 blocks above.
    for (int s = 0; s < 30000; ++s)
        states += std::string(s ? "," : "") + "{\"id\":" + std::to_string(s) +
                  ",\"block\":\"zuriredev:block_" + std::to_string(s / 30) + "\",\"properties\":{\"facing\":\"north\"}}";
    states += "]";
    // The first document puts the dropped section ahead of the kept one. The second has no
    // "states" at root, so the callback drops nothing and its millions of zeros all count as kept.
    const Valid dropped[] = {
        {"1,000 blocks, 30,000 states dropped", "{" + states + "," + blocks + "}"},
        {"16 MiB of 0 in a kept section", "{" + blocks + ",\"more\":" + hostile(5, n) + "}"},
    };
    for (const Valid& v : dropped) {
        Measure whole{1e9}, budget{1e9};
        std::string why;
        for (int round = 0; round < 5; ++round) {
            const Measure b = measure([&] {
                return drovik::parseJsonKeeping(v.text, drovik::kDataTableJsonBudget, drop, &why).has_value();
            });
            const Measure w = measure([&] { return !nlohmann::json::parse(v.text, drop, false).is_discarded(); });
            // Only the time is the best of the rounds; the peak and the outcome are those of the
            // latest round, as the heading says.
            budget = {std::min(budget.seconds, b.seconds), b.peakBytes, b.read};
            whole = {std::min(whole.seconds, w.seconds), w.peakBytes, w.read};
        }
        std::printf("%-34s %10.2f %10.1f %10.2f %10.1f %8.2f %s\n", v.name, whole.seconds * 1e3, whole.peakBytes / 1e6,
                    budget.seconds * 1e3, budget.peakBytes / 1e6, budget.seconds / whole.seconds,
                    budget.read ? "(read)" : why.c_str());
    }
    // Starts at 1 to pass over the program's own name; with no folders given, no tables by kind
    // are printed.
    for (int i = 1; i < argc; ++i) tallyFolder(argv[i]);
    return 0;
}
