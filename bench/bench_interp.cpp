// The interpreter's hot path against Lua 5.4 on the same loop:
//     s += i; ++i; c = i < n; if_goto c back
// 10,000,000 iterations in mid code run with run(0), and the same loop as a
// while loop in lua5.4 (timed inside Lua, so its start-up does not count).
// Both sides are timed in processor time.
// Prints nanoseconds per iteration of each and our time over Lua's.
#include <algorithm>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/QNLibraries.h"
#include "engine/platform/FileUtils.h"
#include "frame/QNGameFrame.h"
#include "runtime/QNScript.h"
#include "runtime/QNVar.h"

namespace {

constexpr long kIterations = 10000000;
constexpr int kRepeats = 3;

class BenchFrame : public qn::QNGameFrame {
public:
    BenchFrame() { qn::usePlatformFiles(); }
    ~BenchFrame() override { shutdown(); }
    void onRunError(const std::string& text) override { std::fprintf(stderr, "%s\n", text.c_str()); }
    void onTrace(const std::string&) override {}
    void onTrace2(const std::string&) override {}
    void onRegHandler(qn::QNScript* s) override { qn::registerCoreLibraries(*s); }
};

const char* const kLoop =
    "<s>\n"
    "<v n=\"s\" t=\"n\">0</v>\n"
    "<v n=\"i\" t=\"n\">0</v>\n"
    "<v n=\"n\" t=\"n\">10000000</v>\n"
    "<v n=\"c\"/>\n"
    "<v n=\"r\"/>\n"
    "<v n=\"back\" t=\"n\">0</v>\n"
    "<o n=\"+=\"><o>s</o><i>i</i></o>\n"
    "<o n=\"++\"><o>i</o><i>i</i></o>\n"
    "<o n=\"&lt;\"><o>c</o><i>i</i><i>n</i></o>\n"
    "<o n=\"if_goto\"><o>r</o><i>c</i><i>back</i></o>\n"
    "</s>\n";

const char* const kLua =
    "local s, i, n = 0, 0, 10000000 "
    "local t0 = os.clock() "
    "while i < n do s = s + i; i = i + 1 end "
    "io.write(string.format('%.9f %.0f', os.clock() - t0, s))";

// Processor time on both sides: Lua's os.clock is processor time too, and a
// busy machine then slows neither side's figure by preempting it.
double cpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
}

double midCodeSeconds(BenchFrame& frame, double& sum) {
    double best = 1e300;
    for (int k = 0; k < kRepeats; ++k) {
        qn::QNScript script(&frame);
        script.setUrl("bench/loop.qns");
        if (!script.loadMidCode()) {
            std::fprintf(stderr, "the loop did not load\n");
            std::exit(1);
        }
        const double start = cpuSeconds();
        script.run(0);
        best = std::min(best, cpuSeconds() - start);
        sum = script.getVar("s")->toNumber();
    }
    return best;
}

// Best of kRepeats runs of lua5.4, or a negative number when it is missing.
double luaSeconds(double& sum) {
    double best = 1e300;
    for (int k = 0; k < kRepeats; ++k) {
        const std::string command = std::string("lua5.4 -e \"") + kLua + "\"";
        FILE* pipe = popen(command.c_str(), "r");
        if (!pipe) return -1;
        double seconds = -1;
        if (std::fscanf(pipe, "%lf %lf", &seconds, &sum) != 2) seconds = -1;
        if (pclose(pipe) != 0 || seconds < 0) return -1;
        best = std::min(best, seconds);
    }
    return best;
}

}  // namespace

int main() {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "qn_bench_interp";
    std::filesystem::create_directories(dir / "bench");
    std::ofstream(dir / "bench" / "loop.qns.xml") << kLoop;
    engine::FileUtils::getInstance().setSearchPaths({dir.string()});

    BenchFrame frame;
    double ourSum = 0, luaSum = 0;
    const double ours = midCodeSeconds(frame, ourSum);
    const double lua = luaSeconds(luaSum);
    std::filesystem::remove_all(dir);

    const double ourNs = ours * 1e9 / kIterations;
    std::printf("interp loop, %ld iterations\n", kIterations);
    std::printf("  mid code  %6.2f ns/iteration (sum %.0f)\n", ourNs, ourSum);
    if (lua < 0) {
        std::printf("  lua5.4    not available\n");
        return 0;
    }
    const double luaNs = lua * 1e9 / kIterations;
    std::printf("  lua5.4    %6.2f ns/iteration (sum %.0f)\n", luaNs, luaSum);
    std::printf("  ratio     %.2fx Lua's time (target at most 2.0x)\n", ourNs / luaNs);
    return 0;
}
