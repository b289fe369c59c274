package net.zuriredev.world.level.block;
import net.zuriredev.world.item.ItemLike;
import net.zuriredev.world.level.block.state.BlockBehaviour;
public class Block extends BlockBehaviour implements ItemLike {
    public Block(BlockBehaviour.Properties properties) {}
}
