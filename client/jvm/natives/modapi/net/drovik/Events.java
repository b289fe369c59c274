package net.drovik;

import java.util.ArrayList;
import java.util.HashMap;

/**
 * The game's events for a mod: a mod registers its handlers (usually from its entry point), and
 * the client calls the static event methods, which call every handler of the event in the order
 * they were registered. A handler's exception leaves the event method, so the client counts it
 * against the event.
 */
public final class Events {
    private Events() {}

    /** A handler of the HUD or the level render, given the partial tick. */
    public interface Frame {
        void render(float partialTick);
    }

    /** A command's handler, given the whole command line; its result is the command's. */
    public interface Command {
        int run(String line);
    }

    private static final ArrayList<Runnable> starts = new ArrayList<>();
    private static final ArrayList<Runnable> joins = new ArrayList<>();
    private static final ArrayList<Runnable> disconnects = new ArrayList<>();
    private static final ArrayList<Runnable> ticks = new ArrayList<>();
    private static final ArrayList<Frame> huds = new ArrayList<>();
    private static final ArrayList<Frame> levelRenders = new ArrayList<>();
    private static final HashMap<String, Command> commands = new HashMap<>();

    // --- Registration, for mods ---
    /** Once, when the client has started. */
    public static void onStart(Runnable handler) { starts.add(handler); }
    /** When a world is joined. */
    public static void onJoin(Runnable handler) { joins.add(handler); }
    /** When the world is left. */
    public static void onDisconnect(Runnable handler) { disconnects.add(handler); }
    /** Every client tick. */
    public static void onTick(Runnable handler) { ticks.add(handler); }
    /** Every frame's HUD: draw with Host's drawing methods. */
    public static void onHud(Frame handler) { huds.add(handler); }
    /** Every frame's world view: submit shapes with Host.submit. */
    public static void onLevelRender(Frame handler) { levelRenders.add(handler); }
    /** A command the player types as "/name ...". A second handler of one name replaces the first. */
    public static void registerCommand(String name, Command handler) { commands.put(name, handler); }

    // --- The client's calls ---
    public static boolean hasCommand(String name) { return commands.containsKey(name); }

    /** Runs the command named by the line's first word; -1 when no handler has that name. */
    public static int command(String line) {
        int space = line.indexOf(' ');
        Command handler = commands.get(space < 0 ? line : line.substring(0, space));
        return handler == null ? -1 : handler.run(line);
    }

    public static void clientStarted() { runAll(starts); }
    public static void join() { runAll(joins); }
    public static void disconnect() { runAll(disconnects); }
    public static void tick() { runAll(ticks); }

    public static void hud(float partialTick) {
        for (int i = 0; i < huds.size(); ++i) huds.get(i).render(partialTick);
    }

    public static void levelRender(float partialTick) {
        for (int i = 0; i < levelRenders.size(); ++i) levelRenders.get(i).render(partialTick);
    }

    private static void runAll(ArrayList<Runnable> handlers) {
        for (int i = 0; i < handlers.size(); ++i) handlers.get(i).run();
    }
}
