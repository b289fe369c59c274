package runmod;

import net.fabricmc.api.ClientModInitializer;
import net.fabricmc.fabric.api.client.event.lifecycle.v1.ClientTickEvents;
import net.fabricmc.fabric.api.client.keybinding.v1.KeyBindingHelper;
import net.fabricmc.fabric.api.client.rendering.v1.HudRenderCallback;
import net.fabricmc.fabric.api.client.screen.v1.ScreenEvents;
import net.fabricmc.fabric.api.client.screen.v1.Screens;
import net.fabricmc.fabric.api.itemgroup.v1.ItemGroupEvents;
import net.zuriredev.client.KeyMapping;
import net.zuriredev.client.gui.components.Button;
import net.zuriredev.core.Registry;
import net.zuriredev.network.chat.Component;
import net.zuriredev.resources.Identifier;
import net.zuriredev.world.item.BlockItem;
import net.zuriredev.world.item.CreativeModeTabs;
import net.zuriredev.world.item.Item;
import net.zuriredev.world.item.Rarity;
import net.zuriredev.world.level.block.Block;
import net.zuriredev.world.level.block.SoundType;
import net.zuriredev.world.level.block.state.BlockBehaviour;

// The loader side: blocks, items, a tab entry, a key mapping, tick, HUD and screen handlers.
public final class Loader implements ClientModInitializer {
    public static int ticks;
    public static int presses;
    static Identifier id(String path) { return Identifier.fromNamespaceAndPath("runmod", path); }

    @Override
    public void onInitializeClient() {
        Block ore = Registry.register(Registry.BLOCK, id("ore"),
                new Block(BlockBehaviour.Properties.of().strength(3.0f).instabreak().lightLevel(state -> 20).sound(SoundType.METAL)));
        Registry.register(Registry.BLOCK, id("glass"),
                new Block(BlockBehaviour.Properties.of().instabreak().strength(2.0f, 6.0f).noOcclusion().lightLevel(state -> { throw new RuntimeException(); })));
        Registry.register(Registry.ITEM, id("ore"), new BlockItem(ore, new Item.Properties()));
        Item gem = Registry.register(Registry.ITEM, id("gem"), new Item(new Item.Properties().stacksTo(16).durability(10).rarity(Rarity.RARE)));
        Registry.register(Registry.ITEM, id("dust"), new Item(new Item.Properties().stacksTo(500).fireResistant()));
        ItemGroupEvents.modifyEntriesEvent(CreativeModeTabs.TOOLS_AND_UTILITIES).register(entries -> entries.accept(gem));
        KeyBindingHelper.registerKeyBinding(new KeyMapping("key.runmod.zoom", 90, "key.categories.runmod"));
        ClientTickEvents.END_CLIENT_TICK.register(client -> { if (++ticks == 3) throw new IllegalStateException("third tick"); });
        HudRenderCallback.EVENT.register((graphics, tracker) -> { Main.act(); graphics.fill(1, 2, 3, 4, 0xff112233); });
        ScreenEvents.AFTER_INIT.register((client, screen, width, height) -> {
            Screens.getButtons(screen).add(Button.builder(Component.literal("plain"), b -> ++presses).build());
            Screens.getButtons(screen).add(Button.builder(Component.translatable("key.runmod"), b -> ++presses).pos(10, 20).size(100, 24).build());
            Screens.getButtons(screen).add(Button.builder(Component.literal("bounds"), b -> ++presses).pos(10, 20).size(100, 24).bounds(1, 2, 3, 4).build());
        });
    }
}
