package runmod;

import net.zuriredev.core.Registry;
import net.zuriredev.world.food.FoodProperties;
import net.zuriredev.world.item.BlockItem;
import net.zuriredev.world.item.Item;
import net.zuriredev.world.level.block.Block;
import net.zuriredev.world.level.block.state.BlockBehaviour;

// Builders and blocks that change after their registrations: a shared builder called again, a
// food builder called again, a block registered after its item, and one registered again under
// another id. The content collected follows the calls and registrations as they end up.
public final class LateCalls {
    public void onInitialize() {
        BlockBehaviour.Properties shared = BlockBehaviour.Properties.of().strength(1.0f);
        Registry.register(Registry.BLOCK, Loader.id("first"), new Block(shared));
        shared.strength(5.0f);
        Registry.register(Registry.BLOCK, Loader.id("second"), new Block(shared));

        FoodProperties.Builder food = new FoodProperties.Builder().nutrition(2);
        Registry.register(Registry.ITEM, Loader.id("meal"), new Item(new Item.Properties().food((FoodProperties) (Object) food)));
        food.nutrition(7);

        Block later = new Block(BlockBehaviour.Properties.of());
        Registry.register(Registry.ITEM, Loader.id("early"), new BlockItem(later, new Item.Properties()));
        Registry.register(Registry.BLOCK, Loader.id("later"), later);

        Block again = Registry.register(Registry.BLOCK, Loader.id("again"), new Block(BlockBehaviour.Properties.of()));
        Registry.register(Registry.ITEM, Loader.id("again"), new BlockItem(again, new Item.Properties()));
        Registry.register(Registry.BLOCK, Loader.id("renamed"), again);
    }
}
