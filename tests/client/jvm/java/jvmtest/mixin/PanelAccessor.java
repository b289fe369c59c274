package jvmtest.mixin;

import jvmtest.Panel;
import org.spongepowered.asm.mixin.Mixin;
import org.spongepowered.asm.mixin.gen.Accessor;
import org.spongepowered.asm.mixin.gen.Invoker;

/** Accessors and invokers over Panel: by derived names, by annotation values, and ones whose
 *  value kinds or static flags do not fit their fields (they read nothing). */
@Mixin(Panel.class)
public interface PanelAccessor {
    @Accessor
    String getTitle();

    @Accessor
    void setTitle(String title);

    @Accessor("width")
    int size();

    @Accessor("width")
    Object widthAsObject();

    @Accessor("made")
    int madeFromAnInstance();

    @Accessor
    static int getMade() { throw new AssertionError(); }

    @Accessor("width")
    static int staticWidth() { throw new AssertionError(); }

    @Invoker("area")
    int callArea(int height);

    @Invoker("area")
    int areaOfObject(Object height);

    @Invoker
    int invokeMissing();
}
