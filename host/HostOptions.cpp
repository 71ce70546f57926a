/*
 * Turns the qnrun argument list into HostOptions fields and works out a default folder for stored
 * settings. parse() walks the arguments once from left to right, converts numbers and sizes
 * through the small helpers, and checks the rules that join several options only after the walk.
 * It prints nothing: a failure comes back as text in the caller's string. Fields keep their
 * initial values until an option replaces them, so a second parse on the same object starts from
 * what the first one left. defaultWritableDir() reads gameDir and so needs a parse that has filled
 * it.
 */
#include "host/HostOptions.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

#include <boost/filesystem.hpp>

namespace {

// Accepts whole decimal numbers from 0 up and leaves `out` untouched on failure. strtol reports
// overflow through errno and never clears it, hence the reset before the call. `*end` must be the
// terminator, so "12a" and "abc" both fail; empty text needs its own test because there `end`
// points at a terminator too. Refusing negatives also means --frames cannot be given -1, the value
// that stands for no limit.
bool parseLong(const std::string& text, long& out) {
    if (text.empty()) return false;
    char* end = nullptr;
    errno = 0;
    long v = std::strtol(text.c_str(), &end, 10);
    if (errno || *end || v < 0) return false;
    out = v;
    return true;
}

// Accepts finite numbers above zero and leaves `out` untouched otherwise. The test is written !(v
// > 0) rather than v <= 0 because a NaN compares false with everything and would pass the second
// form. strtod also reads "inf" and turns "1e999" into infinity; isfinite refuses both.
bool parsePositive(const std::string& text, double& out) {
    if (text.empty()) return false;
    char* end = nullptr;
    double v = std::strtod(text.c_str(), &end);
    if (*end || !(v > 0) || !std::isfinite(v)) return false;
    out = v;
    return true;
}

// Splits at the first 'x': "960x640" has it at index 3, giving "960" and "640". "960x" fails on
// its empty second half, and "1x2x3" fails because "2x3" is no whole number. Both halves are
// parsed into locals first, so `w` and `h` change together or not at all. The upper bound also
// keeps the casts to int in range.
bool parseSize(const std::string& text, int& w, int& h) {
    std::size_t x = text.find('x');
    if (x == std::string::npos) return false;
    long a = 0, b = 0;
    if (!parseLong(text.substr(0, x), a) || !parseLong(text.substr(x + 1), b)) return false;
    if (a < 1 || b < 1 || a > 100000 || b > 100000) return false;
    w = static_cast<int>(a);
    h = static_cast<int>(b);
    return true;
}

}  // namespace

// One string literal, joined from its pieces, so the caller has nothing to free. The defaults it
// quotes (60 frames a second, 960x640) are typed in by hand and must be changed together with the
// initial values in HostOptions. The same goes for the option names, which parse() compares
// separately.
const char* HostOptions::usage() {
    return "usage: qnrun [options] GAME_DIR\n"
           "       qnrun test [options] SUITE...   (the suite runner: qnrun test --help)\n"
           "Runs a game directory's compiled scripts headless the way the platform\n"
           "starts the program (library load, renderer initialisation with the\n"
           "surface size, launch: onInit), then the director's frames, then an\n"
           "orderly shutdown. GAME_DIR is the resource root.\n"
           "\n"
           "  --frames N       stop after N frames (default: until the game quits)\n"
           "  --fps F          frame rate until a script sets one (default 60)\n"
           "  --virtual-time   run frames back to back; script time advances one frame\n"
           "                   interval (initGame's fps, else --fps) per frame\n"
           "  --log FILE       also write every log line to FILE\n"
           "  --raw-text       write the game's texts as the bytes it wrote (GBK) on\n"
           "                   every output; by default they are converted to UTF-8\n"
           "  --utf8           the default: GBK texts converted to UTF-8\n"
           "  --watch          reload a changed mid-code file or asset of GAME_DIR\n"
           "                   between frames, with one qnrun: line naming it\n"
           "  --size WxH       the surface size in pixels (default 960x640)\n"
           "  --writable DIR   the writable directory: stored settings, localDir\n"
           "                   (default ~/.local/share/qnrun/<game dir name>, created)\n"
           "  --events FILE    input and inspection by frame, one a line (frames from 1,\n"
           "                   delivered before that frame's update, X Y in design\n"
           "                   coordinates, origin bottom left):\n"
           "                     N touch-begin|touch-move|touch-end|touch-cancel X Y\n"
           "                     N tap X Y        begin and end in that frame\n"
           "                     N tap-node URL   a tap at the centre of the node the node\n"
           "                                      URL names then (also touch-begin-node,\n"
           "                                      touch-end-node); no such node: an error line\n"
           "                     N key back|menu\n"
           "                     N background | N foreground (recreates the GL context)\n"
           "                     N dump FILE      the scene tree as JSON\n"
           "                     N snapshot FILE  the picture of frame N, after its update,\n"
           "                                      as a PNG of the surface size\n"
           "                     N resize W H     a new frame size in pixels (a rotation)\n"
           "                     N quit\n"
           "                   and expectations (a failure: a qnrun: line, the run goes\n"
           "                   on, exit status 5):\n"
           "                     N expect-node URL exists|absent|visible|hidden\n"
           "                     N expect-text URL TEXT   the node's shown text\n"
           "                     N expect-log TEXT        a log line so far holds TEXT\n"
           "                     N expect-snapshot FILE [TOLERANCE]  frame N, after its\n"
           "                                      update, against a golden PNG\n"
           "                   blank lines and lines starting with # are skipped\n"
           "  --dump FILE      at exit, write the scene tree as JSON\n"
           "  --snapshot FILE  at exit, write the picture of the last frame as a PNG of\n"
           "                   the surface size\n"
           "  --strict         stop at the first script error, file that cannot be\n"
           "                   loaded, tap on a missing, hidden or disabled node, or\n"
           "                   failed expectation (exit status 3, 5 for an expectation);\n"
           "                   events never delivered are status 3 too\n"
           "  --update-golden  expect-snapshot writes its golden PNG instead of comparing\n"
           "  --report FILE    at exit, write a JSON summary: frames run, why the run\n"
           "                   ended, every distinct script error\n"
           "  --classpath PATH start a Java virtual machine with this class path\n"
           "                   (folders and jars, ':'-separated) for javaExec; without\n"
           "                   it there is none and Java calls give \"\"\n"
           "  --timeout S      end a run that lasts over S seconds (wall-clock) with\n"
           "                   one qnrun: line, its outputs written, exit status 4\n"
           "  --window         play in a desktop window of the surface size (resizable):\n"
           "                   frames in real time, the left button is a finger,\n"
           "                   Escape/Backspace the back key, F1 the menu key, F12 a\n"
           "                   snapshot; minimising goes to the background, closing quits\n"
           "  --record FILE    with --window: write the input as an events file that\n"
           "                   --events replays\n"
           "  --audio-out FILE record the sound mix as a WAV file (44,100 Hz, stereo,\n"
           "                   16-bit); one frame interval of samples per frame\n"
           "  --orders         list every order (library, order, remark) and exit\n"
           "  --version        show the version and exit\n"
           "  --help           show this text and exit\n"
           "Options that take a value also take it as --option=VALUE.\n"
           "\n"
           "The log (every report and trace, one line each, exactly the text) goes to\n"
           "standard error, where qnrun's own lines start with \"qnrun:\"; standard\n"
           "output carries the runtime's own copies of error reports. The run ends\n"
           "early when the game has built no stage and no event is left. SIGINT and\n"
           "SIGTERM end it as --timeout does, outputs written. Exit status: 0; 1 when\n"
           "a log, recording, dump, snapshot, report or audio file cannot be written;\n"
           "2 for a bad command line, a missing GAME_DIR, a malformed events file,\n"
           "one file named by two outputs or an output that cannot be created\n"
           "(nothing runs); 3 when --strict stopped the run; 4 when the run exceeded\n"
           "--timeout; 5 when an expectation failed; 128+N after signal N.\n";
}

// Options take effect as they are met, so a repeated option keeps its last value, and fields set
// before an error stay set when this returns false. An unknown option fails even after --help,
// because the early success for --help comes only once every argument has been read.
bool HostOptions::parse(int argc, char** argv, std::string& error) {
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // --name=VALUE is --name VALUE.
        std::string attached;
        bool hasAttached = false, valueTaken = false;
        // Only arguments starting with "--" are split, so a GAME_DIR such as "a=b" stays whole.
        // The cut is at the first '=', which lets a value contain more of them: "--log=a=b" gives
        // the option "--log" and the value "a=b".
        if (std::size_t eq = arg.find('='); arg.compare(0, 2, "--") == 0 && eq != std::string::npos) {
            attached = arg.substr(eq + 1);
            arg.erase(eq);
            hasAttached = true;
        }
        // Fetches the current option's value from either spelling. The flag hasAttached decides,
        // not whether `attached` is empty, so "--log=" yields an empty value instead of swallowing
        // the next argument. valueTaken records that the option wanted a value, for the check at
        // the end of the loop body.
        auto value = [&](std::string& out) {
            valueTaken = true;
            if (hasAttached) {
                out = attached;
                return true;
            }
            if (i + 1 >= argc) {
                error = arg + " needs a value";
                return false;
            }
            // Advancing the loop's own index keeps the value from being read again as an option or
            // as GAME_DIR. The next argument is taken whatever it looks like: "--log --strict"
            // names a log file "--strict" and does not turn strict on.
            out = argv[++i];
            return true;
        };
        std::string v;
        if (arg == "--help" || arg == "-h") {
            help = true;
        } else if (arg == "--frames") {
            if (!value(v)) return false;
            // The comma expression sets the message and then yields false, which keeps each
            // failure to one statement. Zero is accepted here, unlike for --fps and --timeout,
            // which go through parsePositive.
            if (!parseLong(v, frames)) return (error = "--frames takes a whole number, not '" + v + "'"), false;
        } else if (arg == "--fps") {
            if (!value(v)) return false;
            if (!parsePositive(v, fps)) return (error = "--fps takes a positive number, not '" + v + "'"), false;
        } else if (arg == "--virtual-time") {
            virtualTime = true;
        } else if (arg == "--log") {
            if (!value(logFile)) return false;
        } else if (arg == "--utf8") {
            rawText = false;
        } else if (arg == "--raw-text") {
            rawText = true;
        } else if (arg == "--watch") {
            watch = true;
        } else if (arg == "--size") {
            if (!value(v)) return false;
            if (!parseSize(v, width, height)) return (error = "--size takes WxH in pixels, such as 960x640, not '" + v + "'"), false;
        } else if (arg == "--writable") {
            if (!value(writableDir)) return false;
        } else if (arg == "--events") {
            if (!value(eventsFile)) return false;
        } else if (arg == "--dump") {
            if (!value(dumpFile)) return false;
        } else if (arg == "--classpath") {
            if (!value(classPath)) return false;
            // An empty classPath already means that no Java virtual machine is wanted, so an empty
            // value given on purpose is reported instead of being taken for a missing option.
            if (classPath.empty()) return (error = "--classpath takes a class path, not an empty one"), false;
        } else if (arg == "--snapshot") {
            if (!value(snapshotFile)) return false;
        } else if (arg == "--timeout") {
            if (!value(v)) return false;
            if (!parsePositive(v, timeout)) return (error = "--timeout takes a positive number of seconds, not '" + v + "'"), false;
        } else if (arg == "--window") {
            window = true;
        } else if (arg == "--record") {
            if (!value(recordFile)) return false;
        } else if (arg == "--audio-out") {
            if (!value(audioOut)) return false;
        } else if (arg == "--orders") {
            listOrders = true;
        } else if (arg == "--update-golden") {
            updateGolden = true;
        } else if (arg == "--strict") {
            strict = true;
        } else if (arg == "--report") {
            if (!value(reportFile)) return false;
        } else if (arg == "--version") {
            version = true;
        } else if (!arg.empty() && arg[0] == '-') {
            // This branch has to follow all the option names, since it catches whatever else
            // starts with a dash. A game directory whose name starts with one must be written like
            // "./-game". By now `arg` has lost any "=VALUE", so the message for "--foo=1" names
            // just "--foo".
            error = "unknown option " + arg;
            return false;
        } else if (gameDir.empty()) {
            // An empty argument also lands here and leaves gameDir empty, so a later path can
            // still fill it; with none, the check after the loop reports a missing GAME_DIR.
            gameDir = arg;
        } else {
            error = "more than one GAME_DIR: " + arg;
            return false;
        }
        // Only the branch that ran knows whether the option takes a value, so this test comes
        // after the chain. For "--strict=1" the flag has been set by then, but the parse still
        // fails with "--strict takes no value".
        if (hasAttached && !valueTaken) {
            error = arg + " takes no value";
            return false;
        }
    }
    // These three need no game, so a missing or wrong GAME_DIR must not stop them.
    if (help || listOrders || version) return true;
    // Tested after the loop so that --record and --window may come in either order.
    if (!recordFile.empty() && !window) {
        error = "--record needs --window";
        return false;
    }
    if (gameDir.empty()) {
        error = "missing GAME_DIR";
        return false;
    }
    boost::system::error_code ec;
    // The error_code overload keeps a path that does not exist or cannot be examined from
    // throwing; it returns false and ends in the same message.
    if (!boost::filesystem::is_directory(gameDir, ec)) {
        error = "GAME_DIR is not a directory: " + gameDir;
        return false;
    }
    return true;
}

// Only computes the path and creates nothing. With HOME=/home/u, XDG_DATA_HOME unset and the game
// directory /srv/demo, the result is /home/u/.local/share/qnrun/demo. Just the last part of the
// game's path goes in, so /a/demo and /b/demo lead to the same folder.
std::string HostOptions::defaultWritableDir() const {
    namespace fs = boost::filesystem;
    fs::path base;
    // A variable that is set but empty counts as unset. Without the `*data` test an empty value
    // would make the result a path relative to the current directory.
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data)
        base = data;
    else if (const char* home = std::getenv("HOME"); home && *home)
        base = fs::path(home) / ".local" / "share";
    else
        base = fs::temp_directory_path();
    boost::system::error_code ec;
    // Made absolute and normalised first, so that "." or "../demo" ends in a real directory name
    // instead of dots.
    fs::path game = fs::absolute(gameDir, fs::current_path(ec)).lexically_normal();
    std::string name = game.filename().string();
    // A trailing slash, as in "/srv/demo/", leaves the last component empty or "." after
    // normalising; the parent's last component is then the wanted "demo".
    if (name.empty() || name == ".") name = game.parent_path().filename().string();
    if (name.empty()) name = "game";
    return (base / "qnrun" / name).string();
}
