// Prints what Java's strict float arithmetic and its saturating casts give for the climate
// quantisation, one line per argument, for the biome tests to compare against. Modes:
//   quantise <float bits>...   (long) (f * 10000f) with f = Float.intBitsToFloat(bits)
//   parse <decimal text>...    (long) (Float.parseFloat(text) * 10000f)
public class ClimateOracle {
    public static void main(String[] args) {
        String mode = args[0];
        StringBuilder out = new StringBuilder();
        for (int i = 1; i < args.length; i++) {
            float f;
            if (mode.equals("quantise")) f = Float.intBitsToFloat(Integer.parseUnsignedInt(args[i]));
            else if (mode.equals("parse")) f = Float.parseFloat(args[i]);
            else throw new IllegalArgumentException("unknown mode " + mode);
            out.append((long) (f * 10000f)).append('\n');
        }
        System.out.print(out);
    }
}
