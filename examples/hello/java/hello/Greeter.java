package hello;

// The hello game's Java side: onInit calls greet through javaExec. Built
// into hello.jar by the build; qnrun finds it with --classpath.
public final class Greeter {
    private Greeter() {}

    // javaExec hands over its arguments as Strings and takes back a String.
    public static Object greet(Object[] args) {
        return args[0] + " from Java " + Runtime.version().feature() + ", " + args.length + " arguments";
    }
}
