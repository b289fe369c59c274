package jvmexec;

/** Every kind of call: virtual, super, interface, default and private methods, a call site whose
 *  receivers alternate, inner and anonymous classes, deep recursion, and the object protocol. */
public class Calls {
    interface Shape {
        int area();
        default int twice() { return 2 * area(); }
        static int unit() { return 1; }
    }

    interface Named {
        default String name() { return "named"; }
    }

    static abstract class Base implements Shape {
        int size;
        Base(int size) { this.size = size; }
        public int area() { return size; }
        int kind() { return 1; }
        private int secret() { return 100 + size; }
        int reveal() { return secret(); }
    }

    static class Square extends Base implements Named {
        Square(int side) { super(side); }
        @Override public int area() { return size * size; }
        @Override int kind() { return 2 + super.kind(); }
        private int secret() { return -1; }
        public String name() { return "square"; }
    }

    static class Strip extends Base {
        final long length;
        Strip(int width, long length) {
            super(width);
            this.length = length;
        }
        @Override public int area() { return (int) (size * length); }
        @Override public int twice() { return -area(); }
    }

    static final class Point {
        final int x, y;
        Point(int x, int y) {
            this.x = x;
            this.y = y;
        }
        @Override public boolean equals(Object o) {
            if (!(o instanceof Point)) return false;
            Point p = (Point) o;
            return p.x == x && p.y == y;
        }
        @Override public int hashCode() { return 31 * x + y; }
        @Override public String toString() { return x > y ? "wide point" : "tall point"; }
    }

    class Counter {
        int count;
        void bump() {
            count++;
            total += 10;
        }
    }

    int total;

    int useInner() {
        Counter a = new Counter();
        Counter b = this.new Counter();
        a.bump();
        b.bump();
        b.bump();
        return a.count * 100 + b.count * 10 + total;
    }

    static int recurse(int n) { return n == 0 ? 0 : 1 + recurse(n - 1); }

    static long fib(int n) { return n < 2 ? n : fib(n - 1) + fib(n - 2); }

    static class Init {
        static int order = 0;
        static class A {
            static final int ID;
            static {
                Out.s("A starts");
                ID = ++order;
                Out.i(B.ID);
                Out.s("A ends");
            }
            static void touch() { Out.s("A touched"); }
        }
        static class B {
            static final int ID;
            static {
                Out.s("B starts");
                ID = ++order;
                Out.i(A.ID);
                Out.s("B ends");
            }
        }
        static class Parent {
            static { Out.s("Parent init"); }
            static void inherited() { Out.s("inherited"); }
        }
        static class Child extends Parent {
            static { Out.s("Child init"); }
            static int VALUE = 5;
        }
    }

    public static void main(String[] args) {
        Shape[] shapes = {new Square(3), new Strip(2, 5L), new Square(4), new Strip(1, 1L << 33), new Square(0)};
        for (int round = 0; round < 2; round++) {
            for (Shape s : shapes) {
                Out.i(s.area());
                Out.i(s.twice());
                Base b = (Base) s;
                Out.i(b.kind());
                Out.i(b.reveal());
                Out.z(s instanceof Named);
            }
        }
        Out.i(Shape.unit());
        Named n = new Square(1);
        Out.s(n.name());
        Named plain = new Named() {};
        Out.s(plain.name());
        Shape anonymous = new Shape() {
            int calls;
            public int area() { return ++calls; }
        };
        Out.i(anonymous.twice());
        Out.i(anonymous.twice());
        final int captured = 9;
        Shape local = new Shape() {
            public int area() { return captured * 2; }
        };
        Out.i(local.area());
        Out.i(new Calls().useInner());
        Out.i(recurse(369));
        Out.l(fib(20));

        Point p = new Point(3, 4);
        Point q = new Point(3, 4);
        Point r = new Point(5, 1);
        Out.same(p, q);
        Out.same(p, r);
        Out.same(p, "text");
        Out.hash(p);
        Out.hash(r);
        Out.text(p);
        Out.text(r);
        Out.text(null);
        Out.text("plain");
        Out.hash("hash me");
        Out.same("abc", "abc");

        Init.A.touch();
        Out.i(Init.B.ID);
        Init.Child.inherited();
        Out.s("between");
        Out.i(Init.Child.VALUE);
    }
}
