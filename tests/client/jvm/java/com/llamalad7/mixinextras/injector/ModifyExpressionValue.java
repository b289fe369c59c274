package com.llamalad7.mixinextras.injector;

import java.lang.annotation.ElementType;
import java.lang.annotation.Retention;
import java.lang.annotation.RetentionPolicy;
import java.lang.annotation.Target;
import org.spongepowered.asm.mixin.injection.At;

@Retention(RetentionPolicy.CLASS)
@Target(ElementType.METHOD)
public @interface ModifyExpressionValue {
    String[] method();
    At[] at();
}
