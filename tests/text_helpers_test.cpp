// CountedText, folding, number reading and the command line: the shared text helpers.
#include <gtest/gtest.h>

#include "text/command_line.h"
#include "text/counted_text.h"
#include "text/cp437.h"
#include "text/folding.h"
#include "text/small_texts.h"
#include "text/text_to_number.h"

namespace {
// Turns a CountedText into a std::string so results compare against string literals.
std::string S(const CountedText& t) { return ToString(t); }
}  // namespace

TEST(CountedText, PartsSearchesAndJoinsCountFromOne)
{
    const CountedText hello = MakeText("hello");
    EXPECT_EQ(S(Part(hello, 2, 3)), "ell");
    EXPECT_EQ(S(Part(hello, 0, 2)), "he");  // a start below 1 counts as 1
    EXPECT_EQ(S(Part(hello, -5, 2)), "he");
    EXPECT_EQ(S(Part(hello, 6, 1)), "");  // past the end
    EXPECT_EQ(S(Part(hello, 2, 0)), "");  // a count below 1
    // Only the characters that exist are taken: from position 4 of "hello" just two remain.
    EXPECT_EQ(S(Part(hello, 4, 99)), "lo");
    EXPECT_EQ(Find(MakeText("l"), hello), 3);
    EXPECT_EQ(Find(MakeText("x"), hello), 0);
    EXPECT_EQ(Find(MakeText(""), hello), 0);  // an empty search text is found nowhere
    // 250 + 7 = 257 characters are cut to the 255 capacity.
    EXPECT_EQ(Join(MakeText(std::string(250, 'a')), MakeText("bcdefgh")).length, 255);
    // A capacity of 4 leaves room for one character of "def".
    EXPECT_EQ(S(Join(MakeText("abc"), MakeText("def"), 4)), "abcd");
    EXPECT_EQ(MakeText(std::string(1000, 'x')).length, 255);
    // Comparison is by exact bytes, so case matters.
    EXPECT_FALSE(MakeText("Abc") == MakeText("abc"));
}

TEST(Folding, UpperCasesAndFoldsAccents)
{
    const struct {
        uint8_t from, to;
    } cases[] = {{'a', 'A'}, {'z', 'Z'}, {'A', 'A'}, {132, 142}, {134, 143}, {148, 153}, {145, 146},
                 {130, 144}, {129, 154}, {135, 128}, {164, 165}, {131, 'A'}, {133, 'A'}, {160, 'A'},
                 {136, 'E'}, {137, 'E'}, {138, 'E'}, {139, 'I'}, {140, 'I'}, {141, 'I'}, {161, 'I'},
                 {147, 'O'}, {149, 'O'}, {162, 'O'}, {150, 'U'}, {151, 'U'}, {163, 'U'}, {152, 'Y'},
                 {'1', '1'}, {'!', '!'}, {142, 142}, {225, 225}, {0, 0}};
    // Each pair is a code page 437 byte and its folded form; the last pairs check bytes that must
    // stay unchanged. The byte is printed on failure.
    for (const auto& c : cases) EXPECT_EQ(FoldChar(c.from), c.to) << int{c.from};
    // The UTF-8 literals are converted first, so code page 437 bytes are compared.
    EXPECT_EQ(S(FoldText(MakeText(Utf8ToCp437("Små grodorna")))), Utf8ToCp437("SMÅ GRODORNA"));
}

TEST(TextToNumber, ReadsDecimalAndHexWithSign)
{
    const struct {
        const char* text;
        int32_t value;
        bool ok;
    } cases[] = {{"10", 10, true}, {" 5", 5, true},  {"$A", 10, true},  {"$ff", 255, true},
                 {"-9", -9, true}, {"+7", 7, true},  {"019", 19, true}, {" 19", 19, true},
                 {"5 ", 0, false}, {"5C", 0, false}, {"", 0, false},    {"  ", 0, false},
                 {"-", 0, false},  {"$", 0, false},  {"$G", 0, false},  {"C5", 0, false}};
    // Leading blanks and a sign are accepted, but trailing blanks or text are not. "$" starts hex,
    // and "019" reads as decimal 19. A failure must give the value 0.
    for (const auto& c : cases) {
        const NumberResult r = TextToNumber(MakeText(c.text));
        EXPECT_EQ(r.ok, c.ok) << c.text;
        EXPECT_EQ(r.value, c.value) << c.text;
    }
}

TEST(SmallTexts, RepeatCharNumberToTextLeftPad)
{
    EXPECT_EQ(S(RepeatChar(' ', 0)), "");
    EXPECT_EQ(S(RepeatChar(' ', -1)), "");
    EXPECT_EQ(S(RepeatChar('x', 3)), "xxx");
    EXPECT_EQ(S(NumberToText(0)), "0");
    EXPECT_EQ(S(NumberToText(-42)), "-42");
    EXPECT_EQ(S(LeftPad(MakeText("5"), '0', 2)), "05");
    // A text already longer than the width is returned whole.
    EXPECT_EQ(S(LeftPad(MakeText("123"), '0', 2)), "123");  // never cut
}

TEST(Cp437, ConvertsBothWays)
{
    EXPECT_EQ(Utf8ToCp437("åäö ÅÄÖ é"), "\x86\x84\x94 \x8f\x8e\x99 \x82");
    EXPECT_EQ(Cp437ToUtf8("\x86\x84\x94"), "åäö");
    EXPECT_EQ(Utf8ToCp437("€\xff\xc3"), "???");  // no form in code page 437, invalid bytes
}

TEST(CommandLine, JoinsConvertsAndSplitsAsACommandTail)
{
    // 200 a's, a blank and 54 b's fill the 255-character tail. A 300-character first argument
    // fills the tail by itself, so "b" is never added.
    const std::string a200(200, 'a'), b200(200, 'b'), a300(300, 'a');
    const struct {
        std::vector<std::string_view> arguments;
        std::vector<std::string> parameters;  // code page 437
    } cases[] = {
        {{}, {}},
        {{""}, {}},
        {{"G3", "EGEGE"}, {"G3", "EGEGE"}},
        {{" two  words\t"}, {"two", "words"}},  // blanks and controls split inside an argument
        {{"C\x01"
          "D\x1f"
          "E"},
         {"C", "D", "E"}},
        {{"Små", "båtar"}, {"Sm\x86", "b\x86tar"}},  // UTF-8 in, code page 437 out
        {{"x\xff"
          "y"},
         {"x?y"}},                                     // invalid UTF-8
        {{"\xe2\x94\x80"}, {"\xc4"}},                  // a box-drawing line is one character
        {{a200, b200}, {a200, std::string(54, 'b')}},  // the tail keeps 255 characters
        {{a300, "b"}, {std::string(255, 'a')}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> got;
        for (const CountedText& p : SplitCommandLine(c.arguments)) got.push_back(S(p));
        // The arguments are printed on failure, because each case holds a list.
        EXPECT_EQ(got, c.parameters) << ::testing::PrintToString(c.arguments);
    }
}
