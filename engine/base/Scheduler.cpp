/*
 * Runs the work of a frame in update: first the functions posted for the main thread, then the
 * node updates by priority, then the timers. Removing an entry only sets its removed flag, which
 * the loops check on their copied pointers; sweep erases the flagged entries at the end of the
 * frame. Only the posted functions are guarded by a lock, so everything else belongs on the main
 * thread.
 */
#include "engine/base/Scheduler.h"

#include <algorithm>

#include "engine/base/SameNode.h"

namespace engine {

Scheduler::UpdateEntry* Scheduler::findUpdate(const Node& target) const {
    for (const auto& e : updates)
        if (!e->removed && sameNode(e->target, target)) return e.get();
    return nullptr;
}

// A null target looks for a global timer, otherwise the timer must belong to that node. The same
// key can therefore stand once globally and once per node without clashing.
Scheduler::Timer* Scheduler::findTimer(const std::string& key, const Node* target) const {
    for (const auto& t : timers) {
        if (t->removed || t->key != key) continue;
        if (target ? (!t->global && sameNode(t->target, *target)) : t->global) return t.get();
    }
    return nullptr;
}

void Scheduler::scheduleUpdate(const NodePtr& target, int priority, bool paused) {
    // A second call for a scheduled node is ignored, new priority and paused state included.
    if (!target || findUpdate(*target)) return;
    auto entry = std::make_shared<UpdateEntry>();
    entry->target = target;
    entry->priority = priority;
    entry->paused = paused;
    // Stable by priority: after every entry of the same or a lower priority.
    auto at = std::find_if(updates.begin(), updates.end(),
                           [&](const auto& e) { return e->priority > priority; });
    // With priorities 0, 0, 5 in the list, a new 0 goes in at index 2, behind its equals and
    // before the 5.
    updates.insert(at, std::move(entry));
}

void Scheduler::unscheduleUpdate(const Node& target) {
    if (UpdateEntry* e = findUpdate(target)) e->removed = true;
}

bool Scheduler::isUpdateScheduled(const Node& target) const { return findUpdate(target) != nullptr; }

void Scheduler::schedule(Callback callback, const NodePtr& target, const std::string& key, float interval,
                         unsigned repeat, float delay, bool paused) {
    if (!target || !callback) return;
    // The old timer stays in the list, flagged, until the next sweep; findTimer passes over it.
    // The replacement starts from zero elapsed time and joins the end of the list.
    if (Timer* old = findTimer(key, target.get())) old->removed = true;
    auto timer = std::make_shared<Timer>();
    timer->target = target;
    timer->key = key;
    timer->callback = std::move(callback);
    // A negative interval becomes 0, which fires every frame; a negative delay likewise counts as
    // none.
    timer->interval = std::max(0.0f, interval);
    timer->repeat = repeat;
    timer->delay = std::max(0.0f, delay);
    timer->paused = paused;
    timers.push_back(std::move(timer));
}

void Scheduler::scheduleGlobal(Callback callback, const std::string& key, float interval) {
    if (!callback) return;
    if (Timer* old = findTimer(key, nullptr)) old->removed = true;
    auto timer = std::make_shared<Timer>();
    timer->global = true;
    timer->key = key;
    timer->callback = std::move(callback);
    timer->interval = std::max(0.0f, interval);
    timers.push_back(std::move(timer));
}

void Scheduler::unschedule(const std::string& key, const Node& target) {
    if (Timer* t = findTimer(key, &target)) t->removed = true;
}

void Scheduler::unscheduleGlobal(const std::string& key) {
    if (Timer* t = findTimer(key, nullptr)) t->removed = true;
}

bool Scheduler::isScheduled(const std::string& key, const Node& target) const {
    return findTimer(key, &target) != nullptr;
}

void Scheduler::unscheduleAllForTarget(const Node& target) {
    for (auto& e : updates)
        if (sameNode(e->target, target)) e->removed = true;
    for (auto& t : timers)
        if (!t->global && sameNode(t->target, target)) t->removed = true;
}

// Affects the entries that exist now; one scheduled later follows its own paused argument. A
// paused timer keeps its elapsed time and goes on from there when resumed.
void Scheduler::pauseTarget(const Node& target) {
    for (auto& e : updates)
        if (sameNode(e->target, target)) e->paused = true;
    for (auto& t : timers)
        if (!t->global && sameNode(t->target, target)) t->paused = true;
}

void Scheduler::resumeTarget(const Node& target) {
    for (auto& e : updates)
        if (sameNode(e->target, target)) e->paused = false;
    for (auto& t : timers)
        if (!t->global && sameNode(t->target, target)) t->paused = false;
}

void Scheduler::performInMainThread(std::function<void()> function) {
    if (!function) return;
    std::lock_guard<std::mutex> guard(mainThreadLock);
    mainThreadFunctions.push_back(std::move(function));
}

void Scheduler::update(float dt) {
    // Posted functions run outside the lock, so they may post again (for the
    // next frame), and before the lists are copied, so what they schedule
    // runs in this frame.
    std::vector<std::function<void()>> posted;
    {
        std::lock_guard<std::mutex> guard(mainThreadLock);
        // The swap empties the shared list under a short lock, so other threads can post while
        // these functions run.
        posted.swap(mainThreadFunctions);
    }
    for (auto& function : posted) function();
    // Only the entries present at the start of the frame run, from a copy of
    // the lists: callbacks may add (anywhere, by priority) or remove entries.
    updating = true;
    const std::vector<std::shared_ptr<UpdateEntry>> updateNow = updates;
    for (const auto& e : updateNow) {
        if (e->removed) continue;
        // Gone nodes are dropped even while paused: a node taken off the
        // stage without clean-up and then released leaves its entries here.
        NodePtr target = e->target.lock();
        if (!target) {
            e->removed = true;
            continue;
        }
        if (e->paused) continue;
        target->update(dt);
    }
    // Copied after the updates have run, so a timer they schedule already counts this frame's dt.
    const std::vector<std::shared_ptr<Timer>> timersNow = timers;
    for (const auto& t : timersNow) {
        if (t->removed) continue;
        NodePtr target;
        if (!t->global) {
            target = t->target.lock();
            if (!target) {
                t->removed = true;
                continue;
            }
        }
        if (t->paused) continue;
        t->elapsed += dt;
        // The delay replaces the interval for the first call only. With delay 1, interval 0.5 and
        // frames of 0.25, the timer fires on the 4th frame and then on every 2nd.
        float due = t->fired == 0 && t->delay > 0 ? t->delay : t->interval;
        if (t->elapsed < due) continue;
        float passed = t->elapsed;
        // Time beyond the due point is not carried over, and a timer fires at most once a frame.
        // With interval 0.1 and frames of 0.0625 it fires every 2nd frame and passes 0.125.
        t->elapsed = 0;
        ++t->fired;
        // With repeat 2 the third call makes fired 3, which ends the timer. The flag is set before
        // the callback, so isScheduled is already false inside it and the key can be scheduled
        // anew.
        if (t->repeat != kRepeatForever && t->fired > t->repeat) t->removed = true;
        Callback callback = t->callback;
        callback(passed);
    }
    updating = false;
    sweep();
}

void Scheduler::sweep() {
    updates.erase(std::remove_if(updates.begin(), updates.end(), [](const auto& e) { return e->removed; }),
                  updates.end());
    timers.erase(std::remove_if(timers.begin(), timers.end(), [](const auto& t) { return t->removed; }),
                 timers.end());
}

void Scheduler::clear() {
    for (auto& e : updates) e->removed = true;
    for (auto& t : timers) t->removed = true;
    // During a frame the flags are enough to stop the remaining calls, and the sweep that closes
    // update erases the entries.
    if (!updating) sweep();
}

}  // namespace engine
