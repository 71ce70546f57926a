#include "container/QNElement.h"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "container/QNArr.h"
#include "container/QNDict.h"
#include "runtime/QNVar.h"

using qn::QNObject;
using qn::QNVar;
using qn::container::QNArr;
using qn::container::QNDict;
using qn::container::QNEntry;

namespace {

// One place an element can live, reached through its container's API.
struct Place {
    const char* name;
    std::function<void(double)> setNumber;
    std::function<void(const std::string&)> setText;
    std::function<void(QNObject*)> setHandle;
    std::function<const QNEntry*()> find;
    std::function<QNVar*()> get;
    std::function<void()> remove;
};

template <class Container, class Key>
Place placeIn(const char* name, Container& c, Key key) {
    return {name,
            [&c, key](double x) { c.set(key, x); },
            [&c, key](const std::string& t) { c.set(key, t); },
            [&c, key](QNObject* h) { c.set(key, h); },
            [&c, key] { return c.find(key); },
            [&c, key] { return c.get(key); },
            [&c, key] { c.remove(key); }};
}

// A number element held in place behaves as the number variable it used to
// be, in every place a container keeps one; once something asks for its
// variable it keeps that one, so a reference to it sees every later set
// until the element is removed.
TEST(QNElement, ANumberHeldInPlaceActsAsItsVariableAndKeepsItOnceAskedFor) {
    QNArr arr;
    for (int i = 0; i < 3; ++i) arr.push(double(i));
    QNDict dict;
    dict.set(0u, 0.0);
    QNArr other;
    const std::vector<Place> places = {
        placeIn("array, appended index", arr, 3u),
        placeIn("array, index past a gap", arr, 10u),
        placeIn("array, name", arr, std::string("hp")),
        placeIn("dictionary, dense key", dict, 1u),
        placeIn("dictionary, sparse key", dict, 1000u),
        placeIn("dictionary, text key", dict, std::string("hp")),
    };
    for (const Place& p : places) {
        SCOPED_TRACE(p.name);
        QNVar model(5.0);
        p.setNumber(5.0);
        p.setText("12abc");
        model.setValue("12abc");
        p.setHandle(&other);  // a handle goes only into a handle element
        model.setValue(&other);
        const QNEntry* e = p.find();
        ASSERT_TRUE(e && e->holdsNumber());
        EXPECT_EQ(e->number(), model.toNumber());
        EXPECT_EQ(qn::container::element::textOf(*e), model.toString());
        EXPECT_THROW(qn::container::element::handleOf(*e), qn::QNScriptError);

        QNVar* v = p.get();
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->getType(), QNVar::kNumber);
        EXPECT_EQ(v->toString(), "12");
        QNVar ref;
        ref.ref(*v, false);
        p.setNumber(7.0);
        EXPECT_EQ(ref.toNumber(), 7);
        ref.setValue(9.0);
        EXPECT_EQ(p.get(), v);
        EXPECT_EQ(p.find()->var(), v);
        QNVar out;
        qn::container::element::copyOut(*p.find(), &out);
        EXPECT_EQ(out.getType(), QNVar::kNumber);
        EXPECT_EQ(out.toNumber(), 9);

        p.remove();
        EXPECT_EQ(p.find(), nullptr);
        EXPECT_EQ(ref.getType(), QNVar::kNone);  // the reference was detached
    }
}

}  // namespace
