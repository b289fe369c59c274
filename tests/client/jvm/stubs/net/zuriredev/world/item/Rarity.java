package net.zuriredev.world.item;
public enum Rarity { COMMON, RARE }
