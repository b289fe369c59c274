package org.spongepowered.asm.mixin;
import java.lang.annotation.Retention;
import java.lang.annotation.RetentionPolicy;
// Our own declaration under the mixin library's name, for the reader's test.
@Retention(RetentionPolicy.CLASS)
public @interface Mixin {
    Class<?>[] value() default {};
    String[] targets() default {};
}
