// Item stacks, component values of every kind at and past their bounds, particles and
// entity-data values, against the python encoder (payloads.py); the stack writer and trade offers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/data/trade_offers.h"
#include "client/net/component_tables.h"
#include "client/net/item_payload.h"
#include "tests/client/net/test_server.h"

namespace drovik::net {
namespace {

using testing::Fixture;

// The ids of payloads.py: a component of value kind k has id k; the fixed ones 101 to 111.
const ComponentKinds& testKinds() {
    // Built on the first call and shared by the tests, which only read it.
    static const ComponentKinds kinds = [] {
        ComponentKinds k;
        k.damage = 101;
        k.repairCost = 102;
        k.maxStackSize = 103;
        k.maxDamage = 104;
        k.unbreakable = 105;
        k.customName = 106;
        k.itemName = 107;
        k.enchantments = 108;
        k.glintOverride = 109;
        k.tooltipDisplay = 110;
        k.customData = 111;
        // Id and kind are the same number, so a fixture can name a kind directly. The loop starts
        // at 1 because 0 stands for an unknown shape.
        for (int kind = 1; kind <= kComponentValueKinds; ++kind) k.kinds[kind] = static_cast<uint8_t>(kind);
        return k;
    }();
    return kinds;
}

// Particle type 100 + k has option kind k.
const ParticleKinds& testParticles() {
    static const ParticleKinds kinds = [] {
        ParticleKinds p;
        // Ids start at 100, so a type id mistaken for its option kind cannot pass unnoticed. For
        // example, type 103 has options of kind 3.
        for (int k = 0; k <= 9; ++k) p[100 + k] = static_cast<uint8_t>(k);
        return p;
    }();
    return kinds;
}

// Runs `read` over each fixture's bytes with the kind the fixture names and compares success with
// its `ok` value. On success the position must equal the data size, which catches a value read too
// short. After a refusal the position is not checked.
template <class Read>
void expectCases(const std::map<std::string, Fixture>& cases, Read read) {
    // An empty map would let the loop pass without having tested anything.
    ASSERT_FALSE(cases.empty());
    for (const auto& [name, c] : cases) {
        SCOPED_TRACE(name);
        const std::vector<uint8_t> data = c.bytes("hex");
        Reader r(data);
        const bool result = read(r, static_cast<int>(c.number("kind")));
        EXPECT_EQ(result, c.number("ok") != 0);
        // A value that reads is consumed exactly.
        if (result) {
            EXPECT_TRUE(r.ok);
            EXPECT_EQ(r.pos, data.size());
        }
    }
}

TEST(NetItems, ValueKindsAtAndPastTheirBounds) {
    const auto cases = testing::pythonFixtures({"values"});
    // The floor is 41 + 2 × 18 = 77 fixtures, so a generator that loses cases is noticed.
    EXPECT_GT(cases.size(), 41u + 2 * 18u);
    expectCases(cases, [](Reader& r, int kind) {
        ItemStack stack;
        return r.readComponentValue(kind, testKinds(), &stack, 0);
    });
    // Kind 0 and kinds above 41 are unknown shapes: false with `ok` untouched.
    const std::vector<uint8_t> none = {1, 2, 3};
    // 0 is the value of a table entry without a kind, 42 the first number past the known kinds and
    // 200 one far beyond them.
    for (int kind : {0, 42, 200}) {
        Reader r(none);
        // The stack may be null when the caller wants the value stepped over and not kept.
        EXPECT_FALSE(r.readComponentValue(kind, testKinds(), nullptr, 0));
        // False with `ok` still true tells an unknown shape apart from bytes that are malformed or
        // run out. Nothing has been consumed either.
        EXPECT_TRUE(r.ok);
        EXPECT_EQ(r.pos, 0u);
    }
}

TEST(NetItems, ParticlesAndEntityData) {
    const auto cases = testing::pythonFixtures({"particles"});
    std::map<std::string, Fixture> particles, entities;
    // The conditional picks one of two maps by the name's prefix, and the fixture is stored in the
    // map picked.
    for (const auto& [name, c] : cases) (name.rfind("particle", 0) == 0 ? particles : entities)[name] = c;
    // The fixture's kind is ignored because the particle's type id is read from the bytes
    // themselves. For entity data the type is passed in as an argument.
    expectCases(particles, [](Reader& r, int) { return r.skipParticle(testParticles(), testKinds()); });
    expectCases(entities, [](Reader& r, int type) { return r.skipEntityDataValue(type); });
    EXPECT_EQ(entities.size(), 45u);
    // The ten-byte VarLong stops after the tenth byte even when its high bit is set.
    std::vector<uint8_t> tenBytes(11, 0xFF);
    Reader r(tenBytes);
    // All eleven bytes have the high bit set, so only the ten-byte bound can end the number. The
    // eleventh byte is left for the next read.
    EXPECT_TRUE(r.skipEntityDataValue(2));
    EXPECT_EQ(r.pos, 10u);
}

const std::map<std::string, std::string>& stackCases() {
    // The python encoder is asked once, and later lookups by name use this map.
    static const std::map<std::string, std::string> cases = [] {
        std::map<std::string, std::string> out;
        for (const auto& [name, f] : testing::pythonFixtures({"stacks"})) out[name] = f.texts.at("");
        return out;
    }();
    return cases;
}

std::vector<uint8_t> stackBytes(const std::string& name) {
    auto it = stackCases().find(name);
    // An unknown name fails the test here and yields no bytes, so the iterator is not dereferenced
    // at the end of the map.
    EXPECT_NE(it, stackCases().end()) << name;
    return it == stackCases().end() ? std::vector<uint8_t>{} : testing::fromHex(it->second);
}

TEST(NetItems, StacksKeepTheirFewValues) {
    {
        const auto data = stackBytes("count0");
        Reader r(data);
        // `understood` starts as true, and the reader clears it when it meets a component whose
        // shape it does not know.
        bool understood = true;
        const ItemStack s = r.readItemStack(testKinds(), understood);
        EXPECT_TRUE(understood);
        // A count of 0 is the whole stack: no item id and no component counts follow it.
        EXPECT_EQ(r.pos, 1u);
        EXPECT_TRUE(s.isEmpty());
        // -1 means no colour, since 0 would be black.
        EXPECT_EQ(s.dyeColor, -1);
    }
    {
        const auto data = stackBytes("kept");
        Reader r(data);
        bool understood = true;
        const ItemStack s = r.readItemStack(testKinds(), understood);
        EXPECT_TRUE(understood);
        EXPECT_TRUE(r.ok);
        EXPECT_EQ(r.pos, data.size());
        EXPECT_EQ(s.id, 300);
        EXPECT_EQ(s.count, 3);
        EXPECT_EQ(s.damage, 17);
        EXPECT_EQ(s.customName, "My Sword");
        EXPECT_TRUE(s.charged);
        // The dyed colour's top byte is dropped.
        EXPECT_EQ(s.dyeColor, 0x123456);
        // The stack read from the network keeps its values in their own fields; the general
        // component list and the variant stay empty.
        EXPECT_TRUE(s.components.empty());
        EXPECT_TRUE(s.variant.empty());
    }
    {
        const auto data = stackBytes("uncharged");
        Reader r(data);
        bool understood = true;
        EXPECT_FALSE(r.readItemStack(testKinds(), understood).charged);
        EXPECT_TRUE(understood);
    }
    {
        const auto data = stackBytes("potion");
        Reader r(data);
        bool understood = true;
        // A potion's colour arrives in the same field as a dyed item's colour.
        EXPECT_EQ(r.readItemStack(testKinds(), understood).dyeColor, 0x00FF00);
    }
    {
        // An unknown first component: item and count are kept, the rest stays unread.
        const auto data = stackBytes("unknown_first");
        Reader r(data);
        bool understood = true;
        const ItemStack s = r.readItemStack(testKinds(), understood);
        EXPECT_FALSE(understood);
        EXPECT_EQ(s.id, 9);
        EXPECT_EQ(s.count, 2);
        // The length of an unknown component cannot be known, so reading stops inside the stack. A
        // caller must not take the bytes that follow for its next field.
        EXPECT_LT(r.pos, data.size());
    }
    {
        // One component of every kind.
        const auto data = stackBytes("rich");
        Reader r(data);
        bool understood = true;
        const ItemStack s = r.readItemStack(testKinds(), understood);
        EXPECT_TRUE(understood);
        EXPECT_EQ(r.pos, data.size());
        EXPECT_EQ(s.count, 64);
    }
}

TEST(NetItems, DepthLimits) {
    // Components are read up to depth 8.
    const std::vector<uint8_t> varint = {0x05};
    Reader at8(varint);
    // Component 3 is a single VarInt here. The same byte reads at depth 8 and is refused at 9, so
    // depth alone decides.
    EXPECT_TRUE(at8.readComponent(3, testKinds(), nullptr, 8));
    Reader at9(varint);
    EXPECT_FALSE(at9.readComponent(3, testKinds(), nullptr, 9));
    // A fixed id of -1 never matches a read id of -1.
    ComponentKinds none;
    // Fields left at -1 belong to components the tables do not have. An id of -1 from the wire
    // must not be taken for one of them.
    Reader minusOne(varint);
    EXPECT_FALSE(minusOne.readComponent(-1, none, nullptr, 0));
    // A nested stack at depth 7 is refused.
    const std::vector<uint8_t> empty = {1, 5, 0, 0};
    // The bytes are count 1, item 5, no added and no removed components: a stack with nothing in
    // it that could fail apart from the depth.
    Reader d6(empty);
    EXPECT_TRUE(d6.skipItemStack(testKinds(), 6));
    Reader d7(empty);
    EXPECT_FALSE(d7.skipItemStack(testKinds(), 7));
    // More than 128 added components in a nested stack.
    const std::vector<uint8_t> wide = {1, 5, 0x81, 0x01, 0};
    // 0x81 0x01 is the VarInt 1 + 1 × 128 = 129, the first count past the limit.
    Reader w(wide);
    EXPECT_FALSE(w.skipItemStack(testKinds(), 0));
}

TEST(NetItems, CostsAndOffers) {
    {
        const auto data = stackBytes("cost");
        Reader r(data);
        ItemStack cost;
        ASSERT_TRUE(r.readItemCost(testKinds(), cost));
        EXPECT_EQ(cost.id, 12);
        EXPECT_EQ(cost.count, 4);
        // Values of a cost are stepped over, never kept.
        EXPECT_EQ(cost.damage, 0);
    }
    // Unlike a stack, a cost with a count of 0 is refused and not read as empty.
    for (const char* name : {"cost_count0", "cost_65_components"}) {
        const auto data = stackBytes(name);
        Reader r(data);
        ItemStack cost;
        EXPECT_FALSE(r.readItemCost(testKinds(), cost)) << name;
    }
    {
        const auto data = stackBytes("offer");
        Reader r(data);
        TradeOffer offer;
        ASSERT_TRUE(r.readTradeOffer(testKinds(), offer));
        // The position shows that every field of the offer was consumed, so a following offer
        // would start at the right byte.
        EXPECT_EQ(r.pos, data.size());
        EXPECT_EQ(offer.firstCost.id, 12);
        EXPECT_EQ(offer.result.id, 20);
        EXPECT_EQ(offer.result.dyeColor, 0x123456);
        EXPECT_EQ(offer.secondCost.id, 13);
        EXPECT_EQ(offer.secondCost.count, 2);
        EXPECT_FALSE(offer.outOfStock);
        EXPECT_EQ(offer.uses, 3);
        EXPECT_EQ(offer.maxUses, 12);
        EXPECT_EQ(offer.experience, 5);
        EXPECT_EQ(offer.specialPrice, -2);
        // The multiplier came before the demand.
        EXPECT_FLOAT_EQ(offer.priceMultiplier, 0.05f);
        EXPECT_EQ(offer.demand, 7);
    }
    {
        const auto data = stackBytes("offer_unknown_component");
        Reader r(data);
        TradeOffer offer;
        // A lone stack keeps its item and count in this case, but an offer has more fields after
        // its stacks. They cannot be found once a component's length is unknown, so the whole
        // offer is refused.
        EXPECT_FALSE(r.readTradeOffer(testKinds(), offer));
    }
}

TEST(NetItems, WritesStacks) {
    std::vector<uint8_t> out;
    writeItemStack(out, ItemStack{});
    EXPECT_EQ(out, (std::vector<uint8_t>{0x00}));
    out.clear();
    ItemStack five(300, 5);
    five.damage = 3;
    five.customName = "kept out";
    writeItemStack(out, five);
    // 300 is written as 0xAC 0x02: the low seven bits 0x2C with the high bit set, then 300 >> 7 =
    // 2. The two zeros are the counts of added and removed components, so the damage and the name
    // are not sent.
    EXPECT_EQ(out, (std::vector<uint8_t>{0x05, 0xAC, 0x02, 0x00, 0x00}));
    out.clear();
    // An item id with a count of 0 is written like an empty stack, and the id is lost.
    writeItemStack(out, ItemStack(300, 0));
    EXPECT_EQ(out, (std::vector<uint8_t>{0x00}));
    // What is written reads back.
    std::vector<uint8_t> again = {0x05, 0xAC, 0x02, 0x00, 0x00};
    Reader back(again);
    bool understood = true;
    const ItemStack read = back.readItemStack(testKinds(), understood);
    EXPECT_EQ(read.id, 300);
    EXPECT_EQ(read.count, 5);
}

}  // namespace
}  // namespace drovik::net
