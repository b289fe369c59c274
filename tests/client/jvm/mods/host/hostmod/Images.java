package hostmod;

import net.drovik.Events;
import net.drovik.Host;

// The image natives, and a HUD handler that decodes without end.
public final class Images {
    public static int decodes;

    public static int[] size(byte[] file) { return Host.decodeImageSize(file); }
    public static int[] pixels(byte[] file, int count) {
        int[] out = new int[count];
        for (int i = 0; i < count; ++i) out[i] = 7;
        Host.decodeImage(file, out);
        return out;
    }
    public static void decodeForever(byte[] file) {
        int[] out = new int[4];
        Events.onHud(partialTick -> {
            for (;;) {
                Host.decodeImage(file, out);
                ++decodes;
            }
        });
    }
}
