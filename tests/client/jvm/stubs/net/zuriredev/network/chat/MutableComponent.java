package net.zuriredev.network.chat;

public abstract class MutableComponent implements Component {
    public abstract MutableComponent append(Component other);
    public abstract MutableComponent append(String other);
}
