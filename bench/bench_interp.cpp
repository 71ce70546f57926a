// The interpreter against Lua 5.4 on the same work, one line per workload:
//   loop    s += i; ++i; c = i < n; if_goto c back          (10,000,000 times)
//   texts   t = "item " + i; u += t, u emptied every 16     (1,000,000 times)
//   arrays  arrSet a i i for 1,000,000 numbers, then s += arrGet(a, i); the
//           same 1,000 times over an array of 1,000 (emptied each time)
//   dicts   dictSet d i i, then s += dictGet(d, i); the same with keys "k" + i
//   call    a script function called with exec, a number in and one out;
//           the same called by its handle variable's name (it starts at the
//           caller's next turn, so each call also ends a run() and starts one)
// Mid code runs with run(0); Lua times itself with os.clock, so its start-up
// does not count. Both sides are timed in processor time on one processor,
// runs interleaved, and the median of the per-round ratios is what the
// target is checked on.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include <unistd.h>

#include "app/QNLibraries.h"
#include "bench/BenchFrame.h"
#include "bench/OneProcessor.h"
#include "engine/platform/FileUtils.h"
#include "frame/QNGameFrame.h"
#include "runtime/QNScript.h"
#include "runtime/QNVar.h"
#include "runtime/QNXmlMgr.h"
#include "support/MidCode.h"

namespace {

constexpr int kDefaultRounds = 5;

struct Workload {
    const char* name;
    long count;        // what one "op" below is: iterations, elements or calls
    const char* unit;
    const char* listing;
    const char* lua;   // prints "seconds sum"
    double target;     // at most this multiple of Lua's time
    double nsTarget;   // and at most this many ns per unit (0: none)
};

// The Lua side of both call workloads.
const char* const kLuaCall =
    "local function f(x) return x + 1 end "
    "local s, i, n = 0, 0, 300000 local t0 = os.clock() "
    "while i < n do s = s + f(i); i = i + 1 end "
    "io.write(string.format('%.9f %.0f', os.clock() - t0, s))";

const Workload kWorkloads[] = {
    {"loop", 10000000, "iteration", R"(
        v s n 0
        v i n 0
        v n n 10000000
        v c
        v r
        v back n 0
        o += s i
        o ++ i i
        o < c i n
        o if_goto r c back
     )",
     "local s, i, n = 0, 0, 10000000 local t0 = os.clock() "
     "while i < n do s = s + i; i = i + 1 end "
     "io.write(string.format('%.9f %.0f', os.clock() - t0, s))",
     0.6, 0},
    {"texts", 1000000, "iteration", R"(
        v s n 0
        v i n 0
        v n n 1000000
        v k n 0
        v sixteen n 16
        v zero n 0
        v item s "item "
        v empty s ""
        v t
        v u s ""
        v c
        v r
        v back n 0
        v next n 7
        o + t item i
        o += u t
        o ++ k k
        o < c k sixteen
        o if_goto r c next
        o = u empty
        o = k zero
        o ++ i i
        o < c i n
        o if_goto r c back
     )",
     "local i, n, k, u = 0, 1000000, 0, '' local t0 = os.clock() "
     "while i < n do local t = 'item ' .. i; u = u .. t; k = k + 1; "
     "if not (k < 16) then u = ''; k = 0 end; i = i + 1 end "
     "io.write(string.format('%.9f %.0f', os.clock() - t0, #u))",
     1.0, 0},
    {"arrays", 1000000, "element", R"(
        v s n 0
        v i n 0
        v n n 1000000
        v zero n 0
        v a
        v x
        v c
        v r
        v fill n 1
        v read n 6
        o arrCreate a
        o arrSet r a i i
        o ++ i i
        o < c i n
        o if_goto r c fill
        o = i zero
        o arrGet x a i
        o += s x
        o ++ i i
        o < c i n
        o if_goto r c read
     )",
     "local s, i, n, a = 0, 0, 1000000, {} local t0 = os.clock() "
     "while i < n do a[i + 1] = i; i = i + 1 end i = 0 "
     "while i < n do s = s + a[i + 1]; i = i + 1 end "
     "io.write(string.format('%.9f %.0f', os.clock() - t0, s))",
     1.5, 0},
    {"arrays 1,000 x 1,000", 1000000, "element", R"(
        v s n 0
        v i n 0
        v j n 0
        v n n 1000
        v rounds n 1000
        v zero n 0
        v a
        v x
        v c
        v r
        v round n 1
        v fill n 2
        v read n 7
        o arrCreate a
        o arrClear r a
        o arrSet r a i i
        o ++ i i
        o < c i n
        o if_goto r c fill
        o = i zero
        o arrGet x a i
        o += s x
        o ++ i i
        o < c i n
        o if_goto r c read
        o = i zero
        o ++ j j
        o < c j rounds
        o if_goto r c round
     )",
     "local s, j = 0, 0 local t0 = os.clock() "
     "while j < 1000 do local a, i = {}, 0 "
     "while i < 1000 do a[i + 1] = i; i = i + 1 end i = 0 "
     "while i < 1000 do s = s + a[i + 1]; i = i + 1 end j = j + 1 end "
     "io.write(string.format('%.9f %.0f', os.clock() - t0, s))",
     1.5, 0},
    {"dicts (number keys)", 1000000, "element", R"(
        v s n 0
        v i n 0
        v n n 1000000
        v zero n 0
        v d
        v x
        v c
        v r
        v fill n 1
        v read n 6
        o dictCreate d
        o dictSet r d i i
        o ++ i i
        o < c i n
        o if_goto r c fill
        o = i zero
        o dictGet x d i
        o += s x
        o ++ i i
        o < c i n
        o if_goto r c read
     )",
     "local s, i, n, d = 0, 0, 1000000, {} local t0 = os.clock() "
     "while i < n do d[i] = i; i = i + 1 end i = 0 "
     "while i < n do s = s + d[i]; i = i + 1 end "
     "io.write(string.format('%.9f %.0f', os.clock() - t0, s))",
     2.0, 0},
    {"dicts (text keys)", 300000, "element", R"(
        v s n 0
        v i n 0
        v n n 300000
        v zero n 0
        v k s "k"
        v key
        v d
        v x
        v c
        v r
        v fill n 1
        v read n 7
        o dictCreate d
        o + key k i
        o dictSet r d key i
        o ++ i i
        o < c i n
        o if_goto r c fill
        o = i zero
        o + key k i
        o dictGet x d key
        o += s x
        o ++ i i
        o < c i n
        o if_goto r c read
     )",
     "local s, i, n, d = 0, 0, 300000, {} local t0 = os.clock() "
     "while i < n do d['k' .. i] = i; i = i + 1 end i = 0 "
     "while i < n do s = s + d['k' .. i]; i = i + 1 end "
     "io.write(string.format('%.9f %.0f', os.clock() - t0, s))",
     2.0, 0},
    {"call (exec)", 300000, "call", R"(
        v s n 0
        v i n 0
        v n n 300000
        v f
        v url s "bench/f.qns"
        v p
        v rt
        v x
        v c
        v r
        v back n 3
        o func f url
        o bufCreate p
        o bufCreate rt
        o bufClear r p
        o bufWriteDouble r p i
        o exec r f p rt
        o bufReadDouble x rt
        o += s x
        o ++ i i
        o < c i n
        o if_goto r c back
     )",
     kLuaCall, 3.0, 50},
    {"call (by name)", 300000, "call", R"(
        v s n 0
        v i n 0
        v n n 300000
        v f
        v url s "bench/f.qns"
        v rt
        v x
        v c
        v r
        v q
        v back n 2
        o func f url
        o bufCreate rt
        o f q i
        o out q f rt
        o bufReadDouble x rt
        o += s x
        o ++ i i
        o < c i n
        o if_goto r c back
     )",
     kLuaCall, 3.0, 50},
};

// The function of the call workload: its number plus one.
const char* const kCallee = R"(
    v r
    v in
    v x
    v out
    o in in
    o bufReadDouble x in
    o ++ x x
    o bufCreate out
    o bufWriteDouble r out x
    o return r out
)";

double cpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
}

double midCodeSeconds(BenchFrame& frame, const std::string& url, double& sum) {
    qn::QNScript script(&frame);
    script.setUrl(url);
    if (!script.loadMidCode()) {
        std::fprintf(stderr, "%s did not load\n", url.c_str());
        std::exit(1);
    }
    const double start = cpuSeconds();
    while (script.run(0)) {
    }
    const double seconds = cpuSeconds() - start;
    qn::QNVar* s = script.getVar("s");
    sum = s ? s->toNumber() : 0;
    return seconds;
}

// Negative when lua5.4 is missing.
double luaSeconds(const std::string& file, double& sum) {
    const std::string command = "lua5.4 " + file;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return -1;
    double seconds = -1;
    if (std::fscanf(pipe, "%lf %lf", &seconds, &sum) != 2) seconds = -1;
    if (pclose(pipe) != 0) return -1;
    return seconds;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// A value in memory loaded, incremented and stored back, each time after
// the last store: what the loop's `++ i i` and `+= s i` each are at the
// least, since every variable lives in memory and holds a double (a loop of
// them cannot go faster). Lua's loop adds integers, whose store and load
// the processor may pass on without the round trip: the second figure.
template <class T>
double roundTripNs() {
    volatile T x = 0;
    constexpr long kTimes = 100000000;
    const double start = cpuSeconds();
    for (long k = 0; k < kTimes; ++k) x = x + 1;
    return (cpuSeconds() - start) * 1e9 / kTimes;
}

}  // namespace

int main() {
    // A folder of this run's own: two runs side by side must not share files.
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("qn_bench_interp-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir / "bench");
    engine::FileUtils::getInstance().setSearchPaths({dir.string()});
    std::ofstream(dir / "bench" / "f.qns.xml") << qntest::assemble(kCallee);

    // The Lua processes inherit it.
    const int cpu = stayOnThisProcessor();

    BenchFrame frame;
    // QN_BENCH_ONLY=name runs one workload and QN_BENCH_ROUNDS=k sets the
    // rounds (for a profiler).
    const char* only = std::getenv("QN_BENCH_ONLY");
    const char* rounds = std::getenv("QN_BENCH_ROUNDS");
    const int kRounds = rounds && std::atoi(rounds) > 0 ? std::atoi(rounds) : kDefaultRounds;
    std::printf("interpreter vs lua5.4: median of %d interleaved rounds, processor time, both on processor %d\n",
                kRounds, cpu);
    int n = 0;
    for (const Workload& w : kWorkloads) {
        if (only && std::string(w.name).find(only) != 0) {
            ++n;
            continue;
        }
        const std::string url = "bench/w" + std::to_string(n) + ".qns";
        const std::string luaFile = (dir / ("w" + std::to_string(n) + ".lua")).string();
        ++n;
        std::ofstream(dir / (url + ".xml")) << qntest::assemble(w.listing);
        std::ofstream(luaFile) << w.lua;
        qn::QNXmlMgr::getSingleton().clear();
        std::vector<double> ours, luas, ratios;
        double ourSum = 0, luaSum = 0;
        for (int k = 0; k < kRounds; ++k) {
            const double a = midCodeSeconds(frame, url, ourSum);
            const double b = luaSeconds(luaFile, luaSum);
            ours.push_back(a);
            if (b > 0) {
                luas.push_back(b);
                ratios.push_back(a / b);
            }
        }
        const double ourNs = median(ours) * 1e9 / w.count;
        std::printf("  %-20s %8.1f ns/%s", w.name, ourNs, w.unit);
        if (ratios.empty()) {
            std::printf(", lua5.4 not available");
        } else {
            const double ratio = median(ratios);
            std::printf(" vs lua %6.1f ns: %5.2fx Lua's time", median(luas) * 1e9 / w.count, ratio);
            if (w.target > 0)
                std::printf(" (target <= %.1fx: %s)", w.target, ratio <= w.target ? "holds" : "MISSED");
        }
        if (w.nsTarget > 0)
            std::printf(" (target <= %.0f ns: %s)", w.nsTarget, ourNs <= w.nsTarget ? "holds" : "MISSED");
        std::printf("\n");
        if (ourSum != luaSum && !ratios.empty() && std::string(w.name) != "texts")
            std::printf("    sums differ: %.0f vs %.0f\n", ourSum, luaSum);
    }
    if (!only || std::string("loop").find(only) == 0)
        std::printf("  (a number's load, add and store in a row alone: %.2f ns on this processor; an integer's: %.2f ns)\n",
                    roundTripNs<double>(), roundTripNs<int64_t>());
    std::filesystem::remove_all(dir);
    return 0;
}
