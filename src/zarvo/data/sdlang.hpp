#pragma once
// Reader of the SDLang 1.x text format (namespace zarvo::data::sdlang).
//
// A document is a list of tags; parsing gives a root tag (named "root") whose
// children are the document's top-level tags. A tag has an optional namespace,
// a name, a list of values, a list of attributes and a list of child tags. A
// line that starts with a value is an anonymous tag named "content".
//
// Values keep their exact type:
//   null                    -> std::nullptr_t
//   "text", `raw text`      -> std::string (UTF-8; a CR LF in raw text reads as \n)
//   'c'                     -> char32_t
//   123                     -> std::int32_t
//   123L                    -> std::int64_t
//   1.5F                    -> float
//   1.5, 1.5D, 15D, .5      -> double (a leading point reads as 0.5)
//   1.5BD                   -> Decimal (the literal's digits, exact; .5BD is "0.5")
//   true false on off       -> bool
//   2024/12/31              -> Date
//   2024/12/31 12:30[:15[.250]][-UTC]
//                           -> DateTime (zones such as UTC, GMT+10:00,
//                              America/New_York)
//   [-][2d:]12:30:15[.250]  -> TimeSpan
//   [aGVsbG8=]              -> Binary (base64, may span lines)
//
// Errors: an unreadable file or bad syntax throws; bad syntax is a ParseError
// whose message reads "<file>:<line>:<column>: <what was expected>", with line
// and column counted from 1 and the column counted in bytes. A required child
// that is missing is a TagNotFound with the text "Can't find tag '<name>'".

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace zarvo::data::sdlang {

// Base of every error of this reader.
class Error : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Bad syntax, or a literal that does not fit its type.
class ParseError : public Error {
  public:
    ParseError(const std::string& file, int line, int column, const std::string& what);

    const std::string& file() const { return file_; }
    int line() const { return line_; }
    int column() const { return column_; }

  private:
    std::string file_;
    int line_;
    int column_;
};

// A required child tag is missing.
class TagNotFound : public Error {
  public:
    explicit TagNotFound(const std::string& name);
};

struct Decimal {
    std::string digits; // e.g. "-12.50": the literal without its suffix
    friend bool operator==(const Decimal&, const Decimal&) = default;
};

struct Date {
    int year = 0;
    int month = 1;
    int day = 1;
    friend bool operator==(const Date&, const Date&) = default;
};

struct DateTime {
    Date date;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
    std::string timeZone; // as written after the '-', e.g. "UTC" or "GMT+10:00"; empty: none
    friend bool operator==(const DateTime&, const DateTime&) = default;
};

struct TimeSpan {
    bool negative = false;
    std::int64_t days = 0;
    std::int64_t hours = 0;
    int minutes = 0;
    int seconds = 0;
    int milliseconds = 0;
    friend bool operator==(const TimeSpan&, const TimeSpan&) = default;
};

struct Binary {
    std::vector<std::uint8_t> bytes;
    friend bool operator==(const Binary&, const Binary&) = default;
};

using Value = std::variant<std::nullptr_t, std::string, char32_t, std::int32_t, std::int64_t, float,
                           double, Decimal, bool, Date, DateTime, TimeSpan, Binary>;

struct Attribute {
    std::string nameSpace; // empty: the default namespace
    std::string name;
    Value value;
};

class Tag {
  public:
    std::string nameSpace; // empty: the default namespace
    std::string name;      // without the namespace
    std::vector<Value> values;
    std::vector<Attribute> attributes;
    std::vector<Tag> children; // every child, in file order, of every namespace
    int line = 0;              // where the tag starts in its file (0 for the root)
    int column = 0;

    // The tag's name without its namespace.
    const std::string& getName() const { return name; }

    // The children in the default namespace, in file order.
    std::vector<const Tag*> defaultChildren() const;

    // The last child of that name in the default namespace, or nullptr.
    const Tag* getTag(std::string_view childName) const;

    // The last child of that name in the default namespace; TagNotFound if none.
    const Tag& expectTag(std::string_view childName) const;

    // The first value whose type is exactly T, if any. No conversion happens: a
    // 64-bit integer is not a 32-bit one, a float is not a double.
    template <typename T> std::optional<T> firstValue() const {
        for (const Value& v : values) {
            if (const T* p = std::get_if<T>(&v)) {
                return *p;
            }
        }
        return std::nullopt;
    }

    // The first value whose type is exactly T, or the given default.
    template <typename T> T getValue(T defaultValue) const {
        std::optional<T> v = firstValue<T>();
        return v ? *v : defaultValue;
    }
};

// Parses a document held in memory; fileName only names the source in errors.
Tag parseSource(std::string_view text, const std::string& fileName = "<input>");

// Reads and parses a file; an unreadable file throws Error.
Tag parseFile(const std::string& path);

} // namespace zarvo::data::sdlang
