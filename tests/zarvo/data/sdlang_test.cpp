/*
 * Tests the SDLang reader. parseSource turns text into a root Tag whose children are the top-level
 * tags; each child has a name, a namespace, ordered values of the std::variant Value, attributes,
 * child tags, and a line and column. parseFile reads a file and does the same. Lookups on a Tag
 * (getTag, expectTag, defaultChildren, getValue, firstValue) only see default-namespace tags and
 * exact value types. Malformed text throws ParseError with file, line and column, while an
 * unreadable file throws the broader sdl::Error.
 */
#include "zarvo/data/sdlang.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace sdl = zarvo::data::sdlang;
using sdl::Value;

namespace {

// Copies the characters of s, byte for byte, as the expected payload of a bracketed base64
// literal.
sdl::Binary bytes(std::string_view s) {
    return sdl::Binary{{s.begin(), s.end()}};
}

// Sets every DateTime field, so each case states the whole expected value. An empty zone string
// stands for a literal written without a zone.
sdl::DateTime dateTime(sdl::Date d, int h, int m, int s, int ms, std::string tz) {
    sdl::DateTime dt;
    dt.date = d;
    dt.hour = h;
    dt.minute = m;
    dt.second = s;
    dt.millisecond = ms;
    dt.timeZone = std::move(tz);
    return dt;
}

// negative carries the sign once for the whole span, and days is 0 when the literal has no d part.
sdl::TimeSpan span(bool negative, int64_t days, int64_t hours, int minutes, int seconds, int ms) {
    sdl::TimeSpan t;
    t.negative = negative;
    t.days = days;
    t.hours = hours;
    t.minutes = minutes;
    t.seconds = seconds;
    t.milliseconds = ms;
    return t;
}

// The single tag of a one-tag document.
sdl::Tag only(const std::string& text) {
    // The count is checked with EXPECT, so the calling case keeps running. An empty Tag is
    // returned instead of indexing an empty vector.
    sdl::Tag root = sdl::parseSource(text);
    EXPECT_EQ(root.children.size(), 1u) << text;
    return root.children.empty() ? sdl::Tag{} : root.children[0];
}

} // namespace

// Every literal form gives its exact type and value (std::variant equality
// compares the alternative as well as the value).
TEST(SdlangReader, ValueLiteralsKeepTheirExactType) {
    // The variant index is compared as well as equality, so 5 (int32) and 5L (int64) cannot pass
    // for each other. A number with a point is double with no suffix or D, float with F, and a
    // Decimal kept as text with BD, so 1.50 keeps its zero. Fractions of seconds become
    // milliseconds: .5 gives 500, .004 gives 4, .05 gives 50.
    struct Case {
        const char* literal;
        Value expected;
    } cases[] = {
        {"5", int32_t{5}},
        {"-5", int32_t{-5}},
        {"0", int32_t{0}},
        {"2147483647", int32_t{2147483647}},
        {"-2147483648", int32_t{INT32_MIN}},
        {"5L", int64_t{5}},
        {"5l", int64_t{5}},
        {"2147483648L", int64_t{2147483648LL}},
        {"9223372036854775807L", int64_t{INT64_MAX}},
        {"-9223372036854775808L", int64_t{INT64_MIN}},
        {"1.5F", 1.5f},
        {"1.5f", 1.5f},
        {"2f", 2.0f},
        {"1.5", 1.5},
        {"-0.25", -0.25},
        {"1.5D", 1.5},
        {"1.5d", 1.5},
        {"3d", 3.0},
        {"1.50BD", sdl::Decimal{"1.50"}},
        {"-7bd", sdl::Decimal{"-7"}},
        {"true", true},
        {"on", true},
        {"false", false},
        {"off", false},
        {"null", nullptr},
        {R"("plain")", std::string("plain")},
        {R"("")", std::string()},
        {R"("q\"b\\n\nr\rt\t")", std::string("q\"b\\n\nr\rt\t")},
        {"\"joined \\\n     here\"", std::string("joined here")},
        {"\"crlf \\\r\n  joined\"", std::string("crlf joined")},
        {"\"h\xC3\xA9llo\"", std::string("h\xC3\xA9llo")},
        {"`raw \\n \"kept\"`", std::string("raw \\n \"kept\"")},
        {"`two\n  lines`", std::string("two\n  lines")},
        {"'x'", U'x'},
        {"'\\n'", U'\n'},
        {"'\\''", U'\''},
        {"'\xC3\xA9'", U'\u00e9'},
        {"'\xF0\x9F\x98\x80'", U'\U0001F600'},
        {"2024/02/29", sdl::Date{2024, 2, 29}},
        {"2000/2/29", sdl::Date{2000, 2, 29}},
        {"2024/12/31 23:59", dateTime({2024, 12, 31}, 23, 59, 0, 0, "")},
        {"2024/12/31 23:59:58", dateTime({2024, 12, 31}, 23, 59, 58, 0, "")},
        {"2024/12/31 23:59:58.5", dateTime({2024, 12, 31}, 23, 59, 58, 500, "")},
        {"2024/12/31 01:02:03.004-UTC", dateTime({2024, 12, 31}, 1, 2, 3, 4, "UTC")},
        {"2024/12/31 01:02-GMT+10:00", dateTime({2024, 12, 31}, 1, 2, 0, 0, "GMT+10:00")},
        {"12:30:45", span(false, 0, 12, 30, 45, 0)},
        {"-00:10:00", span(true, 0, 0, 10, 0, 0)},
        {"2d:03:04:05.123", span(false, 2, 3, 4, 5, 123)},
        {"-1d:00:00:00.05", span(true, 1, 0, 0, 0, 50)},
        {"100:00:00", span(false, 0, 100, 0, 0, 0)},
        {"[aGVsbG8=]", bytes("hello")},
        {"[aGVs\n   bG8h]", bytes("hello!")},
        {"[aGk=]", bytes("hi")},
        {"[aA==]", bytes("h")},
        {"[]", bytes("")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.literal);
        // Each literal is read as the single value of a tag, ending at a newline, the way a real
        // file holds it.
        sdl::Tag tag = only(std::string("tag ") + c.literal + "\n");
        ASSERT_EQ(tag.values.size(), 1u);
        // An equal value alone would not prove the type, because the expected variant could hold a
        // different alternative.
        EXPECT_EQ(tag.values[0].index(), c.expected.index());
        EXPECT_TRUE(tag.values[0] == c.expected);
    }
}

// Forms that other SDLang tools read and write: a comment right after an
// integer, zone names with a slash, line breaks in backtick strings, blanks
// after a string's line continuation, numbers that start with their point.
TEST(SdlangReader, FormsOfTheWholeLanguage) {
    // Every value is listed in order, so a comment or zone name misread as an extra value fails
    // the count check.
    struct Case {
        std::string doc;
        std::vector<Value> values;
    } cases[] = {
        // A comment may follow an integer directly; only a digit after '/'
        // makes a date.
        {"values 1/* 2 */3 # 4", {int32_t{1}, int32_t{3}}},
        {"t 12//c", {int32_t{12}}},
        {"t -1/*c*/", {int32_t{-1}}},
        {"t 7L/*c*/ 2024/01/02/*c*/ 12:00:00//c",
         {int64_t{7}, sdl::Date{2024, 1, 2}, span(false, 0, 12, 0, 0, 0)}},
        // A zone name of letters, digits, _ + - and /; a comment ends it.
        {"est 2005/12/05 14:12:23.345-America/New_York",
         {dateTime({2005, 12, 5}, 14, 12, 23, 345, "America/New_York")}},
        {"t 2005/12/05 14:12-America/Port-au-Prince 1",
         {dateTime({2005, 12, 5}, 14, 12, 0, 0, "America/Port-au-Prince"), int32_t{1}}},
        {"t 2005/12/05 14:12-Etc/GMT+5", {dateTime({2005, 12, 5}, 14, 12, 0, 0, "Etc/GMT+5")}},
        {"t 2005/12/05 14:12-EST5EDT//c", {dateTime({2005, 12, 5}, 14, 12, 0, 0, "EST5EDT")}},
        {"t 2005/12/05 14:12-UTC--c", {dateTime({2005, 12, 5}, 14, 12, 0, 0, "UTC")}},
        {"t 2005/12/05 14:12-America/Los_Angeles/*c*/",
         {dateTime({2005, 12, 5}, 14, 12, 0, 0, "America/Los_Angeles")}},
        // A line break in a backtick string is a single \n, whatever the file's.
        {"t `one\r\ntwo\r\n`", {std::string("one\ntwo\n")}},
        {"t `cr\ralone`", {std::string("cr\ralone")}},
        // Blanks between a string's line continuation and the line end.
        {"t \"joined \\  \n   here\"", {std::string("joined here")}},
        {"t \"tab \\\t \r\n\tand crlf\"", {std::string("tab and crlf")}},
        // A number may start with its decimal point, with the usual suffixes.
        {"t .23F -.34F .2 .2BD -.5D .5d", {0.23f, -0.34f, 0.2, sdl::Decimal{"0.2"}, -0.5, 0.5}},
        {".5 x=-.25", {0.5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.doc);
        sdl::Tag tag = only(c.doc);
        ASSERT_EQ(tag.values.size(), c.values.size());
        for (size_t i = 0; i < c.values.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(tag.values[i].index(), c.values[i].index());
            EXPECT_TRUE(tag.values[i] == c.values[i]);
        }
    }
    // A line that begins with a number is an anonymous tag named content. Its attribute value -.25
    // is read as a double, like the values above that start with a point.
    sdl::Tag anonymous = only(".5 x=-.25");
    EXPECT_EQ(anonymous.name, "content");
    ASSERT_EQ(anonymous.attributes.size(), 1u);
    EXPECT_TRUE(anonymous.attributes[0].value == Value(-0.25));
}

TEST(SdlangReader, DateFollowedByNonTimeStaysADate) {
    // A date becomes a DateTime only when a time follows it. 5 is not a time, so the first date
    // stays a Date, while a tab between the last date and its time still joins them.
    sdl::Tag tag = only("t 2024/01/02 5 2024/01/03\t10:11");
    ASSERT_EQ(tag.values.size(), 3u);
    EXPECT_TRUE(tag.values[0] == Value(sdl::Date{2024, 1, 2}));
    EXPECT_TRUE(tag.values[1] == Value(int32_t{5}));
    EXPECT_TRUE(tag.values[2] == Value(dateTime({2024, 1, 3}, 10, 11, 0, 0, "")));
}

TEST(SdlangReader, TagsNamespacesAttributesAndAnonymousTags) {
    // The cases cover an attribute namespace kept apart from the attribute name, and anonymous
    // tags started by a string or a keyword (null, true). They also show that names may contain -
    // . and $ and may start with _.
    sdl::Tag root = sdl::parseSource("plain 1 2 key=3 ns:other=\"x\"\n"
                                     "ns:named \"v\"\n"
                                     "\"anonymous\" 7 size=2\n"
                                     "null\n"
                                     "true false\n"
                                     "my-tag.v2$ on\n"
                                     "_under\n");
    ASSERT_EQ(root.children.size(), 7u);
    const sdl::Tag& plain = root.children[0];
    EXPECT_EQ(plain.name, "plain");
    EXPECT_EQ(plain.nameSpace, "");
    ASSERT_EQ(plain.values.size(), 2u);
    ASSERT_EQ(plain.attributes.size(), 2u);
    EXPECT_EQ(plain.attributes[0].nameSpace, "");
    EXPECT_EQ(plain.attributes[0].name, "key");
    EXPECT_TRUE(plain.attributes[0].value == Value(int32_t{3}));
    EXPECT_EQ(plain.attributes[1].nameSpace, "ns");
    EXPECT_EQ(plain.attributes[1].name, "other");
    EXPECT_TRUE(plain.attributes[1].value == Value(std::string("x")));

    EXPECT_EQ(root.children[1].nameSpace, "ns");
    // getName gives the name without the namespace prefix.
    EXPECT_EQ(root.children[1].getName(), "named");

    const sdl::Tag& anon = root.children[2];
    EXPECT_EQ(anon.name, "content");
    EXPECT_EQ(anon.nameSpace, "");
    ASSERT_EQ(anon.values.size(), 2u);
    EXPECT_TRUE(anon.values[0] == Value(std::string("anonymous")));
    ASSERT_EQ(anon.attributes.size(), 1u);
    EXPECT_EQ(anon.attributes[0].name, "size");

    // A line that starts with a keyword value is an anonymous tag too.
    EXPECT_EQ(root.children[3].name, "content");
    ASSERT_EQ(root.children[3].values.size(), 1u);
    EXPECT_TRUE(root.children[3].values[0] == Value(nullptr));
    EXPECT_EQ(root.children[4].name, "content");
    EXPECT_EQ(root.children[4].values.size(), 2u);

    EXPECT_EQ(root.children[5].name, "my-tag.v2$");
    EXPECT_EQ(root.children[6].name, "_under");
    EXPECT_TRUE(root.children[6].values.empty());
}

TEST(SdlangReader, NestedBlocksKeepOrderAndPositions) {
    sdl::Tag root = sdl::parseSource("outer 1 {\n"
                                     "  first\n"
                                     "  second {\n"
                                     "    leaf \"x\"\n"
                                     "  }\n"
                                     "  third { }\n"
                                     "}\n"
                                     "after\n");
    ASSERT_EQ(root.children.size(), 2u);
    const sdl::Tag& outer = root.children[0];
    ASSERT_EQ(outer.children.size(), 3u);
    EXPECT_EQ(outer.children[0].name, "first");
    EXPECT_EQ(outer.children[1].name, "second");
    EXPECT_EQ(outer.children[2].name, "third");
    EXPECT_TRUE(outer.children[2].children.empty());
    ASSERT_EQ(outer.children[1].children.size(), 1u);
    const sdl::Tag& leaf = outer.children[1].children[0];
    EXPECT_EQ(leaf.name, "leaf");
    // Positions count from 1: leaf is on the fourth line behind four spaces, so its column is 5.
    EXPECT_EQ(leaf.line, 4);
    EXPECT_EQ(leaf.column, 5);
    EXPECT_EQ(root.children[1].name, "after");
    // The count includes the lines that the nested blocks used.
    EXPECT_EQ(root.children[1].line, 8);
}

// Documents written with every separator, comment and continuation form all
// give the same tree: a {1 2 x=3 { b 4 }} then c.
TEST(SdlangReader, CommentsSeparatorsAndContinuationsAreEquivalent) {
    const char* documents[] = {
        "a 1 2 x=3 {\n b 4\n}\nc\n",
        "a 1 2 x=3 { b 4 }\nc",
        "a 1 2 x=3 { b 4; }; c;",
        "// leading comment\na 1 2 x=3 { // after brace\n b 4 # hash\n} -- dashes\nc -- end",
        "# only comment\n\n\na 1 2 x=3 {\n\n b 4\n}\n\nc\n# trailing",
        "/* block\n comment */ a 1 /* inside */ 2 x=3 {\n b /* x */ 4 /* spans\n lines */\n}\nc",
        "a 1 \\\n  2 \\\n  x=3 {\n b 4\n}\nc\n",
        "a 1 \\   \n 2 x=3 {\n b \\\n 4\n}\nc\n",
        "a 1 2 x=3 {\r\n b 4\r\n}\r\nc\r\n",
        ("\xEF\xBB\xBF" // byte order mark
         "a 1 2 x=3 {\n\tb\t4\n}\nc\n"),
        "a 1 2 x=3{\nb 4}\nc",
        "a 1 2 x=3 {\n b 4 /**/}\nc /* last */",
    };
    for (const char* doc : documents) {
        SCOPED_TRACE(doc);
        sdl::Tag root = sdl::parseSource(doc);
        ASSERT_EQ(root.children.size(), 2u);
        const sdl::Tag& a = root.children[0];
        EXPECT_EQ(a.name, "a");
        ASSERT_EQ(a.values.size(), 2u);
        EXPECT_TRUE(a.values[0] == Value(int32_t{1}));
        EXPECT_TRUE(a.values[1] == Value(int32_t{2}));
        ASSERT_EQ(a.attributes.size(), 1u);
        EXPECT_EQ(a.attributes[0].name, "x");
        ASSERT_EQ(a.children.size(), 1u);
        EXPECT_EQ(a.children[0].name, "b");
        ASSERT_EQ(a.children[0].values.size(), 1u);
        EXPECT_TRUE(a.children[0].values[0] == Value(int32_t{4}));
        EXPECT_EQ(root.children[1].name, "c");
        EXPECT_TRUE(root.children[1].values.empty());
    }
}

TEST(SdlangReader, EmptyDocumentsHaveNoTags) {
    // Blank, comment-only and semicolon-only documents all give a root with no children.
    for (const char* doc : {"", "\n\n", "// nothing\n", "/* */", ";;", "  \t \r\n"}) {
        SCOPED_TRACE(doc);
        EXPECT_TRUE(sdl::parseSource(doc).children.empty());
    }
}

TEST(SdlangReader, ChildLookupFindsTheLastInTheDefaultNamespace) {
    sdl::Tag root = sdl::parseSource("size 1\n"
                                     "other\n"
                                     "size 2\n"
                                     "x:size 3\n"
                                     "x:only 4\n");
    // getTag returns the last default-namespace tag with the name, so size gives 2. x:size and
    // x:only are never found, which makes getTag("only") null and makes expectTag throw
    // TagNotFound.
    const sdl::Tag* size = root.getTag("size");
    ASSERT_NE(size, nullptr);
    EXPECT_TRUE(size->values[0] == Value(int32_t{2}));
    EXPECT_EQ(&root.expectTag("size"), size);
    EXPECT_EQ(root.getTag("only"), nullptr);
    EXPECT_EQ(root.getTag("missing"), nullptr);

    try {
        root.expectTag("only");
        FAIL() << "no error";
    } catch (const sdl::TagNotFound& e) {
        EXPECT_STREQ(e.what(), "Can't find tag 'only'");
    }

    // defaultChildren keeps document order and drops only the namespaced tags. Its last entry is
    // the same object that getTag returned.
    std::vector<const sdl::Tag*> children = root.defaultChildren();
    ASSERT_EQ(children.size(), 3u);
    EXPECT_EQ(children[0]->name, "size");
    EXPECT_EQ(children[1]->name, "other");
    EXPECT_EQ(children[2], size);
}

TEST(SdlangReader, FirstValueMatchesOnlyTheExactType) {
    // getValue<T> returns the first value whose alternative is exactly T and skips the rest. int32
    // finds 3 after 5L, double finds 1.5 after 2.5F, and on counts as the bool true.
    sdl::Tag tag = only("t 5L 2.5F \"s\" 3 1.5 4 \"u\" 9BD on 2024/01/01");
    EXPECT_EQ(tag.getValue<int32_t>(-1), 3);
    EXPECT_EQ(tag.getValue<int64_t>(-1), 5);
    EXPECT_EQ(tag.getValue<double>(-1.0), 1.5);
    EXPECT_EQ(tag.getValue<float>(-1.0f), 2.5f);
    EXPECT_EQ(tag.getValue<std::string>(""), "s");
    EXPECT_EQ(tag.getValue<bool>(false), true);

    // No value here is an int32, double, string or bool, so every given default comes back, and
    // firstValue is empty.
    sdl::Tag none = only("t 5L 2.5F 9BD 'c'");
    EXPECT_EQ(none.getValue<int32_t>(-1), -1);
    EXPECT_EQ(none.getValue<double>(-1.0), -1.0);
    EXPECT_EQ(none.getValue<std::string>("dflt"), "dflt");
    EXPECT_EQ(none.getValue<bool>(true), true);
    EXPECT_FALSE(none.firstValue<int32_t>().has_value());
}

// Malformed documents fail with the file, line and column of the fault.
TEST(SdlangReader, SyntaxErrorsNameLineAndColumn) {
    // Each message must begin with "file:line:column: " and contain the listed part. Value errors
    // point at the value's start or at the bad character: in 'a 1.5L' that is the L at column 6.
    // An unclosed block points at column 1 of the line after the last newline.
    struct Case {
        std::string doc;
        int line;
        int column;
        const char* message; // a part of the message
    } cases[] = {
        {"a {\n  b 1\n", 3, 1, "expected '}' to close the block opened at 1:3"},
        {"a {\n  b {\n  }\n", 4, 1, "expected '}'"},
        {"}\n", 1, 1, "unexpected '}'"},
        {"a 1\n}", 2, 1, "unexpected '}'"},
        {"a 2147483648", 1, 3, "does not fit a 32-bit integer"},
        {"a -2147483649", 1, 3, "does not fit a 32-bit integer"},
        {"a 99999999999999999999", 1, 3, "does not fit a 32-bit integer"},
        {"a 9223372036854775808L", 1, 3, "does not fit a 64-bit integer"},
        {"a -9223372036854775809L", 1, 3, "does not fit a 64-bit integer"},
        {"a 1" + std::string(60, '0') + ".0F", 1, 3, "does not fit a 32-bit float"},
        {"a 1" + std::string(400, '0') + ".0", 1, 3, "does not fit a 64-bit float"},
        {"a 1.5L", 1, 6, "decimal point cannot be a long"},
        {"a \"abc", 1, 7, "expected '\"' to close the string started at 1:3, found end of file"},
        {"a \"abc\ndef\"", 1, 7, "found end of line"},
        {"a \"x\\q\"", 1, 5, "expected an escape sequence"},
        {"a `raw\n", 2, 1, "expected '`'"},
        {"a 'xy'", 1, 5, "expected ''' to close the character"},
        {"a ''", 1, 4, "expected a character"},
        {"a '\xFF'", 1, 4, "invalid UTF-8"},
        {"a x", 1, 3, "expected a value or an attribute"},
        {"a 1 ns:x", 1, 5, "expected a value or an attribute"},
        {"a x=1 5", 1, 7, "values come before attributes"},
        {"a x=", 1, 5, "expected a value after 'x='"},
        {"a x=y", 1, 5, "expected a value, found 'y'"},
        {"a x = 1", 1, 3, "expected a value or an attribute"},
        {"a 12abc", 1, 5, "expected whitespace or the end of the tag after the value"},
        {"a \"s\"\"t\"", 1, 6, "after the value"},
        {"a 1.5.3", 1, 6, "after the value"},
        {"a=1", 1, 2, "after the tag name"},
        {"ns: 1", 1, 4, "expected a name after the namespace 'ns:'"},
        {"=", 1, 1, "expected a tag name or a value"},
        {"-x", 1, 1, "expected a tag name or a value"},
        {"true=1", 1, 1, "expected a value to start the anonymous tag"},
        {"a { b } c", 1, 9, "expected end of line after '}'"},
        {"a 2024/13/01", 1, 3, "invalid date"},
        {"a 2023/02/29", 1, 3, "invalid date"},
        {"a 2024/00/10", 1, 3, "invalid date"},
        {"a 2024/01", 1, 10, "expected '/' before the day"},
        {"a -2024/01/01", 1, 3, "a date cannot be negative"},
        {"a 2024/01/01 24:00", 1, 14, "invalid time of day"},
        {"a 2024/01/01 12:60", 1, 14, "invalid time of day"},
        {"a 2024/01/01 12:00:00.1234", 1, 23, "at most 3 digits"},
        {"a 00:60:00", 1, 3, "invalid time span"},
        {"a 1d:24:00:00", 1, 3, "invalid time span"},
        {"a 12:30", 1, 8, "before the seconds"},
        {"a [abc]", 1, 3, "not a multiple of 4"},
        {"a [ab=c]", 1, 3, "misplaced '='"},
        {"a [a===]", 1, 3, "misplaced '='"},
        {"a [ab==cd==]", 1, 3, "misplaced '='"},
        {"a [ab$]", 1, 6, "expected base64 data or ']'"},
        {"a [abcd", 1, 8, "expected ']'"},
        {"a /* open", 1, 10, "expected '*/' to close the comment started at 1:3"},
        {"a 1 \\ 2", 1, 7, "expected end of line after the line continuation"},
        {"\n\n  a 1\n  b \"ok\" $", 4, 10, "expected a value, an attribute"},
        // What stays refused beside the forms other tools write.
        {"a 1/x", 1, 5, "expected the month of a date, found 'x'"},
        {"a -1/2/3", 1, 3, "a date cannot be negative"},
        {"a 2005/12/05 14:12-GMT+123", 1, 27,
         "expected at most 2 digits of hours in a time zone offset"},
        {"a 2005/12/05 14:12-GMT+10:0", 1, 28,
         "expected 2 digits of minutes in a time zone offset"},
        {"a 2005/12/05 14:12-GMT+1/x", 1, 25,
         "expected whitespace or the end of the tag after the value, found '/'"},
        {"a \"x\\ q\"", 1, 5,
         "expected an escape sequence (\\\" \\\\ \\n \\r \\t or a line continuation) after "
         "'\\', found ' '"},
        {"a \"x\\  ", 1, 5, "found ' '"},
        {"a .5L", 1, 5, "a number with a decimal point cannot be a long integer"},
        {"a .5.5", 1, 5, "expected whitespace or the end of the tag after the value, found '.'"},
        {"a -.x", 1, 3, "expected a value, an attribute, '{' or end of line, found '-'"},
        {"a .5/2", 1, 5, "expected whitespace or the end of the tag after the value, found '/'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.doc);
        try {
            // The second argument is the file name that errors report.
            sdl::parseSource(c.doc, "data/definitions.sdl");
            ADD_FAILURE() << "no error";
        } catch (const sdl::ParseError& e) {
            EXPECT_EQ(e.file(), "data/definitions.sdl");
            EXPECT_EQ(e.line(), c.line) << e.what();
            EXPECT_EQ(e.column(), c.column) << e.what();
            std::string prefix = "data/definitions.sdl:" + std::to_string(c.line) + ":" +
                                 std::to_string(c.column) + ": ";
            // rfind from position 0 returns 0 only when the message starts with the prefix.
            EXPECT_EQ(std::string(e.what()).rfind(prefix, 0), 0u) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

TEST(SdlangReader, ParseErrorIsARuntimeError) {
    // One throw can be caught as std::runtime_error and as sdl::Error, so callers may handle
    // either.
    EXPECT_THROW(sdl::parseSource("a {"), std::runtime_error);
    EXPECT_THROW(sdl::parseSource("a {"), sdl::Error);
}

// Blocks nest freely up to a fixed depth; deeper input is refused rather than
// exhausting the stack.
TEST(SdlangReader, NestingDepthIsBounded) {
    // Opens depth blocks, one per line, then closes them all, so the opening of level n is on line
    // n.
    auto nested = [](int depth) {
        std::string doc;
        for (int i = 0; i < depth; ++i) {
            doc += "a {\n";
        }
        for (int i = 0; i < depth; ++i) {
            doc += "}\n";
        }
        return doc;
    };
    // 256 levels parse; the depth is counted by following the first child down from the root.
    sdl::Tag root = sdl::parseSource(nested(256));
    int depth = 0;
    for (const sdl::Tag* t = &root; !t->children.empty(); t = &t->children[0]) {
        ++depth;
    }
    EXPECT_EQ(depth, 256);
    try {
        sdl::parseSource(nested(100000));
        FAIL() << "no error";
    } catch (const sdl::ParseError& e) {
        EXPECT_EQ(e.line(), 257);
        EXPECT_NE(std::string(e.what()).find("nested deeper than 256"), std::string::npos);
    }
}

TEST(SdlangReader, ParseFileReadsTheFileAndNamesItInErrors) {
    // The folder name includes the process id, so test runs on one machine at the same time do not
    // share files.
    std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("zorquil_sdlang_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::filesystem::path good = dir / "good.sdl";
    std::filesystem::path bad = dir / "bad.sdl";
    std::ofstream(good) << "one 1\ntwo \"2\"\n";
    // bad leaves its block open, so the error lands at 3:1, just past the final newline.
    std::ofstream(bad) << "one 1\ntwo {\n";

    sdl::Tag root = sdl::parseFile(good.string());
    ASSERT_EQ(root.children.size(), 2u);
    EXPECT_EQ(root.children[1].getValue<std::string>(""), "2");

    try {
        sdl::parseFile(bad.string());
        ADD_FAILURE() << "no error";
    } catch (const sdl::ParseError& e) {
        EXPECT_EQ(std::string(e.what()).rfind(bad.string() + ":3:1: expected '}'", 0), 0u)
            << e.what();
    }

    // Neither a missing path nor a directory can be read. The error must be an sdl::Error but not
    // a ParseError, and the ParseError handler comes first so that a syntax error is reported as a
    // failure instead of being caught by the base-class handler.
    for (std::filesystem::path unreadable : {dir / "missing.sdl", dir}) {
        SCOPED_TRACE(unreadable.string());
        try {
            sdl::parseFile(unreadable.string());
            ADD_FAILURE() << "no error";
        } catch (const sdl::ParseError&) {
            ADD_FAILURE() << "not a syntax error";
        } catch (const sdl::Error& e) {
            EXPECT_NE(std::string(e.what()).find("Can't read file '" + unreadable.string() + "'"),
                      std::string::npos)
                << e.what();
        }
    }
    // The folder is removed only when the test gets this far.
    std::filesystem::remove_all(dir);
}
