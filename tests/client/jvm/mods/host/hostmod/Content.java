package hostmod;

import net.drovik.Host;

// The registration natives' cases.
public final class Content {
    public static void items() {
        Host.creativeTab("early", "hostmod:a");  // before its item: changes nothing
        Host.registerItem("hostmod:a", 0, 0, false, "common", 0, 0f, "");
        Host.registerItem("hostmod:b", 1000, 50, true, "COMMON", -3, 0.5f, "hostmod:no_such_block");
        Host.registerItem("hostmod:a", 64, 0, false, "Common", 4, 1.5f, null);
        Host.creativeTab("mytab", "hostmod:a");
    }
    public static void keys() {
        Host.registerKey("k.mouse", "c", 1, 2);
        Host.registerKey("k.other", null, 2, -1);
    }
    public static void blocks() {
        Host.registerBlock("hostmod:glow", 1f, 2f, 20, true, true, null);
        Host.registered("item", "hostmod:x", "MyItem");
    }
}
