package shimtest;

import net.zuriredev.core.Registry;
import net.zuriredev.network.chat.Component;
import net.zuriredev.resources.Identifier;
import net.zuriredev.resources.ResourceKey;
import net.zuriredev.resources.ResourceLocation;
import net.zuriredev.world.item.Item;
import net.zuriredev.world.item.Items;

// Identifiers, resource keys, components and registrations, each case giving one text.
public final class Ids {
    static String parts(Identifier id) { return id.getNamespace() + "|" + id.getPath(); }

    public static String twoColons() { return parts(Identifier.of("a:b:c")); }
    public static String parseEmpty() { return parts(Identifier.parse("")) + "|" + Identifier.parse(""); }
    public static String leadingColon() { return parts(Identifier.of(":x")); }
    public static String plainOf() { return parts(Identifier.of("stone")) + "|" + parts(Identifier.of("ns", "p")); }
    public static String prefixed() {
        ResourceLocation r = ResourceLocation.fromNamespaceAndPath("m", "n");
        return parts(Identifier.tryParse("x")) + "|" + parts(Identifier.withDefaultNamespace("a:b")) + "|"
                + r.getNamespace() + "|" + r.getPath();
    }
    public static String equality() {
        Identifier a = Identifier.of("a:b");
        Identifier b = Identifier.fromNamespaceAndPath("a", "b");
        ResourceLocation c = ResourceLocation.of("a:b");
        return a.equals(b) + "|" + (a.hashCode() == b.hashCode()) + "|" + a.equals(c) + "|" + ((Object) c).equals(a)
                + "|" + a.equals(Identifier.of("a:c"));
    }
    public static String literals() {
        Component none = Component.literal(null);
        Component text = Component.literal("hi");
        Component key = Component.translatable("key.x");
        return "[" + none.getString() + "]" + "|" + text + "|" + key + "|" + Component.empty() + "|" + Component.nullToEmpty("n");
    }
    public static Object literalNull() { return Component.literal(null); }
    public static Object translatable() { return Component.translatable("key.x", 1, 2); }

    public static Object registerNull() {
        return Registry.register(Registry.ITEM, Identifier.of("m:none"), (Item) null);
    }
    public static Object registerWithoutRegistry() {
        return Registry.register((Registry<Object>) null, "m:loose", Items.DIAMOND);
    }
    public static Object registerForHolder() {
        return Registry.registerForHolder(Registry.BLOCK, Identifier.of("m:held"), new Object());
    }
    public static Object keyWithoutRegistry() { return ResourceKey.create(null, Identifier.of("m:k")); }
    public static Object keyOfRegistry() {
        return ResourceKey.create(ResourceKey.createRegistryKey(Identifier.of("zuriredev:item")), Identifier.of("m:k"));
    }
    @SuppressWarnings("unchecked")
    public static Object keyOfConstant() {
        return ResourceKey.create((ResourceKey<Object>) (Object) net.zuriredev.world.item.CreativeModeTabs.INGREDIENTS, Identifier.of("m:k"));
    }

    // A null String where a text is read: NullPointerException, nothing made.
    public static String nullString(int which) {
        try {
            switch (which) {
                case 0: Identifier.fromNamespaceAndPath(null, "p"); break;
                case 1: Identifier.fromNamespaceAndPath("n", null); break;
                case 2: Identifier.of(null); break;
                case 3: Identifier.parse(null); break;
                case 4: Identifier.tryParse(null); break;
                case 5: ResourceLocation.withDefaultNamespace(null); break;
                default: Identifier.of(null, "p"); break;
            }
            return "made";
        } catch (NullPointerException e) {
            return "NPE";
        }
    }

    // Calls no key answers: one returning the identifier's own class, a list, a game type.
    public static Object ownClass(Identifier id) { return id.withSuffix("_x"); }
    public static Object list(Identifier id) { return id.parts(); }
    public static Object gameType(Identifier id) { return id.asItem(); }
    public static Identifier make(String text) { return Identifier.parse(text); }

    // An endless start-up: registers until something stops it.
    public static void registerForever() {
        Item item = new Item(new Item.Properties());
        for (int i = 0;; ++i) Registry.register(Registry.ITEM, "m:item", item);
    }
}
