package jvmtest;

/** Prints Java's String hash of each text, a tab and the text (no text holds a line break): the expected hashes of the
 *  interpreter's String.hashCode, non-ASCII and supplementary characters included. */
public class Hashes {
    public static void main(String[] args) {
        String[] texts = {
            "", "a", "hello", "Hello, World!", "The quick brown fox jumps over the lazy dog",
            "\u00e9", "caf\u00e9", "\u00a7aRed", "\u00a7l\u00a7nBold", "na\u00efve r\u00e9sum\u00e9",
            "\u20ac100", "\u65e5\u672c\u8a9e", "\ud83d\ude00", "smile \ud83d\ude00 \ud800\udc00 end",
            "\u0000", "tab\tafter", "\u07ff\u0800\uffff",
        };
        for (String text : texts) System.out.println(text.hashCode() + "\t" + text);
    }
}
