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

namespace {
// An object its owner keeps for reuse (a buffer library's temporaries).
struct Reusable : QNObject {
    using QNObject::renewIdentity;
    using QNObject::retireIdentity;
};
}  // namespace

TEST(QNObjectRegistryThreads, RetiredAndRevivedObjectsStayExactWhileOthersLookUp) {
    // Each thread retires and revives its own objects (more of them at once
    // than the registry keeps apart from its tables) and checks them; a
    // reader looks up identities and addresses it does not own.
    constexpr int kThreads = 3;
    constexpr int kRounds = 3000;
    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0};
    std::vector<std::unique_ptr<Reusable>> shared;
    for (int i = 0; i < 12; ++i) shared.push_back(std::make_unique<Reusable>());
    auto owner = [&] {
        std::vector<std::unique_ptr<Reusable>> mine;
        for (int i = 0; i < 12; ++i) mine.push_back(std::make_unique<Reusable>());
        for (int round = 0; round < kRounds; ++round) {
            Reusable& o = *mine[static_cast<std::size_t>(round) % mine.size()];
            const uint32_t old = o.getId();
            o.retireIdentity();
            if (QNObjectRegistry::find(old) != nullptr || QNObjectRegistry::liveId(&o) != 0) ++wrong;
            o.renewIdentity();
            if (QNObjectRegistry::find(o.getId()) != &o || QNObjectRegistry::liveId(&o) != o.getId()) ++wrong;
            if (round % 100 == 0) mine[static_cast<std::size_t>(round / 100) % mine.size()] = std::make_unique<Reusable>();
        }
    };
    std::thread reader([&] {
        uint32_t id = 1;
        while (!stop.load()) {
            QNObjectRegistry::find(id);
            for (const auto& o : shared) QNObjectRegistry::liveId(o.get());
            id = id % 40000 + 1;
        }
    });
    std::vector<std::thread> owners;
    for (int i = 0; i < kThreads; ++i) owners.emplace_back(owner);
    for (auto& t : owners) t.join();
    stop = true;
    reader.join();
    EXPECT_EQ(wrong.load(), 0);
}
