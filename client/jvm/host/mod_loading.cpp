// Loading one mod: the jar and its metadata (fabric.mod.json, else quilt.mod.json; Forge and
// NeoForge jars are listed, never started), the class path with nested jars one level deep, the
// mixin configurations (recorded, never applied), the entry points and item-group hooks under the
// start-up's one budget, and what the start-up left behind. Every entry is read within a bound:
// past it the entry counts as absent.
#include "client/app/core/folders.h"
#include "client/app/core/log.h"
#include "client/jvm/natives/host_natives.h"
#include "client/jvm/vm/mod_assets.h"
#include "client/jvm/host/mod_runtime.h"
#include "common/archive/mod_json.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdlib>
#include <mutex>

namespace drovik::jvm {

namespace mod_loading {

using Json = nlohmann::json;

// Parsed as the mod metadata readers parse (without exceptions, comments ignored, within their
// size and nesting bounds): a syntax error gives a discarded value.
Json parseJson(std::optional<std::string> const& text) {
    // An entry that is absent or past its bound gives the same discarded value as a syntax error,
    // so callers need just the one is_object check.
    if (!text) return Json(Json::value_t::discarded);
    return parseModJson(*text);
}

// Whether a mod jar holds the class's entry but larger than a class may be.
bool oversizedClass(Vm const& vm, std::string const& className) {
    // className is in slash form, as the jar's entries are. The first jar that holds the entry
    // decides; the answer only picks the wording of a problem.
    std::string entry = className + ".class";
    for (auto const& jar : vm.modJars)
        if (auto found = jar->entries().find(entry); found != jar->entries().end())
            return found->second.uncompressedSize > ModRuntime::kClassBytes;
    return false;
}

// The name of the jar's first metadata file that is larger than the bound, or null.
char const* oversizedMetadata(ZipArchive const& archive) {
    // Asked only after neither file could be read, to tell a file that is too large from one that
    // is not there.
    for (char const* name : {"fabric.mod.json", "quilt.mod.json"})
        if (auto entry = archive.entries().find(name); entry != archive.entries().end())
            if (entry->second.uncompressedSize > ModRuntime::kMetadataBytes) return name;
    return nullptr;
}

// The log line of a host error in the start-up, which Java exceptions leave only as a problem.
void logStartUpHostError(std::string const& modId, std::string const& what, std::exception const& error) {
    log::logMessage("[mod:%s] start-up of %s failed: %s\n", logLineText(modId).c_str(), logLineText(what).c_str(),
                    logLineText(hostErrorText(error)).c_str());
}

// From the dotted form of the metadata to that of class files: "com.example.Main" becomes
// "com/example/Main".
std::string dotsToSlashes(std::string text) {
    for (char& c : text)
        if (c == '.') c = '/';
    return text;
}

}  // namespace mod_loading

using namespace mod_loading;

// The text of a thrown Java exception, or its class name when making the text fails in turn. A
// null exception without text gives "null".
std::string thrownText(Vm& vm, Object* exception) {
    uint64_t limit = vm.instructionBudget;
    // The budget is an absolute limit on instructionsUsed, so this grants 100000 more from here:
    // at 5000000 used, the limit is 5100000. Making the text can run Java code, and the start-up's
    // budget may be almost spent by now.
    vm.instructionBudget = vm.instructionsUsed + 100000;
    std::string text;
    try {
        text = vm.stringValueOf(exception);
    } catch (JavaThrow const&) {
        text = exception && exception->cls ? exception->cls->name : "null";
    } catch (BudgetExceeded const&) {
        text = exception && exception->cls ? exception->cls->name : "null";
    } catch (std::exception const&) {
        text = exception && exception->cls ? exception->cls->name : "null";
    }
    // Put back after success and after each caught failure. instructionsUsed is not rewound, so
    // what the text cost still counts against the old limit.
    vm.instructionBudget = limit;
    return text;
}

std::string hostErrorText(std::exception const& error) { return std::string("host error: ") + error.what(); }


// In order of preference: the file named by the environment, the data directory, then paths
// relative to the working directory. Nothing is checked here; firstModApiJar passes over what does
// not exist.
std::vector<std::filesystem::path> modApiJarCandidates() {
    std::vector<std::filesystem::path> out;
    if (char const* named = std::getenv("DROVIK_MODAPI_JAR")) out.emplace_back(named);
    if (auto data = dataDirectory()) {
        out.push_back(*data / "drovik-modapi.jar");
        out.push_back(*data / "modapi" / "drovik-modapi.jar");
    }
    out.emplace_back("drovik-modapi.jar");
    out.emplace_back("modapi/drovik-modapi.jar");
    return out;
}

std::shared_ptr<ZipArchive> firstModApiJar(std::vector<std::filesystem::path> const& candidates) {
    for (auto const& path : candidates) {
        std::error_code error;
        // The error_code overload makes a path that cannot be examined count as no file instead of
        // throwing.
        if (!std::filesystem::is_regular_file(path, error)) continue;
        // A file that is there but does not open as an archive does not end the search; the next
        // candidate is tried.
        if (auto jar = ZipArchive::open(path)) return std::make_shared<ZipArchive>(std::move(*jar));
    }
    return nullptr;
}

// Searched for once per process, and all runtimes share the one archive. A null result is
// remembered too, so a jar put in place later is found only after a restart.
std::shared_ptr<ZipArchive> modApiJar() {
    static std::once_flag once;
    static std::shared_ptr<ZipArchive> jar;
    std::call_once(once, [] { jar = firstModApiJar(modApiJarCandidates()); });
    return jar;
}

// The whole start-up runs in here. Where load returns early, runnable stays unset, vm stays null
// and notRunReason says why, with the time taken still measured.
ModRuntime::ModRuntime(std::filesystem::path const& jar, ModOptions const& options) : jarPath(jar) {
    auto start = std::chrono::steady_clock::now();
    load(options);
    status.loadMillis =
        static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count()) /
        1000000.0;
}

ModRuntime::~ModRuntime() = default;

void ModRuntime::addProblem(std::string const& text) {
    if (!status.problems.empty()) status.problems += "; ";
    status.problems += text;
}

// Works in a fixed order: metadata, machine, nested jars, mixin records, entry points, item-group
// hooks, then the results copied into status and content. Before the machine exists a failure ends
// the load; after that, most failures become problems of a mod that still counts as runnable.
void ModRuntime::load(ModOptions const& options) {
    auto opened = ZipArchive::open(jarPath);
    if (!opened) {
        status.notRunReason = "the file is not a jar";
        return;
    }
    auto archive = std::make_shared<ZipArchive>(std::move(*opened));
    // Set before the archive is shared with the machine; nested jars get the same limit below.
    archive->setEntrySizeLimit(kClassBytes);
    // The qualification is needed because the member of the same name hides the function.
    assetNamespaces = jvm::assetNamespaces(*archive);

    // The metadata.
    std::vector<EntryPoint> entryPoints;
    std::vector<std::string> mixinConfigs;
    // Which file can be read picks the loader, and fabric.mod.json wins when both can. A syntax
    // error in it does not lead on to the Quilt branch.
    if (auto fabric = archive->readText("fabric.mod.json", kMetadataBytes)) {
        status.loader = "Fabric";
        Json root = parseJson(fabric);
        if (root.is_object()) {
            // value throws when the key holds another type than a string. That leaves the
            // constructor, and ModHost then leaves the mod out.
            status.id = root.value("id", std::string());
            // Falls back on the id, so the id has to be read first.
            status.name = root.value("name", status.id);
            if (auto e = root.find("entrypoints"); e != root.end() && e->is_object()) {
                // The order of this list is the order of running: every main entry point comes
                // before the client ones, whatever their order in the file.
                if (auto main = e->find("main"); main != e->end())
                    for (auto& name : readEntrypoints(*main)) entryPoints.push_back({"main", name});
                if (auto client = e->find("client"); options.clientEntryPoints && client != e->end())
                    for (auto& name : readEntrypoints(*client)) entryPoints.push_back({"client", name});
            }
            if (auto m = root.find("mixins"); m != root.end() && m->is_array()) {
                // An element is either the configuration's file name or an object naming it under
                // "config"; the object's other keys are not looked at.
                for (auto const& element : *m) {
                    if (element.is_string()) {
                        mixinConfigs.push_back(element.get<std::string>());
                    } else if (element.is_object()) {
                        if (auto c = element.find("config"); c != element.end() && c->is_string())
                            mixinConfigs.push_back(c->get<std::string>());
                    }
                }
            }
        }
    } else if (auto quilt = archive->readText("quilt.mod.json", kMetadataBytes)) {
        status.loader = "Quilt";
        Json root = parseJson(quilt);
        if (root.is_object()) {
            if (auto q = root.find("quilt_loader"); q != root.end() && q->is_object()) {
                status.id = q->value("id", std::string());
                status.name = status.id;
                if (auto meta = q->find("metadata"); meta != q->end()) status.name = meta->value("name", status.id);
                if (auto e = q->find("entrypoints"); e != q->end() && e->is_object()) {
                    // Quilt's init and client_init are filed under the Fabric kinds, so that one
                    // loop below runs the entry points of both loaders.
                    if (auto init = e->find("init"); init != e->end())
                        for (auto& name : readEntrypoints(*init)) entryPoints.push_back({"main", name});
                    if (auto client = e->find("client_init"); options.clientEntryPoints && client != e->end())
                        for (auto& name : readEntrypoints(*client)) entryPoints.push_back({"client", name});
                }
            }
            if (auto m = root.find("mixin"); m != root.end() && m->is_array())
                for (auto const& element : *m)
                    if (element.is_string()) mixinConfigs.push_back(element.get<std::string>());
        }
    } else if (char const* oversized = oversizedMetadata(*archive)) {
        // The shift by 20 turns bytes into whole MiB: 3145728 gives 3.
        status.notRunReason = std::string("its ") + oversized + " is larger than " + std::to_string(kMetadataBytes >> 20) +
                              " MiB, so it is not read";
        log::logMessage("[mod] %s: %s\n", logLineText(jarPath.filename().string()).c_str(), status.notRunReason.c_str());
        return;
    } else {
        // These files are only looked for, not read, to give a Forge or NeoForge jar a clearer
        // reason than a jar with no metadata.
        status.notRunReason = archive->contains("META-INF/mods.toml") || archive->contains("META-INF/neoforge.mods.toml")
                                  ? "a Forge or NeoForge mod: its start-up is not run"
                                  : "no fabric.mod.json or quilt.mod.json";
        return;
    }

    // From here on the mod counts as runnable, and a failing entry point does not take that back.
    status.runnable = true;
    vm = std::make_unique<Vm>();
    vm->heapLimit = options.heapLimit;
    if (options.useModApi) {
        // The API classes and the natives behind them go in together; without the jar neither is
        // installed and the mod is still started.
        if (auto api = modApiJar()) {
            vm->addApiJar(std::move(api));
            installHostNatives(*vm);
            hasModApi = true;
        }
    }
    // The machine has to know its folders, the mod list and the mod's name before any entry point
    // runs, as start-up code may ask for them.
    vm->hostState.gameDir = options.gameDir;
    vm->hostState.modsDir = options.modsDir;
    vm->hostState.loadedMods = options.loadedMods;
    vm->modName = status.id;
    vm->instructionBudget = options.budget;
    vm->addModJar(archive);

    // Nested jars, one level deep, within their bounds.
    uint64_t nestedBytes = 0;
    // Only the outer jar's names are walked, which is what keeps the nesting to one level.
    for (auto const& name : archive->names()) {
        if (name.size() <= 13 || !name.starts_with("META-INF/jars/") || !name.ends_with(".jar")) continue;
        auto entry = archive->entries().find(name);
        if (entry == archive->entries().end()) continue;
        uint64_t size = entry->second.uncompressedSize;
        // Judged by the size the entry declares, before anything is unpacked. A jar past a bound
        // is passed over without ending the loop, so a smaller one after it can still fit. The
        // single bound is tested first, which keeps the sum small.
        if (size > kNestedJarBytes || nestedBytes + size > kNestedJarsTotal) continue;
        auto bytes = archive->read(name, kNestedJarBytes);
        if (!bytes) continue;
        nestedBytes += bytes->size();
        // Bytes that are no archive are left out without a problem, yet they have already counted
        // towards the total.
        if (auto nested = ZipArchive::fromBytes(std::move(*bytes))) {
            nested->setEntrySizeLimit(kClassBytes);
            vm->addModJar(std::make_shared<ZipArchive>(std::move(*nested)));
        }
    }

    // Mixin configurations and their classes, from the mod's own jar.
    for (auto const& configName : mixinConfigs) {
        Json config = parseJson(archive->readText(configName, kMetadataBytes));
        if (!config.is_object()) continue;
        std::string package = config.value("package", std::string());
        for (char const* key : {"mixins", "client", "server"}) {
            auto list = config.find(key);
            if (list == config.end() || !list->is_array()) continue;
            for (auto const& element : *list) {
                if (!element.is_string()) continue;
                // Names are relative to the package and may go deeper: package "com.example.mixin"
                // with "client.HudMixin" gives "com/example/mixin/client/HudMixin.class".
                std::string entry = dotsToSlashes(package + "." + element.get<std::string>()) + ".class";
                auto bytes = archive->read(entry, kClassBytes);
                if (!bytes) continue;
                // Parsed straight from the bytes and not loaded into the machine, so recording a
                // mixin runs none of its code. A class without targets is not recorded.
                auto file = parseClassFile(bytes->data(), bytes->size());
                if (!file || file->mixinTargets.empty()) continue;
                status.mixins.push_back({file->thisClass, file->mixinTargets, file->injections});
            }
        }
    }

    // Entry points, each on its own; the budget is the start-up's, never renewed.
    for (auto const& entry : entryPoints) {
        std::string const& text = entry.className;
        // The "Type::method" form is reported and skipped; the entry points after it still run.
        if (text.find("::") != std::string::npos) {
            addProblem("the entry point " + text + " is a method reference, which is not run");
            continue;
        }
        std::string method = entry.kind == "client" ? "onInitializeClient" : "onInitialize";
        // The try is inside the loop so that one failing entry point does not keep the next from
        // its turn. After a spent budget, though, the next ones meet the same limit.
        try {
            Vm::CollectingScope collecting(*vm);
            Class* cls = vm->loadClass(dotsToSlashes(text));
            // A class that could not be found comes back as a stub, not as an error, so it has to
            // be checked before an instance is made.
            if (cls->isStub) {
                addProblem(oversizedClass(*vm, cls->name) ? "the entry point class " + text + " is larger than " +
                                                                std::to_string(kClassBytes >> 20) + " MiB, so it is not loaded"
                                                          : "the entry point class " + text + " is not in the jar");
                continue;
            }
            Object* instance = vm->newInstance(cls);
            // The instance method is preferred; a static init() without arguments is the fallback.
            // A class with neither is reported as a problem.
            if (Method* m = vm->findMethod(cls, method, "()V"); m && !m->isStatic()) {
                Value self = Value::ofRef(instance);
                vm->callMethod(m, &self, 1);
                // Added only once the call has returned. When it throws, the handlers below add
                // the same text marked as stopped: "com.example.Main (main, stopped)".
                status.entryPointsRun.push_back(text + " (" + entry.kind + ")");
            } else if (Method* init = vm->findMethod(cls, "init", "()V"); init && init->isStatic()) {
                vm->callMethod(init, nullptr, 0);
                status.entryPointsRun.push_back(text + " (" + entry.kind + ")");
            } else {
                addProblem(text + " has no " + method + "()");
            }
        } catch (JavaThrow const& thrown) {
            addProblem("uncaught: " + thrownText(*vm, thrown.exception));
            status.entryPointsRun.push_back(text + " (" + entry.kind + ", stopped)");
        } catch (BudgetExceeded const& stop) {
            addProblem(stop.message);
            status.entryPointsRun.push_back(text + " (" + entry.kind + ", stopped)");
        } catch (std::exception const& error) {
            addProblem(hostErrorText(error));
            status.entryPointsRun.push_back(text + " (" + entry.kind + ", stopped)");
            logStartUpHostError(status.id, text, error);
        }
    }

    // The item-group hooks, each under its own small budget; their failures leave no trace.
    auto hooks = vm->shimCallbacks;
    // Walks a copy, so a handler that registers further callbacks cannot disturb the loop; those
    // it adds are not run here.
    for (auto const& [name, handler] : hooks) {
        if (!name.starts_with("ItemGroupEvents.modifyEntries.")) continue;
        // Counted from what is used so far, so a mod that spent its whole start-up budget still
        // gets its hooks: at 200000000 used, the limit becomes 200200000.
        vm->instructionBudget = vm->instructionsUsed + 200000;
        try {
            Value entries = Value::ofRef(vm->newShimObject("net/fabricmc/fabric/api/itemgroup/v1/FabricItemGroupEntries", name));
            vm->invokeFunctional(handler, {"modifyEntries"}, "A", &entries);
        } catch (JavaThrow const&) {
        } catch (BudgetExceeded const&) {
        } catch (std::exception const& error) {
            // Unlike the two cases above, a host error is logged, though it is not added to the
            // problems.
            logStartUpHostError(status.id, name, error);
        }
    }

    // What the start-up left behind.
    try {
        content = collectContent(*vm, status.id);
    } catch (JavaThrow const& thrown) {  // the heap limit reached while collecting
        // Whatever was collected in part is given up for empty content under the mod's id; the
        // registrations appended below are still kept.
        content = ModContent{status.id, {}, {}, {}};
        addProblem("content: " + thrownText(*vm, thrown.exception));
    } catch (std::exception const& error) {
        content = ModContent{status.id, {}, {}, {}};
        addProblem("content: " + hostErrorText(error));
        logStartUpHostError(status.id, "its content", error);
    }
    // Registrations recorded by the machine follow the collected ones. Nothing is merged, so a
    // name present in both lists appears twice.
    content.items.insert(content.items.end(), vm->itemRegistrations.begin(), vm->itemRegistrations.end());
    content.blocks.insert(content.blocks.end(), vm->blockRegistrations.begin(), vm->blockRegistrations.end());
    content.keys.insert(content.keys.end(), vm->keyRegistrations.begin(), vm->keyRegistrations.end());
    status.registrations = vm->registrations.toVector();
    // The copies outlive the start-up, so they must not keep pointers to objects on the machine's
    // heap.
    for (auto& r : status.registrations) r.object = nullptr;
    // Copied after the hooks have run, so their output, calls and instructions are included.
    status.eventHandlers = vm->shimNotes;
    status.keyBindings = vm->listenerTexts;
    status.stubCalls = vm->unhandledCalls;
    status.output = vm->outputLines;
    status.missingCalls.assign(vm->missingFeatures.begin(), vm->missingFeatures.end());
    status.instructionsUsed = vm->instructionsUsed;
    // One flag per callback, at the same index; sized here because the start-up and the hooks may
    // both have added callbacks.
    handlerOff.assign(vm->shimCallbacks.size(), false);
}

}  // namespace drovik::jvm
