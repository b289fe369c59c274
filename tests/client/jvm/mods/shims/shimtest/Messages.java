package shimtest;

import net.fabricmc.loader.api.FabricLoader;
import net.zuriredev.client.player.LocalPlayer;
import net.zuriredev.network.chat.Component;
import org.slf4j.Logger;
import org.slf4j.LoggerFactory;

// Chat lines, loggers, console output and the loader's mod query.
public final class Messages {
    static final Logger LOG = LoggerFactory.getLogger("shimtest");

    public static void logs() {
        LOG.info("one {} two {}", "a");
        LOG.info("one {} two {}", "a", "b", "c");
        LOG.info("{} and {}", (Object[]) new String[] {"x", "y"});
        LOG.info("caught {}", new RuntimeException("boom"));
        LOG.debug("debug {}", 7);
        LOG.info("{}", new int[] {1, 2});
        LOG.info("no pair", 5, 6);
        LOG.info("{}{}", null, "z");
        org.apache.logging.log4j.LogManager.getLogger("x").info("n={} l={} d={}", 3, 4L, 2.5);
        LOG.info("a\nb");
    }
    // An argument whose text logs a line of its own while the outer line is being made.
    static final class Loud {
        @Override
        public String toString() {
            LOG.info("inner {}", "deep");
            return "outer-arg";
        }
    }
    public static void nestedLogs() {
        LOG.warn("outer {} end {}", new Loud(), "tail");
        StringBuilder b = new StringBuilder();
        for (int i = 0; i < 60; ++i) b.append("long text ");
        String longText = b.toString();
        LOG.error(longText + "{}|{}", longText, "x");
        LOG.info("{} {}", "{}", "kept");
    }
    public static void notAString() { LOG.info((Object) Component.literal("x")); }

    public static void prints() {
        System.out.println(5);
        System.out.println("s");
        System.out.println((Object) null);
        System.out.println();
        System.out.print(2.5);
        System.out.println('c');
        System.out.println(true);
    }

    public static void chat(LocalPlayer player, int lines) {
        for (int i = 0; i < lines; ++i) player.displayClientMessage(Component.literal("line " + i), false);
        player.sendSystemMessage(Component.translatable("key.x"));
    }
    public static void nullChat(LocalPlayer player) { player.displayClientMessage(null, false); }

    public static String loaded(String id) {
        try {
            return String.valueOf(FabricLoader.getInstance().isModLoaded(id));
        } catch (NullPointerException e) {
            return "NPE";
        }
    }
}
