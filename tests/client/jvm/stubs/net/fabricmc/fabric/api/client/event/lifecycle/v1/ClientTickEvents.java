package net.fabricmc.fabric.api.client.event.lifecycle.v1;

import net.fabricmc.fabric.api.event.Event;

public final class ClientTickEvents {
    public static Event<EndTick> END_CLIENT_TICK;

    public interface EndTick {
        void onEndTick(Object client);
    }
}
