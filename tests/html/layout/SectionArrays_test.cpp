// The small arrays of text sections: what they hold must read back the same
// across the boundary between the room in place and the heap, after copies,
// shrinking and growing again.
#include <gtest/gtest.h>

#include <vector>

#include "html/layout/Sections.h"

namespace {

std::vector<ThtTextWrap> contents(const TBreakClasses& B) {
    std::vector<ThtTextWrap> out;
    for (ThtTextWrap w : B) out.push_back(w);
    return out;
}

TEST(SectionArrays, BreakClassesReadBackAcrossTheirRoomInPlace) {
    for (size_t n : {0u, 1u, 31u, 32u, 33u, 64u, 65u, 1000u}) {
        TBreakClasses b;
        std::vector<ThtTextWrap> expected;
        for (size_t i = 0; i < n; ++i) {
            const auto w = ThtTextWrap(i * 7 % 4);
            b.push_back(w);
            expected.push_back(w);
        }
        ASSERT_EQ(contents(b), expected) << n;
        if (n > 2) {
            b.Set(n - 2, twOptional);  // a neighbour's bits stay as they were
            expected[n - 2] = twOptional;
        }
        TBreakClasses copy(b);
        b.Append(3, twSoft);
        EXPECT_EQ(contents(copy), expected) << n;
        copy.resize(n / 2);
        copy.shrink_to_fit();
        copy.resize(n / 2 + 40);  // grown again: the new entries read twNo
        expected.resize(n / 2);
        expected.resize(n / 2 + 40, twNo);
        EXPECT_EQ(contents(copy), expected) << n;
        copy = b;
        EXPECT_EQ(copy.size(), n + 3);
        EXPECT_EQ(copy.back(), twSoft);
        // A list that grew and shrank back copies into the room in place.
        b.resize(1);
        b.shrink_to_fit();
        TBreakClasses small(b);
        small.push_back(twYes);
        EXPECT_EQ(small.size(), 2u);
        EXPECT_EQ(small[0], b[0]);
        EXPECT_EQ(small[1], twYes);
        EXPECT_EQ(small.capacity(), 32u);
        b.clear();
        TBreakClasses none(b);
        EXPECT_TRUE(none.empty());
        none.Append(40, twSoft);
        EXPECT_EQ(none[39], twSoft);
    }
}

TEST(SectionArrays, OneInPlaceKeepsItsValuesWhenItGrowsAndShrinks) {
    TOneInPlace<ThtIndexObj> runs;
    for (int32_t i = 0; i < 9; ++i) {
        runs.push_back({i, 10 * i, 2});
        ASSERT_EQ(runs.size(), size_t(i + 1));
        for (int32_t k = 0; k <= i; ++k) ASSERT_EQ(runs[size_t(k)].Index, 10 * k);
    }
    runs.shrink_to_fit();
    TOneInPlace<ThtIndexObj> copy = runs;
    runs.clear();
    runs.push_back({5, 6, 1});
    EXPECT_EQ(copy.size(), 9u);
    EXPECT_EQ(copy.back().Index, 80);
    EXPECT_EQ(runs.front().Pos, 5);
    EXPECT_EQ(runs.capacity(), 1u);  // one value takes no room of its own
}

}  // namespace
