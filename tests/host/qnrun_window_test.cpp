// qnrun --window end to end: the real program in a window of a virtual X
// server (Xvfb) of the test's own, driven with synthetic input (xdotool),
// its screen read back with xwd.

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

#include "engine/render/Canvas.h"
#include "support/MidCode.h"
#include "support/QnrunPath.h"
#include "support/TempDir.h"
#include "support/TextLines.h"
#include "support/WaitUntil.h"

namespace {

using qntest::readLines;
using qntest::contains;

namespace fs = boost::filesystem;
using namespace std::chrono_literals;

#if defined(__SANITIZE_ADDRESS__)
// The X client libraries keep a few blocks to the end that the leak checker,
// unable to unwind through them, cannot tell from ours: memory errors are
// still checked in these runs, leaks in every other one.
const char* const kChildAsanOptions = "detect_leaks=0:abort_on_error=1";
#else
const char* const kChildAsanOptions = "";
#endif

// Generous: on a loaded machine (a parallel suite on two cores, a sanitizer
// build) a start or a frame can take seconds.
constexpr std::chrono::seconds kDeadline{30};

// The exit status of a waitpid, 128 + the signal for one that ended it.
int exitStatus(int raw) { return WIFEXITED(raw) ? WEXITSTATUS(raw) : WIFSIGNALED(raw) ? 128 + WTERMSIG(raw) : -1; }

bool haveTool(const char* name) {
    return std::system(("command -v " + std::string(name) + " > /dev/null 2>&1").c_str()) == 0;
}

// A virtual X server on a display number it picks itself. It never resets:
// by default a server resets when its last client leaves, as each of the
// tests' xdotool runs does, and a client that connects meanwhile (qnrun, on
// a slow machine) is dropped and finds no window system.
class Xvfb {
public:
    Xvfb() {
        int fds[2];
        if (pipe(fds) != 0) return;
        pid = fork();
        if (pid == 0) {
            close(fds[0]);
            int null = open("/dev/null", O_WRONLY);
            dup2(null, 2);
            std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-noreset", "-nolisten", "tcp", "-screen", "0",
                   "1024x768x24", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        std::string number;
        char c;
        while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        close(fds[0]);
        if (!number.empty()) display = ":" + number;
    }
    ~Xvfb() {
        if (pid <= 0) return;
        kill(pid, SIGCONT);
        kill(pid, SIGTERM);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (waitpid(pid, nullptr, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > until) {
                kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    // For a failure. (A server that picks its number makes no lock file.)
    std::string describe() const { return "display " + display + " of Xvfb " + std::to_string(pid); }
    // A display that stops answering, and answers again.
    void pause(bool paused) const {
        if (pid > 0) kill(pid, paused ? SIGSTOP : SIGCONT);
    }
    std::string display;

private:
    pid_t pid = -1;
};

// The game's lines: the log without qnrun's own.
std::vector<std::string> gameLines(const std::vector<std::string>& log) {
    std::vector<std::string> out;
    for (const std::string& l : log)
        if (l.compare(0, 7, "qnrun: ") != 0) out.push_back(l);
    return out;
}

// The lines that do not depend on when a server answered: the example's
// network clients fail at whatever frame the refusal comes.
std::vector<std::string> withoutServers(std::vector<std::string> lines) {
    std::vector<std::string> out;
    for (std::string& l : lines)
        if (l.find("echo server") == std::string::npos && l.find("form server") == std::string::npos)
            out.push_back(std::move(l));
    return out;
}

// An xwd dump (ZPixmap, 32 bits a pixel) as pixels; false when it is not one.
struct Screen {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> rgb;  // 0xRRGGBB
};

bool readXwd(const std::string& path, Screen& screen) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto word = [&](std::size_t i) {
        const auto* p = reinterpret_cast<const unsigned char*>(bytes.data()) + 4 * i;
        return static_cast<uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
    };
    if (bytes.size() < 100) return false;
    const uint32_t headerSize = word(0), format = word(2), width = word(4), height = word(5), byteOrder = word(7);
    const uint32_t bitsPerPixel = word(11), bytesPerLine = word(12), red = word(14), green = word(15),
                   blue = word(16), colours = word(19);
    if (format != 2 || bitsPerPixel != 32) return false;
    const std::size_t start = headerSize + 12u * colours;
    if (bytes.size() < start + static_cast<std::size_t>(bytesPerLine) * height) return false;
    auto shift = [](uint32_t mask) {
        int s = 0;
        while (mask && !(mask & 1)) mask >>= 1, ++s;
        return s;
    };
    screen.width = static_cast<int>(width);
    screen.height = static_cast<int>(height);
    screen.rgb.resize(static_cast<std::size_t>(width) * height);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            const auto* p = reinterpret_cast<const unsigned char*>(bytes.data()) + start + y * bytesPerLine + 4 * x;
            uint32_t v = byteOrder == 0 ? (p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24)
                                        : (static_cast<uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]);
            uint32_t r = (v & red) >> shift(red), g = (v & green) >> shift(green), b = (v & blue) >> shift(blue);
            screen.rgb[y * width + x] = r << 16 | g << 8 | b;
        }
    }
    return true;
}

class WindowTest : public testing::Test {
protected:
    void SetUp() override {
        const char* path = qntest::qnrunPath();
        if (!path) GTEST_SKIP() << "QNRUN is not set";
        for (const char* tool : {"Xvfb", "xdotool", "xwd"})
            if (!haveTool(tool)) GTEST_SKIP() << tool << " is not installed";
        qnrun = path;
        xvfb = std::make_unique<Xvfb>();
        ASSERT_FALSE(xvfb->display.empty()) << "Xvfb did not start";
        const char* source = std::getenv("QN_SOURCE_DIR");
        fs::copy(std::string(source ? source : ".") + "/examples/hello", dir("game"), fs::copy_options::recursive);
    }

    // A run still going (a failed test's) would outlive its display.
    void TearDown() override {
        if (child <= 0) return;
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        child = -1;
    }

    std::string dir(const std::string& name) const { return temp.path() + "/" + name; }
    std::string x(const std::string& command) const { return "DISPLAY=" + xvfb->display + " " + command; }
    bool xdo(const std::string& args) const {
        return std::system(x("timeout 60 xdotool " + args + " > /dev/null 2>&1").c_str()) == 0;
    }
    std::string logText() const {
        std::ifstream in(dir("log.txt"), std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    // Starts qnrun (its log to log.txt) and waits for its window to be
    // mapped: the one the input goes to and the screen is read from.
    void start(const std::string& args) {
        const std::string environment =
            "DISPLAY=" + xvfb->display + (*kChildAsanOptions ? std::string(" ASAN_OPTIONS=") + kChildAsanOptions : "");
        const std::string command = "exec env " + environment + " '" + qnrun + "' --utf8 --writable '" + dir("w") +
                                    "' " + args + " '" + dir("game") + "' 2> '" + dir("log.txt") + "'";
        status = -1;
        child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        const auto until = std::chrono::steady_clock::now() + kDeadline;
        while (window.empty()) {
            if (ended()) FAIL() << "qnrun ended with status " << status << " before its window appeared:\n" << logText();
            if (std::chrono::steady_clock::now() > until) {
                std::string found;
                // Every window the server has, named or not.
                if (FILE* out = popen((x("xdotool search --name qnrun getwindowname %@ 2>&1; ") +
                                       x("xwininfo -root -tree 2>&1 | head -20")).c_str(), "r")) {
                    for (char part[256]; std::fgets(part, sizeof part, out);) found += part;
                    pclose(out);
                }
                FAIL() << "no window appeared on " << xvfb->describe() << "; windows named qnrun there, then all:\n"
                       << found << "the log:\n" << logText();
            }
            FILE* out = popen(x("xdotool search --onlyvisible --name '^qnrun$' 2>/dev/null").c_str(), "r");
            char line[64] = {0};
            if (out && std::fgets(line, sizeof line, out)) window = std::string(line, std::strcspn(line, "\n"));
            if (out) pclose(out);
            if (window.empty()) std::this_thread::sleep_for(50ms);
        }
    }
    // True once the run has ended, its exit status in `status`.
    bool ended() {
        if (child <= 0) return true;
        int raw = 0;
        if (waitpid(child, &raw, WNOHANG) != child) return false;
        status = exitStatus(raw);
        child = -1;
        return true;
    }
    bool fileHas(const std::string& name, const std::string& text, std::chrono::milliseconds within = kDeadline) const {
        auto until = std::chrono::steady_clock::now() + within;
        while (std::chrono::steady_clock::now() < until) {
            if (contains(readLines(dir(name)), text)) return true;
            std::this_thread::sleep_for(20ms);
        }
        return false;
    }
    bool logHas(const std::string& text) const { return fileHas("log.txt", text); }
    // The exit status, or -1 when the run did not end in time.
    int finish(std::chrono::milliseconds within = 2 * kDeadline) {
        auto until = std::chrono::steady_clock::now() + within;
        while (!ended()) {
            if (std::chrono::steady_clock::now() > until) return -1;
            std::this_thread::sleep_for(20ms);
        }
        return status;
    }
    // qnrun started from here, not through a shell (whose background jobs
    // ignore Ctrl-C), with every signal at its default action.
    pid_t spawn(const std::string& game, const std::vector<std::string>& args = {}) {
        const std::string log = dir("log.txt");
        const std::string display = xvfb->display;
        std::vector<std::string> all = {qnrun, "--window", "--utf8", "--writable", dir("w")};
        all.insert(all.end(), args.begin(), args.end());
        all.push_back(game);
        pid_t pid = fork();
        if (pid == 0) {
            for (int sig : {SIGINT, SIGTERM}) signal(sig, SIG_DFL);
            sigset_t none;
            sigemptyset(&none);
            sigprocmask(SIG_SETMASK, &none, nullptr);
            setenv("DISPLAY", display.c_str(), 1);
            if (*kChildAsanOptions) setenv("ASAN_OPTIONS", kChildAsanOptions, 1);
            int err = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(err, 2);
            std::vector<char*> argv;
            for (std::string& a : all) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        return pid;
    }
    // waitpid's status, or -1 (the process killed) when it has not ended
    // in time.
    static int waitFor(pid_t pid, std::chrono::milliseconds within) {
        auto until = std::chrono::steady_clock::now() + within;
        int status = 0;
        while (std::chrono::steady_clock::now() < until) {
            if (waitpid(pid, &status, WNOHANG) == pid) return status;
            std::this_thread::sleep_for(10ms);
        }
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        return -1;
    }
    bool windowShown() const {
        const auto until = std::chrono::steady_clock::now() + kDeadline;
        while (std::chrono::steady_clock::now() < until) {
            FILE* out = popen(x("xdotool search --onlyvisible --name '^qnrun$' 2>/dev/null").c_str(), "r");
            char line[64] = {0};
            const bool found = out && std::fgets(line, sizeof line, out);
            if (out) pclose(out);
            if (found) return true;
            std::this_thread::sleep_for(50ms);
        }
        return false;
    }

    void click(int px, int py) const {
        ASSERT_TRUE(xdo("mousemove --window " + window + " " + std::to_string(px) + " " + std::to_string(py)));
        ASSERT_TRUE(xdo("click 1"));
    }
    // A key goes to the window with the focus.
    void key(const std::string& name) const {
        ASSERT_TRUE(xdo("windowfocus --sync " + window)) << "the window did not take the focus";
        ASSERT_TRUE(xdo("key " + name));
    }
    bool screenshot(Screen& screen) const {
        return std::system(x("xwd -silent -id " + window + " > '" + dir("screen.xwd") + "'").c_str()) == 0 &&
               readXwd(dir("screen.xwd"), screen);
    }

    qntest::TempDir temp;
    std::unique_ptr<Xvfb> xvfb;
    std::string qnrun;
    std::string window;
    pid_t child = -1;
    int status = -1;
};

}  // namespace

TEST_F(WindowTest, AClickOnTheBoundButtonRequestsItsScriptAndTheWindowShowsTheRenderedFrame) {
    ASSERT_NO_FATAL_FAILURE(start("--window --virtual-time --record '" + dir("rec.txt") + "'"));
    ASSERT_TRUE(logHas("sum of 1..100 = 5050")) << "the game did not build its screen";
    // The start button's centre: design (480, 320) is window pixel (480, 320)
    // at the example's 960 x 640 with the default surface.
    ASSERT_NO_FATAL_FAILURE(click(480, 320));
    ASSERT_TRUE(logHas("start button: event 2 (start)"));
    Screen screen;
    ASSERT_TRUE(screenshot(screen));
    ASSERT_NO_FATAL_FAILURE(key("F12"));
    ASSERT_TRUE(logHas("qnrun: snapshot "));
    ASSERT_NO_FATAL_FAILURE(key("Escape"));
    ASSERT_EQ(finish(), 0);
    const std::vector<std::string> log = readLines(dir("log.txt"));
    EXPECT_TRUE(contains(log, "start button: event 0 (start)"));
    EXPECT_EQ(withoutServers(gameLines(log)).back(), "back key: goodbye");

    // What the window showed is what the renderer draws for that frame.
    auto picture = engine::Canvas::readPng(dir("qnrun-snapshot-1.png"));
    ASSERT_NE(picture, nullptr);
    ASSERT_EQ(screen.width, picture->width());
    ASSERT_EQ(screen.height, picture->height());
    long differing = 0;
    for (int yy = 0; yy < screen.height; ++yy) {
        for (int xx = 0; xx < screen.width; ++xx) {
            const uint32_t s = screen.rgb[yy * screen.width + xx];
            const engine::Canvas::Pixel p = picture->pixel(xx, yy);
            const int d = std::abs(static_cast<int>(s >> 16 & 255) - p.r) +
                          std::abs(static_cast<int>(s >> 8 & 255) - p.g) + std::abs(static_cast<int>(s & 255) - p.b);
            if (d > 24) ++differing;
        }
    }
    // The frames a little apart differ only where something moves (the
    // waving hero): a few percent at most.
    EXPECT_LT(differing, screen.width * screen.height / 25) << differing << " pixels differ";
}

TEST_F(WindowTest, ARecordedSessionReplaysHeadlessWithTheSameLog) {
    ASSERT_NO_FATAL_FAILURE(start("--window --virtual-time --record '" + dir("rec.txt") + "'"));
    ASSERT_TRUE(logHas("sum of 1..100 = 5050")) << "the game did not build its screen";
    ASSERT_NO_FATAL_FAILURE(click(480, 320));
    ASSERT_TRUE(logHas("start button: event 2 (start)"));
    // A drag across the window, the menu key, then the back key, which
    // quits the example.
    ASSERT_TRUE(xdo("mousemove --window " + window + " 100 100 mousedown 1 mousemove --window " + window +
                    " 160 120 mouseup 1"));
    ASSERT_NO_FATAL_FAILURE(key("F1"));
    // The back key in a later frame than the menu key.
    ASSERT_TRUE(fileHas("rec.txt", " key menu"));
    ASSERT_NO_FATAL_FAILURE(key("Escape"));
    ASSERT_EQ(finish(), 0);
    const std::vector<std::string> live = withoutServers(gameLines(readLines(dir("log.txt"))));
    const std::vector<std::string> recording = readLines(dir("rec.txt"));
    ASSERT_FALSE(recording.empty());
    EXPECT_TRUE(contains(recording, " touch-begin 480 320"));
    EXPECT_TRUE(contains(recording, " touch-move "));
    EXPECT_TRUE(contains(recording, " key menu"));
    EXPECT_TRUE(contains(recording, " key back"));
    EXPECT_NE(recording.back().find(" quit"), std::string::npos) << recording.back();

    const std::string replay = "'" + qnrun + "' --virtual-time --utf8 --writable '" + dir("w2") + "' --events '" +
                               dir("rec.txt") + "' '" + dir("game") + "' 2> '" + dir("replay.txt") + "'";
    ASSERT_EQ(std::system(replay.c_str()), 0);
    EXPECT_EQ(withoutServers(gameLines(readLines(dir("replay.txt")))), live);
}

// A recording that cannot be written is said once and fails the run; SIGINT
// ends a window's run with its outputs written and the recording closed by
// the quit that replays the end.
TEST_F(WindowTest, ARecordingThatCannotBeWrittenFailsAndSigintWritesTheOutputs) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    ASSERT_NO_FATAL_FAILURE(start("--window --virtual-time --record /dev/full"));
    ASSERT_TRUE(logHas("sum of 1..100 = 5050")) << "the game did not build its screen";
    ASSERT_NO_FATAL_FAILURE(key("Escape"));
    EXPECT_EQ(finish(), 1);
    EXPECT_TRUE(contains(readLines(dir("log.txt")), "qnrun: cannot write the recording /dev/full"));

    window.clear();
    ASSERT_NO_FATAL_FAILURE(start("--window --virtual-time --record '" + dir("rec.txt") + "' --report '" + dir("report.json") + "'"));
    ASSERT_TRUE(logHas("sum of 1..100 = 5050")) << "the game did not build its screen";
    ASSERT_EQ(kill(child, SIGINT), 0);
    EXPECT_EQ(finish(), 130);
    EXPECT_TRUE(contains(readLines(dir("log.txt")), "qnrun: stopped by SIGINT"));
    const std::vector<std::string> recording = readLines(dir("rec.txt"));
    ASSERT_FALSE(recording.empty());
    EXPECT_NE(recording.back().find(" quit"), std::string::npos) << recording.back();
    std::ifstream report(dir("report.json"));
    std::string text((std::istreambuf_iterator<char>(report)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("\"end\": \"interrupted\""), std::string::npos) << text;
}

TEST_F(WindowTest, ARecurringScriptErrorShowsInAPanelOverTheSceneWithItsCount) {
    // The run script fails at the same order every frame.
    const auto write = [&](const std::string& relative, const std::string& text) {
        std::ofstream(dir("game/" + relative), std::ios::binary) << text;
    };
    write("script/gameFrame/onInit.qns.xml",
          "<s><v n=\"r\"/><v n=\"url\" t=\"s\">\"script/run.qns\"</v>"
          "<o n=\"createStage\"><o>r</o></o><o n=\"runScript\"><o>r</o><i>url</i></o></s>");
    write("script/run.qns.xml", "<s><v n=\"r\"/><v n=\"zero\" t=\"n\">0</v><o n=\"/\"><o>r</o><i>zero</i><i>zero</i></o></s>");
    write("script/run.qns.xml.map", "{\"format\":\"qnasm-map\",\"version\":1,\"listing\":\"src/run.qasm\",\"lines\":[7]}");
    // No frame count: an emulated or loaded machine may take longer than
    // any fixed number of frames to show the window. SIGINT ends the run.
    ASSERT_NO_FATAL_FAILURE(start("--window --virtual-time --record '" + dir("rec.txt") + "'"));
    ASSERT_TRUE(logHas("script/run.qns api /()"));
    ASSERT_TRUE(logHas("qnrun: error at script/src/run.qasm:7 in run script script/run.qns"));
    // The window: a dark red box across the bottom, once a frame after the
    // error has been shown.
    const auto isBox = [](uint32_t rgb) {
        const int r = rgb >> 16 & 255, g = rgb >> 8 & 255, b = rgb & 255;
        return r > 60 && r < 120 && g < 40 && b < 40;
    };
    Screen screen;
    const auto boxShown = [&] {
        if (!screenshot(screen) || screen.height < 2) return false;
        const int bottom = screen.height - 2;
        return isBox(screen.rgb[bottom * screen.width + 1]) && isBox(screen.rgb[bottom * screen.width + screen.width - 2]);
    };
    ASSERT_TRUE(qntest::waitUntil(boxShown, [] {}, kDeadline, 50ms)) << "no panel across the bottom of the window";
    ASSERT_NO_FATAL_FAILURE(key("F12"));
    ASSERT_TRUE(logHas("qnrun: snapshot "));
    ASSERT_EQ(kill(child, SIGINT), 0);
    EXPECT_EQ(finish(), 130);
    // The terminal had the error once, and its count at the end.
    const std::vector<std::string> log = readLines(dir("log.txt"));
    long shown = 0, counted = 0;
    for (const std::string& l : log) {
        shown += l.rfind("script/run.qns api /()", 0) == 0;
        const std::size_t at = l.find(" (repeated ");
        if (l.rfind("qnrun: ", 0) == 0 && at != std::string::npos)
            counted = std::atol(l.c_str() + at + 11);
    }
    EXPECT_EQ(shown, 1);
    EXPECT_GE(counted, 1) << "no count of the repeats at the end";

    // The box has light text in it; the game's own picture (the snapshot)
    // has no box.
    auto picture = engine::Canvas::readPng(dir("qnrun-snapshot-1.png"));
    ASSERT_NE(picture, nullptr);
    const int bottom = screen.height - 2;
    const engine::Canvas::Pixel scene = picture->pixel(1, bottom);
    EXPECT_FALSE(isBox(static_cast<uint32_t>(scene.r) << 16 | scene.g << 8 | scene.b));
    int light = 0;
    for (int yy = screen.height - screen.height / 3; yy < screen.height; ++yy)
        for (int xx = 0; xx < screen.width; ++xx) {
            const uint32_t s = screen.rgb[yy * screen.width + xx];
            light += (s >> 16 & 255) > 200 && (s >> 8 & 255) > 200 && (s & 255) > 200;
        }
    EXPECT_GT(light, 300) << "the panel's text";
}

TEST_F(WindowTest, CtrlCEndsTheRunWheneverItComesAndHoweverStuckTheWindowIs) {
    // A game at one frame in 50 seconds: its window waits between frames.
    const std::string slow = dir("slow");
    fs::create_directories(slow + "/script/gameFrame");
    std::ofstream(slow + "/script/gameFrame/onInit.qns.xml") << qntest::assemble(R"(
        v r
        v w n 960
        v h n 640
        v t n 2
        v fps n 0.02
        o initGame r w h t fps
        o createStage r
    )");
    // Ended in time: as a stopped run does (128 + SIGINT), or by the signal
    // itself when it came before qnrun took it.
    auto endedBy = [](int status) {
        if (status == -1) return std::string("still running");
        if (WIFEXITED(status)) return "exit " + std::to_string(WEXITSTATUS(status));
        return WIFSIGNALED(status) && WTERMSIG(status) == SIGINT ? std::string("SIGINT") : std::string("other");
    };
    struct Row {
        std::string game;
        int afterMs;
    };
    std::vector<Row> rows;
    for (int afterMs : {0, 20, 40, 60, 80, 100, 150, 200, 300, 500, 800, 1500}) rows.push_back({dir("game"), afterMs});
    rows.push_back({slow, 1500});
    for (const Row& row : rows) {
        const pid_t pid = spawn(row.game);
        std::this_thread::sleep_for(std::chrono::milliseconds(row.afterMs));
        kill(pid, SIGINT);
        const std::string how = endedBy(waitFor(pid, 10s));
        EXPECT_TRUE(how == "exit 130" || how == "SIGINT") << row.game << " after " << row.afterMs << " ms: " << how;
    }
    // A display that stops answering holds the frames in the middle of
    // showing one (3 of 11 long window runs once outlived SIGINT so); the
    // run still ends within a few seconds of it.
    const pid_t pid = spawn(dir("game"));
    const bool shown = windowShown();
    if (!shown) waitFor(pid, 0ms);
    ASSERT_TRUE(shown) << testing::PrintToString(readLines(dir("log.txt")));
    std::this_thread::sleep_for(500ms);
    xvfb->pause(true);
    std::this_thread::sleep_for(300ms);
    kill(pid, SIGINT);
    const std::string how = endedBy(waitFor(pid, 15s));
    xvfb->pause(false);
    EXPECT_EQ(how, "exit 130");
}
