package net.zuriredev.world.item;
import net.zuriredev.world.level.block.Block;
public class BlockItem extends Item {
    public BlockItem(Block block, Item.Properties properties) { super(properties); }
}
