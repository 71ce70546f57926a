// The identity registry as objects are made, destroyed, retired to wait for
// reuse and revived: every step checked both ways (identity -> object and
// address -> identity) against a model.
#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/QNObject.h"

using qn::QNObject;
using qn::QNObjectRegistry;

namespace {

// An object its owner keeps for reuse, as a buffer library keeps its
// temporaries across a reset.
struct Reusable : QNObject {
    using QNObject::renewIdentity;
    using QNObject::retireIdentity;
};

struct Slot {
    std::unique_ptr<Reusable> object;
    bool waiting = false;
};

// Checks every slot and every identity handed out so far.
void expectMatchesModel(const std::vector<Slot>& slots, const std::map<uint32_t, const QNObject*>& given,
                        std::size_t baseCount) {
    std::size_t live = 0;
    for (const Slot& s : slots) {
        if (!s.object) continue;
        if (s.waiting) {
            EXPECT_EQ(s.object->getId(), 0u);
            EXPECT_EQ(QNObjectRegistry::liveId(s.object.get()), 0u);
        } else {
            ++live;
            ASSERT_NE(s.object->getId(), 0u);
            EXPECT_EQ(QNObjectRegistry::liveId(s.object.get()), s.object->getId());
        }
    }
    for (const auto& [id, object] : given) {
        bool current = false;
        for (const Slot& s : slots)
            if (s.object && !s.waiting && s.object->getId() == id) current = true;
        EXPECT_EQ(QNObjectRegistry::find(id), current ? object : nullptr) << "identity " << id;
    }
    EXPECT_EQ(QNObjectRegistry::liveCount(), baseCount + live);
}

}  // namespace

TEST(QNObjectRegistry, RetiredAndRevivedObjectsStayExactAgainstAModel) {
    // Many objects revived at once pass the registry's short list of
    // identities not yet entered in its tables; the seeds mix that with
    // objects destroyed while waiting or just revived.
    for (const unsigned seed : {1u, 2u, 3u, 4u, 5u, 6u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        const std::size_t baseCount = QNObjectRegistry::liveCount();
        std::vector<Slot> slots(24);
        std::map<uint32_t, const QNObject*> given;
        uint32_t highest = 0;
        auto note = [&](const Reusable& o) {
            EXPECT_GT(o.getId(), highest) << "identities are never reused";
            highest = o.getId();
            given[o.getId()] = &o;
        };
        for (int step = 0; step < 400; ++step) {
            Slot& s = slots[random() % slots.size()];
            const unsigned action = random() % 8;
            if (!s.object) {
                s.object = std::make_unique<Reusable>();
                s.waiting = false;
                note(*s.object);
            } else if (action == 0) {
                // Identities of a destroyed object must find nothing, and
                // the next object may take its address.
                s.object.reset();
            } else if (!s.waiting && action <= 4) {
                s.object->retireIdentity();
                s.waiting = true;
            } else if (s.waiting) {
                s.object->renewIdentity();
                s.waiting = false;
                note(*s.object);
            }
            expectMatchesModel(slots, given, baseCount);
            if (::testing::Test::HasFailure()) return;
        }
        // Revived all at once, then all destroyed: nothing is left behind.
        for (Slot& s : slots) {
            if (s.object && !s.waiting) {
                s.object->retireIdentity();
                s.waiting = true;
            }
        }
        for (Slot& s : slots) {
            if (s.object) {
                s.object->renewIdentity();
                s.waiting = false;
                note(*s.object);
            }
        }
        expectMatchesModel(slots, given, baseCount);
        slots.clear();
        EXPECT_EQ(QNObjectRegistry::liveCount(), baseCount);
        for (const auto& entry : given) EXPECT_EQ(QNObjectRegistry::find(entry.first), nullptr);
    }
}
