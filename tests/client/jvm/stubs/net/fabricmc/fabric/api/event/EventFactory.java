package net.fabricmc.fabric.api.event;

public final class EventFactory {
    public static <T> Event<T> create() { throw new UnsupportedOperationException(); }
}
