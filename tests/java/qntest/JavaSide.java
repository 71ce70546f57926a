package qntest;

// The Java side the bridge's tests call: public static methods that take an
// Object[] and return an Object, plus a few that javaExec must not find.
public final class JavaSide {
    private JavaSide() {}

    // The argument count, then each argument in brackets: "2:[12][abc]".
    public static Object echo(Object[] args) {
        StringBuilder out = new StringBuilder().append(args.length).append(':');
        for (Object a : args) out.append('[').append(a).append(']');
        return out.toString();
    }

    // The UTF-16 units of the first argument in hex, to see exactly what
    // the string conversion made of the bytes: "c4 e3".
    public static Object units(Object[] args) {
        String s = (String) args[0];
        StringBuilder out = new StringBuilder();
        for (int i = 0; i < s.length(); ++i) {
            if (i > 0) out.append(' ');
            out.append(Integer.toHexString(s.charAt(i)));
        }
        return out.toString();
    }

    // A text that is not ASCII: comes back as UTF-8.
    public static Object greeting(Object[] args) {
        return "\u4f60\u597d, " + args[0];
    }

    public static Object nothing(Object[] args) {
        return null;
    }

    public static Object fail(Object[] args) {
        throw new IllegalStateException("no " + args[0]);
    }

    public static Object number(Object[] args) {
        return Integer.valueOf(7);
    }

    // The first two arguments joined: the loop's and the benchmark's call.
    public static Object join(Object[] args) {
        return args[0] + "," + args[1];
    }

    // Bytes of the Java heap in use after a collection.
    public static Object usedHeap(Object[] args) {
        Runtime r = Runtime.getRuntime();
        for (int i = 0; i < 3; ++i) System.gc();
        return Long.toString(r.totalMemory() - r.freeMemory());
    }

    // Live threads of the virtual machine.
    public static Object threads(Object[] args) {
        return Integer.toString(Thread.getAllStackTraces().size());
    }

    // The right name with another signature.
    public static String wrongSignature(String s) {
        return s;
    }

    // The right signature, but not static.
    public Object instanceMethod(Object[] args) {
        return "instance";
    }
}
