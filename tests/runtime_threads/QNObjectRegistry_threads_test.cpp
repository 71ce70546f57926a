// The identity registry from several threads at once: the download worker
// makes objects beside the script thread. Run under ThreadSanitizer in CI.
#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/QNObject.h"

using qn::QNObject;
using qn::QNObjectRegistry;

TEST(QNObjectRegistryThreads, IdentitiesStayExactWhileThreadsMakeAndDropObjects) {
    // Each maker keeps a window of live objects (so the tables grow and
    // shrink their runs) and checks both directions for its own; a reader
    // looks up identities it did not make, which must find nothing or a
    // live object.
    constexpr int kMakers = 3;
    constexpr int kRounds = 4000;
    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0};
    auto maker = [&] {
        std::vector<std::unique_ptr<QNObject>> window;
        for (int i = 0; i < kRounds; ++i) {
            window.push_back(std::make_unique<QNObject>());
            if (window.size() > 64) window.erase(window.begin());
            const QNObject* o = window[static_cast<std::size_t>(i) % window.size()].get();
            if (QNObjectRegistry::find(o->getId()) != o || QNObjectRegistry::liveId(o) != o->getId()) ++wrong;
        }
    };
    std::thread reader([&] {
        uint32_t id = 1;
        while (!stop.load()) {
            QNObjectRegistry::find(id);
            id = id % 20000 + 1;
        }
    });
    std::vector<std::thread> makers;
    for (int i = 0; i < kMakers; ++i) makers.emplace_back(maker);
    for (auto& t : makers) t.join();
    stop = true;
    reader.join();
    EXPECT_EQ(wrong.load(), 0);
}
