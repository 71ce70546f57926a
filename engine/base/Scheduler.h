#pragma once

#include <climits>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/scene/Node.h"

namespace engine {

// Per-frame updates and timers. A target is held weakly: an entry whose node
// is gone is skipped and dropped, never called. Entries added during a frame
// run from the next frame on; entries removed during a frame are not called
// again, not even later in the same frame. Other threads hand work to the
// main thread through performInMainThread.
class Scheduler {
public:
    using Callback = std::function<void(float dt)>;
    static constexpr unsigned kRepeatForever = UINT_MAX;

    // Calls target.update(dt) every frame; lower priorities first, then in
    // the order of scheduling. Scheduling again changes nothing.
    void scheduleUpdate(const NodePtr& target, int priority, bool paused);
    void unscheduleUpdate(const Node& target);
    bool isUpdateScheduled(const Node& target) const;

    // Calls the callback with the time since its last call: first after
    // `delay` (or `interval` when there is no delay), then every `interval`
    // seconds (0: every frame), 1 + `repeat` times in all. Scheduling the same
    // key for the same target again replaces the timer.
    void schedule(Callback callback, const NodePtr& target, const std::string& key, float interval,
                  unsigned repeat = kRepeatForever, float delay = 0, bool paused = false);
    // A timer of the program itself, tied to no node.
    void scheduleGlobal(Callback callback, const std::string& key, float interval);
    void unschedule(const std::string& key, const Node& target);
    void unscheduleGlobal(const std::string& key);
    bool isScheduled(const std::string& key, const Node& target) const;
    void unscheduleAllForTarget(const Node& target);

    void pauseTarget(const Node& target);
    void resumeTarget(const Node& target);

    // Runs the function on the main thread at the start of the next update,
    // in the order posted; callable from any thread.
    void performInMainThread(std::function<void()> function);

    void update(float dt);
    // Ends every update and timer; functions posted for the main thread stay,
    // since they carry other threads' work, not schedules.
    void clear();
    // Entries still registered (live or not yet swept); for tests.
    std::size_t entryCount() const { return updates.size() + timers.size(); }

private:
    struct UpdateEntry {
        NodeRef target;
        int priority = 0;
        bool paused = false;
        bool removed = false;
    };
    struct Timer {
        NodeRef target;
        bool global = false;
        std::string key;
        Callback callback;
        float interval = 0;
        unsigned repeat = kRepeatForever;
        float delay = 0;
        float elapsed = 0;
        unsigned fired = 0;
        bool paused = false;
        bool removed = false;
    };

    UpdateEntry* findUpdate(const Node& target) const;
    Timer* findTimer(const std::string& key, const Node* target) const;
    void sweep();

    std::vector<std::shared_ptr<UpdateEntry>> updates;
    std::vector<std::shared_ptr<Timer>> timers;
    bool updating = false;
    std::mutex mainThreadLock;  // guards mainThreadFunctions
    std::vector<std::function<void()>> mainThreadFunctions;
};

}  // namespace engine
