/*
 * Runs scenarios as child processes of the same executable, several at once, and reports how they
 * ended. parse() and collect() settle the options and the scenario list before any process starts;
 * run() then polls from a single thread, starting runs, reaping them and killing those past their
 * deadline. workDirs, outcomes and done run parallel to scenarios, so an index identifies a
 * scenario throughout and results keep suite order although runs end in any order. A scenario that
 * cannot start gets its outcome in start(), the others get theirs in finish().
 */
#include "host/TestRunner.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <thread>

#include <boost/filesystem.hpp>

#include "host/AtomicFile.h"
#include "host/HtmlReport.h"
#include "host/JunitReport.h"

namespace fs = boost::filesystem;

namespace {

// Marks a work folder as the runner's, so a later run may empty it.
constexpr const char* kMarker = ".qnrun-test";
// How long a run may go on past its own --timeout (which writes its
// outputs first) before the runner kills it, and how long runs get to
// write their outputs once the runner is stopped.
constexpr double kGraceSeconds = 15;
constexpr double kStopSeconds = 5;
// The report's entries a FAIL line lists below it; the reports have all.
constexpr std::size_t kShownEntries = 10;

// Zero means no signal so far. A signal handler may portably write little more than this type, and
// volatile makes the loop in run() read it afresh.
volatile std::sig_atomic_t stopSignal = 0;

// Stores the number and nothing else; the killing and reporting happen in run(), outside the
// handler.
void onStop(int signal) { stopSignal = signal; }

// The steady clock is not moved by changes to the system time, so deadlines and durations hold.
// Its values mean something only against one another.
double now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// The runner's own messages go to standard error, which leaves standard output to the results.
void hostLine(const std::string& text) {
    std::string line = "qnrun: test: " + text + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
}

// Case counts here: "a.SCENARIO" is not taken for a scenario file.
bool endsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

std::string secondsText(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f s", seconds);
    return text;
}

// A suite's scenario files, below its folder, in name order.
std::vector<fs::path> scenarioFiles(const fs::path& suite) {
    std::vector<fs::path> files;
    boost::system::error_code ec;
    // The error code keeps an unreadable folder from throwing. The walk then ends with the files
    // found so far, and collect() turns an empty list into an error.
    for (fs::recursive_directory_iterator it(suite, ec), end; !ec && it != end; it.increment(ec))
        if (endsWith(it->path().string(), ".scenario") && fs::is_regular_file(it->path(), ec))
            files.push_back(it->path());
    // Directory order is unspecified; sorting fixes the order in which scenarios start and are
    // reported.
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace

// A plain literal, tied to nothing in the code: a changed default, range or exit status has to be
// changed here too.
const char* TestRunner::usage() {
    return "usage: qnrun test [options] SUITE...\n"
           "Runs every scenario (*.scenario, in the folder SUITE and below it) as its own\n"
           "qnrun run, several at once, and says which passed. A scenario names its game\n"
           "directory and qnrun options and holds events-file lines:\n"
           "    game ../..\n"
           "    options --virtual-time --frames 120 --strict\n"
           "    10 tap-node ##1/startBtn\n"
           "A scenario passes when its qnrun exits with status 0.\n"
           "\n"
           "  --jobs N      runs at once (default: one per processor)\n"
           "  --out DIR     the runs' work folders, DIR/NAME: events, report, log,\n"
           "                snapshots (default: the --html folder, else ./qnrun-test)\n"
           "  --junit FILE  write the results as JUnit XML\n"
           "  --html DIR    write the results as one page, DIR/index.html, with each\n"
           "                run's failures, source lines and pictures\n"
           "  --timeout S   the --timeout of a scenario whose options give none\n"
           "                (default 120)\n"
           "  --help        show this text and exit\n"
           "Options that take a value also take it as --option=VALUE.\n"
           "\n"
           "Prints PASS NAME (TIME) or FAIL NAME: REASON for each scenario as it ends,\n"
           "then \"N passed, N failed\". Exit status: 0 when every scenario passed; 1\n"
           "when one failed; 2 for a bad command line, a suite without scenarios or a\n"
           "report that cannot be written; 128+N when signal N stopped the runner.\n";
}

int TestRunner::main(int argc, char** argv) {
    TestRunner runner;
    std::string error;
    // Both parse() and collect() fail with 2 before any process is started or folder made. Help
    // sits between them, so it works without looking at the suites.
    if (!runner.parse(argc, argv, error)) {
        hostLine(error + " (try qnrun test --help)");
        return 2;
    }
    if (runner.help) {
        std::fputs(usage(), stdout);
        return 0;
    }
    if (!runner.collect(error)) {
        hostLine(error);
        return 2;
    }
    return runner.run();
}

bool TestRunner::parse(int argc, char** argv, std::string& error) {
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        std::string attached;
        bool hasAttached = false;
        // Only arguments starting with "--" are split, and at the first '=': "--out=a=b" gives
        // "--out" and "a=b", while a suite named "a=b" stays whole.
        if (std::size_t eq = arg.find('='); arg.compare(0, 2, "--") == 0 && eq != std::string::npos) {
            attached = arg.substr(eq + 1);
            arg.erase(eq);
            hasAttached = true;
        }
        // Takes the attached value or else the next argument, moving the loop's own i past it.
        // That argument is taken even if it starts with '-'. False means error has been set.
        auto value = [&](std::string& out) {
            if (hasAttached) {
                out = attached;
            } else if (i + 1 < argc) {
                out = argv[++i];
            } else {
                error = arg + " needs a value";
                return false;
            }
            if (out.empty()) error = arg + " takes a value, not an empty one";
            return !out.empty();
        };
        std::string v;
        if (arg == "--help" || arg == "-h") {
            if (hasAttached) return (error = arg + " takes no value"), false;
            help = true;
        } else if (arg == "--jobs") {
            if (!value(v)) return false;
            char* end = nullptr;
            // strtol reports overflow through errno and does not clear it on success, so an old
            // error would reject a good number. *end catches trailing text such as "4x".
            errno = 0;
            jobs = std::strtol(v.c_str(), &end, 10);
            if (errno || *end || jobs < 1 || jobs > 1024)
                return (error = "--jobs takes a whole number from 1 to 1024, not '" + v + "'"), false;
        } else if (arg == "--junit") {
            if (!value(junitFile)) return false;
        } else if (arg == "--html") {
            if (!value(htmlDir)) return false;
        } else if (arg == "--out") {
            if (!value(outDir)) return false;
        } else if (arg == "--timeout") {
            if (!value(v)) return false;
            char* end = nullptr;
            timeout = std::strtod(v.c_str(), &end);
            // strtod also reads "nan" and "inf". The negated comparison turns nan away, as nan > 0
            // is false; isfinite does the same for inf.
            if (*end || !(timeout > 0) || !std::isfinite(timeout))
                return (error = "--timeout takes a positive number of seconds, not '" + v + "'"), false;
        } else if (!arg.empty() && arg[0] == '-') {
            error = "unknown option " + arg;
            return false;
        } else {
            suites.push_back(arg);
        }
    }
    // Help needs no suite, so it leaves before that check. A bad option earlier on the line has
    // already failed by then.
    if (help) return true;
    if (suites.empty()) {
        error = "no SUITE given";
        return false;
    }
    // Zero can stand for "not given" because the option refuses it. sysconf gives -1 on failure,
    // which max lifts to one run.
    if (jobs == 0) jobs = std::max(1L, sysconf(_SC_NPROCESSORS_ONLN));
    if (outDir.empty()) outDir = htmlDir.empty() ? "qnrun-test" : htmlDir;
    return true;
}

// Fills scenarios suite by suite, in command line order. A suite that is missing or holds no
// scenario fails the whole call, so a mistyped path cannot look like a pass.
bool TestRunner::collect(std::string& error) {
    boost::system::error_code ec;
    // With several suites, each one's name goes before its scenarios' names.
    std::map<std::string, int> labels;
    for (const std::string& suite : suites) {
        std::vector<fs::path> files;
        fs::path root(suite);
        // A single file may stand for a suite; its folder becomes the root, so it is named as a
        // member of that folder would be.
        if (fs::is_regular_file(root, ec) && endsWith(suite, ".scenario")) {
            files.push_back(root);
            root = root.parent_path();
        } else if (fs::is_directory(root, ec)) {
            files = scenarioFiles(root);
        } else {
            error = "no such suite folder or scenario file: " + suite;
            return false;
        }
        if (files.empty()) {
            error = "no scenario (*.scenario) in " + suite;
            return false;
        }
        std::string prefix;
        if (suites.size() > 1) {
            std::string label = fs::absolute(root, fs::current_path(ec)).lexically_normal().filename().string();
            // For paths whose normalized form ends in no usable name.
            if (label.empty() || label == ".") label = "suite";
            // seen is the number of earlier suites with this label: the first "basic" keeps its
            // name, the second becomes "basic-2".
            const int seen = labels[label]++;
            prefix = (seen ? label + "-" + std::to_string(seen + 1) : label) + "/";
        }
        for (const fs::path& f : files) {
            fs::path relative = f.lexically_relative(root);
            // Where no relative path can be formed, the bare file name serves.
            if (relative.empty()) relative = f.filename();
            std::string name = relative.generic_string();
            // Both ways into files have checked the ending, so the subtraction cannot wrap.
            // "ui/start.scenario" becomes "ui/start", or "basic/ui/start" with several suites.
            // run() makes the work folder's path from this name.
            name = prefix + name.substr(0, name.size() - std::char_traits<char>::length(".scenario"));
            scenarios.push_back(TestScenario::load(f.string(), name, suite));
        }
    }
    return true;
}

// Leaves an emptied work folder holding the marker and the events file, or returns false with the
// reason set.
bool TestRunner::prepare(const TestScenario& s, const std::string& dir, std::string& reason) const {
    boost::system::error_code ec;
    if (fs::exists(dir, ec)) {
        // Only a folder an earlier run made is emptied; anything else stays.
        if (!fs::exists(fs::path(dir) / kMarker, ec)) {
            reason = "its work folder " + dir + " exists and was not made by qnrun test; remove it or choose another --out";
            return false;
        }
        // Clearing the folder keeps an earlier run's report or pictures from being read as this
        // one's.
        fs::remove_all(dir, ec);
        if (ec) {
            reason = "cannot empty its work folder " + dir + " (" + ec.message() + ")";
            return false;
        }
    }
    fs::create_directories(dir, ec);
    // The marker is written before the events, so a folder left behind by a failed write can still
    // be emptied by the next run.
    if (ec || !AtomicFile::write((fs::path(dir) / kMarker).string(), "") ||
        !AtomicFile::write((fs::path(dir) / "events.txt").string(), s.eventsText())) {
        reason = "cannot make its work folder " + dir;
        return false;
    }
    return true;
}

// Ends in one of two ways: the index is added to running, or it is marked done with a failed
// outcome already printed. run() relies on this to account for each scenario it starts.
void TestRunner::start(std::size_t index) {
    const TestScenario& s = scenarios[index];
    const std::string& dir = workDirs[index];
    std::string reason;
    // A scenario with a problem of its own skips prepare(), so its work folder is not touched.
    if (!s.problem().empty() || !prepare(s, dir, reason)) {
        done[index] = true;
        outcomes[index] = TestOutcome::notRun(s, s.problem().empty() ? reason : s.problem());
        print(outcomes[index]);
        return;
    }
    // Everything the child needs is made before the fork: after it, only
    // calls that are safe in a child of a threaded process.
    std::vector<std::string> args = s.arguments(dir, timeout);
    args.insert(args.begin(), "qnrun");
    // These pointers lead into the strings of args, which must not change or go away before execv
    // has used them. execv also needs the closing null.
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::string logFile = (fs::path(dir) / "log.txt").string();
    const std::string outFile = (fs::path(dir) / "stdout.txt").string();
    // Close-on-exec keeps these descriptors out of the new program, which needs just the copies
    // made on 0, 1 and 2.
    const int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    const int out = ::open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    const int log = ::open(logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    // If a file could not be opened there is no fork, and the -1 takes the same way out as a
    // failed fork.
    const pid_t pid = in < 0 || out < 0 || log < 0 ? -1 : fork();
    if (pid == 0) {
        // dup2 clears close-on-exec on the copies.
        if (::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(log, 2) < 0 || ::chdir(dir.c_str()) != 0) _exit(127);
        ::execv("/proc/self/exe", argv.data());
        // Reached only when execv has failed. Descriptor 2 is the log file by now, and write() is
        // allowed after a fork where stdio may not be.
        const char message[] = "qnrun: test: cannot start qnrun\n";
        ssize_t ignored = ::write(2, message, sizeof message - 1);
        (void)ignored;
        // _exit skips exit handlers and the flushing of stdio buffers, which here are copies of
        // the parent's and would be written twice.
        _exit(127);
    }
    // The parent has no use for them once the child has its own; left open, three would pile up
    // with each run.
    for (int fd : {in, out, log})
        if (fd >= 0) ::close(fd);
    if (pid < 0) {
        done[index] = true;
        outcomes[index] = TestOutcome::notRun(s, "cannot start its qnrun process");
        print(outcomes[index]);
        return;
    }
    // With a timeout of 120 s the runner steps in after 135 s, so qnrun's own timeout normally
    // comes first and its outputs get written.
    const double limit = s.timeout(timeout) + kGraceSeconds;
    running.push_back(Running{index, pid, now(), now() + limit, {}});
}

// Reads the outputs once the process has been reaped, so its files are no longer being written by
// it. The result is printed at once, in order of ending.
void TestRunner::finish(const Running& r, int waitStatus) {
    const TestScenario& s = scenarios[r.index];
    done[r.index] = true;
    outcomes[r.index] =
        TestOutcome::read(s, workDirs[r.index], waitStatus, now() - r.started, s.timeout(timeout), r.stoppedBy);
    print(outcomes[r.index]);
}

void TestRunner::print(const TestOutcome& o) const {
    std::string line;
    if (o.passed()) {
        line = "PASS " + o.getName() + " (" + secondsText(o.getSeconds()) + ")\n";
    } else {
        line = "FAIL " + o.getName() + ": " + o.getReason() + "\n";
        // The report's other failures below it, each with its source line.
        std::size_t shown = 0, more = 0;
        for (const TestOutcome::Entry& e : o.getEntries()) {
            // A failure whose text the reason already quotes is not listed again.
            if (!e.failed || o.getReason().find(e.text) != std::string::npos) continue;
            // Goes on counting past the limit: 13 further failures show 10 and "... and 3 more".
            if (shown == kShownEntries) {
                ++more;
                continue;
            }
            ++shown;
            line += "    " + e.kind + (e.frame >= 0 ? " in frame " + std::to_string(e.frame) : std::string()) +
                    (e.source.empty() ? std::string() : " at " + e.source) + ": " + e.text + "\n";
        }
        if (more) line += "    ... and " + std::to_string(more) + " more (see the report)\n";
    }
    std::fwrite(line.data(), 1, line.size(), stdout);
    // Standard output is buffered in blocks when it is a pipe or file; the flush shows each result
    // as its scenario ends.
    std::fflush(stdout);
}

int TestRunner::run() {
    boost::system::error_code ec;
    // The child changes into its work folder before execv, so a relative path handed to it would
    // lead somewhere else.
    const fs::path out = fs::absolute(outDir, fs::current_path(ec)).lexically_normal();
    for (const TestScenario& s : scenarios) workDirs.push_back((out / s.getName()).string());
    outcomes.resize(scenarios.size());
    done.assign(scenarios.size(), false);
    struct sigaction action {};
    action.sa_handler = onStop;
    sigemptyset(&action.sa_mask);
    struct sigaction oldInt {}, oldTerm {};
    // The former actions are kept to be restored after the loop. The children do not inherit the
    // handler, as exec sets caught signals back to their defaults.
    sigaction(SIGINT, &action, &oldInt);
    sigaction(SIGTERM, &action, &oldTerm);

    const double began = now();
    std::size_t next = 0;
    bool stopping = false;
    // Each turn looks at the stop signal, fills the free places, then polls the running processes.
    // It ends when nothing is left to start and nothing is running.
    while (next < scenarios.size() || !running.empty()) {
        if (stopSignal && !stopping) {
            // The runs get a moment to write their outputs, then the runner
            // reports what has ended.
            stopping = true;
            for (Running& r : running) {
                ::kill(r.pid, SIGTERM);
                // Shortens a deadline but does not extend one: a run with 2 s left keeps 2 s. The
                // 0 of a run already killed stays 0 as well.
                r.deadline = std::min(r.deadline, now() + kStopSeconds);
                r.stoppedBy = "stopped, as the runner was (signal " + std::to_string(stopSignal) + ")";
            }
        }
        while (!stopping && next < scenarios.size() && static_cast<long>(running.size()) < jobs) start(next++);
        // i moves on only when nothing was removed, since erase() brings the next run to the same
        // place.
        for (std::size_t i = 0; i < running.size();) {
            int status = 0;
            const pid_t ended = ::waitpid(running[i].pid, &status, WNOHANG);
            // EINTR just means asking again next turn. With any other error the run can no longer
            // be waited for, so it is closed here; kept in the list, it would hold up the loop.
            if (ended == running[i].pid || (ended < 0 && errno != EINTR)) {
                // A copy, as erase() would leave a reference pointing at another run or at none.
                const Running r = running[i];
                running.erase(running.begin() + static_cast<std::ptrdiff_t>(i));
                // 0x7f00 is 127 in the exit status byte of a wait status, so a run whose status is
                // lost counts as failed.
                finish(r, ended < 0 ? 0x7f00 : status);
                continue;
            }
            // A killed run stays in the list until waitpid has reaped it. Its deadline of 0 keeps
            // it from being killed again on each turn until then.
            if (now() > running[i].deadline && running[i].deadline > 0) {
                ::kill(running[i].pid, SIGKILL);
                // Once stopping, stoppedBy already names the signal, and that reason is kept.
                if (!stopping) {
                    std::ostringstream limit;
                    limit << scenarios[running[i].index].timeout(timeout);
                    running[i].stoppedBy = "did not end within " + std::to_string(static_cast<int>(kGraceSeconds)) +
                                           " s past its --timeout of " + limit.str() + " s; killed";
                }
                running[i].deadline = 0;  // killed once
            }
            ++i;
        }
        // Lets the loop end without starting the rest. Their done flags stay false, which is how
        // they are counted as skipped below.
        if (stopping) next = scenarios.size();
        // The pause keeps the polling from using up a processor; it also means an ending is
        // noticed up to about 10 ms late.
        if (!running.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const double seconds = now() - began;
    // From here on a signal acts as it did before the run, so writing the reports can be
    // interrupted.
    sigaction(SIGINT, &oldInt, nullptr);
    sigaction(SIGTERM, &oldTerm, nullptr);

    // The outcomes of the scenarios that ran, in suite order.
    std::vector<TestOutcome> ended;
    for (std::size_t i = 0; i < scenarios.size(); ++i)
        if (done[i]) ended.push_back(outcomes[i]);
    std::size_t failed = 0;
    for (const TestOutcome& o : ended) failed += o.passed() ? 0 : 1;
    const std::size_t skipped = scenarios.size() - ended.size();
    std::string closing = std::to_string(ended.size() - failed) + " passed, " + std::to_string(failed) + " failed";
    if (skipped) closing += ", " + std::to_string(skipped) + " skipped";
    std::printf("%s\n", closing.c_str());
    std::fflush(stdout);

    bool written = true;
    // A report that was not asked for is no failure, and a failed JUnit file does not keep the
    // HTML page from being written.
    if (!junitFile.empty() && !AtomicFile::write(junitFile, JunitReport::toXml(ended, seconds))) {
        hostLine("cannot write the JUnit file " + junitFile);
        written = false;
    }
    std::string error;
    if (!htmlDir.empty() && !HtmlReport::write(htmlDir, ended, seconds, error)) {
        hostLine(error);
        written = false;
    }
    // The exit statuses rank: a stop signal first, then an unwritten report, then failed
    // scenarios. SIGINT, signal 2, gives 130 even if scenarios had failed.
    if (stopSignal) {
        hostLine("stopped by signal " + std::to_string(stopSignal) + "; " + std::to_string(skipped) + " scenarios not run");
        return 128 + stopSignal;
    }
    if (!written) return 2;
    return failed ? 1 : 0;
}
