package jvmexec;

/** Handlers of every shape: nested try/catch/finally, a finally that overrides a return,
 *  rethrows, exceptions crossing frames, and the interpreter's own exceptions caught in Java. */
public class Exceptions {
    static class Problem extends RuntimeException {
        final int code;
        Problem(String message, int code) {
            super(message);
            this.code = code;
        }
    }

    static int depth = 0;

    static void thrower(int n) {
        if (n == 0) throw new Problem("deep", 7);
        depth++;
        try {
            thrower(n - 1);
        } finally {
            depth--;
        }
    }

    @SuppressWarnings("finally")
    static int finallyWins() {
        try {
            throw new IllegalStateException("lost");
        } finally {
            return 3;
        }
    }

    @SuppressWarnings("finally")
    static int finallyOverridesReturn() {
        int x = 1;
        try {
            return x;
        } finally {
            x = 2;
            return x * 10;
        }
    }

    static int finallyKeepsReturn() {
        int x = 1;
        try {
            return x;
        } finally {
            x = 2;
        }
    }

    static void nested(int mode) {
        try {
            try {
                if (mode == 0) throw new IllegalArgumentException("inner");
                if (mode == 1) throw new Problem("problem", 1);
                if (mode == 2) {
                    int[] a = new int[1];
                    a[mode] = 1;
                }
                Out.s("no throw");
            } catch (IllegalArgumentException e) {
                Out.s("caught inner");
                Out.s(e.getMessage());
                if (mode == 0) throw new Problem("from handler", 2);
            } finally {
                Out.s("inner finally");
            }
        } catch (Problem p) {
            Out.s(p.getMessage());
            Out.i(p.code);
        } catch (RuntimeException e) {
            Out.s("runtime");
            Out.s(e.getMessage());
        } finally {
            Out.s("outer finally");
        }
    }

    static void rethrow() {
        try {
            try {
                throw new Problem("again", 3);
            } catch (Problem p) {
                Out.s("once");
                throw p;
            }
        } catch (RuntimeException e) {
            Out.s(e.getMessage());
            Out.z(e instanceof Problem);
        }
    }

    static int loopWithHandlers() {
        int sum = 0;
        for (int i = 0; i < 10; i++) {
            try {
                if (i % 3 == 0) throw new Problem("x", i);
                sum += i;
            } catch (Problem p) {
                sum += 100 * p.code;
                continue;
            } finally {
                sum += 1000;
            }
            if (i == 8) break;
        }
        return sum;
    }

    public static void main(String[] args) {
        try {
            thrower(20);
        } catch (Problem p) {
            Out.s(p.getMessage());
            Out.i(p.code);
            Out.i(depth);
        }
        Out.i(finallyWins());
        Out.i(finallyOverridesReturn());
        Out.i(finallyKeepsReturn());
        for (int mode = 0; mode < 4; mode++) nested(mode);
        rethrow();
        Out.i(loopWithHandlers());
        try {
            Object o = "text";
            Integer n = (Integer) o;
            Out.i(n.intValue());
        } catch (ClassCastException e) {
            Out.s("cce");
        }
        try {
            throw new Error("an error");
        } catch (Exception e) {
            Out.s("not here");
        } catch (Throwable t) {
            Out.s(t.getMessage());
        }
        Throwable empty = new RuntimeException();
        Out.z(empty.getMessage() == null);
    }
}
