// Running a loaded mod: the calls of net/drovik/Events and net/drovik/Screens, the handlers of the
// loaders' events (client tick, HUD, screen initialisation), the buttons a mod adds to the game's
// screens, and the queued messages. Every call sets the limit to the counter plus its own budget
// (the counter is never reset) and catches every failure of the mod: its Java exceptions, budget
// stops and any std::exception a native or the host raised inside the interpreter.
#include "client/app/core/log.h"
#include "client/jvm/host/mod_runtime.h"

namespace drovik::jvm {

namespace mod_events {

constexpr char const* kEvents = "net/drovik/Events";
constexpr char const* kScreens = "net/drovik/Screens";

// Text that comes from the mod is cut to kQueuedLineBytes before logLineText handles it, so a huge
// exception message cannot become a huge log line.
std::string logText(std::string const& text) { return logLineText(cutUtf8(text, Vm::kQueuedLineBytes)); }

std::string traceText(Vm& vm) { return vm.stackTrace(vm.throwDepth, 6); }

// Empties a queue and hands its contents to the caller. A moved-from vector is valid but its
// contents are unspecified, so the explicit clear is what guarantees that the next call starts
// from an empty list.
template <class T>
std::vector<T> takeAll(std::vector<T>& list) {
    std::vector<T> out = std::move(list);
    list.clear();
    return out;
}

// Matches anywhere in the name, so both END_CLIENT_TICK and START_CLIENT_TICK listeners are taken
// by the same dispatch.
bool isTickHandler(std::string const& name) { return name.find("CLIENT_TICK") != std::string::npos; }

// "HudElement" must match exactly, while the two callbacks match by prefix, so a suffix such as
// ".EVENT" after HudRenderCallback is accepted.
bool isHudHandler(std::string const& name) {
    return name == "HudElement" || name.starts_with("HudRenderCallback") || name.starts_with("HudLayerRegistrationCallback");
}

// A recorded argument as an int: floats truncated.
int32_t intArgument(ShimCall const& call, size_t i) {
    // typeChars may be shorter than values, hence the bound check here. The index into values is
    // not checked: callers test call.values.size() first.
    if (i < call.typeChars.size() && call.typeChars[i] == 'F') return static_cast<int32_t>(call.values[i].asFloat());
    return call.values[i].asInt();
}

}  // namespace mod_events

using namespace mod_events;

// Runs one call into the mod and turns the way it ended into a Stop; failure is written only when
// the result is not Stop::none. With 7,000,000 instructions already used and a budget of 200,000,
// the limit becomes 7,200,000, so a budget left over from an earlier call is neither added nor
// lost. The general std::exception catch must stay last, or it could take failures meant for the
// two specific ones.
template <class F>
ModRuntime::Stop ModRuntime::guarded(uint64_t budget, F&& call, std::string* failure, bool withTrace) {
    vm->instructionBudget = vm->instructionsUsed + budget;
    try {
        // The scope is inside the try, so unwinding ends it before a catch block runs and builds
        // the failure text.
        Vm::CollectingScope collecting(*vm);
        call();
        return Stop::none;
    } catch (JavaThrow const& t) {
        *failure = thrownText(*vm, t.exception);
        if (withTrace) *failure += " at " + traceText(*vm);
        return Stop::thrown;
    } catch (BudgetExceeded const& stop) {
        *failure = stop.message;
        return Stop::budget;
    } catch (std::exception const& e) {
        *failure = hostErrorText(e);
        return Stop::hostError;
    }
}

void ModRuntime::logHostError(char const* operation, std::string const& failure) {
    log::logMessage("[mod:%s] %s failed: %s\n", logText(status.id).c_str(), operation, logText(failure).c_str());
}

// Calls one static method of kEvents and keeps a failure count for each event name. A success sets
// the count back to 0, so only five failures in a row switch an event off; budget stops count as
// failures too. The result says whether the method was found, not whether it succeeded.
bool ModRuntime::callEvent(std::string const& name, std::string const& descriptor, std::vector<Value> const& args,
                           uint64_t budget) {
    int32_t& failures = eventFailures[name];
    // An event that has reached five failures is no longer called, so its count can no longer be
    // reset by a success.
    if (failures >= 5) return false;
    bool found = false;
    std::string failure;
    // Passes at most one argument, judged by the character after the opening bracket: "()V" gives
    // 0 and "(F)V" gives 1. An event with two parameters would need this line changed. The
    // std::min below keeps the count within args when the list is empty.
    size_t count = descriptor.size() > 1 && descriptor[1] != ')' ? 1 : 0;
    Stop stop = guarded(budget, [&] { vm->callStatic(kEvents, name, descriptor, args.data(), std::min(count, args.size()), &found); },
                        &failure);
    if (stop == Stop::none) {
        failures = 0;
        return found;
    }
    ++failures;
    addProblem(name + ": " + failure);
    if (stop != Stop::budget) {
        log::logMessage("[mod:%s] event '%s' threw: %s\n", logText(status.id).c_str(), logText(name).c_str(), logText(failure).c_str());
        // The count was raised above, so this is reached with 5 on the fifth failure in a row.
        if (failures > 4) {
            status.problems += " (switched off)";
            log::logMessage("[mod:%s] event '%s' switched off after 5 failures\n", logText(status.id).c_str(), logText(name).c_str());
        }
    } else {
        log::logMessage("[mod:%s] event '%s' budget exceeded: %s\n", logText(status.id).c_str(), logText(name).c_str(),
                        logText(failure).c_str());
    }
    return found;
}

// handlerOff runs parallel to vm->shimCallbacks: the same index means the same handler. Unlike an
// event in callEvent, a handler gets no second chance, since dispatch and screenInit call this on
// the first failure, budget stops included.
void ModRuntime::switchOffHandler(size_t index, std::string const& text) {
    if (index >= handlerOff.size()) handlerOff.resize(index + 1, false);
    handlerOff[index] = true;
    addProblem("a handler was switched off: " + text);
}

void ModRuntime::maybeCollectGarbage() {
    // The Vm's rule (twice the objects kept, or half the room left): also by bytes, since a mod
    // that made a few large arrays and dropped them would otherwise fail every later call.
    if (vm && vm->collectWanted) vm->collectGarbage();
}

// Lets tick and renderHud skip making the argument objects when no active handler wants them.
// Being const it cannot resize handlerOff, so an index past its end counts as switched on.
template <class Match>
bool ModRuntime::hasHandler(Match&& match) const {
    for (size_t i = 0; i < vm->shimCallbacks.size(); ++i)
        if ((i >= handlerOff.size() || !handlerOff[i]) && match(vm->shimCallbacks[i].first)) return true;
    return false;
}

// Calls each active handler whose name matches, in order of registration. The budget applies to
// each handler separately, and a failure switches off that handler only while the loop goes on to
// the next. args must hold one value for each letter of types, because only the data pointer is
// passed on.
template <class Match>
void ModRuntime::dispatch(Match&& match, std::vector<std::string> const& methods, std::string const& types,
                          std::vector<Value> const& args, uint64_t budget, bool resetTransforms) {
    // Handlers registered since the last dispatch get a false entry and start switched on;
    // existing entries keep their state.
    handlerOff.resize(vm->shimCallbacks.size(), false);
    size_t count = vm->shimCallbacks.size();  // handlers registered meanwhile wait for the next dispatch
    for (size_t i = 0; i < count && i < vm->shimCallbacks.size(); ++i) {
        if (handlerOff[i]) continue;
        // Name and handler are copied out because the handler may register others while it runs,
        // and growth of shimCallbacks would invalidate a reference into it. The second bound in
        // the loop covers a list that became shorter.
        std::string name = vm->shimCallbacks[i].first;
        Object* handler = vm->shimCallbacks[i].second;
        if (!match(name)) continue;
        std::string failure;
        Stop stop = guarded(budget, [&] { vm->invokeFunctional(handler, methods, types, args.data()); }, &failure, false);
        if (stop == Stop::hostError) logHostError(("handler '" + logText(name) + "'").c_str(), failure);
        if (stop != Stop::none) switchOffHandler(i, failure);
        // Done after a failure as well, so transforms one handler left behind do not move what the
        // next one draws.
        if (resetTransforms) vm->hostState.drawTransforms.assign(1, PoseEntry{});
    }
}

// A missing method, a failed call and a mod without the API all answer false. The failure is not
// added to the mod's problems, and only host errors are logged.
bool ModRuntime::hasCommand(std::string const& name) {
    if (!apiCall()) return false;
    std::string failure;
    bool found = false;
    Value result;
    Stop stop = guarded(1000000, [&] {
        // The string is made inside the guarded call, so a failure to allocate it is caught like a
        // failure of the mod.
        Value a = Value::ofRef(vm->newString(name));
        result = vm->callStatic(kEvents, "hasCommand", "(Ljava/lang/String;)Z", &a, 1, &found);
    }, &failure);
    if (stop == Stop::hostError) logHostError("hasCommand", failure);
    if (stop != Stop::none) return false;
    return found && result.asInt() != 0;
}

// Returns -1 when the API cannot be called or the method is not found, 0 when the call failed, and
// otherwise the mod's own int. A caller can thus tell a command that broke from one that nobody
// took.
int32_t ModRuntime::runCommand(std::string const& line) {
    if (!apiCall()) return -1;
    std::string failure;
    bool found = false;
    Value result;
    Stop stop = guarded(3000000, [&] {
        Value a = Value::ofRef(vm->newString(line));
        result = vm->callStatic(kEvents, "command", "(Ljava/lang/String;)I", &a, 1, &found);
    }, &failure);
    if (stop != Stop::none) {
        if (stop == Stop::hostError) logHostError("command", failure);
        addProblem("command: " + failure);
        return 0;
    }
    return found ? result.asInt() : -1;
}

void ModRuntime::clientStarted() {
    if (apiCall()) callEvent("clientStarted", "()V", {}, 20000000);
}
void ModRuntime::join() {
    if (apiCall()) callEvent("join", "()V", {}, 40000000);
}
void ModRuntime::disconnect() {
    if (apiCall()) callEvent("disconnect", "()V", {}, 40000000);
}

// Runs the mod's work for one tick and returns the lines it queued. The messages are taken after
// both kinds of call, so what a handler says in this tick is returned in this tick, chat lines
// before overlay lines.
std::vector<std::string> ModRuntime::tick() {
    if (!vm) return {};
    if (!hasModApi && vm->shimCallbacks.empty()) return {};
    // Each mod is called by what it registered: the mod API's tick event, and the loaders'
    // client-tick listeners whether or not the mod API jar is there.
    if (hasModApi) callEvent("tick", "()V", {}, 12000000);
    if (hasHandler(isTickHandler)) {
        // One client object is passed to all matching handlers of this tick.
        Value client = Value::ofRef(vm->zuriredevInstance());
        dispatch(isTickHandler, {"onEndTick", "onStartTick", "onTick"}, "A", {client}, 100000, false);
    }
    std::vector<std::string> out = takeAll(vm->chatMessages);
    if (hasModApi) {
        out.insert(out.end(), vm->overlayMessages.begin(), vm->overlayMessages.end());
        vm->overlayMessages.clear();
    }
    // Collecting comes last, when the object references held in local variables here are no longer
    // needed.
    maybeCollectGarbage();
    return out;
}

// Returns the draw commands of one HUD frame. The list is cleared first so that commands recorded
// elsewhere do not show up in it. Commands recorded before a handler failed are still returned, so
// a failure can leave a partly drawn HUD.
std::vector<DrawCommand> ModRuntime::renderHud(float partialTick) {
    if (!vm) return {};
    vm->drawCommands.clear();
    if (hasModApi) callEvent("hud", "(F)V", {Value::ofFloat(partialTick)}, 6000000);
    if (hasHandler(isHudHandler)) {
        // The two argument objects are made once and reused in later frames. They are held here
        // only by C++ pointers, so they are pinned to stay alive across garbage collections.
        if (!hudGraphics) {
            hudGraphics = vm->newShimObject("net/zuriredev/client/gui/GuiGraphics", "");
            vm->pinnedObjects.push_back(hudGraphics);
            hudDeltaTracker = vm->newShimObject("net/zuriredev/client/DeltaTracker", "");
            vm->pinnedObjects.push_back(hudDeltaTracker);
        }
        // Starts the first handler with a single default transform; dispatch repeats this after
        // each handler because resetTransforms is true.
        vm->hostState.drawTransforms.assign(1, PoseEntry{});
        dispatch(isHudHandler, {"render", "onHudRender"}, "AA", {Value::ofRef(hudGraphics), Value::ofRef(hudDeltaTracker)}, 200000,
                 true);
    }
    std::vector<DrawCommand> out = takeAll(vm->drawCommands);
    maybeCollectGarbage();
    return out;
}

// Follows the same clear, call and take order as renderHud, but for world shapes and through the
// mod API event alone; the loaders' handlers are not asked.
std::vector<ModShape> ModRuntime::levelRender(float partialTick) {
    if (!apiCall()) return {};
    vm->worldDrawRecords.clear();
    callEvent("levelRender", "(F)V", {Value::ofFloat(partialTick)}, 10000000);
    std::vector<ModShape> out = takeAll(vm->worldDrawRecords);
    maybeCollectGarbage();
    return out;
}

// Takes queued lines without running any mod code, for messages left by calls other than tick.
// Chat lines come before overlay lines, and both queues are empty afterwards.
std::vector<std::string> ModRuntime::takeMessages() {
    if (!vm) return {};
    std::vector<std::string> out = takeAll(vm->chatMessages);
    for (auto& line : vm->overlayMessages) out.push_back(std::move(line));
    vm->overlayMessages.clear();
    return out;
}

// For screen calls without a result. A failure is only logged: it is not counted or added to the
// problems, so a screen whose tick throws is called again next time.
void ModRuntime::screenCall(char const* operation, char const* method, char const* descriptor, std::vector<Value> const& args) {
    if (!apiCall()) return;
    try {
        vm->instructionBudget = vm->instructionsUsed + 5000000;
        vm->callStatic(kScreens, method, descriptor, args.data(), args.size());
    } catch (JavaThrow const& t) {
        log::logMessage("[mod:%s] %s threw: %s at %s\n", logText(status.id).c_str(), operation,
                        logText(thrownText(*vm, t.exception)).c_str(), logText(traceText(*vm)).c_str());
    } catch (std::exception const& e) {
        log::logMessage("[mod:%s] %s error: %s\n", logText(status.id).c_str(), operation, logText(e.what()).c_str());
    } catch (...) {
    }
}

void ModRuntime::screenTick() { screenCall("screenTick", "tick", "()V", {}); }
void ModRuntime::screenResize(int32_t width, int32_t height) {
    screenCall("screenResize", "resize", "(II)V", {Value::ofInt(width), Value::ofInt(height)});
}

// Draws the mod's screen for one frame. After a failure the commands recorded so far are still
// returned, and the screen is not switched off, so the next frame tries again.
std::vector<DrawCommand> ModRuntime::screenRender(int32_t mouseX, int32_t mouseY, float partialTick) {
    if (!apiCall()) return {};
    vm->drawCommands.clear();
    std::string failure;
    // Order and types must match the descriptor "(IIF)V": two ints, then a float.
    Value a[] = {Value::ofInt(mouseX), Value::ofInt(mouseY), Value::ofFloat(partialTick)};
    if (Stop stop = guarded(20000000, [&] { vm->callStatic(kScreens, "render", "(IIF)V", a, 3); }, &failure); stop != Stop::none) {
        addProblem("screen render: " + failure);
        log::logMessage(stop != Stop::budget ? "[mod:%s] screen render threw: %s\n" : "[mod:%s] screen render budget exceeded: %s\n",
                        logText(status.id).c_str(), logText(failure).c_str());
    }
    std::vector<DrawCommand> out = takeAll(vm->drawCommands);
    maybeCollectGarbage();
    return out;
}

void ModRuntime::screenClose() {
    if (!apiCall()) return;
    try {
        vm->instructionBudget = vm->instructionsUsed + 10000000;
        vm->callStatic(kScreens, "close", "()V", nullptr, 0);
    } catch (JavaThrow const& t) {
        log::logMessage("[mod:%s] screenClose threw: %s\n", logText(status.id).c_str(), logText(thrownText(*vm, t.exception)).c_str());
    } catch (std::exception const& e) {
        logHostError("screenClose", hostErrorText(e));
    } catch (...) {
    }
    // Placed after the catches so that a mod whose close method fails still counts as closed.
    vm->screenOpen = false;
}

// Shared path of the key, character and mouse calls. It returns true only if the method was found,
// ended normally and returned a nonzero value; each failure is answered with false.
bool ModRuntime::screenInput(char const* operation, char const* method, char const* descriptor, std::vector<Value> const& args) {
    if (!apiCall()) return false;
    try {
        vm->instructionBudget = vm->instructionsUsed + 10000000;
        Vm::CollectingScope collecting(*vm);
        bool found = false;
        Value result = vm->callStatic(kScreens, method, descriptor, args.data(), args.size(), &found);
        return found && result.asInt() != 0;
    } catch (JavaThrow const& t) {
        log::logMessage("[mod:%s] %s threw: %s\n", logText(status.id).c_str(), operation, logText(thrownText(*vm, t.exception)).c_str());
    } catch (std::exception const& e) {
        logHostError(operation, hostErrorText(e));
    } catch (...) {
    }
    return false;
}

bool ModRuntime::screenKeyPressed(int32_t key, int32_t scanCode, int32_t modifiers) {
    return screenInput("screenKeyPressed", "keyPressed", "(III)Z", {Value::ofInt(key), Value::ofInt(scanCode), Value::ofInt(modifiers)});
}
bool ModRuntime::screenKeyReleased(int32_t key, int32_t scanCode, int32_t modifiers) {
    return screenInput("screenKeyReleased", "keyReleased", "(III)Z",
                       {Value::ofInt(key), Value::ofInt(scanCode), Value::ofInt(modifiers)});
}
bool ModRuntime::screenCharTyped(int32_t codePoint, int32_t modifiers) {
    return screenInput("screenCharTyped", "charTyped", "(II)Z", {Value::ofInt(codePoint), Value::ofInt(modifiers)});
}
bool ModRuntime::screenMouseClicked(double x, double y, int32_t button, bool doubleClick) {
    // The values follow the descriptor one for one, a double taking a single Value: "(DDIZ)Z"
    // needs four. A change to a descriptor needs the same change in its list, because the list's
    // size is passed as the argument count.
    return screenInput("screenMouseClicked", "mouseClicked", "(DDIZ)Z",
                       {Value::ofDouble(x), Value::ofDouble(y), Value::ofInt(button), Value::ofBool(doubleClick)});
}
bool ModRuntime::screenMouseReleased(double x, double y, int32_t button) {
    return screenInput("screenMouseReleased", "mouseReleased", "(DDI)Z", {Value::ofDouble(x), Value::ofDouble(y), Value::ofInt(button)});
}
bool ModRuntime::screenMouseDragged(double x, double y, int32_t button, double dragX, double dragY) {
    return screenInput("screenMouseDragged", "mouseDragged", "(DDIDD)Z",
                       {Value::ofDouble(x), Value::ofDouble(y), Value::ofInt(button), Value::ofDouble(dragX), Value::ofDouble(dragY)});
}
bool ModRuntime::screenMouseScrolled(double x, double y, double scrollX, double scrollY) {
    return screenInput("screenMouseScrolled", "mouseScrolled", "(DDDD)Z",
                       {Value::ofDouble(x), Value::ofDouble(y), Value::ofDouble(scrollX), Value::ofDouble(scrollY)});
}

// Lets the mod's handlers react to a screen being set up, then reads the buttons they added and
// returns them with ids for pressButton. Handlers and buttons are treated in two separate steps,
// so buttons added before a handler failed are still collected.
std::vector<ModButton> ModRuntime::screenInit(std::string const& screenClass, int32_t width, int32_t height) {
    if (!vm) return {};
    // The same rules as in dispatch: new handlers start switched on, those registered during the
    // loop wait, and name and handler are copied before the call.
    handlerOff.resize(vm->shimCallbacks.size(), false);
    Object* screen = nullptr;
    size_t count = vm->shimCallbacks.size();
    for (size_t i = 0; i < count && i < vm->shimCallbacks.size(); ++i) {
        if (handlerOff[i]) continue;
        std::string name = vm->shimCallbacks[i].first;
        Object* handler = vm->shimCallbacks[i].second;
        if (name != "ScreenEvents.AFTER_INIT" && name != "ScreenEvents.BEFORE_INIT") continue;
        std::string failure;
        Stop stop = guarded(200000, [&] {
            // The screen object is made only when the first matching handler runs, and later
            // handlers share it, so their buttons gather in one list. It is made inside guarded so
            // that a failure there is caught.
            if (!screen) {
                screen = vm->newShimObject(screenClass, "");
                ShimData& data = vm->shimData(screen);
                data.numbers["width"] = Value::ofInt(width);
                data.numbers["height"] = Value::ofInt(height);
                vm->pinnedObjects.push_back(screen);
            }
            Value a[] = {Value::ofRef(vm->zuriredevInstance()), Value::ofRef(screen), Value::ofInt(width), Value::ofInt(height)};
            vm->invokeFunctional(handler, {"afterInit", "beforeInit"}, "AAII", a);
        }, &failure, false);
        if (stop == Stop::hostError) logHostError(("handler '" + logText(name) + "'").c_str(), failure);
        if (stop != Stop::none) switchOffHandler(i, failure);
    }
    std::vector<ModButton> out;
    ShimData const* screenData = screen ? screen->shim() : nullptr;
    // Without screen data the iterator is just a default value and must not be compared; the
    // condition below therefore tests screenData first.
    auto list = screenData ? screenData->objects.find("#buttons") : decltype(screenData->objects.end()){};
    if (screenData && list != screenData->objects.end() && list->second) {
        std::vector<Value> elements = list->second->elements();
        for (Value v : elements) {
            Object* element = v.asRef();
            ShimData const* es = element ? element->shim() : nullptr;
            Object* label = nullptr;
            Object* handler = nullptr;
            ModButton button;
            // Size used when the mod gives none; the recorded calls below may replace it.
            button.width = 150;
            button.height = 20;
            Object* builder = nullptr;
            if (es)
                if (auto b = es->objects.find("builder"); b != es->objects.end()) builder = b->second;
            if (builder && builder->shim()) {
                ShimData const* bs = builder->shim();
                if (auto m = bs->objects.find("message"); m != bs->objects.end()) label = m->second;
                if (auto h = bs->objects.find("onPress"); h != bs->objects.end()) handler = h->second;
                // The builder's calls are applied in recorded order, so later ones win: bounds(10,
                // 20, 98, 20) followed by width(120) gives x 10, y 20, width 120 and height 20. A
                // call with too few values is ignored.
                for (auto const& call : bs->calls) {
                    size_t n = call.values.size();
                    if (call.name == "bounds" && n >= 4) {
                        button.x = intArgument(call, 0);
                        button.y = intArgument(call, 1);
                        button.width = intArgument(call, 2);
                        button.height = intArgument(call, 3);
                    } else if (call.name == "pos" && n >= 2) {
                        button.x = intArgument(call, 0);
                        button.y = intArgument(call, 1);
                    } else if (call.name == "size" && n >= 2) {
                        button.width = intArgument(call, 0);
                        button.height = intArgument(call, 1);
                    } else if (call.name == "width" && n >= 1) {
                        button.width = intArgument(call, 0);
                    }
                }
            } else if (es) {
                // Without a builder, the button is read from its first recorded constructor call.
                // Ints fill x, y, width and height in order, so types "IIIIAA" with 10, 20, 98, 20
                // place a 98 by 20 button at 10, 20. Further ints are counted but not stored.
                for (auto const& call : es->calls) {
                    if (call.name != "<init>") continue;
                    int32_t* fields[] = {&button.x, &button.y, &button.width, &button.height};
                    size_t ints = 0;
                    for (size_t k = 0; k < call.values.size() && k < call.typeChars.size(); ++k) {
                        if (call.typeChars[k] == 'I') {
                            if (ints < 4) *fields[ints] = call.values[k].asInt();
                            ++ints;
                        } else if (call.typeChars[k] == 'A' && call.values[k].asRef()) {
                            Object* ref = call.values[k].asRef();
                            // References are told apart by kind: a string or a shim whose class
                            // name contains "Component" is the label, and any other non-null
                            // object is the handler. The first of each kind wins.
                            bool isLabel = ref->kind == kString ||
                                           (ref->shim() && ref->shim()->className.find("Component") != std::string::npos);
                            if (isLabel) {
                                if (!label) label = ref;
                            } else if (!handler) {
                                handler = ref;
                            }
                        }
                    }
                    break;
                }
            }
            // A button without a handler could do nothing when pressed, so it is left out. This
            // also drops null elements, which never get a handler, so the element pinned below is
            // not null.
            if (!handler) continue;
            button.label = label ? componentText(*vm, label) : std::string();
            button.id = nextButtonId++;
            // The binding outlives this call because the press comes later, so both objects are
            // pinned against garbage collection.
            buttons[button.id] = {element, handler};
            vm->pinnedObjects.push_back(element);
            vm->pinnedObjects.push_back(handler);
            out.push_back(std::move(button));
        }
    }
    while (buttons.size() > kMaxButtons) buttons.erase(buttons.begin());
    maybeCollectGarbage();
    return out;
}

// An id that is unknown, or whose binding was dropped by the kMaxButtons limit, is ignored. A
// failing press is recorded as a problem, but the binding stays and the button can be pressed
// again.
void ModRuntime::pressButton(int32_t id) {
    if (!vm) return;
    auto it = buttons.find(id);
    if (it == buttons.end()) return;
    // Copied because the handler may lead to changes in the buttons map while it runs, which could
    // invalidate the iterator.
    ButtonBinding binding = it->second;
    std::string failure;
    Value a = Value::ofRef(binding.button);
    Stop stop = guarded(200000, [&] { vm->invokeFunctional(binding.handler, {"onPress", "run", "accept"}, "A", &a); }, &failure, false);
    if (stop == Stop::hostError) logHostError("a button's handler", failure);
    if (stop != Stop::none) addProblem("a button's handler failed: " + failure);
}

}  // namespace drovik::jvm
