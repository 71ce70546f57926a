// The object store's lookups: it remembers the objects found or made last,
// and must forget them whenever one leaves or starts waiting.
#include "container/QNObjectStore.h"

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "runtime/QNBuf.h"

using qn::container::QNBuf;
using Store = qn::container::QNObjectStore<QNBuf>;

// The order a, b, c, b makes each lookup ask for a different object than the one before it, so
// repeating the last answer would fail. Later rounds start from what an earlier round left
// remembered.
TEST(QNObjectStoreTest, AlternatingLookupsFindEachObject) {
    Store store;
    QNBuf* a = store.create();
    QNBuf* b = store.create();
    QNBuf* c = store.create();
    // A live object the store did not make: find must answer null, not hand the pointer back.
    QNBuf foreign;
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(store.find(a), a);
        EXPECT_EQ(store.find(b), b);
        EXPECT_EQ(store.find(c), c);
        EXPECT_EQ(store.find(b), b);
        EXPECT_EQ(store.find(&foreign), nullptr);
        EXPECT_EQ(store.find(nullptr), nullptr);
    }
}

TEST(QNObjectStoreTest, RemovedAndWaitingObjectsAreNeverFoundFromMemory) {
    struct Case {
        const char* name;
        // A plain function pointer is enough: the lambdas capture nothing and get the store and
        // the object as arguments.
        void (*remove)(Store&, QNBuf* first);
    };
    const Case cases[] = {
        {"erase", [](Store& s, QNBuf* first) { EXPECT_TRUE(s.erase(first)); }},
        {"clear", [](Store& s, QNBuf*) { s.clear(); }},
        {"clearKeeping", [](Store& s, QNBuf*) { s.clearKeeping(4); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Store store;
        QNBuf* first = store.create();
        QNBuf* second = store.create();
        // Both remembered: the first as the older of the two.
        ASSERT_EQ(store.find(first), first);
        ASSERT_EQ(store.find(second), second);
        // After this, first and second serve only as addresses to look up; the test never reads
        // through them.
        c.remove(store, first);
        EXPECT_EQ(store.find(first), nullptr);
        // Compared as std::string, since == on two char pointers would compare addresses.
        if (std::string(c.name) != "erase") {
            EXPECT_EQ(store.find(second), nullptr);
        } else {
            EXPECT_EQ(store.find(second), second);
        }
    }
}

TEST(QNObjectStoreTest, ARevivedObjectIsFoundAndTheOthersStillWait) {
    Store store;
    QNBuf* a = store.create();
    QNBuf* b = store.create();
    store.clearKeeping(4);
    QNBuf* back = store.reviveOrCreate();
    EXPECT_EQ(store.find(back), back);
    EXPECT_EQ(store.size(), 1u);
    // The test does not fix which of the two comes back: if it is a, then b still waits.
    QNBuf* waiting = back == a ? b : a;
    EXPECT_EQ(store.find(waiting), nullptr);
    EXPECT_FALSE(store.contains(waiting));
}
