package net.zuriredev.world.item;

public interface ItemLike {}
