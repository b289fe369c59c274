package jvmtest.mixin;

import com.llamalad7.mixinextras.injector.ModifyExpressionValue;
import jvmtest.Point;
import org.spongepowered.asm.mixin.Mixin;
import org.spongepowered.asm.mixin.Overwrite;
import org.spongepowered.asm.mixin.Shadow;
import org.spongepowered.asm.mixin.injection.At;
import org.spongepowered.asm.mixin.injection.Inject;
import org.spongepowered.asm.mixin.injection.Redirect;

/** A mixin-style class: its targets by class literal, injections of several kinds. */
@Mixin(value = Point.class, priority = 900)
public abstract class PointMixin {
    @Shadow
    abstract int x();

    @Inject(method = "toString", at = @At("HEAD"), cancellable = true)
    private void beforeToString(Object info) {}

    @Inject(method = {"scaled", "moved(II)Ljvmtest/Point;"}, at = {@At("HEAD"), @At(value = "RETURN", ordinal = 1)})
    private void aroundScale(Object info) {}

    @Redirect(method = "length", at = @At(value = "INVOKE", target = "Ljava/lang/Math;sqrt(D)D"), target = Math.class)
    private double redirectSqrt(double value) { return value; }

    @ModifyExpressionValue(method = "describe", at = @At(value = "CONSTANT"))
    private String modifyDescription(String original) { return original + "!"; }

    /** @author nobody */
    @Overwrite
    public int y() { return 0; }
}
