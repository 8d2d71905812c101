// The search API's answer is JSON that any reader takes back to the same names and links.
#include "SearchAnswer.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

TEST(SearchAnswerJson, KeepsEveryNameExactAndSizesAsNumbers)
{
    const std::vector<Resource> results = {
        {1, "流浪地球 \"quoted\" back\\slash.mkv", 3'221'225'472, "ed2k://|file|a|1|00|/"},
        {2, std::string("tab\tnew\nline\x01.txt"), 0, ""},
    };
    const nlohmann::json parsed = nlohmann::json::parse(SearchAnswerJson(results));
    ASSERT_EQ(parsed.size(), 2u);
    for (size_t i = 0; i < results.size(); ++i) {
        EXPECT_EQ(parsed[i]["DIT_NAME"], results[i].name);
        EXPECT_TRUE(parsed[i]["DIT_SIZE"].is_number_integer());
        EXPECT_EQ(parsed[i]["DIT_SIZE"], results[i].size);
        EXPECT_EQ(parsed[i]["DIT_ED2K"], results[i].ed2k);
    }
    EXPECT_EQ(SearchAnswerJson({}), "[]");
}
