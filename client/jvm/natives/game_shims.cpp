// The handlers of the game's own classes: the GUI object's drawing calls and the pose they pass
// through (turned into draw commands), and the game objects a mod reads (the client instance, the
// GUI size, the player, fonts, components, buttons, screens' widget lists, key bindings), answered
// from the host state.
#include "client/jvm/natives/shim_call.h"
#include "client/jvm/natives/shims.h"

#include <array>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace drovik::jvm {
namespace {

using shims::put;

// The class name a handler tests: the emulated class of a shim object, else the object's own.
std::string_view classNameOf(Object const* object) {
    // The view points into the object's own name storage, so it is good only while the object
    // lives. A null object gives an empty name, which lets callers test a receiver for its class
    // without a null check first.
    if (!object) return {};
    if (ShimData const* shim = object->shim()) return shim->className;
    return object->cls ? std::string_view(object->cls->name) : std::string_view();
}

// Only a shim object can pass: an object without shim data is refused whatever its class is
// called.
bool isGui(Object const* receiver) {
    ShimData const* shim = receiver ? receiver->shim() : nullptr;
    return shim && contains(shim->className, "GuiGraphics");
}

bool isPose(Object const* receiver) {
    ShimData const* shim = receiver ? receiver->shim() : nullptr;
    return shim && (contains(shim->className, "PoseStack") || contains(shim->className, "Matrix3x2f") ||
                    contains(shim->className, "MatrixStack"));
}

// A number argument as its code reads it: F a float, J a long, D a double, others an int.
double numberOf(Value v, char kind) {
    // The kind has to belong to the same argument as the value, since it alone decides how the
    // stored bits are read.
    switch (kind) {
    case 'F': return v.asFloat();
    case 'J': return static_cast<double>(v.asLong());
    case 'D': return v.asDouble();
    default: return v.asInt();
    }
}

// A double as a 32-bit int, truncated toward zero and held in range (NaN gives 0).
int32_t toInt(double d) {
    // NaN has to go first: it compares false with both limits and would reach the cast, which is
    // undefined for it.
    if (std::isnan(d)) return 0;
    // The limits are tested before the cast because casting a double outside the int range is
    // undefined. 3e9 gives 2147483647, and -1.9 passes both tests and becomes -1.
    if (d >= 2147483647.0) return std::numeric_limits<int32_t>::max();
    if (d <= -2147483648.0) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(d);
}

// The pose in force (the stack is never left empty).
PoseEntry& currentPose(Vm& vm) {
    // The result refers into the vector, so it must not be kept across a push or pop of the stack.
    auto& stack = vm.hostState.drawTransforms;
    if (stack.empty()) stack.emplace_back();
    return stack.back();
}

// A list that holds its first N entries in place (a drawing call's arguments are few), so a call
// allocates nothing; past N they go on a vector.
template <class T, size_t N>
class ArgumentList {
public:
    void push_back(T value) {
        // With N = 8, the ninth value has index 8 and lands in spill_[0]; size_ counts both
        // stores, so operator[] can find the split again from the index alone.
        if (size_ < N)
            inline_[size_] = value;
        else
            spill_.push_back(value);
        ++size_;
    }
    template <class... A>
    void emplace_back(A&&... parts) {
        push_back(T(std::forward<A>(parts)...));
    }
    size_t size() const { return size_; }
    // The index is not checked and must be below size(). Slots of the inline array past size()
    // hold default values, not arguments.
    T const& operator[](size_t i) const { return i < N ? inline_[i] : spill_[i - N]; }
    // Needs at least one entry, as size_ - 1 wraps round on an empty list. The draw handlers meet
    // this through the reference count given to guiShim.
    T const& back() const { return (*this)[size_ - 1]; }

private:
    // The array is built whole at once, so T needs a default constructor.
    std::array<T, N> inline_{};
    std::vector<T> spill_;
    size_t size_ = 0;
};

// A GUI drawing call split into its references and numbers, in argument order, with the pose.
struct GuiCall {
    ShimArgs args;
    ArgumentList<Object*, 8> refs;
    // Each value keeps its kind beside it, because the conversion to a double happens later, in
    // n().
    ArgumentList<std::pair<Value, char>, 16> numbers;
    // A copy taken when the call is made, so later pushes, pops or scales leave this call's
    // coordinates alone.
    PoseEntry pose;

    GuiCall(Vm& vm, Value* slots, MethodRef const& ref) : args(vm, slots, ref, ShimForm::instanceCall) {
        // When the arguments do not fit, nothing is read from them: both lists stay empty and ok()
        // is false, which callers test before using anything else here.
        if (!args.fits()) return;
        // Splitting by type makes the positions independent of how the two sorts are mixed. A call
        // (font, text, x, y, color) gives refs 0 and 1 and numbers 0 to 2, and one more leading
        // reference would not shift the numbers.
        for (size_t i = 0; i < args.count(); ++i) {
            if (args.isReference(i))
                refs.push_back(args.object(i));
            else
                numbers.emplace_back(args.value(i), args.kind(i));
        }
        pose = currentPose(vm);
    }
    // The call is a GUI object's.
    bool ok() const { return args.fits() && isGui(args.receiver()); }
    double n(size_t i) const { return numberOf(numbers[i].first, numbers[i].second); }
    // Takes the low 32 bits as they are, without numberOf, so a color with its top bit set, such
    // as 0x80FF0000, keeps its alpha byte instead of turning into a negative number.
    uint32_t color(size_t i) const { return static_cast<uint32_t>(numbers[i].first.bits); }
    // Needs at least one number; the counts passed to guiShim ensure it.
    uint32_t lastColor() const { return color(numbers.size() - 1); }
    // Scale first, then translation: with scaleX 2 and translateX 10, v = 5 becomes 20. The sum is
    // made in double and rounded to float once at the end.
    float x(double v) const { return static_cast<float>(static_cast<double>(pose.scaleX) * v + pose.translateX); }
    float y(double v) const { return static_cast<float>(static_cast<double>(pose.scaleY) * v + pose.translateY); }
    // A command of the kind over T(ax, ay) to T(bx, by).
    DrawCommand rect(DrawKind kind, double ax, double ay, double bx, double by) const {
        // Only the kind and the corners are set; color, text and the rest keep their defaults
        // until the caller fills them in.
        DrawCommand c;
        c.kind = kind;
        c.x0 = x(ax);
        c.y0 = y(ay);
        c.x1 = x(bx);
        c.y1 = y(by);
        return c;
    }
};

// A GUI shim that needs `numbers` numbers and `refs` references; a call with fewer is answered
// and draws nothing.
template <typename Draw>
ShimHandler guiShim(size_t numbers, size_t refs, Draw draw) {
    // Captures by value, since the handler is stored and runs long after guiShim has returned.
    return [numbers, refs, draw](Vm& vm, Value* slots, MethodRef const& ref, Value& result) {
        GuiCall call(vm, slots, ref);
        // False leaves the call unanswered, as for a method of the same name on an object that is
        // no GUI. This is tested before the counts, so a foreign call with few arguments is not
        // swallowed.
        if (!call.ok()) return false;
        // This check is what lets the draw functions index numbers and refs without testing sizes
        // themselves.
        if (call.numbers.size() < numbers || call.refs.size() < refs) return true;
        draw(vm, call, ref, result);
        return true;
    };
}

}  // namespace

// Shared by the plain and the centered call, which differ only in the flag put on the command. x
// is passed on unchanged for both, so centering is left to whoever draws the command.
bool drawStringShim(Vm& vm, Value* slots, MethodRef const& ref, Value& result, bool centered) {
    GuiCall call(vm, slots, ref);
    if (!call.ok()) return false;
    if (call.numbers.size() < 3 || call.refs.size() < 2) return true;
    std::string translation;
    // refs[0] is skipped and refs[1] is the text. The translation string is declared first and
    // must outlive the text reference, which may point into it.
    std::string const& text = componentTextRef(vm, call.refs[1], translation);
    // Without a host measure each byte counts as 6 wide, so "hello" is 30. The cap of 0x15555555
    // bytes keeps the product at 2147483646 at most, just inside an int.
    int32_t width = vm.hostState.textWidth ? vm.hostState.textWidth(text)
                                           : static_cast<int32_t>(std::min<size_t>(text.size(), 0x15555555) * 6);
    // Asked before the text is copied into a command. A refusal skips only the drawing; the width
    // is still returned below.
    if (vm.drawListTakes(text.size())) {
        DrawCommand c;
        c.kind = DrawKind::Text;
        c.x0 = call.x(call.n(0));
        c.y0 = call.y(call.n(1));
        c.color = call.color(2);
        // A color with no alpha is drawn opaque: 0x00FFFFFF becomes 0xFFFFFFFF, while 0x10FFFFFF
        // stays as it is.
        if ((c.color & 0xFF000000u) == 0) c.color |= 0xFF000000u;
        // The short form with x, y and color only has a shadow; with a fourth number, that number
        // decides.
        c.shadow = call.numbers.size() == 3 || call.numbers[3].first.bits != 0;
        c.centered = centered;
        // A command has one scale for its text, taken from the horizontal axis; scaleY affects
        // only the position.
        c.scale = call.pose.scaleX;
        c.text = text;
        vm.addDrawCommand(std::move(c));
    }
    // Any other return type leaves the result as it was, so a void call or one returning an object
    // gets no stray number.
    if (ref.returnType == 'I') result = Value::ofInt(width);
    return true;
}

namespace {

// The "*." names are not tied to one class, so each handler here tests the receiver and returns
// false for an unrelated method that happens to be called fill or translate.
void installDrawingShims(Vm& vm) {
    // The color is taken from the end, not from index 4, so a form with an extra number between
    // the corners and the color still gets the right one.
    put(vm, "*.fill", guiShim(5, 0, [](Vm& vm, GuiCall const& c, MethodRef const&, Value&) {
        DrawCommand d = c.rect(DrawKind::Fill, c.n(0), c.n(1), c.n(2), c.n(3));
        d.color = c.lastColor();
        vm.addDrawCommand(std::move(d));
    }));
    // The two colors are the last two numbers, for the same reason as in fill.
    put(vm, "*.fillGradient", guiShim(6, 0, [](Vm& vm, GuiCall const& c, MethodRef const&, Value&) {
        DrawCommand d = c.rect(DrawKind::Gradient, c.n(0), c.n(1), c.n(2), c.n(3));
        d.color = c.color(c.numbers.size() - 2);
        d.color2 = c.lastColor();
        vm.addDrawCommand(std::move(d));
    }));
    // The numbers are x1, x2, y, color, and the end column is included: hLine(10, 20, 5) fills
    // from (10, 5) to (21, 6), one unit high.
    put(vm, "*.hLine", guiShim(4, 0, [](Vm& vm, GuiCall const& c, MethodRef const&, Value&) {
        DrawCommand d = c.rect(DrawKind::Fill, c.n(0), c.n(2), c.n(1) + 1, c.n(2) + 1);
        d.color = c.lastColor();
        vm.addDrawCommand(std::move(d));
    }));
    // The numbers are x, y1, y2, color, with the end row included: vLine(5, 10, 20) fills from (5,
    // 10) to (6, 21).
    put(vm, "*.vLine", guiShim(4, 0, [](Vm& vm, GuiCall const& c, MethodRef const&, Value&) {
        DrawCommand d = c.rect(DrawKind::Fill, c.n(0), c.n(1), c.n(0) + 1, c.n(2) + 1);
        d.color = c.lastColor();
        vm.addDrawCommand(std::move(d));
    }));
    put(vm, "*.renderOutline", guiShim(5, 0, [](Vm& vm, GuiCall const& c, MethodRef const&, Value&) {
        double x = c.n(0), y = c.n(1), w = c.n(2), h = c.n(3);
        // The sides start below the top edge and stop above the bottom one, so no corner is
        // painted twice, which would show with a translucent color. For x = 0, y = 0, w = 10, h =
        // 5 the left side runs from (0, 1) to (1, 4) and the right one from (9, 1) to (10, 4).
        double const edges[4][4] = {{x, y, x + w, y + 1},
                                    {x, y + h - 1, x + w, y + h},
                                    {x, y + 1, x + 1, y + h - 1},
                                    {x + w - 1, y + 1, x + w, y + h - 1}};
        for (auto const& e : edges) {
            DrawCommand d = c.rect(DrawKind::Fill, e[0], e[1], e[2], e[3]);
            d.color = c.lastColor();
            vm.addDrawCommand(std::move(d));
        }
    }));
    put(vm, "*.drawString", [](Vm& vm, Value* slots, MethodRef const& ref, Value& result) {
        return drawStringShim(vm, slots, ref, result, false);
    });
    put(vm, "*.drawCenteredString", [](Vm& vm, Value* slots, MethodRef const& ref, Value& result) {
        return drawStringShim(vm, slots, ref, result, true);
    });
    // The texture is the last reference, so other objects passed ahead of it are ignored. Three
    // argument orders are brought into one layout in v before the command is built.
    put(vm, "*.blit", guiShim(8, 1, [](Vm& vm, GuiCall const& c, MethodRef const&, Value&) {
        std::string translation;
        std::string const& texture = componentTextRef(vm, c.refs.back(), translation);
        if (!vm.drawListTakes(texture.size())) return;
        // x, y, u, v, width, height, region width, region height, texture width, texture height.
        double v[10];
        // This form has no region size of its own: the drawn width and height (numbers 4 and 5)
        // serve as the region too, and numbers 6 and 7 are the texture size.
        if (c.numbers.size() < 10) {
            double const eight[10] = {c.n(0), c.n(1), c.n(2), c.n(3), c.n(4), c.n(5), c.n(4), c.n(5), c.n(6), c.n(7)};
            std::copy(eight, eight + 10, v);
        } else if (c.numbers[2].second == 'F') {
            // A float in third place is u, which means the numbers already stand in the order of
            // v.
            for (size_t i = 0; i < 10; ++i) v[i] = c.n(i);
        } else {
            // Otherwise the size comes before u and v. (10, 20, 100, 50, 0, 16, 200, 100, 256,
            // 256) becomes u 0, v 16, size 100 by 50, region 200 by 100, texture 256 by 256.
            double const moved[10] = {c.n(0), c.n(1), c.n(4), c.n(5), c.n(2), c.n(3), c.n(6), c.n(7), c.n(8), c.n(9)};
            std::copy(moved, moved + 10, v);
        }
        // Only the target rectangle goes through the pose; the texture coordinates below are
        // copied unscaled.
        DrawCommand d = c.rect(DrawKind::Texture, v[0], v[1], v[0] + v[4], v[1] + v[5]);
        d.text = texture;
        d.u = static_cast<float>(v[2]);
        d.v = static_cast<float>(v[3]);
        d.regionWidth = static_cast<float>(v[6]);
        d.regionHeight = static_cast<float>(v[7]);
        d.textureWidth = toInt(v[8]);
        d.textureHeight = toInt(v[9]);
        vm.addDrawCommand(std::move(d));
    }));
    put(vm, "*.blitSprite", guiShim(4, 1, [](Vm& vm, GuiCall const& c, MethodRef const&, Value&) {
        std::string translation;
        std::string const& sprite = componentTextRef(vm, c.refs.back(), translation);
        // The 7 is the length of the "sprite:" prefix added below, so the size asked for matches
        // the text stored.
        if (!vm.drawListTakes(sprite.size() + 7)) return;
        DrawCommand d = c.rect(DrawKind::Texture, c.n(0), c.n(1), c.n(0) + c.n(2), c.n(1) + c.n(3));
        d.text = "sprite:" + sprite;
        vm.addDrawCommand(std::move(d));
    }));
    // One handler serves both item calls registered below.
    auto item = guiShim(2, 1, [](Vm& vm, GuiCall const& c, MethodRef const&, Value&) {
        std::string id = itemIdOf(vm, c.refs.back());
        // An object that yields no item id draws nothing, yet the call counts as answered.
        if (id.empty()) return;
        DrawCommand d = c.rect(DrawKind::Item, c.n(0), c.n(1), 0, 0);
        // rect() sent the zeros through the pose, so with translateX 10 it left x1 at 10; they are
        // cleared because an item has a position and a scale but no second corner.
        d.x1 = d.y1 = 0;
        d.scale = c.pose.scaleX;
        d.text = std::move(id);
        vm.addDrawCommand(std::move(d));
    });
    put(vm, "*.renderItem", item);
    put(vm, "*.renderFakeItem", item);
    // The clip is queued as a command like the drawing itself, with its corners posed at the time
    // of the call.
    put(vm, "*.enableScissor", guiShim(4, 0, [](Vm& vm, GuiCall const& c, MethodRef const&, Value&) {
        vm.addDrawCommand(c.rect(DrawKind::ScissorOn, c.n(0), c.n(1), c.n(2), c.n(3)));
    }));
    put(vm, "*.disableScissor", [](Vm& vm, Value* slots, MethodRef const& ref, Value&) {
        ShimArgs a(vm, slots, ref, ShimForm::instanceCall);
        if (!a.fits() || !isGui(a.receiver())) return false;
        DrawCommand d;
        d.kind = DrawKind::ScissorOff;
        vm.addDrawCommand(std::move(d));
        return true;
    });
    for (bool width : {true, false}) {
        put(vm, width ? "*.guiWidth" : "*.guiHeight", [width](Vm& vm, Value* slots, MethodRef const& ref, Value& result) {
            ShimArgs a(vm, slots, ref, ShimForm::instanceCall);
            // A method returning an object is refused, since the int stored below would then be
            // taken for a reference.
            if (!a.fits() || !isGui(a.receiver()) || a.returnsObject()) return false;
            result = Value::ofInt(width ? vm.hostState.guiWidth : vm.hostState.guiHeight);
            return true;
        });
    }
    // The pose object's calls: one stack per Vm, whichever pose object the mod holds.
    auto pose = [&](char const* name, auto change) {
        // The stored handler captures only the change function, by value, and uses the Vm it is
        // called with. The change runs on every accepted call; its return value only says whether
        // the pose object is handed back for chaining.
        put(vm, name, [change](Vm& vm, Value* slots, MethodRef const& ref, Value& result) {
            ShimArgs a(vm, slots, ref, ShimForm::instanceCall);
            if (!a.fits() || !isPose(a.receiver())) return false;
            if (change(vm, a) && a.returnsObject()) result = Value::ofRef(a.receiver());
            return true;
        });
    };
    auto push = [](Vm& vm, ShimArgs const&) {
        // currentPose makes the base entry if there is none, so the very first push leaves two
        // entries and its pop returns to the base.
        PoseEntry top = currentPose(vm);
        vm.hostState.drawTransforms.push_back(top);
        return true;
    };
    auto pop = [](Vm& vm, ShimArgs const&) {
        // Called for its effect of filling an empty stack. The size test then keeps the last
        // entry, so a pop without a push changes nothing.
        currentPose(vm);
        if (vm.hostState.drawTransforms.size() >= 2) vm.hostState.drawTransforms.pop_back();
        return false;
    };
    pose("*.pushPose", push);
    pose("*.pushMatrix", push);
    pose("*.popPose", pop);
    pose("*.popMatrix", pop);
    pose("*.translate", [](Vm& vm, ShimArgs const& a) {
        // Only the first two numbers count; a third is ignored, and a call with fewer than two is
        // answered without a change.
        if (a.count() >= 2) {
            PoseEntry& p = currentPose(vm);
            auto x = static_cast<float>(numberOf(a.value(0), a.kind(0)));
            auto y = static_cast<float>(numberOf(a.value(1), a.kind(1)));
            // The offset is in the current local units, so it is multiplied by the scale in force:
            // scaleX 2, translateX 10 and an offset of 5 give translateX 20.
            p.translateX += x * p.scaleX;
            p.translateY += y * p.scaleY;
        }
        return true;
    });
    pose("*.scale", [](Vm& vm, ShimArgs const& a) {
        if (a.count() >= 2) {
            PoseEntry& p = currentPose(vm);
            // The translation is left alone, so scaling happens about the current origin. Scaling
            // by 2 and then moving by 5 shifts by 10, while the reverse order shifts by 5.
            p.scaleX *= static_cast<float>(numberOf(a.value(0), a.kind(0)));
            p.scaleY *= static_cast<float>(numberOf(a.value(1), a.kind(1)));
        }
        return true;
    });
}

// --- The game objects --------------------------------------------------------------------------------

// The player, any entity, and the position objects the position calls make: all answer as the
// local player.
bool isPlayerLike(Object const* receiver) {
    ShimData const* shim = receiver ? receiver->shim() : nullptr;
    if (!shim) return false;
    // The "playerPos" tag is the one the position calls give their new objects, so getX and the
    // like work on those whatever class they carry.
    return shim->data == "playerPos" || contains(shim->className, "Player") || contains(shim->className, "/Entity") ||
           contains(shim->className, "LivingEntity");
}

// A player-like instance call whose result is a number.
bool playerCall(Vm& vm, Value* slots, MethodRef const& ref) {
    // Calls returning an object are refused, so the handlers that rely on this may store a plain
    // number.
    ShimArgs a(vm, slots, ref, ShimForm::instanceCall);
    return a.fits() && isPlayerLike(a.receiver()) && !a.returnsObject();
}

// A double answered by the call site's return code: D itself, F the nearest float, J and others
// its floor (so a block position holds the block the player stands in, also below 0).
Value coordinate(double v, char returnType) {
    switch (returnType) {
    case 'D': return Value::ofDouble(v);
    case 'F': return Value::ofFloat(static_cast<float>(v));
    case 'J': {
        double f = std::floor(v);
        if (std::isnan(f)) return Value::ofLong(0);
        // The constant is 2 to the 63rd, one more than the largest long, so equality must be
        // caught as well; casting it would be undefined.
        if (f >= 9.2233720368547758e18) return Value::ofLong(std::numeric_limits<int64_t>::max());
        if (f <= -9.2233720368547758e18) return Value::ofLong(std::numeric_limits<int64_t>::min());
        return Value::ofLong(static_cast<int64_t>(f));
    }
    // Floor comes before toInt, which truncates: -0.3 becomes -1 here, where truncation alone
    // would give 0.
    default: return Value::ofInt(toInt(std::floor(v)));
    }
}

// The text of the first String argument of the first constructor call recorded on the object.
std::string keyBindingName(Object const* binding) {
    ShimData const* shim = binding ? binding->shim() : nullptr;
    if (!shim) return {};
    for (auto const& call : shim->calls) {
        if (call.name != "<init>") continue;
        // The loop stops at the shorter of the two arrays, and the type letter is checked before a
        // value is read as a reference, so numbers are never followed as pointers.
        for (size_t i = 0; i < call.values.size() && i < call.typeChars.size(); ++i)
            if (Object* o = call.typeChars[i] == 'A' ? call.values[i].asRef() : nullptr; o && o->kind == kString)
                return o->text();
        // Only the first constructor call counts: if it has no string, the name is empty and later
        // calls are not searched.
        return {};
    }
    return {};
}

void installObjectShims(Vm& vm) {
    put(vm, "*.getInstance", [](Vm& vm, Value*, MethodRef const& ref, Value& result) {
        // Tests the owner named at the call site, as the call needs no receiver; a mod's own
        // getInstance on another class is left unanswered.
        if (!contains(ref.owner->name, "Zuriredev") || ref.returnType != 'A') return false;
        result = Value::ofRef(vm.zuriredevInstance());
        return true;
    });
    for (bool width : {true, false}) {
        auto size = [width](Vm& vm, Value*, MethodRef const& ref, Value& result) {
            // Neither the owner nor the receiver is looked at; a result that is not an object is
            // enough.
            if (ref.returnType == 'A') return false;
            result = Value::ofInt(width ? vm.hostState.guiWidth : vm.hostState.guiHeight);
            return true;
        };
        put(vm, width ? "*.getGuiScaledWidth" : "*.getGuiScaledHeight", size);
        put(vm, width ? "*.getScaledWidth" : "*.getScaledHeight", size);
    }
    for (int axis = 0; axis < 3; ++axis) {
        auto coord = [axis](Vm& vm, Value* slots, MethodRef const& ref, Value& result) {
            if (!playerCall(vm, slots, ref)) return false;
            HostState const& s = vm.hostState;
            // The return type picks the form, so one handler serves exact and block positions:
            // playerX 12.7 is 12.7 for a double result and 12 for an int.
            result = coordinate(axis == 0 ? s.playerX : axis == 1 ? s.playerY : s.playerZ, ref.returnType);
            return true;
        };
        static char const* const kNames[3][2] = {{"*.getX", "*.x"}, {"*.getY", "*.y"}, {"*.getZ", "*.z"}};
        put(vm, kNames[axis][0], coord);
        put(vm, kNames[axis][1], coord);
    }
    for (char const* name : {"getYRot", "getYaw", "getXRot", "getPitch"}) {
        // The capital Y tells the two angles apart: getYRot and getYaw contain it, getXRot and
        // getPitch do not.
        bool yaw = contains(name, "Y");
        put(vm, std::string("*.") + name, [yaw](Vm& vm, Value* slots, MethodRef const& ref, Value& result) {
            if (!playerCall(vm, slots, ref)) return false;
            result = Value::ofFloat(yaw ? vm.hostState.playerYaw : vm.hostState.playerPitch);
            return true;
        });
    }
    for (char const* name : {"blockPosition", "position", "getBlockPos", "getPosition", "getEyePosition"}) {
        // The new object holds no coordinates, only the tag. Reading x, y or z from it later gives
        // the player's position at that moment, not the one when the object was made.
        put(vm, std::string("*.") + name, [](Vm& vm, Value* slots, MethodRef const& ref, Value& result) {
            ShimArgs a(vm, slots, ref, ShimForm::instanceCall);
            if (!a.fits() || !isPlayerLike(a.receiver()) || !a.returnsObject()) return false;
            size_t close = ref.descriptor.find(')');
            // The return type is what follows the closing parenthesis: "()Lnet/a/Pos;" leaves
            // "Lnet/a/Pos;", and the class name is that without the L and the semicolon.
            std::string_view type = std::string_view(ref.descriptor).substr(close == std::string::npos ? 0 : close + 1);
            // Arrays and primitive types are refused here, and the minimum of three characters
            // guarantees a class name that is not empty.
            if (type.size() < 3 || type.front() != 'L' || type.back() != ';') return false;
            result = Value::ofRef(vm.newShimObject(std::string(type.substr(1, type.size() - 2)), "playerPos"));
            return true;
        });
    }
    put(vm, "*.getHealth", [](Vm& vm, Value* slots, MethodRef const& ref, Value& result) {
        if (!playerCall(vm, slots, ref)) return false;
        result = Value::ofFloat(static_cast<float>(vm.hostState.health));
        return true;
    });
    put(vm, "*.width", [](Vm& vm, Value* slots, MethodRef const& ref, Value& result) {
        ShimArgs a(vm, slots, ref, ShimForm::instanceCall);
        if (!a.fits() || !contains(classNameOf(a.receiver()), "Font") || a.count() != 1 || !a.isReference(0) ||
            a.returnsObject())
            return false;
        std::string translation;
        std::string const& text = componentTextRef(vm, a.object(0), translation);
        // The same measure and fallback as in drawStringShim, so a width a mod uses for layout
        // agrees with the one its drawing call returns. Keep the two alike.
        result = Value::ofInt(vm.hostState.textWidth ? vm.hostState.textWidth(text)
                                                     : static_cast<int32_t>(std::min<size_t>(text.size(), 0x15555555) * 6));
        return true;
    });
    put(vm, "*.getString", [](Vm& vm, Value* slots, MethodRef const& ref, Value& result) {
        ShimArgs a(vm, slots, ref, ShimForm::instanceCall);
        if (!a.fits() || !contains(classNameOf(a.receiver()), "Component") || a.count() != 0 || !a.returnsObject())
            return false;
        result = Value::ofRef(vm.newString(componentText(vm, a.receiver())));
        return true;
    });
    put(vm, "*.append", [](Vm& vm, Value* slots, MethodRef const& ref, Value& result) {
        ShimArgs a(vm, slots, ref, ShimForm::instanceCall);
        Object* self = a.receiver();
        // The class test also rules out a null receiver, whose name is empty, so it has to stand
        // before the look at self->kind.
        if (!a.fits() || !contains(classNameOf(self), "Component") || a.count() != 1 || !a.isReference(0) ||
            self->kind != kInstance)
            return false;
        // A separate copy taken before the receiver changes, so appending a component to itself is
        // well defined: "ab" becomes "abab".
        std::string tail = componentText(vm, a.object(0));
        // The growth is charged to the object before the text is made longer, using the size of
        // the tail alone.
        vm.charge(self, tail.size());
        self->mutableText() += tail;
        vm.shimData(self).data.clear();
        if (a.returnsObject()) result = Value::ofRef(self);
        return true;
    });
}

void installScreenShims(Vm& vm) {
    put(vm, "net/zuriredev/client/gui/components/Button.builder", [](Vm& vm, Value* slots, MethodRef const& ref, Value& result) {
        ShimArgs a(vm, slots, ref, ShimForm::staticCall);
        if (!a.fits() || a.count() < 2 || !a.isReference(0) || !a.isReference(1) || !a.returnsObject()) return false;
        Object* message = a.object(0);
        Object* onPress = a.object(1);
        Object* builder = vm.newShimObject("net/zuriredev/client/gui/components/Button$Builder", "");
        ShimData& shim = vm.shimData(builder);
        // The label and the press handler are kept by name on the builder; build() links the
        // builder to the button, so both can be reached from there.
        shim.objects["message"] = message;
        shim.objects["onPress"] = onPress;
        result = Value::ofRef(builder);
        return true;
    });
    put(vm, "*.build", [](Vm& vm, Value* slots, MethodRef const& ref, Value& result) {
        ShimArgs a(vm, slots, ref, ShimForm::instanceCall);
        Object* self = a.receiver();
        if (!a.fits() || !a.returnsObject()) return false;
        std::string_view cls = classNameOf(self);
        // This builder stands for its own product, so build() returns the receiver and later calls
        // go to the same object.
        if (contains(cls, "FoodProperties$Builder")) {
            result = Value::ofRef(self);
            return true;
        }
        if (!contains(cls, "Button$Builder")) return false;
        Object* button = vm.newShimObject("net/zuriredev/client/gui/components/Button", "");
        // The button copies nothing from the builder, only refers to it, so the builder's data
        // stays the single source for the label and the handler.
        vm.shimData(button).objects["builder"] = self;
        result = Value::ofRef(button);
        return true;
    });
    put(vm, "*.getButtons", [](Vm& vm, Value* slots, MethodRef const& ref, Value& result) {
        ShimArgs a(vm, slots, ref, ShimForm::staticCall);
        // The call is static, so the screen is the first argument rather than the receiver.
        Object* screen = a.object(0);
        if (!a.fits() || !contains(ref.owner->name, "Screens") || !screen || !a.returnsObject()) return false;
        result = Value::ofRef(buttonList(vm, screen));
        return true;
    });
    // All six names do the same thing: the widget joins the list that getButtons also fetches
    // through buttonList.
    for (char const* name : {"addRenderableWidget", "addDrawableChild", "addRenderableOnly", "addWidget", "addDrawable",
                             "addSelectableChild"}) {
        put(vm, std::string("*.") + name, [](Vm& vm, Value* slots, MethodRef const& ref, Value& result) {
            ShimArgs a(vm, slots, ref, ShimForm::instanceCall);
            Object* widget = a.object(0);
            if (!a.fits() || !contains(classNameOf(a.receiver()), "Screen") || a.count() != 1 || !widget) return false;
            Object* list = buttonList(vm, a.receiver());
            // Charged before the push, one Value for each added widget.
            vm.charge(list, sizeof(Value));
            list->mutableElements().push_back(Value::ofRef(widget));
            // The widget itself is the result, so a mod can add it and keep it in one expression.
            if (a.returnsObject()) result = Value::ofRef(widget);
            return true;
        });
    }
    for (bool press : {true, false}) {
        auto key = [press](Vm& vm, Value* slots, MethodRef const& ref, Value& result) {
            ShimArgs a(vm, slots, ref, ShimForm::instanceCall);
            std::string_view cls = classNameOf(a.receiver());
            if (!a.fits() || !(contains(cls, "KeyMapping") || contains(cls, "KeyBinding")) || a.returnsObject())
                return false;
            auto const& callback = press ? vm.hostState.consumeClick : vm.hostState.isDown;
            // A callback the host has not set counts as not pressed, and the name is then not
            // looked up at all.
            result = Value::ofBool(callback && callback(keyBindingName(a.receiver())));
            return true;
        };
        put(vm, press ? "*.consumeClick" : "*.isDown", key);
        put(vm, press ? "*.wasPressed" : "*.isPressed", key);
    }
}

}  // namespace

// The three groups register different method names, so their order does not matter; a name added
// to two of them would change that.
void installGameShims(Vm& vm) {
    installObjectShims(vm);
    installDrawingShims(vm);
    installScreenShims(vm);
}

}  // namespace drovik::jvm
