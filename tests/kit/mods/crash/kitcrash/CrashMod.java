package kitcrash;

import net.drovik.Events;
import net.drovik.Host;

// A tick that reads past a builder's end on every tick and catches the exception, and on its
// first tick also deletes past the end without catching it: one failure of the tick event.
public final class CrashMod {
    static int ticks;

    public void onInitializeClient() {
        Events.onTick(() -> {
            ++ticks;
            try {
                new StringBuilder("abc").charAt(100);
            } catch (IndexOutOfBoundsException e) {
                if (ticks == 1 || ticks == 100) Host.log(1, "kitcrash: tick " + ticks + " caught " + e.getMessage());
            }
            if (ticks == 1) new StringBuilder("abc").deleteCharAt(7);
        });
    }
}
