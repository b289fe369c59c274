// Answers many oracle queries in one JVM: a test process starts it once (oracle.h) instead of one
// `java` per query. Each query runs its class's main in a class loader of its own over this
// folder, so an oracle's static fields start fresh as in a process of its own; what it prints to
// standard output and standard error comes back with a status: 0, or 1 when main threw.
// Queries on standard input: a line "<class> <argument count>", then per argument a line with its
// byte count and that many bytes of UTF-8. Answers on standard output: a line "<status> <byte
// count>" and the bytes. The server ends at the end of its input.
import java.io.BufferedInputStream;
import java.io.BufferedOutputStream;
import java.io.ByteArrayOutputStream;
import java.io.FileDescriptor;
import java.io.FileOutputStream;
import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStream;
import java.io.PrintStream;
import java.lang.reflect.InvocationTargetException;
import java.net.URL;
import java.net.URLClassLoader;
import java.nio.charset.StandardCharsets;

public class OracleServer {
    // A line without its end, or null at the end of the input.
    static String line(InputStream in) throws IOException {
        ByteArrayOutputStream bytes = new ByteArrayOutputStream();
        for (int c = in.read(); c != '\n'; c = in.read()) {
            if (c < 0) {
                if (bytes.size() == 0) return null;
                throw new IOException("query cut short");
            }
            bytes.write(c);
        }
        return bytes.toString(StandardCharsets.UTF_8);
    }

    static byte[] exactly(InputStream in, int n) throws IOException {
        byte[] out = in.readNBytes(n);
        if (out.length != n) throw new IOException("query cut short");
        return out;
    }

    public static void main(String[] ignored) throws Exception {
        URL folder = OracleServer.class.getProtectionDomain().getCodeSource().getLocation();
        InputStream in = new BufferedInputStream(System.in);
        OutputStream answers = new BufferedOutputStream(new FileOutputStream(FileDescriptor.out));
        PrintStream standardOut = System.out, standardErr = System.err;
        for (String header; (header = line(in)) != null;) {
            String[] fields = header.split(" ");
            String className = fields[0];
            String[] args = new String[Integer.parseInt(fields[1])];
            for (int a = 0; a < args.length; a++)
                args[a] = new String(exactly(in, Integer.parseInt(line(in))), StandardCharsets.UTF_8);

            ByteArrayOutputStream printed = new ByteArrayOutputStream();
            PrintStream capture = new PrintStream(printed, true, StandardCharsets.UTF_8);
            int status = 0;
            System.setOut(capture);
            System.setErr(capture);
            try (URLClassLoader loader = new URLClassLoader(new URL[] {folder}, ClassLoader.getPlatformClassLoader())) {
                Class.forName(className, true, loader).getMethod("main", String[].class).invoke(null, (Object) args);
            } catch (InvocationTargetException e) {
                status = 1;
                e.getCause().printStackTrace(capture);
            } catch (Throwable e) {
                status = 1;
                e.printStackTrace(capture);
            } finally {
                capture.flush();
                System.setOut(standardOut);
                System.setErr(standardErr);
            }
            byte[] text = printed.toByteArray();
            answers.write((status + " " + text.length + "\n").getBytes(StandardCharsets.UTF_8));
            answers.write(text);
            answers.flush();
        }
    }
}
