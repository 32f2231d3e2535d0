/*
 * Parses SDLang text into a tree of Tag records that hold values, attributes and children, and
 * reports malformed input as ParseError with file, line and column. parseFile reads the whole file
 * in binary mode and hands the bytes to parseSource, which runs one Parser over a string_view of
 * them. The Parser walks the text byte by byte through peek and advance, which keep line and
 * column current; mark and reset let it look ahead and back up, as it does for keywords and
 * date-times. parseTags and parseTag recurse once per child block, bounded by maxDepth, and
 * parseValue picks the string, character, binary or number reader from the first byte. Lookups on
 * the finished tree skip namespaced children.
 */
#include "zarvo/data/sdlang.hpp"

#include <cassert>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <limits>

namespace zarvo::data::sdlang {

// The message takes the form file:line:column: what, and the three position parts are also kept
// separately.
ParseError::ParseError(const std::string& file, int line, int column, const std::string& what)
    : Error(file + ":" + std::to_string(line) + ":" + std::to_string(column) + ": " + what),
      file_(file), line_(line), column_(column) {}

TagNotFound::TagNotFound(const std::string& name) : Error("Can't find tag '" + name + "'") {}

// Collects pointers to the children without a namespace, in file order; they point into children
// and stay valid only while that vector is not changed.
std::vector<const Tag*> Tag::defaultChildren() const {
    std::vector<const Tag*> result;
    for (const Tag& child : children) {
        if (child.nameSpace.empty()) {
            result.push_back(&child);
        }
    }
    return result;
}

// Searches from the last child backwards, so when several un-namespaced children share the name,
// the one written last wins; namespaced children never match, and nullptr means there is none.
const Tag* Tag::getTag(std::string_view childName) const {
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        if (it->nameSpace.empty() && it->name == childName) {
            return &*it;
        }
    }
    return nullptr;
}

// Like getTag, but a missing child throws TagNotFound carrying the name instead of returning
// nullptr.
const Tag& Tag::expectTag(std::string_view childName) const {
    const Tag* tag = getTag(childName);
    if (tag == nullptr) {
        throw TagNotFound(std::string(childName));
    }
    return *tag;
}

namespace {

// Child blocks deeper than this are rejected, so that hostile input cannot
// exhaust the stack of the parser or of the tree's destructor.
constexpr int maxDepth = 256;

bool isDigit(int c) {
    return c >= '0' && c <= '9';
}
bool isAsciiLetter(int c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
// Bytes of multi-byte UTF-8 sequences count as letters, so names may use any script.
bool isIdentStart(int c) {
    return isAsciiLetter(c) || c == '_' || c >= 0x80;
}
// Digits, '-', '.' and '$' may follow the first byte, so a-b, a.b and a$b each read as one name.
bool isIdentPart(int c) {
    return isIdentStart(c) || isDigit(c) || c == '-' || c == '.' || c == '$';
}
// These words start values, not tag names; parseTag and parseValue back up over them and read them
// as values.
bool isKeyword(std::string_view w) {
    return w == "true" || w == "false" || w == "on" || w == "off" || w == "null";
}

// Maps the standard base64 alphabet: A–Z to 0–25, a–z to 26–51, 0–9 to 52–61, '+' to 62 and '/' to
// 63; any other byte, '=' included, gives -1.
int base64Digit(char c) {
    if (c >= 'A' && c <= 'Z') {
        return c - 'A';
    }
    if (c >= 'a' && c <= 'z') {
        return c - 'a' + 26;
    }
    if (c >= '0' && c <= '9') {
        return c - '0' + 52;
    }
    if (c == '+') {
        return 62;
    }
    if (c == '/') {
        return 63;
    }
    return -1;
}

// Gregorian rule: a year divisible by 100 is not a leap year unless it is also divisible by 400,
// so year 100 is not one and year 400 is.
bool isLeapYear(int y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// month must be 1..12 to index the table; parseDate checks the month before it calls this.
int daysInMonth(int year, int month) {
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeapYear(year) ? 29 : days[month - 1];
}

// One Parser reads one text once. s_ and file_ refer to the caller's text and name, so a Parser
// must not outlive them; parseSource meets this by using a temporary.
class Parser {
  public:
    Parser(std::string_view text, const std::string& file) : s_(text), file_(file) {}

    Tag parseDocument() {
        Tag root;
        root.name = "root";
        // Skipping the byte order mark sets pos_ directly rather than through advance, so the
        // columns of the first line still count from 1 after it.
        if (s_.substr(0, 3) == "\xEF\xBB\xBF") {
            pos_ = 3; // byte order mark
        }
        // The root list sits at depth 0 and is not a block, so the end of input closes it and a
        // stray '}' is an error.
        parseTags(root, 0, false, 0, 0);
        return root;
    }

  private:
    struct Mark {
        size_t pos;
        int line;
        int column;
    };

    std::string_view s_;
    const std::string& file_;
    // pos_ is a byte offset into s_. line_ and column_ are 1-based, counted in bytes, and changed
    // only by advance and reset.
    size_t pos_ = 0;
    int line_ = 1;
    int column_ = 1;

    bool atEnd() const { return pos_ >= s_.size(); }
    // The byte at pos_ + ahead as 0..255, or -1 past the end.
    int peek(size_t ahead = 0) const {
        // Casting through unsigned char keeps bytes of 0x80 and above positive, which isIdentStart
        // relies on, and leaves -1 free to mean the end.
        return pos_ + ahead < s_.size() ? static_cast<unsigned char>(s_[pos_ + ahead]) : -1;
    }
    // This is the only forward step that counts lines: a '\n' starts a new line at column 1, and
    // any other byte, including '\r' and each byte of a multi-byte character, adds one column.
    void advance() {
        assert(pos_ < s_.size() && "advance past the end of the input");
        if (s_[pos_] == '\n') {
            ++line_;
            column_ = 1;
        } else {
            ++column_;
        }
        ++pos_;
    }
    // A Mark saves position, line and column together, so reset can back up without recounting.
    Mark mark() const { return {pos_, line_, column_}; }
    void reset(const Mark& m) {
        pos_ = m.pos;
        line_ = m.line;
        column_ = m.column;
    }

    // fail reports the current position; failAt reports a saved Mark and is used when an error
    // belongs to where an item started.
    [[noreturn]] void fail(const std::string& what) const {
        throw ParseError(file_, line_, column_, what);
    }
    [[noreturn]] void failAt(const Mark& m, const std::string& what) const {
        throw ParseError(file_, m.line, m.column, what);
    }
    // Formats line:column for messages that point back to where an unclosed construct began.
    static std::string where(const Mark& m) {
        return std::to_string(m.line) + ":" + std::to_string(m.column);
    }

    // What stands at the current position, for error messages.
    std::string found() const {
        // Examples: x shows as 'x', an apostrophe is shown in double quotes, a byte such as 0xC3
        // shows as "byte 0xc3", and CR LF counts as end of line.
        int c = peek();
        if (c < 0) {
            return "end of file";
        }
        if (c == '\n' || (c == '\r' && peek(1) == '\n')) {
            return "end of line";
        }
        if (c >= 0x20 && c < 0x7f) {
            return c == '\'' ? std::string("\"'\"")
                             : "'" + std::string(1, static_cast<char>(c)) + "'";
        }
        static const char hex[] = "0123456789abcdef";
        return std::string("byte 0x") + hex[c >> 4] + hex[c & 15];
    }

    // A line comment starts with '#', '//' or '--'.
    bool lineCommentAhead() const {
        int c = peek();
        return c == '#' || (c == '/' && peek(1) == '/') || (c == '-' && peek(1) == '-');
    }

    // Stops before the '\n', so the caller still sees the line end that closes the tag.
    void skipLineComment() {
        while (!atEnd() && peek() != '\n') {
            advance();
        }
    }

    // Skips spaces, tabs, block comments and backslash line continuations: all
    // that may stand between the parts of one tag.
    void skipInlineSpace() {
        for (;;) {
            int c = peek();
            // '\r' counts as space, so a CR LF line break reaches callers as a plain '\n'.
            if (c == ' ' || c == '\t' || c == '\r') {
                advance();
            } else if (c == '/' && peek(1) == '*') {
                Mark start = mark();
                advance();
                advance();
                while (!(peek() == '*' && peek(1) == '/')) {
                    if (atEnd()) {
                        fail("expected '*/' to close the comment started at " + where(start) +
                             ", found end of file");
                    }
                    advance();
                }
                advance();
                advance();
            } else if (c == '\\') {
                advance();
                while (peek() == ' ' || peek() == '\t' || peek() == '\r') {
                    advance();
                }
                if (peek() != '\n') {
                    fail("expected end of line after the line continuation '\\', found " + found());
                }
                advance();
            } else {
                return;
            }
        }
    }

    // Whether a value or name may end here: the next byte must separate it
    // from what follows.
    bool atDelimiter() const {
        // The end of input counts as a delimiter. '/' and '-' delimit only when they start a
        // comment, so in 1-2 the '-' does not end the 1.
        int c = peek();
        if (c < 0) {
            return true;
        }
        switch (c) {
        case ' ':
        case '\t':
        case '\r':
        case '\n':
        case ';':
        case '{':
        case '}':
        case '#':
        case '\\':
            return true;
        case '/':
            return peek(1) == '/' || peek(1) == '*';
        case '-':
            return peek(1) == '-';
        default:
            return false;
        }
    }

    // Called after a tag name, an attribute or a value, so input such as 5x or "a"b fails instead
    // of splitting into two items.
    void expectDelimiter(const char* after) const {
        if (!atDelimiter()) {
            fail(std::string("expected whitespace or the end of the tag after ") + after +
                 ", found " + found());
        }
    }

    // A number that starts with its decimal point, as in .5 or -.5.
    bool pointNumberAhead(size_t ahead = 0) const {
        // ahead lets the caller test past a sign, as parseNumberLike and valueAhead do for -.5.
        return peek(ahead) == '.' && isDigit(peek(ahead + 1));
    }

    // A value starts with a quote, a backtick, an apostrophe, '[', a digit, a point followed by a
    // digit, or a '-' followed by one of the last two. Keywords are not covered here; callers
    // reach them through isIdentStart.
    bool valueAhead() const {
        int c = peek();
        return c == '"' || c == '`' || c == '\'' || c == '[' || isDigit(c) || pointNumberAhead() ||
               (c == '-' && (isDigit(peek(1)) || pointNumberAhead(1)));
    }

    // Returns an empty string when no identifier byte stands at the position, so callers check
    // isIdentStart first.
    std::string readIdentifier() {
        size_t start = pos_;
        while (isIdentPart(peek())) {
            advance();
        }
        return std::string(s_.substr(start, pos_ - start));
    }

    // Reads "name" or "namespace:name" at an identifier start.
    void readQualifiedName(std::string& nameSpace, std::string& name) {
        // The first part is read as the name, and only when a ':' follows is it moved into
        // nameSpace and a second part read as the name: ns:tag gives nameSpace ns and name tag.
        name = readIdentifier();
        nameSpace.clear();
        if (peek() == ':') {
            advance();
            if (!isIdentStart(peek())) {
                fail("expected a name after the namespace '" + name + ":', found " + found());
            }
            nameSpace = std::move(name);
            name = readIdentifier();
        }
    }

    // The tags of a document (inBlock false) or of a child block up to and
    // including its '}' (inBlock true, opened at openLine:openColumn).
    void parseTags(Tag& parent, int depth, bool inBlock, int openLine, int openColumn) {
        // Newlines and ';' separate tags and are skipped, as are empty lines and comments. Any
        // other item must start a tag, which parseTag reads and which is appended to
        // parent.children in order.
        for (;;) {
            skipInlineSpace();
            int c = peek();
            if (c == '\n' || c == ';') {
                advance();
                continue;
            }
            if (lineCommentAhead()) {
                skipLineComment();
                continue;
            }
            if (c < 0) {
                if (inBlock) {
                    fail("expected '}' to close the block opened at " + std::to_string(openLine) +
                         ":" + std::to_string(openColumn) + ", found end of file");
                }
                return;
            }
            // A '}' closes only the block this call was opened for. parseTag leaves it unconsumed,
            // so it arrives here.
            if (c == '}') {
                if (!inBlock) {
                    fail("unexpected '}' outside of a block");
                }
                advance();
                return;
            }
            parent.children.push_back(parseTag(depth));
        }
    }

    // A tag has a name, or the name "content" when the line starts with a value (anonymous). It
    // then takes values, attributes and at most one child block, and ends at a line end, ';', a
    // line comment, '}' or the end of input.
    Tag parseTag(int depth) {
        Tag tag;
        tag.line = line_;
        tag.column = column_;
        bool anonymous = false;
        if (isIdentStart(peek())) {
            Mark start = mark();
            readQualifiedName(tag.nameSpace, tag.name);
            // Only un-namespaced keywords start anonymous tags, so ns:true is an ordinary tag
            // name. The reset makes the keyword read again as the first value.
            if (tag.nameSpace.empty() && isKeyword(tag.name)) {
                reset(start); // a line that starts with true, null, ...: anonymous tag
                tag.name = "content";
                anonymous = true;
            } else {
                expectDelimiter("the tag name");
            }
        } else if (valueAhead()) {
            tag.name = "content";
            anonymous = true;
        } else {
            fail("expected a tag name or a value, found " + found());
        }

        // sawAttribute keeps values before attributes; sawBlock allows only the end of the line
        // after a child block's '}'.
        bool sawAttribute = false;
        bool sawBlock = false;
        for (;;) {
            skipInlineSpace();
            int c = peek();
            if (c < 0 || c == '}') {
                return tag; // the enclosing list deals with '}' and the end
            }
            if (c == '\n' || c == ';') {
                advance();
                return tag;
            }
            if (lineCommentAhead()) {
                skipLineComment();
                return tag;
            }
            if (sawBlock) {
                fail("expected end of line after '}', found " + found());
            }
            if (c == '{') {
                Mark open = mark();
                // Children of the block are parsed at depth + 1, so with maxDepth 256 the 257th
                // nested level is refused before any recursion.
                if (depth + 1 > maxDepth) {
                    fail("child blocks nested deeper than " + std::to_string(maxDepth) + " levels");
                }
                advance();
                parseTags(tag, depth + 1, true, open.line, open.column);
                sawBlock = true;
                continue;
            }
            Mark itemStart = mark();
            if (isIdentStart(c)) {
                std::string nameSpace;
                std::string name;
                readQualifiedName(nameSpace, name);
                if (peek() == '=') {
                    // This refuses a line such as null=1: it starts an anonymous tag, so it cannot
                    // also begin with an attribute.
                    if (anonymous && tag.values.empty()) {
                        failAt(itemStart, "expected a value to start the anonymous tag");
                    }
                    advance();
                    // An attribute value may be a literal or a keyword; parseValue rejects any
                    // other word.
                    if (!valueAhead() && !isIdentStart(peek())) {
                        fail("expected a value after '" + name + "=', found " + found());
                    }
                    Attribute attribute{std::move(nameSpace), std::move(name), parseValue()};
                    tag.attributes.push_back(std::move(attribute));
                    sawAttribute = true;
                    expectDelimiter("the attribute");
                    continue;
                }
                // A bare word that is namespaced or not a keyword is neither a value nor an
                // attribute. A keyword is reset and read below by parseValue.
                if (!nameSpace.empty() || !isKeyword(name)) {
                    failAt(itemStart, "expected a value or an attribute (name=value), found '" +
                                          (nameSpace.empty() ? name : nameSpace + ":" + name) +
                                          "'");
                }
                reset(itemStart);
            } else if (!valueAhead()) {
                fail("expected a value, an attribute, '{' or end of line, found " + found());
            }
            if (sawAttribute) {
                fail("expected an attribute, '{' or end of line (values come before attributes), "
                     "found a value");
            }
            tag.values.push_back(parseValue());
            expectDelimiter("the value");
        }
    }

    // The first byte picks the reader: quotes, a backtick, an apostrophe or '[' pick their
    // readers, and a digit, '-' or '.' picks a number, date or time span. Any other word must be a
    // keyword: true and on give true, false and off give false, and null gives nullptr.
    Value parseValue() {
        int c = peek();
        switch (c) {
        case '"':
            return parseString();
        case '`':
            return parseRawString();
        case '\'':
            return parseCharacter();
        case '[':
            return parseBinary();
        default:
            break;
        }
        if (isDigit(c) || c == '-' || c == '.') {
            return parseNumberLike();
        }
        Mark start = mark();
        std::string word = readIdentifier();
        if (word == "true" || word == "on") {
            return true;
        }
        if (word == "false" || word == "off") {
            return false;
        }
        if (word == "null") {
            return nullptr;
        }
        failAt(start, "expected a value, found '" + word + "'");
    }

    // Decodes the escapes \n \r \t \" and \\. A raw line break inside the string is an error
    // unless a backslash continues the line.
    Value parseString() {
        Mark start = mark();
        advance();
        std::string out;
        for (;;) {
            int c = peek();
            if (c < 0 || c == '\n') {
                fail("expected '\"' to close the string started at " + where(start) + ", found " +
                     found());
            }
            if (c == '"') {
                advance();
                return out;
            }
            if (c != '\\') {
                out.push_back(static_cast<char>(c));
                advance();
                continue;
            }
            Mark escape = mark();
            advance();
            int e = peek();
            // A line continuation, which may have blanks before the line end
            // (as outside strings).
            size_t blanks = 0;
            // blanks counts bytes after the backslash without consuming them. Only when a line end
            // follows are they consumed; otherwise e stays the byte right after the backslash, so
            // a backslash followed by a space and n fails.
            while (peek(blanks) == ' ' || peek(blanks) == '\t' || peek(blanks) == '\r') {
                ++blanks;
            }
            if (peek(blanks) == '\n') {
                for (size_t i = 0; i < blanks; ++i) {
                    advance();
                }
                e = '\n';
            }
            switch (e) {
            case 'n':
                out.push_back('\n');
                break;
            case 'r':
                out.push_back('\r');
                break;
            case 't':
                out.push_back('\t');
                break;
            case '"':
                out.push_back('"');
                break;
            case '\\':
                out.push_back('\\');
                break;
            case '\n':
                // Continued on the next line; its leading whitespace is dropped.
                advance();
                // The leading spaces and tabs of the next line are dropped. The continue skips the
                // final advance, since the newline has already been consumed.
                while (peek() == ' ' || peek() == '\t') {
                    advance();
                }
                continue;
            default:
                failAt(escape, "expected an escape sequence (\\\" \\\\ \\n \\r \\t or a line "
                               "continuation) after '\\', found " +
                                   found());
            }
            // Consumes the escape letter that was decoded.
            advance();
        }
    }

    // Everything up to the closing backtick, as written, except that a CR LF
    // line break reads as a single \n, whatever the file's line endings.
    Value parseRawString() {
        // Raw strings have no escapes, so a backtick cannot appear inside one. Line counting
        // continues through embedded newlines because every byte goes through advance.
        Mark start = mark();
        advance();
        std::string out;
        while (peek() != '`') {
            if (atEnd()) {
                fail("expected '`' to close the string started at " + where(start) +
                     ", found end of file");
            }
            // Only the '\r' of a CR LF pair is dropped; a lone '\r' is kept.
            if (!(peek() == '\r' && peek(1) == '\n')) {
                out.push_back(s_[pos_]);
            }
            advance();
        }
        advance();
        return out;
    }

    // Holds exactly one code point: one of the escapes \n \r \t \' \" \\, or one UTF-8 sequence.
    // An empty '' and a raw line break are rejected.
    Value parseCharacter() {
        Mark start = mark();
        advance();
        char32_t value = 0;
        int c = peek();
        if (c < 0 || c == '\n' || c == '\'') {
            fail("expected a character after ''', found " + found());
        }
        if (c == '\\') {
            advance();
            switch (peek()) {
            case 'n':
                value = U'\n';
                break;
            case 'r':
                value = U'\r';
                break;
            case 't':
                value = U'\t';
                break;
            case '\'':
                value = U'\'';
                break;
            case '"':
                value = U'"';
                break;
            case '\\':
                value = U'\\';
                break;
            default:
                fail("expected an escape sequence (\\' \\\\ \\n \\r \\t) after '\\', found " +
                     found());
            }
            advance();
        } else {
            value = readUtf8CodePoint();
        }
        if (peek() != '\'') {
            fail("expected ''' to close the character started at " + where(start) + ", found " +
                 found());
        }
        advance();
        return value;
    }

    // The lead byte sets how many continuation bytes follow and the bits it contributes; 0xC0,
    // 0xC1 and bytes above 0xF4 are never accepted as leads. Each continuation byte must be
    // 0x80..0xBF and adds six bits.
    char32_t readUtf8CodePoint() {
        int c = peek();
        int extra = 0;
        char32_t value = 0;
        char32_t minimum = 0;
        if (c < 0x80) {
            advance();
            return static_cast<char32_t>(c);
        } else if (c >= 0xC2 && c <= 0xDF) {
            extra = 1;
            value = c & 0x1F;
            minimum = 0x80;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2;
            value = c & 0x0F;
            minimum = 0x800;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
            value = c & 0x07;
            minimum = 0x10000;
        } else {
            fail("invalid UTF-8 in a character literal");
        }
        advance();
        for (int i = 0; i < extra; ++i) {
            int b = peek();
            if (b < 0x80 || b > 0xBF) {
                fail("invalid UTF-8 in a character literal");
            }
            value = (value << 6) | static_cast<char32_t>(b & 0x3F);
            advance();
        }
        // Rejects overlong forms, values past U+10FFFF and surrogates. For E0 80 80 the value is
        // 0, below the minimum of 0x800, so it fails.
        if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
            fail("invalid UTF-8 in a character literal");
        }
        return value;
    }

    // Reads base64 between brackets. Spaces, tabs and line breaks anywhere inside are ignored, and
    // the collected text is decoded group by group after the ']'.
    Value parseBinary() {
        Mark start = mark();
        advance();
        std::string data;
        for (;;) {
            int c = peek();
            if (c < 0) {
                fail("expected ']' to close the binary value started at " + where(start) +
                     ", found end of file");
            }
            if (c == ']') {
                advance();
                break;
            }
            if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
                advance();
                continue;
            }
            // Non-ASCII bytes become negative chars and get -1 from base64Digit, so they fail here
            // too.
            if (base64Digit(static_cast<char>(c)) < 0 && c != '=') {
                fail("expected base64 data or ']', found " + found());
            }
            data.push_back(static_cast<char>(c));
            advance();
        }
        Binary out;
        // The collected length must be a multiple of 4: eight characters make two groups, and six
        // are rejected.
        if (data.size() % 4 != 0) {
            failAt(start, "invalid base64 data: its length is not a multiple of 4");
        }
        for (size_t i = 0; i < data.size(); i += 4) {
            bool last = i + 4 == data.size();
            int d[4];
            int padding = 0;
            for (int k = 0; k < 4; ++k) {
                char ch = data[i + k];
                if (ch == '=') {
                    // Padding may only end the data, and only in its last two places.
                    if (!last || k < 2 || (k == 2 && data[i + 3] != '=')) {
                        failAt(start, "invalid base64 data: misplaced '='");
                    }
                    ++padding;
                    d[k] = 0;
                } else {
                    d[k] = base64Digit(ch);
                }
            }
            // Four 6-bit digits make 24 bits, which are emitted high byte first. One '=' drops the
            // last byte and two drop the last two, so eight characters ending in "==" yield 3 + 1
            // = 4 bytes.
            std::uint32_t group = (static_cast<std::uint32_t>(d[0]) << 18) |
                                  (static_cast<std::uint32_t>(d[1]) << 12) |
                                  (static_cast<std::uint32_t>(d[2]) << 6) |
                                  static_cast<std::uint32_t>(d[3]);
            out.bytes.push_back(static_cast<std::uint8_t>(group >> 16));
            if (padding < 2) {
                out.bytes.push_back(static_cast<std::uint8_t>(group >> 8));
            }
            if (padding < 1) {
                out.bytes.push_back(static_cast<std::uint8_t>(group));
            }
        }
        return out;
    }

    // May return an empty view; expectDigits is the form that requires at least one digit.
    std::string_view readDigits() {
        size_t start = pos_;
        while (isDigit(peek())) {
            advance();
        }
        return s_.substr(start, pos_ - start);
    }

    std::string_view expectDigits(const char* what) {
        if (!isDigit(peek())) {
            fail(std::string("expected ") + what + ", found " + found());
        }
        return readDigits();
    }

    // The digits as a number no larger than limit; false when it is larger.
    static bool digitsValue(std::string_view digits, std::uint64_t limit, std::uint64_t& out) {
        // The test v > (limit - digit) / 10 rejects before v * 10 + digit could pass limit, so no
        // step overflows. With limit 99 and "100", v is 10 after "10", and 10 > 99 / 10 = 9
        // rejects the last 0. Empty digits give 0.
        std::uint64_t v = 0;
        for (char d : digits) {
            std::uint64_t digit = static_cast<std::uint64_t>(d - '0');
            if (v > (limit - digit) / 10) {
                return false;
            }
            v = v * 10 + digit;
        }
        out = v;
        return true;
    }

    // Bounds a field loosely before its real check: a month of 100 fails here as out of range,
    // while 13 passes and then fails in parseDate as an invalid date.
    int smallNumber(std::string_view digits, int limit, const Mark& at, const char* what) {
        std::uint64_t v = 0;
        if (!digitsValue(digits, static_cast<std::uint64_t>(limit), v)) {
            failAt(at, std::string(what) + " out of range");
        }
        return static_cast<int>(v);
    }

    // Up to three digits after the decimal point of a time, as milliseconds.
    int milliseconds() {
        if (peek() != '.') {
            return 0;
        }
        advance();
        Mark start = mark();
        std::string_view digits = expectDigits("milliseconds after '.'");
        if (digits.size() > 3) {
            failAt(start, "expected at most 3 digits of milliseconds");
        }
        int ms = 0;
        // Pads the digits to three places: .5 gives 500, .05 gives 50 and .123 gives 123.
        for (size_t i = 0; i < 3; ++i) {
            ms = ms * 10 + (i < digits.size() ? digits[i] - '0' : 0);
        }
        return ms;
    }

    // After the optional sign and the whole digits, the next byte picks the kind: '/' a date, ':'
    // or d: a time span, and anything else a number. The suffix of a number picks its type: BD
    // Decimal, F float, D double, a fraction without suffix double, L a 64-bit integer, and no
    // suffix a 32-bit integer.
    Value parseNumberLike() {
        Mark start = mark();
        bool negative = false;
        if (peek() == '-') {
            negative = true;
            advance();
        }
        // Without digits before the point the whole part is 0: .5 is 0.5.
        const bool leadingPoint = pointNumberAhead();
        std::string_view whole = leadingPoint ? std::string_view("0") : expectDigits("digits");
        int c = peek();
        // A comment right after an integer ends it; only a digit after the '/'
        // makes a date.
        if (c == '/' && !leadingPoint && peek(1) != '/' && peek(1) != '*') {
            if (negative) {
                failAt(start, "a date cannot be negative");
            }
            // parseDate consumes the '/'. Any byte after it other than '/' or '*' lands here, and
            // a non-digit then fails as a missing month.
            return parseDate(start, whole);
        }
        // Only a lowercase d followed by ':' marks days, as in 2d:03:00:00, and a number that
        // starts with its point never starts a time span.
        if (!leadingPoint && (c == ':' || (c == 'd' && peek(1) == ':'))) {
            return parseTimeSpan(start, negative, whole);
        }
        std::string text;
        if (negative) {
            text.push_back('-');
        }
        text.append(whole);
        bool fraction = false;
        // A point counts only when a digit follows it, so in 5. the '.' is left for
        // expectDelimiter to reject.
        if (c == '.' && isDigit(peek(1))) {
            fraction = true;
            advance();
            text.push_back('.');
            text.append(readDigits());
        }
        c = peek();
        // Decimal keeps the digit text as built, so -.5BD stores -0.5.
        if ((c == 'B' || c == 'b') && (peek(1) == 'D' || peek(1) == 'd')) {
            advance();
            advance();
            return Decimal{text};
        }
        if (c == 'F' || c == 'f') {
            advance();
            return parseFloating<float>(start, text, "a 32-bit float");
        }
        if (c == 'D' || c == 'd') {
            advance();
            return parseFloating<double>(start, text, "a 64-bit float");
        }
        // Without a suffix, a fraction means double: 1.5 is a double and 1.5L is refused.
        if (fraction) {
            if (c == 'L' || c == 'l') {
                fail("a number with a decimal point cannot be a long integer");
            }
            return parseFloating<double>(start, text, "a 64-bit float");
        }
        std::uint64_t magnitude = 0;
        if (c == 'L' || c == 'l') {
            advance();
            // Adding the bool makes the limit one larger for negatives, so -9223372036854775808L
            // fits; 0 - magnitude in unsigned arithmetic then converts to the most negative value.
            std::uint64_t limit =
                static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + negative;
            if (!digitsValue(whole, limit, magnitude)) {
                failAt(start, "integer " + text + " does not fit a 64-bit integer");
            }
            return static_cast<std::int64_t>(negative ? 0 - magnitude : magnitude);
        }
        // The same for 32 bits: 2147483647 fits, and 2147483648 needs the L suffix unless it is
        // negative.
        std::uint64_t limit =
            static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()) + negative;
        if (!digitsValue(whole, limit, magnitude)) {
            failAt(start,
                   "integer " + text +
                       " does not fit a 32-bit integer (a 64-bit integer needs the suffix L)");
        }
        std::int64_t signedValue =
            negative ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude);
        return static_cast<std::int32_t>(signedValue);
    }

    template <typename T>
    T parseFloating(const Mark& start, const std::string& text, const char* what) {
        T value{};
        // text holds only a sign, digits and perhaps a point. A value the type cannot hold, such
        // as too many digits for a float, gives an error code and is reported as not fitting.
        auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (ec != std::errc() || end != text.data() + text.size()) {
            failAt(start, "number " + text + " does not fit " + what);
        }
        return value;
    }

    Value parseDate(const Mark& start, std::string_view yearDigits) {
        Date date;
        // Years are capped at 999999999 so they fit an int; month and day get their real check
        // once both are read.
        date.year = smallNumber(yearDigits, 999999999, start, "year");
        advance(); // '/'
        date.month = smallNumber(expectDigits("the month of a date"), 99, start, "month");
        if (peek() != '/') {
            fail("expected '/' before the day of a date, found " + found());
        }
        advance();
        date.day = smallNumber(expectDigits("the day of a date"), 99, start, "day");
        // The month is tested first, and || stops there, so daysInMonth only ever sees 1..12.
        if (date.month < 1 || date.month > 12 || date.day < 1 ||
            date.day > daysInMonth(date.year, date.month)) {
            failAt(start, "invalid date " + std::to_string(date.year) + "/" +
                              std::to_string(date.month) + "/" + std::to_string(date.day));
        }
        // A time on the same line right after the date makes a date-time.
        Mark afterDate = mark();
        // Only spaces and tabs may come before the time. Digits not followed by ':' are left in
        // place as the next value, since reset backs up over the blanks too.
        while (peek() == ' ' || peek() == '\t') {
            advance();
        }
        if (!isDigit(peek())) {
            reset(afterDate);
            return date;
        }
        Mark timeStart = mark();
        readDigits();
        if (peek() != ':') {
            reset(afterDate);
            return date;
        }
        reset(timeStart);
        DateTime dt;
        dt.date = date;
        // The hour digits are read again after the reset and are known to be present. Seconds and
        // milliseconds are read only when a second ':' follows the minutes.
        dt.hour = smallNumber(readDigits(), 99, timeStart, "hour");
        advance(); // ':'
        dt.minute = smallNumber(expectDigits("the minutes of a time"), 99, timeStart, "minute");
        if (peek() == ':') {
            advance();
            dt.second = smallNumber(expectDigits("the seconds of a time"), 99, timeStart, "second");
            dt.millisecond = milliseconds();
        }
        if (dt.hour > 23 || dt.minute > 59 || dt.second > 59) {
            failAt(timeStart, "invalid time of day");
        }
        // A zone needs a '-' followed by a letter, so -UTC is read as a zone; the stored text
        // leaves out the '-'.
        if (peek() == '-' && isAsciiLetter(peek(1))) {
            advance();
            dt.timeZone = readTimeZone();
        }
        return dt;
    }

    // A zone name, optionally followed by an offset: "UTC", "JST", "GMT+10:00",
    // or a zone name with letters, digits and _ + - / such as
    // "America/New_York". A comment that follows ends the name.
    std::string readTimeZone() {
        size_t from = pos_;
        while (isAsciiLetter(peek())) {
            advance();
        }
        auto zoneNamePart = [this] {
            int c = peek();
            if (c == '-') {
                return peek(1) != '-';
            }
            if (c == '/') {
                return peek(1) != '/' && peek(1) != '*';
            }
            return isAsciiLetter(c) || isDigit(c) || c == '_' || c == '+';
        };
        // After the letters, a + or - followed by a digit starts an offset of at most two hour
        // digits and, after a ':', exactly two minute digits, as in GMT+10:00. The offset is
        // checked but returned only as part of the text.
        if ((peek() == '+' || peek() == '-') && isDigit(peek(1))) {
            advance();
            std::string_view hours = readDigits();
            if (hours.size() > 2) {
                fail("expected at most 2 digits of hours in a time zone offset");
            }
            if (peek() == ':') {
                advance();
                std::string_view minutes = expectDigits("the minutes of a time zone offset");
                if (minutes.size() != 2) {
                    fail("expected 2 digits of minutes in a time zone offset");
                }
            }
        } else {
            while (zoneNamePart()) {
                advance();
            }
        }
        return std::string(s_.substr(from, pos_ - from));
    }

    // first holds the days when a 'd' follows, otherwise the hours. Without days the hours have no
    // upper bound (36:00:00 is accepted); with days they must be at most 23. Minutes and seconds
    // must be at most 59, so 1d:02:03:04.5 gives 1 day, 2 hours, 3 minutes, 4 seconds and 500 ms.
    Value parseTimeSpan(const Mark& start, bool negative, std::string_view first) {
        TimeSpan span;
        span.negative = negative;
        // Days and hours are capped at 10^12 so the casts to std::int64_t keep their value.
        constexpr std::uint64_t limit = 1'000'000'000'000ULL;
        std::uint64_t v = 0;
        if (!digitsValue(first, limit, v)) {
            failAt(start, "time span out of range");
        }
        bool hasDays = false;
        if (peek() == 'd') {
            hasDays = true;
            span.days = static_cast<std::int64_t>(v);
            advance(); // 'd'
            advance(); // ':'
            if (!digitsValue(expectDigits("the hours of a time span"), limit, v)) {
                failAt(start, "time span out of range");
            }
            // With days, the ':' before the minutes is checked here; without days, parseNumberLike
            // has already seen it. In both cases the advance below consumes it.
            if (peek() != ':') {
                fail("expected ':' after the hours of a time span, found " + found());
            }
        }
        span.hours = static_cast<std::int64_t>(v);
        advance(); // ':'
        span.minutes = smallNumber(expectDigits("the minutes of a time span"), 99, start, "minute");
        if (peek() != ':') {
            fail("expected ':' before the seconds of a time span, found " + found());
        }
        advance();
        span.seconds = smallNumber(expectDigits("the seconds of a time span"), 99, start, "second");
        span.milliseconds = milliseconds();
        if (span.minutes > 59 || span.seconds > 59 || (hasDays && span.hours > 23)) {
            failAt(start, "invalid time span");
        }
        return span;
    }
};

} // namespace

// The Parser views text and fileName only for the length of this call.
Tag parseSource(std::string_view text, const std::string& fileName) {
    return Parser(text, fileName).parseDocument();
}

// Opening in binary mode passes CR bytes to the parser unchanged, and the parser handles them
// there.
Tag parseFile(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) {
        throw Error("Can't read file '" + path + "': " + std::strerror(errno));
    }
    std::string text;
    char buffer[65536];
    size_t n = 0;
    // Reads in 64 KiB chunks until fread returns 0, which happens both at the end of the file and
    // on a read error.
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
        text.append(buffer, n);
    }
    bool failed = std::ferror(f) != 0;
    // errno is saved before fclose, which may change it.
    int error = errno;
    std::fclose(f);
    if (failed) {
        throw Error("Can't read file '" + path + "': " + std::strerror(error));
    }
    // The path serves as the file name, so parse errors name the file as it was given.
    return parseSource(text, path);
}

} // namespace zarvo::data::sdlang
