package runmod;

import net.zuriredev.core.Registry;
import net.zuriredev.resources.Identifier;
import net.zuriredev.world.level.block.Block;
import net.zuriredev.world.level.block.state.BlockBehaviour;

// Light functions: above 15, below 0, one that loops until its budget is spent.
public final class Lights {
    static long n;
    static void block(String name, BlockBehaviour.Properties properties) {
        Registry.register(Registry.BLOCK, Identifier.fromNamespaceAndPath("runmod", name), new Block(properties));
    }
    public void onInitialize() {
        block("bright", BlockBehaviour.Properties.of().lightLevel(state -> 20));
        block("dark", BlockBehaviour.Properties.of().lightLevel(state -> -4));
        block("kept", BlockBehaviour.Properties.of().lightLevel(state -> 7).lightLevel(state -> { for (;;) ++n; }));
    }
}
