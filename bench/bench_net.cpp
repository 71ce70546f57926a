// Download throughput: a 256 MiB file from a local HTTP server on 127.0.0.1,
// fetched through QNDownFileMgr (queued, downloaded by its worker thread) and
// by the curl command line writing the same file, in the same run from the
// same server. The two sides alternate, several times each; the best time of
// each counts. Prints both throughputs and their ratio.
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "net/QNDownFileMgr.h"
#include "support/LocalHttpServer.h"

extern char** environ;

namespace {

constexpr uint64_t kSize = 256ull << 20;
constexpr int kRepeats = 7;

using Clock = std::chrono::steady_clock;

bool sizeIs(const std::string& path, uint64_t size) {
    std::error_code ec;
    return std::filesystem::file_size(path, ec) == size && !ec;
}

// One download through the manager, from queueing to the worker's verdict.
double viaManager(const std::string& url, const std::string& path) {
    qn::QNDownFileMgr& mgr = qn::QNDownFileMgr::getSingleton();
    const auto start = Clock::now();
    mgr.add(url.c_str(), path.c_str());
    while (mgr.isBusy()) std::this_thread::sleep_for(std::chrono::microseconds(200));
    const std::chrono::duration<double> took = Clock::now() - start;
    if (mgr.getPercent() != 1 || !sizeIs(path, kSize)) {
        std::fprintf(stderr, "QNDownFileMgr: download failed\n");
        std::exit(1);
    }
    return took.count();
}

double viaCurl(const std::string& url, const std::string& path) {
    const char* argv[] = {"curl", "--silent", "--show-error", "--fail", "--output", path.c_str(), url.c_str(), nullptr};
    const auto start = Clock::now();
    pid_t pid;
    int status = 0;
    if (posix_spawnp(&pid, "curl", nullptr, nullptr, const_cast<char**>(argv), environ) != 0 ||
        waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0 || !sizeIs(path, kSize)) {
        std::fprintf(stderr, "curl: download failed\n");
        std::exit(1);
    }
    const std::chrono::duration<double> took = Clock::now() - start;
    return took.count();
}

// Files go to memory where the system offers it, so that the disk's write-back
// throttling, the same for both sides, does not hide their difference.
std::filesystem::path benchDir() {
    std::error_code ec;
    if (std::filesystem::is_directory("/dev/shm", ec) && std::filesystem::space("/dev/shm", ec).available > 3 * kSize)
        return "/dev/shm";
    return std::filesystem::temp_directory_path();
}

}  // namespace

int main() {
    qntest::LocalHttpServer server;
    qntest::LocalHttpServer::Route file;
    file.generatedSize = kSize;
    server.route("/big.bin", file);
    const std::string url = server.url("/big.bin");

    const auto dir = benchDir() / ("bench_net." + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string mgrPath = (dir / "mgr.bin").string();
    const std::string curlPath = (dir / "curl.bin").string();

    double mgrBest = 1e300, curlBest = 1e300;
    for (int i = 0; i < kRepeats; ++i) {
        mgrBest = std::min(mgrBest, viaManager(url, mgrPath));
        curlBest = std::min(curlBest, viaCurl(url, curlPath));
    }
    std::filesystem::remove_all(dir);

    const double mib = static_cast<double>(kSize) / (1 << 20);
    std::printf("download 256 MiB from 127.0.0.1: QNDownFileMgr %.1f ms (%.0f MiB/s), curl %.1f ms (%.0f MiB/s)\n",
                mgrBest * 1e3, mib / mgrBest, curlBest * 1e3, mib / curlBest);
    std::printf("ratio throughput (QNDownFileMgr / curl): %.2f\n", curlBest / mgrBest);
    return 0;
}
