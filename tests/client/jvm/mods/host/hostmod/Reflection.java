package hostmod;

import java.util.List;
import net.drovik.Reflect;
import net.zuriredev.client.Zuriredev;
import net.zuriredev.client.gui.screens.Screen;

// Reflection over the mod's own classes.
public final class Reflection {
    public interface Named {
        String name();
        default int rank() { return 1; }
    }

    public abstract static class Base {
        public int shared = 1;
        public String label = "base";
        public int rank() { return 2; }
    }

    public static class Item extends Base implements Named {
        public static int created = 40;
        public int shared = 5;
        public List<String> tags;
        public transient int cache;
        public long big = 7;
        public Item() { created++; }
        public Item(int shared) { this.shared = shared; }
        public String name() { return "item" + shared; }
        public static int twice(int x) { return 2 * x; }
        public boolean even() { return shared % 2 == 0; }
        public void touch() { shared = -shared; }
    }

    public static class Sub extends Item {}

    public static class Box<T> {
        public T value;
    }

    public static class Other {
        public String name() { return "other"; }
    }

    public enum Color { RED, GREEN }

    public record Point(int x, int y) {}

    public class Inner {
        public int value = 3;
    }

    public static class OnlyStatic {
        public static int a = 1;
        public transient int b;
    }

    public static class Menu extends Screen {
        public int open = 1;
    }

    public static Object item(int shared) { return new Item(shared); }
    public static Object inner() { return new Reflection().new Inner(); }
    public static Object client() { return Zuriredev.getInstance(); }
    public static String[] types(String... names) { return names; }

    public static String describeFields(String className) {
        StringBuilder out = new StringBuilder();
        for (String record : Reflect.fields(className)) out.append(record.replace('\0', ',')).append(';');
        return out.toString();
    }

    public static String text(String s) { return s == null ? "null" : s.replace('\0', ','); }
}
