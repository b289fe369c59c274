package net.zuriredev.world.item;

public final class CreativeModeTab {}
