package net.zuriredev.core;

public interface Holder<T> {
    class Reference<T> implements Holder<T> {}
}
