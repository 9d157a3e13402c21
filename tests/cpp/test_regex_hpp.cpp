// The C++ pattern type's search: records turned into matches and groups, the
// compiled options left as they were, the match limit and the format.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "zorch.hpp"

namespace {

using namespace std::string_view_literals;

TEST(CppRegexFind, FirstMatchWithItsGroups) {
    zorch::regex re("(\\w+)@(\\w+)(!)?");
    const std::string subject = "mail bob@example now";
    const auto found = re.find(subject).value();
    ASSERT_TRUE(found);
    EXPECT_EQ(found->position(), 5u);
    EXPECT_EQ(found->str(), "bob@example");
    ASSERT_EQ(found->size(), 4u);
    EXPECT_EQ(found->str().data(), subject.data() + 5) << "a view into the subject, not a copy";
    EXPECT_EQ((*found)[1], "bob");
    EXPECT_EQ((*found)[2], "example");
    EXPECT_EQ(found->group_position(2), zorch::position{9});
    EXPECT_FALSE((*found)[3]) << "a group that did not take part";
    EXPECT_EQ(found->group_position(3), zorch::position{});

    EXPECT_FALSE(re.find("no address here").value());
    EXPECT_FALSE(re.find(std::string_view{}).value());
}

TEST(CppRegexFind, EmptyMatchesOfEmptySubjects) {
    zorch::regex start("^(x)?");
    const std::string empty;
    for (std::string_view subject : {std::string_view{}, std::string_view(empty), "abc"sv.substr(3)}) {
        const auto found = start.find(subject).value();
        ASSERT_TRUE(found);
        EXPECT_EQ(found->position(), 0u);
        EXPECT_EQ(found->length(), 0u);
        EXPECT_FALSE((*found)[1]);
    }
}

TEST(CppRegexFind, TheGlobalOptionDoesNotChangeFind) {
    // The C search of a g pattern reports only the groups of every match; the
    // C++ find still gives the first match whole.
    zorch::regex global("(\\d+)-(\\d+)", "g");
    const auto found = global.find("x 12-34 56-78").value();
    ASSERT_TRUE(found);
    EXPECT_EQ(found->str(), "12-34");
    EXPECT_EQ((*found)[2], "34");
    EXPECT_EQ(global.options() & OptionGlobal, OptionGlobal) << "the compiled options are put back";
}

TEST(CppRegexLimits, MatchLimitAndFormat) {
    zorch::regex re("[a-z]+!");
    ASSERT_TRUE(re.set_match_limit(3).ok());
    EXPECT_EQ(re.find("abc!").status().code(), StatusMatchLimitExceeded);
    ASSERT_TRUE(re.set_match_limit(ZORCH_REGEXP_DEFAULT_MATCH_LIMIT).ok());
    EXPECT_EQ(re.find("abc!").value()->str(), "abc!");

    // In UTF-8 format the search steps over whole characters: no match starts
    // inside the two bytes of é (C3 A9). In byte format one may.
    zorch::regex tail("[\\xA9\\xAA]");
    EXPECT_FALSE(tail.find("\u00e9").value());
    ASSERT_TRUE(tail.set_format(zorch::format::bytes).ok());
    const auto inside = tail.find("\u00e9").value();
    ASSERT_TRUE(inside);
    EXPECT_EQ(inside->position(), 1u);
}

}  // namespace
