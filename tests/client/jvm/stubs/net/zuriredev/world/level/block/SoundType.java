package net.zuriredev.world.level.block;
public class SoundType {
    public static SoundType METAL;
    public static SoundType GLASS;
}
