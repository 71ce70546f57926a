/*
 * Checks that work posted from other threads is held until the scheduler's next update and then
 * runs on the updating thread, ahead of the timers. Posts made while posts are being run wait for
 * a later update, and clear leaves them queued.
 */
#include "engine/base/Scheduler.h"

#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

using namespace engine;

namespace {

TEST(SchedulerTest, FunctionsPostedFromOtherThreadsRunOnTheMainThreadBeforeTheTimers) {
    Scheduler scheduler;
    const auto mainThread = std::this_thread::get_id();
    std::vector<std::string> calls;
    std::vector<int> ran;
    // Registered before any post, so the expected order cannot come from the order of
    // registration.
    scheduler.scheduleGlobal([&](float) { calls.push_back("timer"); }, "tick", 0);

    constexpr int kThreads = 4, kEach = 100;
    std::vector<std::thread> posters;
    for (int t = 0; t < kThreads; ++t) {
        posters.emplace_back([&, t] {
            for (int k = 0; k < kEach; ++k) {
                // The value packs thread and position: thread 2's post 37 is 237, unpacked below
                // as 237 / 100 and 237 % 100. The vectors need no lock because these functions run
                // inside update.
                scheduler.performInMainThread([&, value = t * kEach + k] {
                    EXPECT_EQ(std::this_thread::get_id(), mainThread);
                    if (calls.empty()) calls.push_back("posted");
                    ran.push_back(value);
                });
            }
        });
    }
    // Joining first makes the count exact: all 400 posts are queued before the update.
    for (auto& p : posters) p.join();
    EXPECT_TRUE(ran.empty()) << "nothing runs before an update";

    scheduler.update(0.1f);
    ASSERT_EQ(ran.size(), static_cast<std::size_t>(kThreads * kEach));
    EXPECT_EQ(calls, (std::vector<std::string>{"posted", "timer"}));
    // Each thread's functions run in the order that thread posted them.
    std::vector<int> last(kThreads, -1);
    for (int value : ran) {
        EXPECT_GT(value % kEach, last[value / kEach]);
        last[value / kEach] = value % kEach;
    }
}

TEST(SchedulerTest, APostFromAPostedFunctionWaitsForTheNextUpdateAndClearKeepsPosts) {
    Scheduler scheduler;
    std::vector<std::string> ran;
    scheduler.performInMainThread([&] {
        ran.push_back("first");
        scheduler.performInMainThread([&] { ran.push_back("second"); });
    });
    scheduler.update(0);
    EXPECT_EQ(ran, std::vector<std::string>{"first"});
    // Posts carry another thread's work (a completed HTTP request, say), not a
    // schedule that a reset should end.
    scheduler.clear();
    scheduler.update(0);
    EXPECT_EQ(ran, (std::vector<std::string>{"first", "second"}));
    // A third update proves that posts run once.
    scheduler.update(0);
    EXPECT_EQ(ran.size(), 2u);
}

}  // namespace
