package jvmtest;

import java.util.List;

/** Runs every test program and prints what it gives: the expected text of the interpreter's runs. */
public class Main {
    public static void main(String[] args) {
        Point p = new Point(3, 4);
        System.out.println(p + " " + p.length() + " " + p.scaled(2).describe() + " " + p.compareTo(Point.ORIGIN));
        System.out.println(p.equals(new Point(3, 4, List.of("plain"))) + " " + Point.ORIGIN.tags());
        for (String line : Lambdas.run()) System.out.println(line);
        for (String word : new String[] {"alpha", "beta", "gamma", "delta", "Aa", "BB", "omega"})
            System.out.println(word + " " + Strings.code(word));
        System.out.println(Strings.concat(1, 2L, 'c', 0.5, 1.25f, true, null, "s"));
        System.out.println(Strings.build(6) + " " + Strings.ESCAPES.length() + " " + Strings.WIDE.length());
        for (Shape s : Shapes.all()) System.out.println(s.summary());
        System.out.println("unit " + Shape.format(Shape.unit().area()));
        for (Color c : Color.values())
            System.out.println(c + " " + c.ordinal() + " " + Integer.toHexString(c.rgb()) + " " + c.next() + " " + Color.warmth(c));
        for (String line : new Nesting().run()) System.out.println(line);
        System.out.println(Constants.sum() + " " + Constants.TEXT.length() + " " + Constants.BOXED + " " + Constants.ARRAY.length);
        Generics<String, Integer> g = new Generics<>();
        g.put("a", 1);
        g.put("a", 2);
        System.out.println(g.groups + " " + g.largest(List.of(3, 9, 4)) + " " + new Generics.Pair<>("x", 1).withSecond('y').second);
        for (String line : Flow.run()) System.out.println(line);
    }
}
