// Furnaces, blast furnaces and smokers: cooking times, burn times, fuel remainders, fuel that is
// none, inputs changed or taken, the recipes still loading, the experience of the results; and an
// independent python3 model of the tick that agrees over 10 000 random storages of 300 ticks.
#include <gtest/gtest.h>

#include <climits>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "client/app/core/shared_tables.h"
#include "client/data/item_registry.h"
#include "client/data/recipes.h"
#include "client/world/furnace.h"
#include "tests/kit/kit.h"

namespace drovik {
namespace {

// The kit's items (published for the test) and recipes.
class Furnaces : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        const auto data = kit::freshFolder("furnace-kit");
        kit::writeDataFolder(data);
        std::string error;
        items_ = ItemRegistry::loadFromGameData(data, kit::freshFolder("furnace-cache"), nullptr, error);
        ASSERT_TRUE(items_) << error;
        recipes_ = RecipeManager::loadFromGameData(data, kit::freshFolder("furnace-recipes"), *items_, error);
        ASSERT_TRUE(recipes_) << error;
    }
    // tickFurnace takes no registry argument, so the kit's items have to be the shared ones while
    // a test runs. TearDown puts the former registry back, also after a test that publishes one of
    // its own.
    void SetUp() override {
        saved_ = sharedItemRegistry();
        setItemRegistry(items_);
    }
    void TearDown() override { setItemRegistry(saved_); }

    static ItemStack stack(const char* name, int count = 1) { return ItemStack(*items_->findItem(name), count); }
    // Slot 0 holds the input, slot 1 the fuel and slot 2 the output, which starts empty here. An
    // empty name leaves its slot untouched and its count is then ignored.
    static BlockStorage furnace(StorageKind kind, const char* input, int inputs, const char* fuel, int fuels) {
        BlockStorage s(kind);
        if (*input) s.container.items[0] = stack(input, inputs);
        if (*fuel) s.container.items[1] = stack(fuel, fuels);
        return s;
    }
    // Ticks until the output holds something; the number of ticks, or -1 after `limit`.
    static int ticksToFirstResult(BlockStorage& s, const RecipeManager* recipes, int limit = 1000) {
        // Counting starts at 1 with the first tick made here, so ticks the caller made before are
        // not included. The output has to be empty on entry, or a leftover result ends the count
        // at 1.
        for (int t = 1; t <= limit; ++t) {
            tickFurnace(s, recipes);
            if (!s.container.items[2].isEmpty()) return t;
        }
        return -1;
    }

    static inline std::shared_ptr<ItemRegistry> items_;
    static inline std::shared_ptr<RecipeManager> recipes_;
    std::shared_ptr<const ItemRegistry> saved_;
};

TEST_F(Furnaces, CookingAndBurnTimesByKind) {
    struct Case {
        StorageKind kind;
        const char* input;
        const char* result;
        int ticks, burn;
    };
    // The faster kinds add 2 to the progress per tick, so a progress of 100 takes 50 ticks, and
    // they halve the burn time: 1600 / 2 = 800 for coal.
    const Case cases[] = {
        {StorageKind::Furnace, "iron_ore", "iron_ingot", 200, 1600},
        {StorageKind::BlastFurnace, "iron_ore", "iron_ingot", 50, 800},
        {StorageKind::Smoker, "porkchop", "bread", 50, 800},
    };
    for (const Case& c : cases) {
        BlockStorage s = furnace(c.kind, c.input, 2, "coal", 1);
        // The tick that lights the fuel also makes the first cooking step. It sets lit after that
        // tick's burn-down, so lit still reads the full 1600 or 800 afterwards.
        const FurnaceTickResult first = tickFurnace(s, recipes_.get());
        EXPECT_TRUE(first.litChanged && first.litNow) << c.input;
        EXPECT_EQ(s.lit, c.burn) << c.input;
        EXPECT_EQ(s.litTotal, c.burn) << c.input;
        EXPECT_TRUE(s.container.items[1].isEmpty()) << c.input;
        // One step is already done by the lighting tick, so the furnace needs 199 more of its 200
        // ticks and the two others 49 of 50.
        EXPECT_EQ(ticksToFirstResult(s, recipes_.get()), c.ticks - 1) << c.input;
        EXPECT_EQ(s.container.items[2].id, *items_->findItem(c.result)) << c.input;
        EXPECT_EQ(s.container.items[0].count, 1) << c.input;
        EXPECT_EQ(s.cook, 0) << c.input;
        EXPECT_EQ(s.used.begin()->second, 1) << c.input;
    }
}

TEST_F(Furnaces, FuelRemaindersNonFuelsAndInputs) {
    // The last bucket of lava leaves the bucket; two just drop by one.
    BlockStorage last = furnace(StorageKind::Furnace, "iron_ore", 1, "lava_bucket", 1);
    tickFurnace(last, recipes_.get());
    EXPECT_EQ(last.container.items[1].id, *items_->findItem("bucket"));
    EXPECT_EQ(last.container.items[1].count, 1);
    BlockStorage two = furnace(StorageKind::Furnace, "iron_ore", 1, "lava_bucket", 2);
    tickFurnace(two, recipes_.get());
    EXPECT_EQ(two.container.items[1].id, *items_->findItem("lava_bucket"));
    EXPECT_EQ(two.container.items[1].count, 1);

    // A stick is no fuel: nothing lights, and the progress is lost every tick.
    BlockStorage stick = furnace(StorageKind::Furnace, "iron_ore", 1, "stick", 5);
    for (int t = 0; t < 5; ++t) {
        // Progress is set again each round because the tick clears it. Mere cooling would leave 40
        // - 2 = 38, so the 0 expected below belongs to the branch for a fuel that burns 0 ticks.
        stick.cook = 40;
        const FurnaceTickResult r = tickFurnace(stick, recipes_.get());
        EXPECT_FALSE(r.litChanged || r.litNow);
        EXPECT_EQ(stick.cook, 0);
        EXPECT_EQ(stick.container.items[1].count, 5);
    }

    // Another input resets the progress; so does taking it out while lit.
    BlockStorage s = furnace(StorageKind::Furnace, "iron_ore", 4, "coal", 1);
    for (int t = 0; t < 30; ++t) tickFurnace(s, recipes_.get());
    EXPECT_EQ(s.cook, 30);
    s.container.items[0] = stack("cobblestone", 4);
    // The changed input clears 30 to 0 first, then the furnace, still lit, cooks the cobblestone
    // one step in the same tick: 1, not 31.
    tickFurnace(s, recipes_.get());
    EXPECT_EQ(s.cook, 1);
    s.container.items[0] = ItemStack();
    // An empty slot counts as input 0, which differs from the cobblestone remembered in lastInput.
    // The fire goes on without input: lit was set to 1600 in the first tick and has dropped 31
    // times since, to 1569.
    tickFurnace(s, recipes_.get());
    EXPECT_EQ(s.cook, 0);
    EXPECT_GT(s.lit, 0);
    // Out and without fuel, the progress cools by 2 a tick, never below 0 nor above the total.
    BlockStorage cold = furnace(StorageKind::Furnace, "iron_ore", 1, "", 0);
    // With lastInput equal to the ore in the slot, the rule for a changed input stays out of the
    // way and the fall from 3 to 1 comes from cooling alone.
    cold.lastInput = *items_->findItem("iron_ore");
    cold.cook = 3;
    cold.cookTotal = 200;
    tickFurnace(cold, recipes_.get());
    EXPECT_EQ(cold.cook, 1);
    tickFurnace(cold, recipes_.get());
    EXPECT_EQ(cold.cook, 0);
    // Cooling gives 48, which is then capped by cookTotal; a negative total counts as 0, so the
    // result is 0 and not -4.
    cold.cook = 50;
    cold.cookTotal = -4;
    tickFurnace(cold, recipes_.get());
    EXPECT_EQ(cold.cook, 0);

    // A full output keeps the furnace out.
    BlockStorage full = furnace(StorageKind::Furnace, "iron_ore", 1, "coal", 1);
    // 64 ingots plus 1 pass the maximum stack, so the recipe is not accepted. The coal must not be
    // spent then, and the progress drops from 9 straight to 0 rather than cooling to 7.
    full.container.items[2] = stack("iron_ingot", 64);
    full.cook = 9;
    tickFurnace(full, recipes_.get());
    EXPECT_EQ(full.lit, 0);
    EXPECT_EQ(full.cook, 0);
    EXPECT_EQ(full.container.items[1].count, 1);
}

TEST_F(Furnaces, WhileTheRecipesLoad) {
    BlockStorage s = furnace(StorageKind::Furnace, "iron_ore", 1, "coal", 1);
    const FurnaceTickResult r = tickFurnace(s, nullptr);
    EXPECT_FALSE(r.litNow);
    EXPECT_EQ(s.container.items[1].count, 1);
    // A lit one burns down; its progress stays at 0; going out reports the change.
    s.lit = 2;
    s.cook = 5;
    EXPECT_FALSE(tickFurnace(s, nullptr).litChanged);
    EXPECT_EQ(s.lit, 1);
    EXPECT_EQ(s.cook, 0);
    // lit goes from 1 to 0 here. The coal still in the slot cannot relight it, since lighting
    // needs an accepted recipe, so the change is reported with litNow false.
    const FurnaceTickResult out = tickFurnace(s, nullptr);
    EXPECT_TRUE(out.litChanged);
    EXPECT_FALSE(out.litNow);
}

TEST_F(Furnaces, Experience) {
    RecipeManager m;
    CookingRecipe half;
    half.id = "half";
    half.experience = 0.5f;
    half.ingredient = Ingredient({1});
    m.cooking.push_back(half);
    CookingRecipe big = half;
    big.id = "big";
    big.experience = 10.0f;
    m.cooking.push_back(big);
    CookingRecipe negative = half;
    negative.id = "negative";
    negative.experience = -1.0f;
    m.cooking.push_back(negative);
    struct Case {
        const char* what;
        std::map<std::string, int32_t> used;
        const RecipeManager* recipes;
        float u;
        int32_t points;
    };
    // Points are count times experience, with the fraction decided by u: 3 * 0.5 = 1.5 gives 2
    // when u is below 0.5 and 1 otherwise. A whole total such as 2 * 0.5 stays 1 even at u 0. In
    // the case of the saturating total, the 2000000000 from big still fits an int32_t, and the
    // share of half pushes the sum past INT32_MAX.
    const Case cases[] = {
        {"3 at 0.5, u 0.6", {{"half", 3}}, &m, 0.6f, 1},
        {"3 at 0.5, u 0.4", {{"half", 3}}, &m, 0.4f, 2},
        {"2 at 0.5", {{"half", 2}}, &m, 0.0f, 1},
        {"an unknown recipe", {{"gone", 5}}, &m, 0.0f, 0},
        {"no recipes", {{"half", 5}}, nullptr, 0.0f, 0},
        {"a saved count past the int range", {{"big", INT32_MAX}}, &m, 0.5f, INT32_MAX},
        {"the total saturates", {{"big", 200000000}, {"half", INT32_MAX}}, &m, 0.5f, INT32_MAX},
        {"a negative count", {{"half", -7}}, &m, 0.0f, 0},
        {"a negative experience", {{"negative", 4}}, &m, 0.0f, 0},
    };
    // A copy of the case, because takeSmeltingExperience empties used and the table is const. The
    // map is cleared for unknown and null recipes too, so the same results cannot be paid for
    // twice.
    for (Case c : cases) {
        EXPECT_EQ(takeSmeltingExperience(c.used, c.recipes, c.u), c.points) << c.what;
        EXPECT_TRUE(c.used.empty()) << c.what;
    }
}

// The model: the furnace tick's twelve steps transcribed from the rules in python3, run over
// the same items, recipe sets and starting storages as tickFurnace, 300 ticks each.
const char* const kFurnaceModel = R"PY(
import sys
items = {}        # id -> (burn, remainder, max)  remainder: -1 none, 0 an unknown name
sets = {}         # set -> list of (id, type, ingredient set, result (id, count, damage), time)
cases = []
finals = {}
for line in open(sys.argv[1]):
    f = line.split()
    if not f: continue
    if f[0] == 'ITEM': items[int(f[1])] = (int(f[2]), int(f[3]), int(f[4]))
    elif f[0] == 'SET': sets[int(f[1])] = []
    elif f[0] == 'RECIPE':
        sets[int(f[1])].append((f[2], int(f[3]), set(int(x) for x in f[4].split(',')),
                                (int(f[5]), int(f[6]), int(f[7])), int(f[8])))
    elif f[0] == 'STORAGE':
        v = [int(x) for x in f[1:]]
        cases.append(v)
    elif f[0] == 'FINAL':
        finals[int(f[1])] = ' '.join(f[2:])

def empty(s): return s[0] == 0 or s[1] <= 0
def maxstack(i): return max(1, items.get(i, (0, -1, 64))[2])
def same(a, b): return a[0] == b[0] and a[2] == b[2]

def accepts(r, slots):
    if r is None: return False
    if empty(slots[0]) or empty(r[3]): return False
    out = slots[2]
    if empty(out): return True
    if not same(out, r[3]): return False
    return out[1] + r[3][1] <= maxstack(out[0])

def run(v):
    idx, rset, kind = v[0], v[1], v[2]
    slots = [[v[3], v[4], v[5]], [v[6], v[7], v[8]], [v[9], v[10], v[11]]]
    lit, littotal, cook, cooktotal, last = v[12], v[13], v[14], v[15], v[16]
    used = {}
    changes = 0
    rtype = 1 if kind == 8 else 2 if kind == 9 else 0
    recipes = sets.get(rset)
    for _ in range(300):
        was = lit > 0                                                  # 1
        inp = 0 if empty(slots[0]) else slots[0][0]                    # 2
        if last != -1 and last != inp and cook != 0: cook = 0
        last = inp
        if lit > 0: lit -= 1                                           # 3
        step = 1 if kind == 7 else 2                                   # 4
        r = None                                                       # 5
        if not empty(slots[0]) and recipes is not None:
            for c in recipes:
                if c[1] == rtype and slots[0][0] in c[2]:
                    r = c
                    break
        def finish():                                                  # 11
            nonlocal cook, cooktotal
            cook = 0
            cooktotal = r[4]
            if not empty(slots[2]): slots[2][1] += r[3][1]
            else: slots[2] = list(r[3])
            slots[0][1] -= 1
            if slots[0][1] <= 0: slots[0] = [0, 0, 0]
            used[r[0]] = used.get(r[0], 0) + 1
        def cookstep():                                                # 8
            nonlocal cook
            if accepts(r, slots):
                cook += step
                if cook >= cooktotal: finish()
            else:
                cook = 0
        if lit > 0:                                                    # 6
            if r is not None: cooktotal = r[4]
            cookstep()
        elif empty(slots[0]) or empty(slots[1]):                       # 7, 9
            if cook > 0: cook = min(max(cook - 2, 0), max(cooktotal, 0))
        else:
            if r is not None: cooktotal = r[4]
            if accepts(r, slots):                                      # 10
                b = items.get(slots[1][0], (0, -1, 64))[0]
                b = b if kind == 7 else b // 2
                lit = littotal = b
                if b <= 0:
                    cook = 0
                else:
                    rem = items.get(slots[1][0], (0, -1, 64))[1]
                    if rem != -1 and slots[1][1] == 1:
                        slots[1] = [rem, 1, 0] if rem > 0 else [0, 0, 0]
                    else:
                        slots[1][1] -= 1
                        if slots[1][1] <= 0: slots[1] = [0, 0, 0]
                    cookstep()
            else:
                cook = 0
        if (lit > 0) != was: changes += 1                              # 12
    def slot(s): return '%d,%d,%d' % (s[0], s[1], s[2]) if not empty(s) else 'e'
    u = ','.join('%s:%d' % (k, used[k]) for k in sorted(used)) or '-'
    return ' '.join([slot(slots[0]), slot(slots[1]), slot(slots[2]), str(lit), str(littotal), str(cook),
                     str(cooktotal), str(last), u, str(changes)])

bad = 0
for v in cases:
    got = run(v)
    if got != finals[v[0]]:
        bad += 1
        if bad <= 5: print('storage %d: model %s, tick %s' % (v[0], got, finals[v[0]]))
print('agree %d of %d' % (len(cases) - bad, len(cases)))
)PY";

// One text file carries everything to the model: ITEM, SET and RECIPE lines first, then a STORAGE
// line with the start and a FINAL line with the end state of each storage. The model replays the
// starts and compares its end states with the FINAL ones as strings, so field order and spelling
// must match on both sides.
TEST_F(Furnaces, AnIndependentModelAgrees) {
    // Items 1..9 of a registry of our own: fuels of several burn times, one with a remainder
    // (item 9), one whose remainder names no item, maximums 64, 16, 1 and 0.
    auto registry = std::make_shared<ItemRegistry>();
    struct Def {
        const char* name;
        int burn, max;
        const char* remainder;
    };
    // The order matters: the ids follow the position here, air being 0, and the fuel picks below
    // rely on 2 to 5 being the four that burn. A burn time of 7 halves to 3 in the faster kinds,
    // and the maximum of 0 is treated as 1.
    const Def defs[] = {{"air", 0, 64, ""},        {"ore", 0, 64, ""},     {"log", 300, 64, ""},
                        {"coal", 1600, 64, ""},    {"lava", 20000, 1, "pail"}, {"odd", 7, 16, "nothing_at_all"},
                        {"meat", 0, 64, ""},       {"ingot", 0, 64, ""},   {"zero", 0, 0, ""},
                        {"pail", 0, 16, ""}};
    for (const Def& d : defs) {
        ItemInfo info;
        info.name = d.name;
        info.burnTicks = d.burn;
        info.maxStackSize = d.max;
        info.useRemainder = d.remainder;
        registry->addItem(info);
    }
    setItemRegistry(registry);
    std::string text;
    for (uint16_t id = 1; id < registry->items.size(); ++id) {
        const ItemInfo& info = registry->items[id];
        // -1 means no remainder, 0 a name that finds no item. For 0 the model clears the slot when
        // the last fuel burns, where an id above 0 would be put there with a count of 1.
        const int remainder = info.useRemainder.empty() ? -1 : int(registry->findItem(info.useRemainder).value_or(0));
        text += "ITEM " + std::to_string(id) + " " + std::to_string(info.burnTicks) + " " + std::to_string(remainder) +
                " " + std::to_string(info.maxStackSize) + "\n";
    }
    std::mt19937 random(20261216);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
    // Four recipe sets (set 0: none, the recipes still loading).
    std::vector<std::unique_ptr<RecipeManager>> sets(4);
    // sets[0] stays null and gets no SET line, so the model finds no list for it and accepts no
    // input.
    for (int k = 1; k < 4; ++k) {
        sets[k] = std::make_unique<RecipeManager>();
        text += "SET " + std::to_string(k) + "\n";
        const int n = pick(1, 6);
        for (int i = 0; i < n; ++i) {
            CookingRecipe r;
            r.id = "r" + std::to_string(k) + "_" + std::to_string(i);
            r.type = CookingRecipeType(pick(0, 2));
            std::vector<uint16_t> ids;
            for (int j = pick(1, 3); j > 0; --j) ids.push_back(uint16_t(pick(1, 9)));
            r.ingredient = Ingredient(ids);
            r.result = ItemStack(uint16_t(pick(1, 9)), pick(1, 3));
            // About one result in four carries damage 1. Stacks with different damage do not
            // merge, which blocks an output holding the same item.
            r.result.damage = pick(0, 3) == 0 ? 1 : 0;
            // About one time in five lies between -2 and 3, where a single step can already
            // finish: from progress 0, a time of -2 is reached at once, since 1 >= -2.
            r.cookingTime = pick(0, 4) == 0 ? pick(-2, 3) : pick(20, 220);
            r.experience = 0.1f * float(pick(0, 10));
            std::string list;
            // Read back from the ingredient rather than from the local list, so the model gets
            // what the ingredient really holds; repeats do no harm, as the model makes a set of
            // them.
            for (uint16_t id : r.ingredient.ids()) list += (list.empty() ? "" : ",") + std::to_string(id);
            text += "RECIPE " + std::to_string(k) + " " + r.id + " " + std::to_string(int(r.type)) + " " + list + " " +
                    std::to_string(r.result.id) + " " + std::to_string(r.result.count) + " " +
                    std::to_string(r.result.damage) + " " + std::to_string(r.cookingTime) + "\n";
            sets[k]->cooking.push_back(std::move(r));
        }
    }
    const int storages = 10000;
    for (int i = 0; i < storages; ++i) {
        const int set = pick(0, 3);
        // The model tests for the plain numbers 7, 8 and 9 and pairs them with the recipe types 0,
        // 1 and 2, so both enums have to keep these values.
        const StorageKind kind = StorageKind(pick(7, 9));
        BlockStorage s(kind);
        for (int slot = 0; slot < 3; ++slot) {
            if (pick(0, 3) == 0 || (slot == 2 && pick(0, 1) == 0)) continue;
            ItemStack& st = s.container.items[size_t(slot)];
            // Counts of -1 and 0 make a stack that is empty in spite of its id, and counts up to
            // 70 go past the maximums of 64, 16 and 1.
            st = ItemStack(uint16_t(pick(1, 9)), pick(-1, 70));
            st.damage = pick(0, 4) == 0 ? 1 : 0;
            // Mostly an input some recipe of the set cooks, and a fuel that burns.
            const RecipeManager* m = sets[size_t(set)].get();
            if (slot == 0 && m && pick(0, 2) != 0) {
                // A set has at least one recipe, so the upper bound is never -1. The recipe may be
                // of a type this kind does not cook, and then the input can still be refused.
                const CookingRecipe& r = m->cooking[size_t(pick(0, int(m->cooking.size()) - 1))];
                st.id = r.ingredient[0];
            }
            if (slot == 1 && pick(0, 2) != 0) st.id = uint16_t(pick(2, 5));
        }
        s.lit = pick(0, 2) == 0 ? pick(-3, 400) : 0;
        s.litTotal = pick(-3, 1600);
        s.cook = pick(-3, 250);
        s.cookTotal = pick(-3, 250);
        s.lastInput = pick(0, 1) ? -1 : pick(0, 9);
        // Written before the ticks, since they change the storage in place. The model reads the
        // numbers by position: index, set and kind, three per slot, then the values of the list
        // below.
        std::string line = "STORAGE " + std::to_string(i) + " " + std::to_string(set) + " " + std::to_string(int(kind));
        for (const ItemStack& st : s.container.items)
            line += " " + std::to_string(st.id) + " " + std::to_string(st.count) + " " + std::to_string(st.damage);
        for (int v : {s.lit, s.litTotal, s.cook, s.cookTotal, s.lastInput}) line += " " + std::to_string(v);
        text += line + "\n";
        int changes = 0;
        // Changes are counted because the end state would hide a wrong report along the way. Going
        // out and relighting within one tick is no change, as lit is compared before and after the
        // whole tick.
        for (int t = 0; t < 300; ++t)
            if (tickFurnace(s, sets[size_t(set)].get()).litChanged) ++changes;
        auto slotText = [](const ItemStack& st) {
            return st.isEmpty() ? std::string("e")
                                : std::to_string(st.id) + "," + std::to_string(st.count) + "," + std::to_string(st.damage);
        };
        std::string used;
        for (const auto& [id, n] : s.used) used += (used.empty() ? "" : ",") + id + ":" + std::to_string(n);
        // An empty used is written as -, as in the model; without it a field would vanish when the
        // line is split at spaces.
        text += "FINAL " + std::to_string(i) + " " + slotText(s.container.items[0]) + " " +
                slotText(s.container.items[1]) + " " + slotText(s.container.items[2]) + " " + std::to_string(s.lit) +
                " " + std::to_string(s.litTotal) + " " + std::to_string(s.cook) + " " + std::to_string(s.cookTotal) +
                " " + std::to_string(s.lastInput) + " " + (used.empty() ? "-" : used) + " " + std::to_string(changes) +
                "\n";
    }
    const auto folder = kit::freshFolder("furnace-model");
    kit::writeTextFile(folder / "model.py", kFurnaceModel);
    kit::writeTextFile(folder / "cases.txt", text);
    const std::string command = "python3 '" + (folder / "model.py").string() + "' '" + (folder / "cases.txt").string() + "' 2>&1";
    const std::string out = kit::commandOutput(command);
    // The number repeats storages and has to change with it. If the script stops early, the line
    // is absent and the test fails.
    EXPECT_NE(out.find("agree 10000 of 10000"), std::string::npos) << out;
}

}  // namespace
}  // namespace drovik
