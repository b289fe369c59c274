package org.spongepowered.asm.mixin;

import java.lang.annotation.Retention;
import java.lang.annotation.RetentionPolicy;

/** A mixin annotation that is not an injection: the reader keeps nothing of it. */
@Retention(RetentionPolicy.CLASS)
public @interface Shadow {}
