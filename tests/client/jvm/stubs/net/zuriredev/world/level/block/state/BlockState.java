package net.zuriredev.world.level.block.state;
public class BlockState {}
