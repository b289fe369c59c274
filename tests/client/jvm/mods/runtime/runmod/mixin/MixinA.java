package runmod.mixin;
import org.spongepowered.asm.mixin.Mixin;
import org.spongepowered.asm.mixin.injection.Inject;
@Mixin(value = String.class, targets = {"a.b.Target"})
public abstract class MixinA {
    @Inject(method = "tick", at = {})
    private void onTick() {}
}
