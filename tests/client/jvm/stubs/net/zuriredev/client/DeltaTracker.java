package net.zuriredev.client;
public interface DeltaTracker {}
