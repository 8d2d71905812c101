#pragma once
// Names for the cases of a parameterised suite, so that a case's name says what it is and stays
// the same from build to build: "3_b_x_b_pmTagsOnly" for the fourth case, the words being the
// letters and digits of the case as gtest prints it. The case type needs a PrintTo (beside it,
// in its namespace) that prints its inputs.
//
//   INSTANTIATE_TEST_SUITE_P(Text, ScannerCases, ::testing::Values(...), CaseName());
//
// ctest -R 'ScannerCases.*b_x_b' then picks the cases of that input.
#include <gtest/gtest.h>

#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>

// index_words: at most the first 48 letters and digits of text, each run of other characters and
// escapes (as the printers of support/QtPrinters.h write them) becoming one "_".
std::string CaseNameFromText(std::size_t index, std::string_view text);

template <typename Case>
concept PrintableCase = requires(const Case& c, std::ostream* os)
{
    PrintTo(c, os);
};

struct CaseName {
    template <typename Case>
    std::string operator()(const ::testing::TestParamInfo<Case>& info) const
    {
        static_assert(PrintableCase<Case>, "give the case type a PrintTo that prints its inputs");
        return CaseNameFromText(info.index, ::testing::PrintToString(info.param));
    }
};
