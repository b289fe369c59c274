package jvmexec;

import java.lang.reflect.Array;
import java.util.ArrayList;

/** The java.lang natives: exceptions caught by each superclass, Class names and lookups, clones,
 *  equality through super, enums, exception messages and causes, arraycopy, and System. */
public class Lang {
    enum Color { RED, GREEN, BLUE }

    enum Op {
        PLUS { int apply(int a, int b) { return a + b; } },
        TIMES { int apply(int a, int b) { return a * b; } };
        abstract int apply(int a, int b);
    }

    enum Fresh { ONE, TWO }

    static class Cell {
        int v;
        Cell(int v) { this.v = v; }
        @Override public int hashCode() { return super.hashCode(); }
        @Override public boolean equals(Object o) { return super.equals(o); }
    }

    static class Identity {
        @Override public int hashCode() { return System.identityHashCode(this); }
    }

    static class ModException extends Exception {
        final int code;
        ModException(String message, int code) {
            super(message);
            this.code = code;
        }
    }

    static class Resource implements AutoCloseable {
        final String name;
        Resource(String name) { this.name = name; }
        @Override public void close() { Out.s("close " + name); }
    }

    static String name(Object o) { return o == null ? "null" : o.getClass().getName(); }

    static void thrown(Throwable t) {
        Out.s(name(t) + " " + (t instanceof RuntimeException) + " " + (t instanceof Exception) + " "
              + (t instanceof Error) + " " + (t instanceof LinkageError));
    }

    static void exceptions() {
        Throwable[] made = {new NumberFormatException("n"), new IllegalStateException(), new ArithmeticException(),
                            new ArrayIndexOutOfBoundsException(), new StringIndexOutOfBoundsException(),
                            new ClassNotFoundException(), new AssertionError(), new OutOfMemoryError(),
                            new AbstractMethodError(), new NoSuchFieldError(), new BootstrapMethodError(),
                            new java.util.NoSuchElementException(), new java.io.UncheckedIOException("u", new java.io.IOException()),
                            new java.io.IOException(), new CloneNotSupportedException(), new InterruptedException()};
        for (Throwable t : made) thrown(t);
        try {
            int[] a = new int[2];
            a[3] = 1;
        } catch (IndexOutOfBoundsException e) {
            Out.s("caught " + name(e));
        }
        try {
            Object o = "s";
            Integer i = (Integer) o;
        } catch (RuntimeException e) {
            Out.s("caught " + name(e));
        }
        try {
            Class.forName("jvmexec.NoSuchClass");
        } catch (ReflectiveOperationException e) {
            Out.s("caught " + name(e) + " " + e.getMessage());
        }
        try {
            Object x = null;
            x.hashCode();
        } catch (Exception e) {
            Out.s("caught " + name(e));
        }
        try {
            int[] n = new int[-1];
        } catch (RuntimeException e) {
            Out.s("caught " + name(e));
        }
        try {
            throw new ModException("mod", 7);
        } catch (Exception e) {
            Out.s(e.toString() + " " + ((ModException) e).code + " " + e.getMessage());
        }
        IllegalStateException boom = new IllegalStateException("boom");
        Out.s(boom.toString());
        Out.s(new IllegalStateException().toString());
        Out.s(new IllegalStateException().getMessage());
        Out.s("[" + new RuntimeException("").getMessage() + "]");
        RuntimeException outer = new RuntimeException("outer", boom);
        Out.z(outer.getCause() == boom);
        Out.s(outer.getMessage());
        RuntimeException nullCause = new RuntimeException((Throwable) null);
        Out.s(nullCause.getMessage());
        Out.z(nullCause.getCause() == null);
        RuntimeException later = new RuntimeException("later");
        Out.z(later.initCause(boom) == later);
        Out.z(later.getCause() == boom);
        Out.z(later.fillInStackTrace() == later);
        try (Resource a = new Resource("a"); Resource b = new Resource("b")) {
            Out.s("body " + a.name + b.name);
            throw new IllegalArgumentException("inside");
        } catch (IllegalArgumentException e) {
            Out.s("after " + e.getMessage());
        }
    }

    static void classes() {
        Out.s(String.class.getName());
        Out.s(Lang.class.getName());
        Out.s(Cell.class.getName());
        Out.s(Cell.class.getSimpleName());
        Out.s(String.class.getSimpleName());
        Out.s(java.util.Map.Entry.class.getSimpleName());
        Out.s(new Cell(1).getClass().getSimpleName());
        try {
            Out.z(Class.forName("java.lang.String") == "x".getClass());
            Out.z(Class.forName("jvmexec.Lang$Cell") == Cell.class);
        } catch (ClassNotFoundException e) {
            Out.s("unexpected");
        }
        Out.z(String.class.isInstance("x"));
        Out.z(Integer.class.isInstance("x"));
        Out.z(Number.class.isInstance(5));
        Out.z(Comparable.class.isInstance("x"));
        Out.z(CharSequence.class.isInstance(new Cell(2)));
        Out.z(Cell.class.isInstance(null));
        int[] a = {1, 2, 3};
        int[] b = a.clone();
        b[0] = 9;
        Out.i(a[0]);
        Out.i(b[0]);
        Out.i(b.length);
        String[] s = {"x", "y"};
        Object[] t = s.clone();
        Out.s((String) t[1]);
    }

    static void protocol() {
        Cell c = new Cell(4);
        Out.z(c.hashCode() == c.hashCode());
        Out.z(c.equals(c));
        Out.z(c.equals(new Cell(4)));
        Out.z(c.equals(null));
        Identity id = new Identity();
        Out.z(id.hashCode() == System.identityHashCode(id));
        Out.z(System.identityHashCode(null) == 0);
    }

    static void enums() {
        Out.s(Fresh.valueOf("TWO").name());
        Out.s(Color.GREEN.name());
        Out.s(Color.GREEN.toString());
        Out.i(Color.BLUE.ordinal());
        Out.i(Color.BLUE.compareTo(Color.RED));
        Out.i(Color.RED.compareTo(Color.BLUE));
        Out.z(Color.valueOf("GREEN") == Color.GREEN);
        Out.z(Color.RED.equals(Color.RED));
        Out.z(Color.RED.equals(Color.GREEN));
        Out.s(Color.RED.getDeclaringClass().getName());
        Out.s(Op.TIMES.getDeclaringClass().getName());
        Out.i(Op.PLUS.apply(3, 4));
        Out.i(Op.TIMES.apply(3, 4));
        Out.i(Color.values().length);
        for (Color c : Color.values()) {
            switch (c) {
                case RED: Out.s("r"); break;
                case GREEN: Out.s("g"); break;
                default: Out.s("other " + c);
            }
        }
        try {
            Color.valueOf("PURPLE");
        } catch (IllegalArgumentException e) {
            Out.s("no purple");
        }
        try {
            Color.RED.compareTo(null);
        } catch (NullPointerException e) {
            Out.s("compare null");
        }
    }

    static void system() {
        int[] a = {0, 1, 2, 3};
        System.arraycopy(a, 0, a, 1, 3);
        Out.s(a[0] + "," + a[1] + "," + a[2] + "," + a[3]);
        int[] b = {0, 1, 2, 3};
        System.arraycopy(b, 1, b, 0, 3);
        Out.s(b[0] + "," + b[1] + "," + b[2] + "," + b[3]);
        System.arraycopy(b, 4, b, 0, 0);
        String[] from = {"p", "q"};
        Object[] into = new Object[3];
        System.arraycopy(from, 0, into, 1, 2);
        Out.s(into[0] + " " + into[1] + " " + into[2]);
        Object[][] cases = {{a, 0, a, 0, -1}, {a, 2, a, 0, 3}, {a, 0, a, 3, 2}, {a, -1, a, 0, 1},
                            {null, 0, a, 0, 1}, {a, 0, new ArrayList<Object>(), 0, 1}, {a, 0, into, 0, 1}};
        for (Object[] c : cases) {
            try {
                System.arraycopy(c[0], (Integer) c[1], c[2], (Integer) c[3], (Integer) c[4]);
                Out.s("copied");
            } catch (RuntimeException e) {
                Out.s(name(e));
            }
        }
        Out.z(System.lineSeparator().equals("\n"));
        Out.z(System.lineSeparator() == System.lineSeparator());
        String[] made = (String[]) Array.newInstance(String.class, 3);
        Out.i(made.length);
        Out.z(made[2] == null);
        long t0 = System.nanoTime();
        Out.z(System.nanoTime() >= t0);
        Out.z(System.currentTimeMillis() > 1600000000000L);
    }

    public static void main(String[] args) {
        exceptions();
        classes();
        protocol();
        enums();
        system();
    }
}
