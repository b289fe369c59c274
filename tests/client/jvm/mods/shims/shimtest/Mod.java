package shimtest;

import net.fabricmc.api.ClientModInitializer;
import net.zuriredev.core.Registry;
import net.zuriredev.resources.Identifier;
import net.zuriredev.world.item.Item;

// The entry point: registers one item, as a mod's start-up does.
public final class Mod implements ClientModInitializer {
    @Override
    public void onInitializeClient() {
        Registry.register(Registry.ITEM, Identifier.fromNamespaceAndPath("shimtest", "rod"), new Item(new Item.Properties()));
    }
}
