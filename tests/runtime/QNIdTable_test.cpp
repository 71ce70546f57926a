// The flat identity table against a std::map under random sets and erases.
#include <cstdint>
#include <map>
#include <random>

#include <gtest/gtest.h>

#include "runtime/QNIdTable.h"

using qn::QNIdTable;

namespace {

// Every key the test may have used, present or not.
void expectSame(const QNIdTable& table, const std::map<uint64_t, uint64_t>& model, uint64_t keyRange,
                uint64_t stride) {
    ASSERT_EQ(table.size(), model.size());
    for (uint64_t k = stride; k <= keyRange * stride; k += stride) {
        uint64_t value = 0;
        auto it = model.find(k);
        ASSERT_EQ(table.find(k, value), it != model.end()) << "key " << k;
        if (it != model.end()) {
            EXPECT_EQ(value, it->second) << "key " << k;
        }
    }
}

}  // namespace

TEST(QNIdTable, AgreesWithAMapUnderRandomChanges) {
    // Few keys in a small range: long probe runs that wrap around the end,
    // where a wrong backward shift on erase loses or hides an entry. The large
    // ranges spread keys like addresses and sequential identities do.
    struct Case {
        uint64_t keyRange;
        uint64_t stride;
        int steps;
    };
    const Case cases[] = {{40, 1, 20000}, {300, 1, 20000}, {5000, 1, 40000}, {2000, 4096, 40000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keyRange);
        std::mt19937_64 random(c.keyRange);
        QNIdTable table;
        std::map<uint64_t, uint64_t> model;
        for (int step = 0; step < c.steps; ++step) {
            const uint64_t k = (random() % c.keyRange + 1) * c.stride;
            const unsigned op = random() % 6;
            if (op < 2) {
                EXPECT_EQ(table.erase(k), model.erase(k) == 1);
            } else if (op == 2) {
                // Only a present key changes; an absent one stays absent.
                const uint64_t v = random();
                const bool present = model.count(k) == 1;
                EXPECT_EQ(table.update(k, v), present);
                if (present) model[k] = v;
            } else {
                const uint64_t v = random();
                table.set(k, v);
                model[k] = v;
            }
        }
        expectSame(table, model, c.keyRange, c.stride);
        for (auto& entry : model) EXPECT_TRUE(table.erase(entry.first));
        EXPECT_EQ(table.size(), 0u);
        uint64_t value = 0;
        EXPECT_FALSE(table.find(c.stride, value));
    }
}

TEST(QNIdTable, ZeroIsNeverAKey) {
    QNIdTable table;
    uint64_t value = 0;
    EXPECT_FALSE(table.find(0, value));
    EXPECT_FALSE(table.erase(0));
    table.set(7, 1);
    EXPECT_FALSE(table.find(0, value));
    EXPECT_FALSE(table.erase(0));
    EXPECT_TRUE(table.find(7, value));
    EXPECT_EQ(value, 1u);
}
