#include "platform/store/TextFold.h"

#include <gtest/gtest.h>

namespace store {
namespace {

struct FoldCase {
    const char* text;
    unsigned options;
    const char* folded;
};

class TextFoldTest : public testing::TestWithParam<FoldCase> {};

TEST_P(TextFoldTest, FoldsAsExpected) {
    EXPECT_EQ(TextFold::fold(GetParam().text, GetParam().options), GetParam().folded);
}

constexpr unsigned C = TextFold::CaseInsensitive;
constexpr unsigned D = TextFold::DiacriticInsensitive;

INSTANTIATE_TEST_SUITE_P(
    Cases, TextFoldTest,
    testing::Values(FoldCase{"Hello World", C, "hello world"}, FoldCase{"Hello World", TextFold::None, "Hello World"},
                    // Latin with accents keeps them under [c] and loses them under [d].
                    FoldCase{"Ünïcödé Café", C, "ünïcödé café"}, FoldCase{"Ünïcödé Café", D, "Unicode Cafe"},
                    FoldCase{"Ünïcödé Café", C | D, "unicode cafe"},
                    // Full case folding: the sharp s matches "ss".
                    FoldCase{"Straße", C, "strasse"}, FoldCase{"STRASSE", C, "strasse"},
                    // Greek: tonos, dialytika and final sigma.
                    FoldCase{"Ελληνικά Τραγούδια", C | D, "ελληνικα τραγουδια"}, FoldCase{"ΰλης", C | D, "υλησ"},
                    FoldCase{"Σοφός", C, "σοφόσ"},
                    // Cyrillic: Ё folds to ё, and to е without diacritics.
                    FoldCase{"Русская Ёлка", C, "русская ёлка"}, FoldCase{"Русская Ёлка", C | D, "русская елка"},
                    // Decomposed text loses its combining marks under [d] only.
                    FoldCase{"Cafe\xCC\x81", C, "cafe\xCC\x81"}, FoldCase{"Cafe\xCC\x81", D, "Cafe"},
                    // Bytes that are not UTF-8 pass through.
                    FoldCase{"A\xFF\xC3", C, "a\xFF\xC3"}));

} // namespace
} // namespace store
