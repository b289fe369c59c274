package shimtest;

import net.fabricmc.fabric.api.client.event.lifecycle.v1.ClientTickEvents;
import net.fabricmc.fabric.api.client.keybinding.v1.KeyBindingHelper;
import net.fabricmc.fabric.api.client.rendering.v1.hud.HudElement;
import net.fabricmc.fabric.api.client.rendering.v1.hud.HudElementRegistry;
import net.fabricmc.fabric.api.client.rendering.v1.hud.OtherRegistry;
import net.fabricmc.fabric.api.event.Event;
import net.fabricmc.fabric.api.event.EventFactory;
import net.fabricmc.fabric.api.itemgroup.v1.FabricItemGroupEntries;
import net.fabricmc.fabric.api.itemgroup.v1.ItemGroupEvents;
import net.zuriredev.client.KeyMapping;
import net.zuriredev.resources.Identifier;
import net.zuriredev.resources.ResourceKey;
import net.zuriredev.world.item.CreativeModeTabs;
import net.zuriredev.world.item.ItemStack;
import net.zuriredev.world.item.Items;

// The loader bridges: events, HUD elements, key mappings and categories, creative-tab entries.
public final class Bridges {
    static final class Tick implements ClientTickEvents.EndTick {
        public void onEndTick(Object client) {}
    }

    static final class Hud implements HudElement {
        public void render(Object graphics, Object tickCounter) {}
    }

    public static void tickListener() { ClientTickEvents.END_CLIENT_TICK.register(new Tick()); }
    public static void nullListener() { ClientTickEvents.END_CLIENT_TICK.register(null); }
    public static Object emptyEvent() {
        Event<Runnable> event = EventFactory.create();
        event.register(() -> {});
        return event;
    }

    public static String categories() {
        KeyMapping.Category a = KeyMapping.Category.register("shimtest:keys");
        KeyMapping.Category b = KeyMapping.Category.register(Identifier.of("m:cat"));
        KeyMapping.Category c = KeyMapping.Category.register((String) null);
        return a + "|" + b + "|" + c;
    }

    public static void hudElements() {
        HudElementRegistry.addLast(Identifier.of("m:last"), new Hud());
        HudElementRegistry.attachElementBefore(Identifier.of("m:anchor"), Identifier.of("m:before"), new Hud());
        HudElementRegistry.addFirst(Identifier.of("m:none"), null);
        OtherRegistry.addLast(Identifier.of("m:other"), new Hud());
    }

    public static Object keyMapping() {
        KeyMapping mapping = new KeyMapping("key.shimtest.ping", 80, KeyMapping.Category.register("shimtest:keys"));
        return KeyBindingHelper.registerKeyBinding(mapping);
    }
    public static Object nullKeyMapping() { return KeyBindingHelper.registerKeyBinding(null); }

    // The tab events: of a constant key, of a resource key, of null.
    public static void tabEvents() {
        ItemGroupEvents.modifyEntriesEvent(CreativeModeTabs.TOOLS_AND_UTILITIES).register(Bridges::fill);
        ItemGroupEvents.modifyEntriesEvent(ResourceKey.create(ResourceKey.createRegistryKey(Identifier.of("m:tabs")), Identifier.of("m:mine"))).register(Bridges::fill);
        ItemGroupEvents.modifyEntriesEvent(null).register(Bridges::fill);
    }

    static void fill(FabricItemGroupEntries entries) {
        ItemStack anchor = new ItemStack(Items.STICK);
        entries.addAfter(anchor, new ItemStack(Items.DIAMOND), new ItemStack(Items.STICK, 2));
        entries.accept(Items.DIAMOND, Items.STICK);
        entries.addBefore(Items.STICK, new net.zuriredev.world.item.ItemLike[] {Items.DIAMOND, null});
        entries.accept(new int[] {1, 2, 3});
    }
}
