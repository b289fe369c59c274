/*
 * Checks how an item stack behaves as a value, in its saved NBT form, in its JSON text form and in
 * the tooltip made from it. A stack holds only an id and finds its item in whichever registry is
 * published at that moment, so the fixture publishes one with four extra items and the tests use
 * the ids it handed out. Literal ids, such as 14 for the stick, rest on the order of the built-in
 * list. The tooltip tests extend that fixture with a language read from a folder. The object text
 * scanner and the decimal formatter need neither and run over plain tables of cases.
 */
#include "client/data/item_stack.h"

#include <gtest/gtest.h>

#include "client/app/core/nbt.h"
#include "client/resources/language.h"
#include "client/resources/resource_manager.h"
#include "tests/client/data/stack_checks.h"
#include "tests/kit/kit.h"

namespace drovik {
namespace {

namespace fs = std::filesystem;

// Stacks read their items from the published registry: the built-in list, with a few records of
// our own appended, is published for each test and the previous registry put back afterwards.
class Stacks : public ::testing::Test {
protected:
    void SetUp() override {
        // Taken before the new registry is published, as it is what TearDown puts back; holding
        // the share also keeps it alive until then.
        previous = sharedItemRegistry();
        auto r = makeBuiltInItemRegistry(nullptr);
        ItemInfo sword;
        sword.name = "iron_sword";
        sword.nameKey = "item.zuriredev.iron_sword";
        sword.maxStackSize = 1;
        sword.maxDamage = 250;
        // The tooltip adds a base to both values: 1 + 6 gives the 7 damage and 4 - 2.4 the 1.6
        // speed expected further down.
        sword.attackDamage = 6.0f;
        sword.attackSpeed = -2.4f;
        sword.hasAttackModifiers = true;
        swordId = r->addItem(sword);
        ItemInfo chestplate;
        chestplate.name = "netherite_chestplate";  // no name key: translated from the name
        chestplate.maxDamage = 592;
        chestplate.armor = 8.0f;
        chestplate.armorToughness = 3.0f;
        chestplate.armorSlot = EquipmentSlot::Chest;
        chestplateId = r->addItem(chestplate);
        ItemInfo boots;
        boots.name = "odd_boots";
        boots.armor = 1.0f;
        // A slot without a heading of its own, which makes the tooltip take the
        // "item.modifiers.any" text.
        boots.armorSlot = EquipmentSlot::Saddle;
        boots.rarity = Rarity::Uncommon;
        bootsId = r->addItem(boots);
        ItemInfo rod;
        rod.name = "blaze_rod";
        // Odd on purpose of the halving check: 2401 / 2 has to come out as 1200.
        rod.burnTicks = 2401;
        rod.rarity = Rarity::Rare;
        rodId = r->addItem(rod);
        // Kept as well as published, so that a test can copy it, add items and publish the copy.
        registry = r;
        setItemRegistry(r);
    }
    // Runs after a failed assertion too, so one failing test does not leave its items to the next.
    void TearDown() override { setItemRegistry(previous); }

    // Fills the texts, the flag and the colour: later tests read back the name "Named", the
    // variant "Blue", a components object, charged set and dye colour 0x123456. A field lost on
    // the way then shows as a difference, which a default value would hide.
    static ItemStack stack(uint16_t id, int32_t count) { return stacktest::stackWithEveryField(id, count); }

    std::shared_ptr<const ItemRegistry> previous;
    std::shared_ptr<ItemRegistry> registry;
    // Set from addItem in SetUp. Until then they are 0, the id of air, which makes any stack
    // empty.
    uint16_t swordId = 0, chestplateId = 0, bootsId = 0, rodId = 0;
};

using stacktest::expectEmptyValue;
using stacktest::expectSameButCount;

TEST_F(Stacks, EmptinessSplitAndCopy) {
    expectEmptyValue(ItemStack());
    EXPECT_TRUE(ItemStack().isEmpty());
    // Either half is enough for emptiness: an id of 0 with a good count, or a real id with a count
    // of 0 or less.
    EXPECT_TRUE(ItemStack(0, 5).isEmpty());
    EXPECT_TRUE(ItemStack(1, 0).isEmpty());
    EXPECT_TRUE(ItemStack(1, -2).isEmpty());
    EXPECT_FALSE(ItemStack(1, 1).isEmpty());

    struct Case {
        // The part taken is the smaller of count and n: 10 split by 3 gives 3 and leaves 7, while
        // 10 split by 20 gives 10 and leaves 0, never a negative rest.
        int32_t count, n, taken, left;
    } cases[] = {{10, 3, 3, 7}, {10, 20, 10, 0}, {3, 5, 3, 0}, {10, 10, 10, 0}, {4, 0, 0, 4}};
    for (const Case& c : cases) {
        ItemStack s = stack(1, c.count);
        // Copied before the split, which lowers the count of s in place.
        const ItemStack original = s;
        ItemStack part = s.split(c.n);
        EXPECT_EQ(s.count, c.left) << c.count << " - " << c.n;
        if (c.taken > 0) {
            EXPECT_EQ(part.count, c.taken);
            expectSameButCount(part, original);
        } else {
            // Taking 0 gives an empty part; nothing is asked of its other fields, so they are not
            // compared.
            EXPECT_TRUE(part.isEmpty());
        }
        expectSameButCount(s, original);  // the rest keeps everything but its count
    }
    // Splitting an empty stack returns the empty stack and still lowers the count.
    ItemStack zeroId = stack(0, 4);
    expectEmptyValue(zeroId.split(3));
    // 4 - 3 = 1: the count goes down although the part handed back is empty.
    EXPECT_EQ(zeroId.count, 1);

    // Copying an empty stack with a new count does not make it a real one: the result is the plain
    // empty value, without the 5 and without the texts that stack() filled in.
    expectEmptyValue(ItemStack().copyWithCount(5));
    expectEmptyValue(stack(0, 3).copyWithCount(5));
    ItemStack big = stack(swordId, 1).copyWithCount(5);  // beyond the stack size of 1
    EXPECT_EQ(big.count, 5);
    expectSameButCount(big, stack(swordId, 1));
}

TEST_F(Stacks, MoveTakesTheTextsAndKeepsTheNumbers) {
    ItemStack source = stack(3, 7);
    source.damage = 2;
    // Only the texts change hands. The source still has id 3 and count 7 afterwards, so those two
    // do not tell that it was moved from.
    ItemStack moved(std::move(source));
    EXPECT_EQ(moved.customName, "Named");
    EXPECT_EQ(moved.variant, "Blue");
    // The standard promises no particular content for a moved-from std::string, so the empty texts
    // are a rule of the stack's own move.
    EXPECT_TRUE(source.customName.empty() && source.components.empty() && source.variant.empty());
    EXPECT_EQ(source.id, 3);
    EXPECT_EQ(source.count, 7);
    EXPECT_EQ(source.damage, 2);
    EXPECT_TRUE(source.charged);
    EXPECT_EQ(source.dyeColor, 0x123456);

    ItemStack target;
    // Move assignment keeps to the same rules as the constructor: the components leave and the
    // count of 7 stays behind.
    target = std::move(moved);
    EXPECT_EQ(target.components, R"({"zuriredev:custom_data":{}})");
    EXPECT_TRUE(moved.components.empty());
    EXPECT_EQ(moved.count, 7);

    // A copy, unlike the moves above, leaves the texts of its source in place.
    ItemStack copy = target;
    EXPECT_EQ(copy.customName, "Named");
    EXPECT_EQ(target.customName, "Named");
}

TEST_F(Stacks, InfoDurabilityBarAndFuel) {
    EXPECT_EQ(ItemStack(18, 1).info().name, "diamond_pickaxe");
    // An id past the end of the registry reads record 0, air, instead of failing.
    EXPECT_EQ(ItemStack(60000, 1).info().name, "air");

    struct Case {
        uint16_t id;
        int32_t damage;
        // The hue follows the share of durability left, from red at 0 to green at 120 degrees: 125
        // of 250 gives 60 degrees, yellow. Damage of 400 is held at the red end, but -250 counts
        // as a share of 2 and reaches 240 degrees, blue.
        uint32_t color;
        // The width is the share left of 13, rounded: 6.5 gives 7 for damage 125, and 13 * 187 /
        // 250 = 9.72 gives 10 for damage 63. It stays within 0 to 13 even where the hue runs on.
        // Item 1 has no durability, so its width is 0 and its colour white at any damage.
        int32_t width;
    } cases[] = {
        {swordId, 0, 0x00FF00, 13},    {swordId, 125, 0xFFFF00, 7},  {swordId, 250, 0xFF0000, 0},
        {swordId, 400, 0xFF0000, 0},   {swordId, 63, 0x80FF00, 10},  {swordId, -250, 0x0000FF, 13},
        {1, 0, 0xFFFFFF, 0},           {1, 50, 0xFFFFFF, 0},
    };
    for (const Case& c : cases) {
        ItemStack s(c.id, 1);
        s.damage = c.damage;
        EXPECT_EQ(s.durabilityBarColor(), c.color) << c.damage;
        EXPECT_EQ(s.durabilityBarWidth(), c.width) << c.damage;
    }

    // A damage far below zero puts the hue many turns round: still a colour, and a full bar.
    ItemStack odd(swordId, 1);
    // 250 - INT32_MIN is 2147483898, more than an int32_t holds, so the durability left cannot be
    // worked out in 32-bit integers.
    odd.damage = INT32_MIN;
    // The exact colour is left open; the bound checks that nothing spills into the byte above red.
    EXPECT_LE(odd.durabilityBarColor(), 0xFFFFFFu);
    EXPECT_EQ(odd.durabilityBarWidth(), 13);

    EXPECT_EQ(fuelBurnTicks(ItemStack(rodId, 1), StorageKind::Furnace), 2401);
    // The blast furnace and the smoker get half the furnace's ticks, rounded down.
    EXPECT_EQ(fuelBurnTicks(ItemStack(rodId, 1), StorageKind::BlastFurnace), 1200);
    EXPECT_EQ(fuelBurnTicks(ItemStack(rodId, 1), StorageKind::Smoker), 1200);
    // The time is that of one item: three pieces of coal still give 1600.
    EXPECT_EQ(fuelBurnTicks(ItemStack(15, 3), StorageKind::Furnace), 1600);
    // The stack is asked for emptiness as well as for its item: the rod's 2401 ticks do not count
    // when there is no rod.
    EXPECT_EQ(fuelBurnTicks(ItemStack(rodId, 0), StorageKind::Furnace), 0);
    EXPECT_EQ(fuelBurnTicks(ItemStack(14, 1), StorageKind::Furnace), 0);
}

TEST_F(Stacks, ItemMaximumIsAtLeastOneAndSameItemComparesFourFields) {
    // The registry keeps what the data says; the stack's maximum counts as at least 1.
    auto r = std::make_shared<ItemRegistry>(*registry);
    // Each pair is the size in the record and the size the stack reports. Only the lower end is
    // raised, so 0 and -3 become 1 while 200 stays 200.
    const std::pair<int32_t, int32_t> maxima[] = {{0, 1}, {-3, 1}, {1, 1}, {16, 16}, {200, 200}};
    std::vector<uint16_t> ids;
    for (auto [data, _] : maxima) {
        ItemInfo info;
        info.name = "max_" + std::to_string(data);
        info.maxStackSize = data;
        ids.push_back(r->addItem(info));
    }
    // The copy has the fixture's items at their old ids, so swordId still names the sword. The new
    // ids mean nothing to a stack until this call.
    setItemRegistry(r);
    for (size_t i = 0; i < ids.size(); ++i) EXPECT_EQ(ItemStack(ids[i], 1).maxStackSize(), maxima[i].second) << i;
    EXPECT_EQ(ItemStack(60000, 1).maxStackSize(), 64);  // record 0
    EXPECT_TRUE(ItemStack(swordId, 1).isDamageable());
    EXPECT_FALSE(ItemStack(1, 1).isDamageable());

    const ItemStack a = stack(1, 5);
    ItemStack b = stack(1, 9);
    b.variant = "Red";
    b.charged = false;
    b.dyeColor = -1;
    EXPECT_TRUE(sameItem(a, b));  // count, variant, flag and colour are not compared
    // Each turn changes one field of a fresh copy, so a field dropped from the comparison fails
    // under its own number.
    for (int field = 0; field < 4; ++field) {
        ItemStack c = a;
        if (field == 0) c.id = 2;
        if (field == 1) c.damage = 1;
        if (field == 2) c.customName = "Other";
        // This is a difference only because stack() fills the components.
        if (field == 3) c.components.clear();
        EXPECT_FALSE(sameItem(a, c)) << field;
    }
}

TEST_F(Stacks, NbtForm) {
    ItemStack s = stack(swordId, 1);
    s.damage = 17;
    const NbtTag tag = itemStackToNbt(s);
    ASSERT_EQ(tag.type, NbtType::Compound);
    // The entries are compared by position, so the order of writing is fixed along with the names.
    const char* keys[] = {"id", "count", "damage", "name", "components", "variant"};
    ASSERT_EQ(tag.compoundEntries.size(), 6u);
    for (size_t i = 0; i < 6; ++i) EXPECT_EQ(tag.compoundEntries[i].name, keys[i]);
    EXPECT_EQ(tag.find("id")->type, NbtType::String);
    // The name is written without the "zuriredev:" prefix; reading takes it with or without.
    EXPECT_EQ(tag.getString("id", ""), "iron_sword");
    EXPECT_EQ(tag.find("count")->type, NbtType::Int);
    EXPECT_EQ(tag.find("damage")->type, NbtType::Int);
    EXPECT_EQ(tag.getLong("damage", 0), 17);

    // Through the bytes of a save file and back: charged and the dye colour are not kept.
    const auto bytes = serializeNbt(tag, "");
    auto parsed = readNbtFile(bytes);
    ASSERT_TRUE(parsed);
    const ItemStack back = itemStackFromNbt(*parsed);
    EXPECT_EQ(back.id, swordId);
    EXPECT_EQ(back.count, 1);
    EXPECT_EQ(back.damage, 17);
    EXPECT_EQ(back.customName, "Named");
    EXPECT_EQ(back.components, s.components);
    EXPECT_EQ(back.variant, "Blue");
    // The source had both of these set, so false and -1 are what a newly read stack starts with,
    // not values from the file.
    EXPECT_FALSE(back.charged);
    EXPECT_EQ(back.dyeColor, -1);

    // Only the texts that are not empty are written.
    EXPECT_EQ(itemStackToNbt(ItemStack(14, 3)).compoundEntries.size(), 3u);
    // An empty stack is written as air whatever its id, and reads back empty.
    for (ItemStack empty : {ItemStack(), ItemStack(swordId, 0), ItemStack(14, -1)}) {
        // The sword with a count of 0 loses its id here, so after a save it can no longer be told
        // which item it was.
        const NbtTag e = itemStackToNbt(empty);
        EXPECT_EQ(e.getString("id", ""), "air");
        EXPECT_TRUE(itemStackFromNbt(e).isEmpty());
    }

    // A null id leaves the entry out altogether, which is a different case from an unknown name.
    auto compound = [](const char* id) {
        NbtTag t = NbtTag::compound();
        if (id) t.put("id", NbtTag(std::string(id)));
        return t;
    };
    EXPECT_EQ(itemStackFromNbt(compound("zuriredev:stick")).id, 14);
    EXPECT_EQ(itemStackFromNbt(compound("stick")).id, 14);
    EXPECT_EQ(itemStackFromNbt(compound("stick")).count, 1);  // no "count"
    expectEmptyValue(itemStackFromNbt(compound("no_such_item")));
    // Although a missing count means 1, air comes back as the plain empty value and not as id 0
    // with a count of 1.
    expectEmptyValue(itemStackFromNbt(compound("zuriredev:air")));
    expectEmptyValue(itemStackFromNbt(compound(nullptr)));
    NbtTag numericId = NbtTag::compound();
    // 14 is the stick's id, yet it is not looked up: only a name counts, since ids depend on the
    // order in which items were added.
    numericId.put("id", NbtTag(NbtType::Int, 14));
    expectEmptyValue(itemStackFromNbt(numericId));
    // Counts of any numeric type; wrong types take the defaults.
    NbtTag odd = compound("stick");
    odd.put("count", NbtTag(NbtType::Byte, 12));
    // Text that looks like a number is not converted: "3" gives a damage of 0.
    odd.put("damage", NbtTag(std::string("3")));
    odd.put("name", NbtTag(NbtType::Int, 1));
    const ItemStack oddStack = itemStackFromNbt(odd);
    EXPECT_EQ(oddStack.count, 12);
    EXPECT_EQ(oddStack.damage, 0);
    EXPECT_TRUE(oddStack.customName.empty());
}

// The scan steps over nested objects, arrays and strings, so a comma or bracket inside them does
// not end a value, and a "count" inside "components" is never taken for the outer one.
TEST(ObjectFieldText, MembersOfTheTopLevelOnly) {
    struct Case {
        const char* text;
        const char* key;
        // The value is the raw slice of text, with its quotes and blanks. Empty text means not
        // found, which is also the answer for text that is no object.
        const char* value;
    } cases[] = {
        {R"({"id":"zuriredev:stick","count":2})", "count", "2"},
        {R"({"id":"zuriredev:stick","count":2})", "id", "\"zuriredev:stick\""},
        {R"({"id":"zuriredev:stick","count":2})", "components", ""},
        {R"({"components":{"count":3,"x":[1,{"count":4}]},"count":2})", "count", "2"},
        {R"({"components":{"count":3,"x":[1,{"count":4}]},"count":2})", "components",
         R"({"count":3,"x":[1,{"count":4}]})"},
        {R"({"id" :"stick","count":2})", "count", ""},  // a blank before the colon ends the scan
        {R"({"id" :"stick","count":2})", "id", ""},
        {R"(  { , "count": 7 ,"id":"a"})", "count", " 7 "},  // leading blanks of a value stay
        {R"({count:5,id:x})", "count", "5"},                   // unquoted names taken verbatim
        {R"({ my key :5})", "my key ", "5"},
        {R"({"a":"x,}]\"y","count":1})", "count", "1"},       // commas and brackets inside strings
        {R"({"a":"x,}]\"y","count":1})", "a", R"("x,}]\"y")"},
        {R"({"count":1,"count":2})", "count", "1"},           // the first match wins
        {R"({"count":12)", "count", "12"},                    // runs to the end: the rest
        {R"({"other":12)", "count", ""},
        {R"({"count")", "count", ""},                        // no colon
        {R"({"count)", "count", ""},                         // no closing quote
        {R"(stick)", "id", ""},
        {"", "id", ""},
        {"{}", "id", ""},
        {R"([{"id":"x"}])", "id", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(objectFieldText(c.text, c.key), c.value) << c.text << " / " << c.key;
}

TEST_F(Stacks, ObjectTextForm) {
    // The registry is passed in here, while the NBT form goes by the published one.
    auto s = itemStackFromJson(R"({"id":"zuriredev:stick","count":2})", *registry);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->id, 14);
    EXPECT_EQ(s->count, 2);
    EXPECT_TRUE(s->components.empty());
    EXPECT_EQ(s->dyeColor, -1);

    s = itemStackFromJson(R"({"id":"coal","components":{"zuriredev:rarity":"epic","count":9}})", *registry);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->id, 15);
    EXPECT_EQ(s->count, 1);  // no top-level count
    // The components stay as the text they were, braces included.
    EXPECT_EQ(s->components, R"({"zuriredev:rarity":"epic","count":9})");

    struct {
        const char* text;
        // Blanks before the digits are skipped, text without digits at its start gives 0, and a
        // number too large stops at INT32_MAX. The results for 0 and -4 are present and yet empty
        // stacks, so a caller has to check for both.
        int32_t count;
    } counts[] = {{R"({"id":"stick","count": 3})", 3},
                  {R"({"id":"stick","count":"x"})", 0},
                  {R"({"id":"stick","count":99999999999})", INT32_MAX},
                  {R"({"id":"stick","count":-4})", -4}};
    for (const auto& c : counts) {
        auto parsed = itemStackFromJson(c.text, *registry);
        ASSERT_TRUE(parsed) << c.text;
        EXPECT_EQ(parsed->count, c.count) << c.text;
    }
    auto air = itemStackFromJson(R"({"id":"air"})", *registry);
    ASSERT_TRUE(air);  // the found id is kept even when it is 0
    EXPECT_EQ(air->id, 0);

    // Each of these lacks a usable id: no object, an unknown name, no id member, an empty name, an
    // escaped quote as the name, and a blank before the colon that ends the scan.
    for (const char* none : {"stick", R"({"id":"no_such_item"})", R"({"count":2})", R"({"id":""})",
                             R"({"id":"\""})", R"({"id" : "stick"})"})
        EXPECT_FALSE(itemStackFromJson(none, *registry)) << none;
}

// Tooltips and names, translated through a language read from a small assets folder.
class Tooltips : public Stacks {
protected:
    void SetUp() override {
        // This override hides the one in Stacks, so without the call the extra items would not be
        // published and the ids would stay 0.
        Stacks::SetUp();
        assets = kit::freshFolder("tooltip-assets");
        // The keys left out matter too: sandstone and odd_boots have no entry, and a key without
        // one is shown as it is.
        kit::writeTextFile(assets / "zuriredev" / "lang" / "en_us.json", R"({
            "item.zuriredev.iron_sword": "Iron Sword",
            "item.zuriredev.netherite_chestplate": "Netherite Chestplate",
            "item.zuriredev.stick": "Stick",
            "item.zuriredev.enchanted_golden_apple": "Enchanted Golden Apple",
            "item.modifiers.mainhand": "When in Main Hand:",
            "item.modifiers.chest": "When on Body:",
            "item.modifiers.any": "When equipped:",
            "attribute.modifier.equals.0": "%s %s",
            "attribute.modifier.plus.0": "+%s %s",
            "attribute.name.attack_damage": "Attack Damage",
            "attribute.name.attack_speed": "Attack Speed",
            "attribute.name.armor": "Armor",
            "attribute.name.armor_toughness": "Armor Toughness",
            "item.durability": "Durability: %s / %s"})");
        // The manager ends with SetUp while the tests go on using the language, so the language
        // must hold its texts itself.
        ResourceManager resources(assets, {});
        language = Language(resources, "en_us");
    }
    // Turns the lines into pairs, which compare with == and which gtest prints when a check fails.
    static std::vector<std::pair<std::string, uint32_t>> flat(const std::vector<TooltipLine>& lines) {
        std::vector<std::pair<std::string, uint32_t>> v;
        for (const auto& l : lines) v.emplace_back(l.text, l.color);
        return v;
    }
    fs::path assets;
    Language language;
};

using Lines = std::vector<std::pair<std::string, uint32_t>>;

TEST_F(Tooltips, DisplayNames) {
    EXPECT_EQ(itemDisplayName(ItemStack(14, 1), language), "Stick");
    EXPECT_EQ(itemDisplayName(ItemStack(chestplateId, 1), language), "Netherite Chestplate");  // from the name
    EXPECT_EQ(itemDisplayName(ItemStack(13, 1), language), "block.zuriredev.sandstone");  // untranslated key
    ItemStack named(14, 1);
    named.customName = "item.zuriredev.iron_sword";  // shown verbatim, never translated
    // Both are set to show which wins: the custom name first, then the variant, and the translated
    // "Stick" only without either.
    named.variant = "Blue";
    EXPECT_EQ(itemDisplayName(named, language), "item.zuriredev.iron_sword");
    named.customName.clear();
    EXPECT_EQ(itemDisplayName(named, language), "Blue");
}

TEST_F(Tooltips, DamagedNamedAndEnchantedStacks) {
    EXPECT_TRUE(itemTooltipLines(ItemStack(), language, true, {}).empty());
    EXPECT_TRUE(itemTooltipLines(ItemStack(swordId, 0), language, true, {}).empty());

    // A damaged, named sword with an extra line, advanced.
    ItemStack sword(swordId, 1);
    sword.damage = 40;
    sword.customName = "Biter";
    // The order is part of the check: name, the caller's lines, a blank line, the slot heading,
    // the modifiers, then the two advanced lines. Durability shows what is left, 250 - 40 = 210,
    // and not the damage. Attack values are totals with a leading blank, unlike armour with its
    // plus sign.
    EXPECT_EQ(flat(itemTooltipLines(sword, language, true, {{"Sharpness II", 0xFFAAAAAA}})),
              (Lines{{"Biter", 0xFFFFFFFF},
                     {"Sharpness II", 0xFFAAAAAA},
                     {"", 0xFFAAAAAA},
                     {"When in Main Hand:", 0xFFAAAAAA},
                     {" 7 Attack Damage", 0xFF00AA00},
                     {" 1.6 Attack Speed", 0xFF00AA00},
                     {"Durability: 210 / 250", 0xFFFFFFFF},
                     {"zuriredev:iron_sword", 0xFF555555}}));
    // Not advanced: no durability and no id line; undamaged and advanced: the id line only.
    sword.damage = 0;
    const auto plain = flat(itemTooltipLines(sword, language, false, {}));
    // The name, the blank line, the heading and the two attack lines.
    EXPECT_EQ(plain.size(), 5u);
    EXPECT_EQ(plain.back().first, " 1.6 Attack Speed");
    const auto advanced = flat(itemTooltipLines(sword, language, true, {}));
    EXPECT_EQ(advanced.size(), 6u);
    EXPECT_EQ(advanced.back(), (std::pair<std::string, uint32_t>{"zuriredev:iron_sword", 0xFF555555}));

    // Armour with toughness; the slot heading of an unusual slot.
    EXPECT_EQ(flat(itemTooltipLines(ItemStack(chestplateId, 1), language, false, {})),
              (Lines{{"Netherite Chestplate", 0xFFFFFFFF},
                     {"", 0xFFAAAAAA},
                     {"When on Body:", 0xFFAAAAAA},
                     {"+8 Armor", 0xFF5555FF},
                     {"+3 Armor Toughness", 0xFF5555FF}}));
    const auto boots = flat(itemTooltipLines(ItemStack(bootsId, 1), language, false, {}));
    ASSERT_EQ(boots.size(), 4u);
    // The key is made from the item's name and shows untranslated; yellow is the colour of
    // Uncommon.
    EXPECT_EQ(boots[0], (std::pair<std::string, uint32_t>{"item.zuriredev.odd_boots", 0xFFFFFF55}));
    EXPECT_EQ(boots[2].first, "When equipped:");
    EXPECT_EQ(boots[3].first, "+1 Armor");
    // The built-in chestplate: armour 6 in the chest slot, no toughness line.
    const auto iron = flat(itemTooltipLines(ItemStack(19, 1), language, false, {}));
    ASSERT_EQ(iron.size(), 4u);
    EXPECT_EQ(iron[3], (std::pair<std::string, uint32_t>{"+6 Armor", 0xFF5555FF}));

    // The enchanted apple is epic, the rod rare.
    EXPECT_EQ(flat(itemTooltipLines(ItemStack(30, 1), language, true, {})),
              (Lines{{"Enchanted Golden Apple", 0xFFFF55FF}, {"zuriredev:enchanted_golden_apple", 0xFF555555}}));
    EXPECT_EQ(itemTooltipLines(ItemStack(rodId, 1), language, false, {})[0].color, 0xFF55FFFFu);
}

TEST(ShortDecimal, RoundsAndTrims) {
    struct {
        // At most two decimals, with trailing zeros cut and no minus sign on a zero: -0.004 gives
        // "0". The tie 0.125 goes up to "0.13", where printf's "%.2f" commonly gives "0.12". Float
        // sums carry a small error, as 4.0f + -2.8f does, and rounding removes it.
        double value;
        const char* text;
    } cases[] = {{7.0, "7"},      {1.6, "1.6"},   {-2.4, "-2.4"},  {0.0, "0"},      {-0.0, "0"},
                 {0.004, "0"},    {-0.004, "0"},  {2.346, "2.35"}, {2.5, "2.5"},    {10.0, "10"},
                 {100.10, "100.1"}, {1.0f + 6.0f, "7"}, {4.0f + -2.8f, "1.2"}, {0.125, "0.13"}};
    for (const auto& c : cases) EXPECT_EQ(shortDecimal(c.value), c.text) << c.value;
}

}  // namespace
}  // namespace drovik
