// The mismatch finder: the first differing byte wherever it lies, at the
// edges of its blocks and words included.
#include <gtest/gtest.h>

#include <string>

#include "io/mismatch.h"

TEST(Mismatch, FindsTheFirstDifferenceWhereverItLies)
{
    const std::string base(20000, 'm');
    for (size_t at : {size_t{0}, size_t{7}, size_t{8}, size_t{31}, size_t{32}, size_t{248}, size_t{255}, size_t{256},
                      size_t{4088}, size_t{4095}, size_t{4096}, size_t{4096 + 4088}, size_t{8191}, size_t{19999}}) {
        std::string other = base;
        other[at] = 'x';
        other[std::min<size_t>(at + 3, other.size() - 1)] = 'y';  // a later one is not the first
        auto a = reinterpret_cast<const unsigned char*>(base.data());
        auto b = reinterpret_cast<const unsigned char*>(other.data());
        EXPECT_EQ(mendle::first_mismatch(a, b, base.size()), at) << at;
        EXPECT_EQ(mendle::first_mismatch(a, b, at), at) << "none before " << at;
        EXPECT_EQ(mendle::first_mismatch(a + 1, b + 1, base.size() - 1), at == 0 ? std::min<size_t>(2, base.size()) : at - 1)
            << "unaligned, " << at;
    }
}
