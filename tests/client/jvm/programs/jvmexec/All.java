package jvmexec;

/** Runs every differential program in turn, each under a header line: the expected output of the
 *  interpreter's runs, which run each program on its own. */
public class All {
    public static void main(String[] args) {
        Out.s("== IntMath");
        IntMath.main(args);
        Out.s("== FloatMath");
        FloatMath.main(args);
        Out.s("== Switches");
        Switches.main(args);
        Out.s("== Arrays");
        Arrays.main(args);
        Out.s("== Exceptions");
        Exceptions.main(args);
        Out.s("== Calls");
        Calls.main(args);
        Out.s("== Dynamic");
        Dynamic.main(args);
        Out.s("== Lang");
        Lang.main(args);
        Out.s("== Texts");
        Texts.main(args);
        Out.s("== Builders");
        Builders.main(args);
        Out.s("== Collections");
        Collections.main(args);
        Out.s("== Maps");
        Maps.main(args);
        Out.s("== Boxes");
        Boxes.main(args);
        Out.s("== Garbage");
        Garbage.main(args);
        Out.s("== Generics");
        Generics.main(args);
    }
}
