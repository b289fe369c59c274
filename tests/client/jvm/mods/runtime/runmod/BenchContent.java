package runmod;

import net.fabricmc.fabric.api.itemgroup.v1.ItemGroupEvents;
import net.zuriredev.core.Registry;
import net.zuriredev.world.item.BlockItem;
import net.zuriredev.world.item.CreativeModeTabs;
import net.zuriredev.world.item.Item;
import net.zuriredev.world.level.block.Block;
import net.zuriredev.world.level.block.state.BlockBehaviour;

// A mod of many registrations for the content collection's benchmark: pairs of a block and its
// block item, and every 16th item in a creative tab. Each nested class is an entry point of one size.
public final class BenchContent {
    static void register(int registrations) {
        int pairs = registrations / 2;
        Item[] items = new Item[pairs];
        for (int i = 0; i < pairs; ++i) {
            Block block = Registry.register(Registry.BLOCK, Loader.id("b" + i), new Block(BlockBehaviour.Properties.of().strength(1.0f)));
            items[i] = Registry.register(Registry.ITEM, Loader.id("b" + i), new BlockItem(block, new Item.Properties()));
        }
        ItemGroupEvents.modifyEntriesEvent(CreativeModeTabs.TOOLS_AND_UTILITIES).register(entries -> {
            for (int i = 0; i < items.length; i += 16) entries.accept(items[i]);
        });
    }

    public static final class Small { public void onInitialize() { register(10000); } }
    public static final class Medium { public void onInitialize() { register(40000); } }
    public static final class Large { public void onInitialize() { register(150000); } }
}
