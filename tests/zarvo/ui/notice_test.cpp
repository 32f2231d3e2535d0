/*
 * Checks wrapText, which splits a message into at most maxLines lines of at most width code
 * points. It trims outer blanks, breaks at blanks, and splits a word longer than a line. When text
 * is cut it marks the cut with "...", keeping both ends on a single line. A width of 0 gives no
 * lines.
 */
#include "zarvo/ui/notice.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using zarvo::ui::wrapText;

TEST(WrapTextTest, BreaksAtBlanksAndCutsWhatDoesNotFit) {
    struct Case {
        std::string message;
        int width, maxLines;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"short", 10, 3, {"short"}},
        {"", 10, 3, {}},
        {"  padded  ", 10, 3, {"padded"}},
        {"aaa bbb ccc", 7, 3, {"aaa bbb", "ccc"}},
        {"aaa bbbb ccc", 7, 3, {"aaa", "bbbb", "ccc"}},
        {"abcdefghij", 4, 3, {"abcd", "efgh", "ij"}}, // a word longer than a line
        {"aaa bbb ccc ddd eee", 7, 2, {"aaa bbb", "ccc..."}},
        {"aaa bbb ccc ddd", 7, 1, {"aa...dd"}}, // one line keeps both ends
        {"Server list: GET https://h/list.php answered with HTTP status 500",
         40,
         1,
         {"Server list: GET h...ith HTTP status 500"}},
        {"\xc3\xa9\xc3\xa9\xc3\xa9 \xc3\xa9\xc3\xa9\xc3\xa9",
         3,
         2,
         {"\xc3\xa9\xc3\xa9\xc3\xa9", "\xc3\xa9\xc3\xa9\xc3\xa9"}}, // code points, not bytes
        {"anything", 0, 3, {}},
    };
    // The failure message shows the input and the limits, so a failing case can be spotted among
    // the others.
    for (const Case& c : cases) {
        EXPECT_EQ(wrapText(c.message, c.width, c.maxLines), c.lines)
            << "\"" << c.message << "\" in " << c.maxLines << " x " << c.width;
    }
}
