#include "platform/list_reader.hpp"

#include <charconv>
#include <climits>
#include <cmath>
#include <sstream>

namespace ardvane::platform {

namespace {

bool digit(char c) { return c >= '0' && c <= '9'; }

// The real number written in `s` in Fortran's forms, rewritten for std::from_chars ("-1.5e+3"):
// optional sign, digits with an optional decimal point, optional exponent with letter E, D or Q
// (or a signed exponent without letter, "1.5+3"). False when `s` is not such a number.
bool normalise_real(std::string_view s, std::string& out) {
    out.clear();
    size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        if (s[i] == '-') out += '-';
        ++i;
    }
    size_t mantissa_digits = 0;
    while (i < s.size() && digit(s[i])) out += s[i++], ++mantissa_digits;
    if (i < s.size() && s[i] == '.') {
        out += s[i++];
        while (i < s.size() && digit(s[i])) out += s[i++], ++mantissa_digits;
    }
    if (mantissa_digits == 0) return false;
    if (i == s.size()) return true;
    const char c = s[i];
    if (c == 'e' || c == 'E' || c == 'd' || c == 'D' || c == 'q' || c == 'Q') ++i;
    else if (c != '+' && c != '-') return false;
    out += 'e';
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) out += s[i++];
    const size_t exponent_start = i;
    while (i < s.size() && digit(s[i])) out += s[i++];
    return i == s.size() && i > exponent_start;
}

template <class T>
bool parse_real(std::string_view s, T& v) {
    thread_local std::string text;
    if (!normalise_real(s, text)) return false;
    T x{};
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), x);
    if (ec == std::errc::result_out_of_range) {
        // Underflow is read as the nearest small value (zero or subnormal); overflow is an error.
        double d = 0.0;
        std::istringstream in(text);
        in.imbue(std::locale::classic());
        in >> d;
        if (std::abs(d) >= 1.0 || d != d) return false;
        v = static_cast<T>(d);
        return true;
    }
    if (ec != std::errc() || end != text.data() + text.size()) return false;
    v = x;
    return true;
}

bool parse_int(std::string_view s, int& v) {
    size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    if (i == s.size()) return false;
    long long x = 0;
    for (; i < s.size(); ++i) {
        if (!digit(s[i])) return false;
        x = x * 10 + (s[i] - '0');
        if (x > static_cast<long long>(INT_MAX) + 1) return false;
    }
    if (negative) x = -x;
    if (x > INT_MAX || x < INT_MIN) return false;
    v = static_cast<int>(x);
    return true;
}

}  // namespace

list_reader::list_reader(std::istream& in) : in_(&in) {}

list_reader::list_reader(std::string_view text)
    : owned_(std::make_unique<std::istringstream>(std::string(text))), in_(owned_.get()) {}

list_reader::~list_reader() = default;

bool list_reader::load_line() {
    if (!std::getline(*in_, line_)) return false;
    ++line_no_;
    pos_ = 0;
    have_line_ = true;
    return true;
}

void list_reader::start_read() {
    have_line_ = false;  // the rest of the line the last read ended in is skipped
    repeat_left_ = 0;
}

bool list_reader::read_line(std::string& line) {
    start_read();
    if (!load_line()) return false;
    item_line_ = line_no_;
    line = line_;
    have_line_ = false;
    return true;
}

list_reader::token list_reader::next_token() {
    if (repeat_left_ > 0) {
        --repeat_left_;
        return repeat_null_ ? token::null : token::value;
    }
    for (;;) {
        if (!have_line_ && !load_line()) return token::end_of_file;
        while (pos_ < line_.size() && blank(line_[pos_])) ++pos_;
        if (pos_ < line_.size()) break;
        have_line_ = false;  // the read goes on in the next line
    }
    item_line_ = line_no_;
    item_.clear();
    if (line_[pos_] == ',') {
        // Every comma right after an item is taken with the item, so this one follows another
        // comma (or opens the read): it closes a null value.
        ++pos_;
        return token::null;
    }
    const char quote = line_[pos_];
    quoted_ = false;
    if (quote == '\'' || quote == '"') {
        quoted_ = true;
        ++pos_;
        while (pos_ < line_.size()) {
            if (line_[pos_] == quote) {
                if (pos_ + 1 < line_.size() && line_[pos_ + 1] == quote) {
                    item_ += quote;
                    pos_ += 2;
                    continue;
                }
                ++pos_;
                break;
            }
            item_ += line_[pos_++];
        }
    } else {
        while (pos_ < line_.size() && !separator(line_[pos_])) item_ += line_[pos_++];
    }
    // The separator after the item: blanks, and at most one comma.
    while (pos_ < line_.size() && blank(line_[pos_])) ++pos_;
    if (pos_ < line_.size() && line_[pos_] == ',') ++pos_;

    if (!quoted_) {
        // "r*c": r copies of c; "r*": r null values.
        const size_t star = item_.find('*');
        int r = 0;
        if (star != std::string::npos && star > 0 &&
            parse_int(std::string_view(item_).substr(0, star), r) && item_[0] != '+' &&
            item_[0] != '-' && r > 0) {
            item_.erase(0, star + 1);
            repeat_left_ = r - 1;
            repeat_null_ = item_.empty();
            if (repeat_null_) return token::null;
        }
    }
    return token::value;
}

// The status of a `get` before its item is converted: end of file, a null value (the target
// stays as it was) or an item to convert.
#define ARDVANE_LIST_TAKE()                                        \
    switch (next_token()) {                                        \
        case token::end_of_file: return list_status::end_of_file;  \
        case token::null: return list_status::ok;                  \
        case token::value: break;                                  \
    }

list_status list_reader::get(double& v) {
    ARDVANE_LIST_TAKE()
    return !quoted_ && parse_real(item_, v) ? list_status::ok : list_status::bad_value;
}

list_status list_reader::get(float& v) {
    ARDVANE_LIST_TAKE()
    return !quoted_ && parse_real(item_, v) ? list_status::ok : list_status::bad_value;
}

list_status list_reader::get(int& v) {
    ARDVANE_LIST_TAKE()
    return !quoted_ && parse_int(item_, v) ? list_status::ok : list_status::bad_value;
}

list_status list_reader::get(std::string& word) {
    ARDVANE_LIST_TAKE()
    word = item_;
    return list_status::ok;
}

#undef ARDVANE_LIST_TAKE

}  // namespace ardvane::platform
