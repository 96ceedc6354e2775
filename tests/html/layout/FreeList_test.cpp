// The item list: one item is kept in place and more in an array of their
// own, so the steps that cross between the two (the second item added, the
// list shrinking back to one) must keep every item and its order.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "html/layout/FreeList.h"

namespace {

struct Counted {
    explicit Counted(int AValue, int* ALive) : value(AValue), live(ALive) { ++*live; }
    ~Counted() { --*live; }
    int value;
    int* live;
};

std::string Order(const TFreeList<Counted>& List) {
    std::string out;
    for (int i = 0; i < List.Count(); ++i) out += std::to_string(List.Items(i)->value);
    return out;
}

TEST(FreeListTest, InsertAndRemoveAcrossOneAndMany) {
    int live = 0;
    {
        TFreeList<Counted> list;
        EXPECT_TRUE(list.Empty());
        EXPECT_EQ(list.First(), nullptr);
        EXPECT_EQ(list.Last(), nullptr);
        list.Add(std::make_unique<Counted>(1, &live));
        EXPECT_EQ(Order(list), "1");
        list.Insert(0, new Counted(0, &live));  // one to many, before the held item
        EXPECT_EQ(Order(list), "01");
        for (int v = 2; v <= 5; ++v) list.Add(new Counted(v, &live));  // the array grows twice
        EXPECT_EQ(Order(list), "012345");
        list.Insert(3, new Counted(9, &live));
        EXPECT_EQ(Order(list), "0129345");
        EXPECT_EQ(list.IndexOf(list.Items(3)), 3);
        list.Delete(3);
        Counted* two = list.Extract(2);
        EXPECT_EQ(two->value, 2);
        delete two;
        EXPECT_EQ(Order(list), "01345");
        for (int i = 0; i < 3; ++i) list.Delete(1);
        EXPECT_EQ(Order(list), "05");
        Counted* zero = list.First();
        EXPECT_EQ(list.Remove(zero), 0);  // many back to one: the item left stays
        EXPECT_EQ(Order(list), "5");
        EXPECT_EQ(live, 2);  // taken out, not freed
        delete zero;
        delete list.Extract(0);
        EXPECT_TRUE(list.Empty());
        EXPECT_EQ(list.Remove(nullptr), -1);
        EXPECT_EQ(list.Extract(0), nullptr);
        Counted outside(7, &live);
        list.Insert(2, &outside);  // outside the list: nothing is inserted
        EXPECT_EQ(list.Count(), 0);
        EXPECT_THROW(list.Items(0), std::out_of_range);
        for (int v = 0; v < 3; ++v) list.Add(new Counted(v, &live));
        const std::vector<Counted*> all = list.TakeAll();
        EXPECT_EQ(all.size(), 3u);
        EXPECT_TRUE(list.Empty());
        for (int v = 0; v < 3; ++v) list.Add(all[size_t(v)]);
    }
    EXPECT_EQ(live, 0);  // an owning list frees what it holds when it goes
}

}  // namespace
