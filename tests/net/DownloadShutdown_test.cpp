// qnrun ends at once while a download stalls: the transfer is abandoned and
// its temporary file removed.

#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "support/LocalHttpServer.h"
#include "support/MidCode.h"
#include "support/QnrunPath.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

TEST(DownloadShutdownTest, QnrunQuitsWhileADownloadDrips) {
    const char* qnrun = qntest::qnrunPath();
    if (!qnrun) GTEST_SKIP() << "QNRUN is not set";
    qntest::LocalHttpServer server;
    qntest::LocalHttpServer::Route drip;
    drip.generatedSize = 10000;  // a byte every 100 ms: over fifteen minutes
    drip.drip = std::chrono::milliseconds(100);
    server.route("/drip", drip);
    qntest::TempDir dir;
    const std::string target = dir.path() + "/out/file.bin";
    dir.writeFile("out/file.bin", "the old file");
    dir.writeFile("game/script/gameFrame/onInit.qns.xml",
                  qntest::assemble("v r\nv u s \"" + server.url("/drip") + "\"\nv p s \"" + target +
                                                   "\"\no createStage r\no down r u p\n"));

    // Half a second of real frames, time for the transfer to be under way.
    const std::string command = std::string("timeout 60 '") + qnrun + "' --frames 30 --writable '" + dir.path() +
                                "/w' '" + dir.path() + "/game' >/dev/null 2>&1";
    auto start = std::chrono::steady_clock::now();
    int raw = std::system(command.c_str());
    auto took = std::chrono::steady_clock::now() - start;
    ASSERT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), 0);
    EXPECT_LT(took, std::chrono::seconds(10));
    EXPECT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(dir.readFile("out/file.bin"), "the old file");
    std::size_t entries = 0;
    for (const auto& e : fs::directory_iterator(dir.path() + "/out")) entries += e.path().filename() == "file.bin" ? 1 : 100;
    EXPECT_EQ(entries, 1u);  // no temporary file left beside it
}
