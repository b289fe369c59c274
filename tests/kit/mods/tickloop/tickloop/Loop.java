package tickloop;

import net.drovik.Events;
import net.drovik.Host;

// A tick handler that never returns: five budget stops switch the tick off.
public final class Loop {
    static long sink;
    static int calls;
    public void onInitializeClient() {
        Events.onTick(() -> {
            Host.log(1, "tickloop: call " + ++calls);
            for (;;) ++sink;
        });
    }
}
