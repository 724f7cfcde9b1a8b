/*
 * Exercises the string, tokenizer, parser, path, colour-key and file helpers through GoogleTest,
 * mostly by feeding tables of inputs and comparing each result with the expected output. Several
 * helpers keep state between calls. Com_TokenizeString fills the argument list that Com_Argc and
 * Com_Argv read back. The parse functions advance the caller's text pointer and set flags such as
 * com_tokenCut, com_quoteOpen and com_isNullString. Com_InitLog chooses the file that Com_Log
 * appends to. Tests that expect printed messages hold a PrintCapture so that Com_Printf output
 * lands in the shared capture, and the last test drives the parsers over pseudo-random bytes.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

#include "common/com_mem.h"
#include "common/com_string.h"
#include "tests/support/capture.h"

namespace {

// Routes Com_Printf into the shared capture for the test's lifetime.
struct PrintCapture {
    // Starting in the constructor and stopping in the destructor ties the capture to a scope, so a
    // failing ASSERT that returns early still stops it.
    PrintCapture() { hm_test::StartCapture(); }
    ~PrintCapture() { hm_test::StopCapture(); }
};

// Copies the argument list left by the last tokenize call into a vector, so a whole tokenization
// can be compared with one EXPECT_EQ.
std::vector<std::string> Args() {
    std::vector<std::string> v;
    for (int i = 0; i < Com_Argc(); i++) v.emplace_back(Com_Argv(i));
    return v;
}

using Strings = std::vector<std::string>;

// Two or more trailing spaces yield one empty final argument, while a single trailing space yields
// none. Only the space separates, so a tab stays inside a word. A quote ends the word before it,
// and an unclosed quote runs to the end of the line.
TEST(Tokenizer, SplitsOnSpacesAndKeepsQuotedWordsTogether) {
    const struct {
        const char *line;
        Strings args;
    } cases[] = {
        {"set name \"two words\"", {"set", "name", "two words"}},
        {"a  ", {"a", ""}},  // two trailing spaces add one empty argument
        {"a ", {"a"}},
        {"a   ", {"a", ""}},
        {"x\ty z", {"x\ty", "z"}},  // only the space separates
        {"ab\"cd ef\"", {"ab", "cd ef"}},
        {"say \"unterminated quote", {"say", "unterminated quote"}},
        {"", {}},
    };
    // Each tokenization replaces the previous argument list, so the cases need no reset between
    // them.
    for (const auto &c : cases) {
        Com_TokenizeString(c.line);
        EXPECT_EQ(Args(), c.args) << c.line;
    }
}

// Argument 0 is "map", so Com_GetParam finds the second "map" at index 2. Because index 0 is
// skipped, 0 can only mean not found, as the case-sensitive miss on "-X" shows.
TEST(Tokenizer, ArgvOutOfRangeIsEmptyAndGetParamSkipsArgumentZero) {
    Com_TokenizeString("map -x map -y");
    EXPECT_STREQ(Com_Argv(-1), "");
    EXPECT_STREQ(Com_Argv(4), "");
    EXPECT_EQ(Com_GetParam("map"), 2);
    EXPECT_EQ(Com_GetParam("-y"), 3);
    EXPECT_EQ(Com_GetParam("-X"), 0);
}

// The line keeps MAX_STRING_CHARS - 1 characters, leaving one byte for the terminator, and still
// forms a single argument.
TEST(Tokenizer, CutsAtLineAndArgumentLimits) {
    const std::string longLine(MAX_STRING_CHARS + 500, 'q');
    Com_TokenizeString(longLine.c_str());
    ASSERT_EQ(Com_Argc(), 1);
    EXPECT_EQ(strlen(Com_Argv(0)), size_t(MAX_STRING_CHARS - 1));

    std::string many;
    // MAX_STRING_TOKENS + 10 words give exactly MAX_STRING_TOKENS arguments; the rest are dropped.
    for (int i = 0; i < MAX_STRING_TOKENS + 10; i++) many += "a ";
    Com_TokenizeString(many.c_str());
    EXPECT_EQ(Com_Argc(), MAX_STRING_TOKENS);
}

TEST(Tokenizer, TokenizeString2JoinsArguments) {
    const char *argv[] = {"engine", "+set", "dedicated", "1"};
    // An argc/argv pair, such as a program's command line, yields the same arguments in the same
    // order.
    Com_TokenizeString2(4, argv);
    EXPECT_EQ(Args(), (Strings{"engine", "+set", "dedicated", "1"}));
}

TEST(Parser, LineBreaksAndCommentsFollowTheLineBreakFlag) {
    const char *text = "first // comment\nsecond";
    const char *p = text;
    EXPECT_STREQ(Com_Parse(&p, true), "first");
    // The // comment runs up to the newline, and a false flag refuses to cross it, so an empty
    // token comes back.
    EXPECT_STREQ(Com_Parse(&p, false), "");
    EXPECT_STREQ(Com_Parse(&p, true), "second");
    EXPECT_STREQ(Com_Parse(&p, true), "");
    // At the end of the text the token is empty and p rests on the terminator.
    EXPECT_EQ(*p, 0);

    // Called with true, the second read skips the comment and the newline in one go.
    p = text;
    Com_Parse(&p, true);
    EXPECT_STREQ(Com_Parse(&p, true), "second");
}

TEST(Parser, TokensOfEachMode) {
    const struct {
        const char *text;
        int mode;  // 0 plain, 1 curly, 2 semi, 3 breaker ':'
        Strings tokens;
    } cases[] = {
        {"x{y}", 1, {"x", "{", "y", "}"}},
        {"x{y}", 0, {"x{y}"}},
        {"a;b ; c", 2, {"a", "b", "c"}},
        {"key:value", 3, {"key", ":", "value"}},
        {"'single q' \"dbl {;} q\"", 1, {"single q", "dbl {;} q"}},
        {"/* block\n comment */ w /* unterminated", 0, {"w"}},
        {"path/to/file //c", 0, {"path/to/file"}},
        {"\xE4\xF6x \xA4" "08y", 0, {"\xE4\xF6x", "\xA4" "08y"}},
    };
    // Quotes of either kind group words and keep braces and semicolons inside them. Block comments
    // are skipped, even when unterminated. A lone '/' stays part of a path, and high bytes stay
    // inside words.
    for (const auto &c : cases) {
        const char *p = c.text;
        Strings got;
        for (;;) {
            // Curly mode gives braces tokens of their own, semi mode drops ';' as a separator, and
            // the breaker string makes ':' a token; plain mode keeps all of these inside the word.
            const char *t = c.mode == 1   ? Com_ParseCurly(&p, true)
                            : c.mode == 2 ? Com_ParseSemi(&p, true)
                            : c.mode == 3 ? Com_ParseWithBreaker(&p, ":", true)
                                          : Com_Parse(&p, true);
            // An empty token marks the end here; no case contains an empty quoted token, so the
            // two cannot be confused.
            if (!*t) break;
            got.emplace_back(t);
        }
        EXPECT_EQ(got, c.tokens) << c.text;
    }
}

// In semi mode a ';' acts as a line break. With the flag false the parser returns empty and leaves
// p on the ';', and a later call with true steps over it.
TEST(Parser, SemicolonIsALineBreakInSemiMode) {
    const char *p = "a;b";
    EXPECT_STREQ(Com_ParseSemi(&p, false), "a");
    EXPECT_STREQ(Com_ParseSemi(&p, false), "");
    EXPECT_EQ(*p, ';');
    EXPECT_STREQ(Com_ParseSemi(&p, true), "b");
}

// For "" the function returns an empty string and sets com_isNullString. At the end of the text it
// returns nullptr and clears the flag, so a caller can tell an empty quoted value from no value.
TEST(Parser, NullStringTellsEmptyQuotesFromTheEnd) {
    const char *p = "\"\"";
    const char *t = Com_ParseSemiNullString(&p, true);
    ASSERT_NE(t, nullptr);
    EXPECT_STREQ(t, "");
    EXPECT_TRUE(com_isNullString);
    EXPECT_EQ(Com_ParseSemiNullString(&p, true), nullptr);
    EXPECT_FALSE(com_isNullString);
}

// A quote that reaches the end of the text unclosed is told apart from a closed one and
// from a quoted token cut at the buffer's size, whose quote closes further on.
TEST(Parser, QuoteOpenTellsAQuoteThatRanToTheEnd) {
    const struct {
        std::string text;
        bool open;
    } rows[] = {
        {"\"closed\" rest", false}, {"\"\"", false},     {"plain", false}, {"\"open to the end", true},
        {"'open", true},             {"\"", true},         {"\"" + std::string(2000, 'q') + "\"", false},
    };
    for (const auto &r : rows) {
        const char *p = r.text.c_str();
        // Each row reads a single token, so com_quoteOpen reflects that call alone; a lone quote
        // with nothing after it still counts as open.
        Com_Parse(&p, true);
        EXPECT_EQ(com_quoteOpen, r.open) << r.text.substr(0, 20);
    }
}

// A long word is cut and continued; a long quoted token is cut inside its quotes, so
// what stood between them never comes back as tokens of their own.  Either cut is told.
TEST(Parser, LongWordsAreContinuedAndLongQuotesCutInsideThem) {
    // The first call returns MAX_TOKEN_CHARS - 1 characters with com_tokenCut set. The second
    // returns the remaining 2000 - (MAX_TOKEN_CHARS - 1) characters with the flag cleared, because
    // nothing was cut that time.
    const std::string word(2000, 'w');
    const char *p = word.c_str();
    EXPECT_EQ(strlen(Com_Parse(&p, true)), size_t(MAX_TOKEN_CHARS - 1));
    EXPECT_TRUE(com_tokenCut);
    EXPECT_EQ(strlen(Com_Parse(&p, true)), 2000u - (MAX_TOKEN_CHARS - 1));
    EXPECT_FALSE(com_tokenCut);

    // limit is the longest token that fits; each row puts either exactly that many characters, or
    // one more, before what follows.
    const std::string limit(MAX_TOKEN_CHARS - 1, 'q');
    const struct {
        std::string text;
        bool cut;
        std::string after;  // the next token, read in semicolon mode across lines
    } rows[] = {
        {"\"" + limit + "\" next", false, "next"},  // exactly the limit: its quote is consumed
        {limit + " next", false, "next"},
        {"\"" + limit + "q;sg_timeLimit 130\" next", true, "next"},
        {"'" + limit + "q\nrec'", true, ""},
        {"\"" + limit + "q;rec", true, ""},  // an open quote runs to the end
    };
    // In the third row the ';' and the words inside the quotes are skipped with the rest of the
    // cut token, so the next call yields "next", not "sg_timeLimit". In the last two rows the
    // skipped remainder reaches the end of the text, so the next token is empty.
    for (const auto &r : rows) {
        p = r.text.c_str();
        // Failure messages show the text from the cut point on, where the rows differ.
        EXPECT_EQ(std::string(Com_ParseSemi(&p, true)), limit) << r.text.substr(MAX_TOKEN_CHARS - 1);
        EXPECT_EQ(com_tokenCut, r.cut) << r.text.substr(MAX_TOKEN_CHARS - 1);
        EXPECT_EQ(std::string(Com_ParseSemi(&p, true)), r.after) << r.text.substr(MAX_TOKEN_CHARS - 1);
    }
}

// With pieces of 4, the nine-character row shows text split into quoted four-character pieces
// separated by an empty pair. The other rows show which quote character wraps a piece and how
// quotes, semicolons, newlines and carriage returns are rewritten; the line breaks become ';'.
TEST(ConfigWords, QuotesThatTheReaderGivesBackAndPiecesThatFit) {
    const struct {
        const char *text;
        const char *words;
    } rows[] = {
        {"", "\"\""},
        {"a;/*", "\"a;/*\""},
        {"\"a;\"", "'\"a;\"'"},        // a ';' between paired quotes
        {"\"a b", "\"'a b\""},        // an unpaired quote
        {"a;\"\"", "\"a;''\""},        // a ';' the buffer would cut at
        {"'\"\"", "\"'''\""},          // a single quote beside them
        {"a\nb\r", "\"a;b;\""},
        {"\"\n\"", "'\";\"'"},
        {"xxxxxxxxx", "\"xxxx\" \"\" \"xxxx\" \"\" \"x\""},
        {"\"xxxx\"", "'\"xxx' \"\" 'x\"'"},  // the pieces share the pairs
    };
    for (const auto &r : rows) {
        char out[64];
        // 64 bytes is enough for every row, so each call must report success.
        EXPECT_TRUE(Com_ConfigWords(out, sizeof out, r.text, 4));
        EXPECT_STREQ(out, r.words) << r.text;
    }
    // The size the header promises is exactly enough, at the worst.
    for (const int n : {1, 4, 5, 8, 9}) {
        const std::string text(static_cast<size_t>(n), 'y');
        std::vector<char> out(static_cast<size_t>(Com_ConfigWordsSize(n, 4)));
        EXPECT_TRUE(Com_ConfigWords(out.data(), out.size(), text.c_str(), 4)) << n;
        EXPECT_EQ(strlen(out.data()) + 1, out.size()) << n;
        EXPECT_FALSE(Com_ConfigWords(out.data(), out.size() - 1, text.c_str(), 4)) << n;
        EXPECT_STREQ(out.data(), "\"\"") << n;
    }
}

// A control byte ends parsing: the token is empty and p stays on the byte. A caller that loops
// until p stops moving must step over it, as the hostile-bytes test does.
TEST(Parser, ControlByteStopsWithoutAdvancing) {
    const char *p = "a \x01 b";
    EXPECT_STREQ(Com_Parse(&p, true), "a");
    EXPECT_STREQ(Com_Parse(&p, true), "");
    EXPECT_EQ(*p, '\x01');
}

// Com_Parse rotates through COM_TOKEN_BUFFERS buffers, so a token survives COM_TOKEN_BUFFERS - 1
// further calls. The call after those reuses first's buffer, which then reads "t8".
TEST(Parser, TokenStaysValidForSevenMoreCalls) {
    const char *p = "t0 t1 t2 t3 t4 t5 t6 t7 t8";
    const char *first = Com_Parse(&p, true);
    for (int i = 0; i < COM_TOKEN_BUFFERS - 1; i++) Com_Parse(&p, true);
    EXPECT_STREQ(first, "t0");
    Com_Parse(&p, true);
    EXPECT_STREQ(first, "t8");
}

TEST(Parser, NullDataGivesEmptyToken) {
    // A null pointer-to-pointer and a pointer to null text both give an empty token; the
    // null-string variant gives nullptr, its end-of-text result.
    EXPECT_STREQ(Com_Parse(nullptr, true), "");
    const char *p = nullptr;
    EXPECT_STREQ(Com_Parse(&p, true), "");
    EXPECT_EQ(Com_ParseSemiNullString(&p, true), nullptr);
}

// Com_strcmp and Com_strswcmp compare bytes as signed, so 0x80 sorts below 0x01. Com_memcmp
// compares them as unsigned and returns exactly -1, 0 or 1. The Upper variants ignore case and put
// a longer string after its equal prefix, and Com_strswcmp skips spaces in both strings.
TEST(Strings, ComparisonsFollowTheirOwnOrder) {
    EXPECT_LT(Com_strcmp("a\x80", "a\x01"), 0);  // signed bytes
    EXPECT_EQ(Com_memcmp("a\x80", "a\x01", 2), 1);  // unsigned bytes
    EXPECT_EQ(Com_memcmp("abc", "abd", 3), -1);
    EXPECT_EQ(Com_strcmpUpper("Hello", "hELLO"), 0);
    EXPECT_EQ(Com_strcmpUpper("abc", "ABD"), -1);
    EXPECT_EQ(Com_strcmpUpper("abcd", "ABC"), 1);
    EXPECT_EQ(Com_strncmpUpper("abcX", "ABCy", 3), 0);
    EXPECT_EQ(Com_strncmpUpper("a", "b", 0), 0);
    EXPECT_EQ(Com_strswcmp(" a b c ", "abc"), 0);
    EXPECT_EQ(Com_strswcmp("ab", "a c"), -1);
    EXPECT_EQ(Com_strswcmp("a\x80", "a"), -1);
}

// Com_strcmpwc returns 0 for a match and 1 otherwise. A match for "*ab" against "aab" would need
// the star to cover the first 'a', and the result 1 shows that no later start for the rest of the
// pattern is tried.
TEST(Strings, WildcardMatchHasNoBacktracking) {
    const struct {
        const char *pattern, *text;
        int result;
    } cases[] = {
        {"*.pk3", "data.pk3", 0}, {"*", "anything", 0},  {"a**c", "abc", 0},
        {"*ab", "aab", 1},        {"ab", "abc", 1},       {"abc", "ab", 1},
        {"m*/*.vo2", "maps/x.vo2", 0}, {"", "", 0},       {"*x", "abc", 1},
    };
    for (const auto &c : cases) EXPECT_EQ(Com_strcmpwc(c.pattern, c.text), c.result) << c.pattern << " " << c.text;
}

// Com_strncpyz copies at most size - 1 characters and terminates; buf[4] keeps its 'z', and size 0
// writes nothing. Com_strcat with 8 bytes appends only until 7 characters are held.
TEST(Strings, BoundedCopiesNeverOverrun) {
    char buf[8];
    memset(buf, 'z', sizeof buf);
    Com_strncpyz(buf, "0123456789", 4);
    EXPECT_STREQ(buf, "012");
    EXPECT_EQ(buf[4], 'z');
    Com_strncpyz(buf, "abc", 0);
    EXPECT_STREQ(buf, "012");

    Com_strcat(buf, sizeof buf, "45678");
    EXPECT_STREQ(buf, "0124567");
    // Com_sprintf returns the full formatted length, 10, even though only 7 characters fit.
    EXPECT_EQ(Com_sprintf(buf, sizeof buf, "%s", "0123456789"), 10);
    EXPECT_STREQ(buf, "0123456");

    // va cuts output at VA_CHARS - 1 characters, and the result it returned stays readable after
    // one further call.
    const char *a = va("%s", std::string(3000, 'v').c_str());
    EXPECT_EQ(strlen(a), size_t(VA_CHARS - 1));
    const char *b = va("%d", 2);
    EXPECT_STREQ(va("%d", 3), "3");
    EXPECT_STREQ(b, "2");  // two buffers: still valid
}

TEST(Strings, SearchAndCount) {
    // Only the first n characters are searched: "world" ends at the eleventh, so n = 10 misses it.
    // An empty needle gives nullptr rather than the start of the text.
    EXPECT_STREQ(Com_strnstr("hello world", "world", 11), "world");
    EXPECT_EQ(Com_strnstr("hello world", "world", 10), nullptr);
    EXPECT_EQ(Com_strnstr("abc", "", 3), nullptr);
    EXPECT_EQ(Com_strnstr("", "a", 3), nullptr);
    EXPECT_EQ(Com_strnstr("ab", "abc", 100), nullptr);
    EXPECT_EQ(Com_CountCharInString('a', "banana"), 3);
    const int32_t arr[] = {5, -7, 9, -7};
    // Com_LongCmp returns the index of the first match, 1 for the first -7, and -1 on a miss or a
    // count of 0.
    EXPECT_EQ(Com_LongCmp(arr, 4, -7), 1);
    EXPECT_EQ(Com_LongCmp(arr, 4, 8), -1);
    EXPECT_EQ(Com_LongCmp(arr, 0, 5), -1);

    const char *text = "a\nb\nfind\nc";
    const char *pos = nullptr;
    int lines = -1;
    // On a find the function returns 0, points pos at the match and sets lines to the newlines
    // before it, 2 here. On a miss pos ends on the terminator and lines counts all three newlines.
    // Com_GetLineNumber counts from 1, so the same position gives 3.
    EXPECT_EQ(Com_FindStringAndCountLines(text, "find", &pos, &lines), 0);
    EXPECT_EQ(pos, text + 4);
    EXPECT_EQ(lines, 2);
    Com_FindStringAndCountLines(text, "none", &pos, &lines);
    EXPECT_EQ(*pos, 0);
    EXPECT_EQ(lines, 3);
    EXPECT_EQ(Com_GetLineNumber(text, text + 4), 3);
}

TEST(Strings, NumbersAndCase) {
    // Com_atoi reads decimal digits after an optional sign and stops at the first other character,
    // so "0x10" gives 0; a null pointer also gives 0.
    EXPECT_EQ(Com_atoi(nullptr), 0);
    EXPECT_EQ(Com_atoi("0x10"), 0);  // decimal only
    EXPECT_EQ(Com_atoi("-42z"), -42);
    // A number past the range is held at its end, never wrapped into it.
    EXPECT_EQ(Com_atoi("4294967297"), INT32_MAX);
    EXPECT_EQ(Com_atoi("-4294967297"), INT32_MIN);
    EXPECT_EQ(Com_atoi("99999999999999999999999"), INT32_MAX);
    EXPECT_FLOAT_EQ(Com_atof("2.5"), 2.5f);
    EXPECT_EQ(Com_atof(nullptr), 0.0f);
    EXPECT_EQ(Com_atof("1e300"), HUGE_VALF);  // past the float range: infinity, never undefined
    EXPECT_EQ(Com_atof("-1e300"), -HUGE_VALF);
    EXPECT_EQ(Com_tolower('Q'), 'q');
    // Values outside the lower-case letters pass through unchanged, including negatives and values
    // above 255.
    EXPECT_EQ(Com_toupper(-92), -92);
    EXPECT_EQ(Com_toupper(300), 300);
    EXPECT_STREQ(Com_PutLong(-7), "-7");
    // Numbers print with four decimals. Com_GetVec reads three space-separated floats and ignores
    // what follows, and for null the test checks only that the components sum to zero.
    EXPECT_STREQ(Com_PutFloat(0.5f), "0.5000");
    const float v[3] = {1, -2.25f, 0};
    EXPECT_STREQ(Com_PutVec(v), "1.0000 -2.2500 0.0000");
    const float *g = Com_GetVec("1.5 -2 3\n4");
    EXPECT_EQ(g[0], 1.5f);
    EXPECT_EQ(g[1], -2.0f);
    EXPECT_EQ(g[2], 3.0f);
    g = Com_GetVec(nullptr);
    EXPECT_EQ(g[0] + g[1] + g[2], 0.0f);
}

TEST(CharClasses, BoundariesOfEachClass) {
    // '-' and '.' count as number characters, but '+' does not; '_' is a letter for Com_IsLetter
    // but not for Com_IsAlpha.
    EXPECT_TRUE(Com_IsNumber('-') && Com_IsNumber('.') && !Com_IsNumber('+'));
    EXPECT_TRUE(Com_IsLetter('_') && !Com_IsAlpha('_'));
    // The international class runs from 192 to 255, but 215 and 247 are left out.
    EXPECT_TRUE(Com_IsInternationalLetterOrDigit(192) && Com_IsInternationalLetterOrDigit(255));
    EXPECT_FALSE(Com_IsInternationalLetterOrDigit(215) || Com_IsInternationalLetterOrDigit(247) ||
                 Com_IsInternationalLetterOrDigit(191));
    EXPECT_TRUE(Com_IsInternationalLetterOrDigit(static_cast<char>(0xE4)));  // a signed char is taken as its byte
    EXPECT_TRUE(Com_IsOneCharOp('^') && !Com_IsOneCharOp('%') && !Com_IsOneCharOp(0));
    // Only the tested values are pinned here: 0, 31, 127, 144, 147 and 159 are flagged, while 145,
    // 146, 160 and the colour key 0xA4 are not.
    for (int c : {0, 31, 127, 144, 147, 159}) EXPECT_TRUE(Com_IsFuckedChar(c)) << c;
    for (int c : {32, 126, 145, 146, 160, 0xA4}) EXPECT_FALSE(Com_IsFuckedChar(c)) << c;
}

TEST(Paths, SplittingAndExtensions) {
    char out[MAX_OSPATH];
    // Com_GetPath keeps everything up to and including the last '/' and gives an empty string when
    // there is none; Com_StripPath keeps what follows that slash.
    Com_GetPath(out, sizeof out, "maps/sub/x.vo2");
    EXPECT_STREQ(out, "maps/sub/");
    Com_GetPath(out, sizeof out, "x.vo2");
    EXPECT_STREQ(out, "");
    Com_StripPath(out, sizeof out, "maps/x.vo2");
    EXPECT_STREQ(out, "x.vo2");
    Com_StripPath(out, sizeof out, "maps/");
    EXPECT_STREQ(out, "");
    Com_StripPathAndExtension(out, sizeof out, "maps/x.vo2");
    EXPECT_STREQ(out, "x");

    // A leading '.' is not taken as an extension.
    char name[] = "dir.d/file";
    EXPECT_STREQ(Com_StripExtension(name), "dir");  // the directory's '.' counts
    char hidden[] = ".rc";
    EXPECT_STREQ(Com_StripExtension(hidden), ".rc");
    EXPECT_TRUE(Com_CheckExtension("a.b/c"));
    EXPECT_FALSE(Com_CheckExtension(".cfg"));

    // Backslashes become slashes in place; null is returned unchanged.
    char back[] = "a\\b\\c";
    EXPECT_STREQ(Com_ConvertPath(back), "a/b/c");
    EXPECT_EQ(Com_ConvertPath(nullptr), nullptr);

    // The comparison ignores case, accepts the extension with or without its dot, and fails for a
    // name that has no dot.
    EXPECT_TRUE(Com_IsExtension("x.CFG", ".cfg"));
    EXPECT_TRUE(Com_IsExtension("x.cfg", "cfg"));
    EXPECT_FALSE(Com_IsExtension("cfg", ".cfg"));
    EXPECT_FALSE(Com_IsExtension(std::string(256, 'a').c_str(), "a"));

    // A 4-byte buffer keeps only "abc" of the directory, cut to size - 1 characters.
    char small[4];
    Com_GetPath(small, sizeof small, "abcdef/g");
    EXPECT_STREQ(small, "abc");
}

TEST(Paths, AddExtensionRefusesWhatDoesNotFit) {
    char out[MAX_OSPATH];
    EXPECT_STREQ(Com_AddExtension(out, sizeof out, "x", "cfg"), "x.cfg");
    const std::string name(200, 'n');
    const std::string ext(60, 'e');
    const char *r = Com_AddExtension(out, sizeof out, name.c_str(), ext.c_str());
    // When the name, the dot and the extension do not fit, the name pointer that was passed in is
    // returned untouched instead of a cut result; "ab.cd" needs 6 bytes, so 5 is refused.
    EXPECT_EQ(r, name.c_str());
    char tiny[5];
    EXPECT_STREQ(Com_AddExtension(tiny, sizeof tiny, "ab", "cd"), "ab");  // "ab.cd" needs 6

    char file[16] = "autoexec";
    // The call returns true both when the name already ends in the extension and when it appends
    // one. It returns false and leaves the name alone when the result would overflow:
    // "autoexec.cfg.backup" needs 20 bytes but file has 16.
    EXPECT_TRUE(Com_AddFileExtIfNeeded(file, sizeof file, ".cfg"));
    EXPECT_STREQ(file, "autoexec.cfg");
    EXPECT_TRUE(Com_AddFileExtIfNeeded(file, sizeof file, ".cfg"));
    EXPECT_STREQ(file, "autoexec.cfg");
    EXPECT_FALSE(Com_AddFileExtIfNeeded(file, sizeof file, ".backup"));
    EXPECT_STREQ(file, "autoexec.cfg");

    // The directory and the extension are added only where missing, and empty ones leave the name
    // as it is. The call works when out is also the name. A result that does not fit gives an
    // empty string: "maps/x.vo2" needs 11 bytes, but cut has 8.
    EXPECT_STREQ(Com_AddFileExtAndDirIfNeeded(out, sizeof out, "x", ".vo2", "maps/"), "maps/x.vo2");
    EXPECT_STREQ(Com_AddFileExtAndDirIfNeeded(out, sizeof out, "maps/x.vo2", ".vo2", "maps/"), "maps/x.vo2");
    EXPECT_STREQ(Com_AddFileExtAndDirIfNeeded(out, sizeof out, "x", "", ""), "x");
    char inplace[32] = "w";
    EXPECT_STREQ(Com_AddFileExtAndDirIfNeeded(inplace, sizeof inplace, inplace, ".vo2", "maps/"), "maps/w.vo2");
    char cut[8];
    EXPECT_STREQ(Com_AddFileExtAndDirIfNeeded(cut, sizeof cut, "x", ".vo2", "maps/"), "");
}

// A colour key is the byte 0xA4 followed by two digits. Both functions drop all three bytes, and a
// key with fewer digits stays as text.
TEST(ColorKeys, LengthAndStripAgree) {
    const struct {
        const char *in, *stripped;
    } cases[] = {
        {"\xA4" "08abc", "abc"},
        {"\xA4" "01\xA4" "02x\xA4" "00", "x"},
        {"ab\xA4", "ab\xA4"},         // a key without its digits stays
        {"ab\xA4" "1", "ab\xA4" "1"},
        {"plain", "plain"},
    };
    for (const auto &c : cases) {
        char out[32];
        Com_StripColorKeys(out, sizeof out, c.in);
        EXPECT_STREQ(out, c.stripped);
        // Com_strncklen counts visible characters, so each row checks that it equals the stripped
        // length.
        EXPECT_EQ(Com_strncklen(c.in), static_cast<int>(strlen(c.stripped)));
    }
    char same[] = "\xA4" "05hi\xA4" "00!";
    // Stripping in place works here because the output is never longer than the input read so far.
    Com_StripColorKeys(same, sizeof same, same);
    EXPECT_STREQ(same, "hi!");
    char tiny[3];
    // The output is cut to size - 1 characters: "he" in 3 bytes.
    Com_StripColorKeys(tiny, sizeof tiny, "\xA4" "05hello");
    EXPECT_STREQ(tiny, "he");
}

// What a player typed may reach a terminal: no byte that a terminal takes as control,
// 7-bit or 8-bit, survives; the printable bytes on either side of each range and the
// colour key stay.
TEST(StripControlBytes, RemovesSevenAndEightBitControlsAndKeepsTheRest) {
    struct row_t {
        const char *in, *out;
    };
    const row_t rows[] = {
        {"a\x01" "b\x1F" "c", "abc"},
        {" ~\x7F!", " ~!"},                      // 32 and 126 stay, 127 goes
        {"\x9B" "2J\x85" "x", "2Jx"},            // the 8-bit escape and next line
        {"\x7F\x80\x9F\xA0", "\xA0"},            // 0x80 and 0x9F go, 0xA0 stays
        {"\xA4" "05blue\xA4" "00", "\xA4" "05blue\xA4" "00"},
        {"J\xF6rg \xFF", "J\xF6rg \xFF"},
        {"\x1B\x9B\x90", ""},
    };
    for (const row_t &r : rows) {
        char text[64];
        // The stripping works in place, so each row is first copied into a writable buffer.
        Com_strncpyz(text, r.in, sizeof text);
        Com_StripControlBytes(text);
        EXPECT_STREQ(text, r.out) << r.in;
    }
}

TEST(ValidateName, ReasonsAndFlags) {
    PrintCapture capture;
    // With VN_PRINT the reason is printed and checked word for word; VN_EMPTY_OK lets an empty
    // name pass.
    EXPECT_EQ(Com_ValidateName("", 16, "Name", VN_PRINT), 0);
    EXPECT_EQ(hm_test::PrintedText(), "Name must be at lest 1 char");
    EXPECT_EQ(Com_ValidateName("", 16, "Name", VN_PRINT | VN_EMPTY_OK), 1);
    // The capture accumulates, so it is cleared before each new message is checked.
    hm_test::captured.prints.clear();
    // A limit of 16 admits at most 15 characters.
    EXPECT_EQ(Com_ValidateName("0123456789abcdef", 16, "Name", VN_PRINT), 0);
    EXPECT_EQ(hm_test::PrintedText(), "Name must can max be 15 cars");
    hm_test::captured.prints.clear();
    EXPECT_EQ(Com_ValidateName("a;b", 16, "Name", VN_PRINT), 0);
    EXPECT_EQ(hm_test::PrintedText(), "Character ';' is not allowed in Name");
    hm_test::captured.prints.clear();
    // Tab, double quote and 0xD7 are refused, while 0xF6, a space and braces pass; 0xD7 is 215,
    // also a value that Com_IsInternationalLetterOrDigit rejects.
    EXPECT_EQ(Com_ValidateName("a\tb", 16, "Name", 0), 0);
    EXPECT_EQ(Com_ValidateName("a\"b", 16, "Name", 0), 0);
    EXPECT_EQ(Com_ValidateName("a\xD7", 16, "Name", 0), 0);
    EXPECT_EQ(hm_test::PrintedText(), "");  // flag 0: silent
    EXPECT_EQ(Com_ValidateName("J\xF6rg {x}", 16, "Name", 0), 1);
}

// Moving right (dir 0) goes to the start of the next word, with '.' splitting "cd.ef", so 4 leads
// to 7; the move stops at the length, 9. A non-zero dir goes back to the start of a word: 5 gives
// 4, 3 gives 0, and 50 gives 7.
TEST(WordMove, RightToNextWordLeftToWordStart) {
    const char *t = "ab  cd.ef";
    const struct {
        int pos, dir, want;
    } cases[] = {
        {0, 0, 4}, {1, 0, 4}, {2, 0, 4}, {4, 0, 7}, {7, 0, 9}, {9, 0, 9}, {50, 0, 9},
        {5, 1, 4}, {3, 1, 0}, {4, 1, 4}, {8, -1, 7}, {0, 1, 0}, {-1, 1, 0}, {-3, 1, -2}, {50, 1, 7},
    };
    for (const auto &c : cases) EXPECT_EQ(Com_WordMove(t, c.pos, c.dir), c.want) << c.pos << " " << c.dir;
}

TEST(Files, ReadWriteAndLog) {
    char dir[] = "/tmp/hm_string_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string file = std::string(dir) + "/f.bin";
    const char data[] = "ab\0cd";
    // The data holds a NUL in the middle, and all 5 bytes still travel both ways.
    EXPECT_EQ(Com_WriteFile(file.c_str(), 5, data), 5);
    void *buf = nullptr;
    ASSERT_EQ(Com_ReadFile(file.c_str(), &buf), 5);
    EXPECT_EQ(memcmp(buf, data, 5), 0);
    // Com_ReadFile terminates the buffer one byte past the data, which Com_FreeFile then releases.
    EXPECT_EQ(static_cast<char *>(buf)[5], 0);
    Com_FreeFile(buf);
    // A null result pointer, a missing file and a directory each give -1, and the last two also
    // set buf to nullptr.
    EXPECT_EQ(Com_ReadFile(file.c_str(), nullptr), -1);
    EXPECT_EQ(Com_ReadFile((std::string(dir) + "/none").c_str(), &buf), -1);
    EXPECT_EQ(buf, nullptr);
    EXPECT_EQ(Com_WriteFile((std::string(dir) + "/no/such").c_str(), 1, "x"), -1);
    {
        // Reading a directory prints a message, held in the capture so it stays out of the test
        // output.
        PrintCapture quiet;
        EXPECT_EQ(Com_ReadFile(dir, &buf), -1);  // a directory is no file
        EXPECT_EQ(buf, nullptr);
    }

    const std::string log = std::string(dir) + "/log.txt";
    Com_WriteFile(log.c_str(), 3, "old");
    // Com_InitLog truncates the file, since "old" is gone from what is read back. An empty name
    // stops logging, so the line after it is dropped.
    Com_InitLog(log.c_str());
    Com_Log("line %d\n", 1);
    Com_Log("%s", "two\n");
    Com_InitLog("");
    Com_Log("not written\n");
    ASSERT_EQ(Com_ReadFile(log.c_str(), &buf), 11);
    EXPECT_STREQ(static_cast<char *>(buf), "line 1\ntwo\n");
    Com_FreeFile(buf);

    FILE *f = fopen(log.c_str(), "rb");
    // Com_FileSize reports 11 and leaves the position at the start, where it was; a null file
    // gives 0.
    EXPECT_EQ(Com_FileSize(f), 11);
    EXPECT_EQ(ftell(f), 0);
    fclose(f);
    EXPECT_EQ(Com_FileSize(nullptr), 0);
    unlink(file.c_str());
    unlink(log.c_str());
    rmdir(dir);
}

// A file too large for one block (sparse, so it costs no disk) is refused by name
// instead of wrapping the size.
TEST(Files, FileTooLargeForABlockIsRefused) {
    char dir[] = "/tmp/hm_big_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string file = std::string(dir) + "/big.bin";
    FILE *f = fopen(file.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    // 0x80000000 is one more than the largest signed 32-bit value, so a 32-bit size would wrap.
    const bool sparse = ftruncate(fileno(f), 0x80000000LL) == 0;
    fclose(f);
    if (sparse) {
        PrintCapture capture;
        // buf starts non-null so the test can see the refusal reset it.
        void *buf = reinterpret_cast<void *>(1);
        EXPECT_EQ(Com_ReadFile(file.c_str(), &buf), -1);
        EXPECT_EQ(buf, nullptr);
        EXPECT_EQ(hm_test::PrintedText(), "Com_ReadFile: " + file + " is too large");
    }
    unlink(file.c_str());
    rmdir(dir);
    // The skip comes after the cleanup, so the directory is removed either way.
    if (!sparse) GTEST_SKIP() << "no sparse files here";
}

// Random bytes stand for a hostile configuration file or command line: every
// token must end within its buffer and the parser must reach the text's end.
TEST(Parser, HostileBytesNeverOverrunOrStall) {
    // A fixed seed with a linear congruential step gives the same texts on every run, so a failure
    // can be reproduced.
    uint32_t seed = 12345;
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    const char alphabet[] = "ab{};\"'/*\n\r\t \x01\xA4\xFF";
    for (int round = 0; round < 300; round++) {
        std::string text(next() % 3000, ' ');
        // About three bytes in four come from the alphabet of quotes, braces, comment and
        // line-break characters, a control byte and high bytes; the rest are 'w', so long words
        // and cuts also occur.
        for (char &c : text) c = (next() >> 8) % 4 ? alphabet[(next() >> 8) % (sizeof alphabet - 1)] : 'w';
        for (int mode = 0; mode < 3; mode++) {
            const char *p = text.c_str();
            // The 10000-call cap turns a parser that stops advancing into a failed end check
            // instead of an endless loop.
            for (int calls = 0; *p && calls < 10000; calls++) {
                const char *before = p;
                // calls % 2 alternates the line-break flag in semi mode, so both ways of meeting a
                // newline are covered.
                const char *t = mode == 0   ? Com_ParseCurly(&p, true)
                                : mode == 1 ? Com_ParseSemi(&p, calls % 2)
                                            : Com_ParseWithBreaker(&p, ";", true);
                ASSERT_LT(strlen(t), size_t(MAX_TOKEN_CHARS));
                ASSERT_GE(p, text.c_str());
                ASSERT_LE(p, text.c_str() + text.size());
                if (p == before) p++;  // a control byte or a line break held back: step over it
            }
            EXPECT_EQ(*p, 0);
        }
        Com_TokenizeString(text.c_str());
        // The tokenizer gets the same text, and none of its arguments may reach MAX_STRING_CHARS.
        for (int i = 0; i < Com_Argc(); i++) ASSERT_LT(strlen(Com_Argv(i)), size_t(MAX_STRING_CHARS));
    }
}

}  // namespace
