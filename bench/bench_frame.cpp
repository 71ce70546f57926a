// One frame of the scheduler with 1,000 live processes, each polling its empty
// queue with pRecv in a loop:
//  1. idle: nothing is sent, every process ends its turn at its first pRecv;
//  2. messages: one more process sends a 16-byte message to each of them every
//     frame (a script function does the 1,000 sends inside one exec, since a
//     process gets 1,000 orders a frame), and each poller takes its message
//     before its queue runs empty again.
// The figure is the time of one QNGameFrame::update, in microseconds.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "app/QNLibraries.h"
#include "bench/BenchFrame.h"
#include "bench/BenchGame.h"
#include "frame/QNGameFrame.h"
#include "frame/QNProcess.h"
#include "runtime/QNBuf.h"
#include "runtime/QNScript.h"

namespace {

constexpr int kProcesses = 1000;

// Calls sendAll once a frame: the pRecv on its own (empty) queue ends its turn.
const char* const kSender = R"(
v r
v f
v url s "bench/sendAll.qns"
v p
v b
v got
v from
v loop n 3
o func f url
o bufGetScriptData p
o bufCreate b
o exec r f p
o pRecv got from b
o goto r loop
)";

// Sends one message to every process whose handle is in its input.
const char* const kSendAll = R"(
v r
v in
v to
v msg
v i n 0
v n n 1000
v c
v x n 7
v loop n 4
o bufGetScriptData in
o bufCreate msg
o bufWriteDouble r msg x
o bufWriteDouble r msg x
o bufReadHandle to in
o pSend r to msg
o ++ i i
o < c i n
o if_goto r c loop
)";

// A game folder with the three scripts.
class GameDir : public BenchGame {
public:
    GameDir() : BenchGame("bench_frame") {
        write("bench/poll.qns", kBenchPoller);
        write("bench/send.qns", kSender);
        write("bench/sendAll.qns", kSendAll);
    }
};

// Microseconds per update of the last run: idle pollers, with messages.
double figures[2] = {-1, -1};

void runFrames(benchmark::State& state, bool withSender) {
    GameDir dir;
    BenchFrame frame;
    std::vector<qn::QNProcess*> pollers;
    qn::container::QNBuf handles;
    for (int i = 0; i < kProcesses; ++i) {
        pollers.push_back(frame.createProcess("bench/poll.qns", nullptr));
        handles.writeUint32(pollers.back()->getId());
    }
    if (withSender) frame.createProcess("bench/send.qns", &handles);
    frame.update(0);  // first turns: buffers made, the sender's function loaded
    frame.update(0);

    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) frame.update(0);
    const std::chrono::duration<double, std::micro> took = std::chrono::steady_clock::now() - start;
    figures[withSender ? 1 : 0] = took.count() / static_cast<double>(state.iterations());

    // Every message was taken in the frame after it was sent: only the last
    // frame's (16 bytes and the 8-byte record head) wait.
    frame.update(0);
    uint32_t left = 0;
    for (qn::QNProcess* p : pollers) left += p->queuedBytes();
    if (!frame.errors.empty() || left != (withSender ? 24u * kProcesses : 0u) ||
        frame.getProcesses().size() != kProcesses + (withSender ? 1u : 0u))
        state.SkipWithError(frame.errors.empty() ? "messages were lost" : frame.errors[0].c_str());
    state.counters["processes"] = kProcesses;
}

void BM_FramePolling(benchmark::State& state) { runFrames(state, false); }
void BM_FramePollingAndMessages(benchmark::State& state) { runFrames(state, true); }

}  // namespace

BENCHMARK(BM_FramePolling)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FramePollingAndMessages)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const char* const names[] = {"1,000 idle pollers", "with 1,000 messages a frame"};
    const double targets[] = {30, 500};
    for (int i = 0; i < 2; ++i) {
        if (figures[i] < 0) continue;
        std::printf("  %-28s %7.1f us per update (target <= %.0f us: %s)\n", names[i], figures[i], targets[i],
                    figures[i] <= targets[i] ? "holds" : "MISSED");
    }
    return 0;
}
