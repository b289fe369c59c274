package net.zuriredev.world.item;

public final class ItemStack {
    public ItemStack(ItemLike item) {}
    public ItemStack(ItemLike item, int count) {}
}
