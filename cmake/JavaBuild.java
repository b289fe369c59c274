// The build step of every drovik_java_classes target (Java.cmake), all in one JVM: javac, jar and
// javap run in this process through their tool providers, one target after another (a JVM of
// their own each had cost seconds of processor time for every target); the oracle programs still
// run on a `java` of their own, as before. Run in source-file mode:
//   java JavaBuild.java <plan>
// The plan, which Java.cmake writes: a line "java <path>" (the java that runs the oracle
// programs), then per target a block from "step <name>" to "end" of lines "<key> <value>":
//   out <folder>        classes go to <folder>/classes, oracle outputs to <folder>/expected
//   jar <file>          the jar of the classes (and resources)
//   stamp <file>        touched when the target is done
//   sources <file>      javac's argument file: the sources, one a line
//   dir <folder>        the working folder of the oracle programs
//   after <name>        a target whose classes javac compiles against (and packs none of)
//   option <text>       a javac option in place of the default "--release 17" (one per line)
//   resources <folder>  every other file below it is packed beside the classes, under its path
//   oracle <class>      a main class run with `java`; its standard output is kept as
//                       expected/<class>.txt, and a failure fails the build
//   disassemble         `javap -v -p` of every class is kept as <out>/javap.txt
// Every target is redone on every run. Targets run after the ones they name with "after".
import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.io.OutputStreamWriter;
import java.io.PrintWriter;
import java.io.StringWriter;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.nio.file.StandardCopyOption;
import java.nio.file.attribute.FileTime;
import java.util.ArrayList;
import java.util.Comparator;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import java.util.spi.ToolProvider;
import java.util.stream.Stream;

public class JavaBuild {
    static final class Step {
        String name, out, jar, stamp, sources, dir, resources;
        final List<String> after = new ArrayList<>(), options = new ArrayList<>(), oracles = new ArrayList<>();
        boolean disassemble;
    }

    static final class Failure extends Exception {
        Failure(String message) { super(message); }
    }

    static String java = "java";

    public static void main(String[] args) throws Exception {
        Map<String, Step> steps = new LinkedHashMap<>();
        Step step = null;
        for (String line : Files.readAllLines(Paths.get(args[0]), StandardCharsets.UTF_8)) {
            if (line.isEmpty()) continue;
            int space = line.indexOf(' ');
            String key = space < 0 ? line : line.substring(0, space), value = space < 0 ? "" : line.substring(space + 1);
            if (step == null) {
                if (key.equals("java")) java = value;
                else if (key.equals("step")) {
                    step = new Step();
                    step.name = value;
                } else throw new IllegalArgumentException("plan line outside a step: " + line);
                continue;
            }
            switch (key) {
            case "out": step.out = value; break;
            case "jar": step.jar = value; break;
            case "stamp": step.stamp = value; break;
            case "sources": step.sources = value; break;
            case "dir": step.dir = value; break;
            case "after": step.after.add(value); break;
            case "option": step.options.add(value); break;
            case "resources": step.resources = value; break;
            case "oracle": step.oracles.add(value); break;
            case "disassemble": step.disassemble = true; break;
            case "end": steps.put(step.name, step); step = null; break;
            default: throw new IllegalArgumentException("unknown plan line: " + line);
            }
        }
        List<Step> order = new ArrayList<>();
        for (Step s : steps.values()) place(s, steps, order, new ArrayList<>());
        try {
            for (Step s : order) build(s, steps);
        } catch (Failure f) {
            System.err.println(f.getMessage());
            System.exit(1);
        }
    }

    // Appends `s` to the order after the targets it compiles against.
    static void place(Step s, Map<String, Step> steps, List<Step> order, List<String> path) {
        if (order.contains(s)) return;
        if (path.contains(s.name)) throw new IllegalArgumentException("Java targets compile against each other: " + path);
        path.add(s.name);
        for (String dep : s.after) {
            Step d = steps.get(dep);
            if (d == null) throw new IllegalArgumentException(s.name + " compiles against " + dep + ", which is no Java target");
            place(d, steps, order, path);
        }
        path.remove(path.size() - 1);
        order.add(s);
    }

    static void build(Step s, Map<String, Step> steps) throws Exception {
        Path out = Paths.get(s.out), classes = out.resolve("classes"), expected = out.resolve("expected");
        removeAll(classes);
        removeAll(expected);
        Files.createDirectories(classes);
        Files.createDirectories(expected);

        List<String> javac = new ArrayList<>();
        if (s.options.isEmpty()) javac.addAll(List.of("--release", "17"));
        else javac.addAll(s.options);
        javac.addAll(List.of("-encoding", "UTF-8", "-nowarn"));
        if (!s.after.isEmpty()) {
            List<String> path = new ArrayList<>();
            for (String dep : s.after) path.add(Paths.get(steps.get(dep).out, "classes").toString());
            javac.add("-cp");
            javac.add(String.join(":", path));
        }
        javac.addAll(List.of("-d", classes.toString(), "@" + s.sources));
        tool("javac", s.name, javac);

        if (s.resources != null) {
            Path root = Paths.get(s.resources);
            try (Stream<Path> files = Files.walk(root)) {
                for (Path file : (Iterable<Path>) files.sorted()::iterator) {
                    if (!Files.isRegularFile(file) || file.toString().endsWith(".java")) continue;
                    Path target = classes.resolve(root.relativize(file).toString());
                    Files.createDirectories(target.getParent());
                    Files.copy(file, target, StandardCopyOption.REPLACE_EXISTING, StandardCopyOption.COPY_ATTRIBUTES);
                }
            }
        }
        Files.deleteIfExists(Paths.get(s.jar));
        tool("jar", s.name, List.of("cf", s.jar, "-C", classes.toString(), "."));

        for (String main : s.oracles) {
            ProcessBuilder pb = new ProcessBuilder(java, "-Dfile.encoding=UTF-8", "-Dsun.stdout.encoding=UTF-8",
                                                   "-Dsun.stderr.encoding=UTF-8", "-cp", classes.toString(), main);
            if (s.dir != null) pb.directory(Paths.get(s.dir).toFile());
            pb.redirectInput(ProcessBuilder.Redirect.INHERIT);
            pb.redirectOutput(expected.resolve(main + ".txt").toFile());
            Process p = pb.start();
            byte[] errors = p.getErrorStream().readAllBytes();
            int status = p.waitFor();
            if (status != 0)
                throw new Failure("The oracle program " + main + " failed (" + status + "):\n" + new String(errors, StandardCharsets.UTF_8));
        }

        if (s.disassemble) {
            List<String> files = new ArrayList<>();
            try (Stream<Path> walk = Files.walk(classes)) {
                walk.filter(f -> Files.isRegularFile(f) && f.toString().endsWith(".class")).forEach(f -> files.add(f.toString()));
            }
            files.sort(Comparator.naturalOrder());
            List<String> javap = new ArrayList<>(List.of("-v", "-p"));
            javap.addAll(files);
            ByteArrayOutputStream text = new ByteArrayOutputStream();
            StringWriter errors = new StringWriter();
            int status;
            try (PrintWriter w = new PrintWriter(new OutputStreamWriter(text, StandardCharsets.UTF_8))) {
                status = ToolProvider.findFirst("javap").orElseThrow().run(w, new PrintWriter(errors, true), javap.toArray(new String[0]));
            }
            if (status != 0) throw new Failure("javap failed (" + status + ") for " + s.name + ":\n" + errors);
            Files.write(out.resolve("javap.txt"), text.toByteArray());
        }

        Path stamp = Paths.get(s.stamp);
        if (Files.exists(stamp)) Files.setLastModifiedTime(stamp, FileTime.fromMillis(System.currentTimeMillis()));
        else Files.createFile(stamp);
    }

    // Runs javac or jar in this process; their messages are shown only when they fail.
    static void tool(String name, String target, List<String> arguments) throws Failure {
        StringWriter messages = new StringWriter();
        PrintWriter w = new PrintWriter(messages, true);
        int status = ToolProvider.findFirst(name).orElseThrow().run(w, w, arguments.toArray(new String[0]));
        w.flush();
        if (status != 0) throw new Failure(name + " " + String.join(" ", arguments) + " failed (" + status + ") for " + target + ":\n" + messages);
    }

    static void removeAll(Path folder) throws IOException {
        if (!Files.exists(folder)) return;
        try (Stream<Path> walk = Files.walk(folder)) {
            for (Path p : (Iterable<Path>) walk.sorted(Comparator.reverseOrder())::iterator) Files.delete(p);
        }
    }
}
