package jvmtest.mixin;

import org.spongepowered.asm.mixin.Mixin;
import org.spongepowered.asm.mixin.gen.Accessor;
import org.spongepowered.asm.mixin.gen.Invoker;

/** A mixin-style accessor interface: its targets by dotted name, with a class literal before them. */
@Mixin(value = {Runnable.class}, targets = {"jvmtest.Nesting$Counter", "jvmtest.Nesting"})
public interface NestingAccessor {
    @Accessor("count")
    int getCount();

    @Accessor
    void setCount(int value);

    @Invoker("secret")
    static int callSecret(int value) {
        throw new AssertionError();
    }
}
