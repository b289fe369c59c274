package net.zuriredev.world.item;

public final class Items {
    public static Item DIAMOND;
    public static Item STICK;
}
