#pragma once

#include <functional>

#include "engine/actions/Action.h"

namespace engine {

// Calls a function once, without taking time. The function must not keep
// the node itself; capture a NodeRef when it needs one.
class CallFunc : public Action {
public:
    static std::shared_ptr<CallFunc> create(std::function<void()> fn) {
        return std::shared_ptr<CallFunc>(new CallFunc(std::move(fn)));
    }
    void update(Node& target, float t) override;

protected:
    explicit CallFunc(std::function<void()> fn) : Action(0), fn(std::move(fn)) {}
    void onStart(Node&) override { called = false; }

private:
    std::function<void()> fn;
    bool called = false;
};

}  // namespace engine
