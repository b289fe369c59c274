package net.fabricmc.fabric.api.itemgroup.v1;

import net.zuriredev.world.item.ItemLike;
import net.zuriredev.world.item.ItemStack;

public abstract class FabricItemGroupEntries {
    public abstract void accept(ItemLike item);
    public abstract void accept(ItemStack stack);
    public abstract void accept(ItemLike first, ItemLike second);
    public abstract void addAfter(ItemStack anchor, ItemStack... stacks);
    public abstract void addBefore(ItemLike anchor, ItemLike... items);
    public abstract void prepend(ItemLike item);
    public abstract void accept(int[] notItems);
}
