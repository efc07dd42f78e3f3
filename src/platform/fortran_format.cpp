/*
 * Writes values as text under Fortran format strings. The format_ functions turn one value into
 * one field; parser turns the format's text into a tree of format_item groups, kept by
 * fortran_format; record_writer walks that tree with a stack of frames. A put_ call has next_data
 * carry out the items before the next data descriptor, writes the field at the current column and
 * then calls taken to move on. finish comes after the last value and writes the items that still
 * follow it. Numbers too wide for their field become asterisks, while bad formats and mismatched
 * value types throw std::invalid_argument.
 */
#include "platform/fortran_format.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace ardvane::platform {

namespace {

std::string stars(int w) { return std::string(w > 0 ? size_t(w) : 0, '*'); }

// Characters on the stack, on the heap only when a field is unusually wide.
class scratch {
public:
    // The characters are not initialised while they fit on the stack, so users must write before
    // they read.
    explicit scratch(size_t n) {
        if (n > sizeof local_) {
            heap_.resize(n);
            p_ = heap_.data();
        }
    }
    // A copied p_ would still point into the other object's storage.
    scratch(const scratch&) = delete;
    scratch& operator=(const scratch&) = delete;
    char* data() { return p_; }

private:
    char local_[400];
    std::string heap_;
    char* p_ = local_;
};

// NaN and infinities as gfortran writes them for every real descriptor: "NaN"; "Infinity"
// when the field has room (with its sign), otherwise "Inf"; a field narrower than 3, or a
// negative infinity in 3 columns, is filled with asterisks. Written into out[0, nb), nb = w,
// or for w <= 0 the shortest form's width, which is returned.
int infnan_into(double v, int w, bool plus, char* out) {
    const bool nan = std::isnan(v);
    const bool neg = std::signbit(v);
    // NaN is written without a sign, even under SP.
    const bool show_sign = !nan && (neg || plus);
    int nb = w;
    if (nb <= 0) nb = (nan || !show_sign) ? 3 : 4;
    // Only a minus sign forces asterisks in 3 columns; a plus asked for by SP is dropped there and
    // "Inf" is written.
    if (nb < 3 || (!nan && neg && nb == 3)) {
        std::memset(out, '*', size_t(nb));
        return nb;
    }
    std::memset(out, ' ', size_t(nb));
    if (nan) {
        std::memcpy(out + nb - 3, "NaN", 3);
        return nb;
    }
    // The long word needs 8 columns, or 9 with a sign. In 8 columns plus infinity gives
    // "Infinity", but minus infinity gives "-Inf" after four blanks.
    const int room = show_sign ? 8 : 7;
    if (nb > room)
        std::memcpy(out + nb - 8, "Infinity", 8);
    else
        std::memcpy(out + nb - 3, "Inf", 3);
    if (show_sign) {
        const char mark = neg ? '-' : '+';
        // The sign goes directly before the word chosen above: 4 columns from the end for "Inf", 9
        // for "Infinity".
        if (nb < 9 && nb > 3)
            out[nb - 4] = mark;
        else if (nb > 8)
            out[nb - 9] = mark;
    }
    return nb;
}

std::string infnan(double v, int w, bool plus) {
    // Also large enough for w <= 0, where at most 4 characters are written.
    char out[16];
    if (w > int(sizeof out)) {
        std::string big(size_t(w), ' ');
        infnan_into(v, w, plus, big.data());
        return big;
    }
    return std::string(out, size_t(infnan_into(v, w, plus, out)));
}

// The n >= 1 significant digits of a > 0, correctly rounded (as printf's %.*e rounds), into
// digits[0, n), and x with a ~ 0.d1d2...dn * 10^x. digits needs room for n + 8 characters.
void significant_digits(double a, int n, char* digits, int& x) {
    // d[.ddd]e+XX[X]: at most n + 6 characters.
    const auto r = std::to_chars(digits, digits + n + 8, a, std::chars_format::scientific, n - 1);
    if (r.ec != std::errc()) throw std::invalid_argument("number formatting failed");
    // For a = 1234 and n = 3 the text is "1.23e+03", with the 'e' at index 4; the result is "123"
    // and x = 4. For n = 1 no point is written, so the 'e' is at index 1.
    const char* e = digits + (n > 1 ? n + 1 : 1);  // the 'e'
    int ex = 0;
    for (const char* p = e + 2; p < r.ptr; ++p) ex = ex * 10 + (*p - '0');
    // One more than the printed exponent, because the point moves in front of the first digit. A
    // carry from rounding is already included: 9.99 with n = 2 prints as 1.0e+01 and gives "10"
    // and x = 2.
    x = (e[1] == '-' ? -ex : ex) + 1;
    if (n > 1) std::memmove(digits + 1, digits + 2, size_t(n - 1));  // drop the point
}

// Writes sign + body right-adjusted into out[0, w) (w > 0), dropping an optional leading zero
// of the body when that is what makes it fit; asterisks when it does not fit.
void place_into(char sign, const char* body, int len, bool zero_optional, int w, char* out) {
    // "-0.25" needs 5 columns; with w = 4 the zero goes and "-.25" is written, with w = 3 the
    // field is asterisks.
    const int need = (sign ? 1 : 0) + len;
    if (zero_optional && need > w && need - 1 <= w) {
        ++body;
        --len;
    } else if (need > w) {
        std::memset(out, '*', size_t(w));
        return;
    }
    char* p = out + (w - len);
    // Filled from the right: body, then sign, then blanks up to wherever the sign or body begins.
    std::memcpy(p, body, size_t(len));
    if (sign) *--p = sign;
    std::memset(out, ' ', size_t(p - out));
}

// Returns 0 for no sign. Real editing passes the sign bit, not v < 0, so a negative value that
// rounds to zero keeps its minus: -0.001 in F5.1 gives "-0.0" after one blank.
char sign_char(bool neg, bool plus) { return neg ? '-' : (plus ? '+' : 0); }

// E editing (letter E or D) of v into out[0, w), w > 0; arguments checked by the caller.
void edit_E(double v, int w, int d, int e, int k, char letter, bool plus, char* out) {
    if (!std::isfinite(v)) {
        infnan_into(v, w, plus, out);
        return;
    }
    // For 1234.0 in E12.4, k = 0 gives 4 digits and 0.1234E+04; k = 1 gives 5 digits and
    // 1.2340E+03. check_E guarantees n >= 1 and k <= n, on which the copies below rely.
    const int n = k <= 0 ? d + k : d + 1;  // significant digits
    // body: "0." -k zeros, the digits, or the digits with a point; exponent up to 2 + e or 4.
    scratch buf(size_t(2 * n + 2 + std::abs(k) + std::max(e, 3) + 16));
    // The digits lie behind the longest possible body in the same buffer, so the copies do not
    // overlap. From here n + 10 characters remain, enough for the n + 8 that significant_digits
    // asks for.
    char* const digits = buf.data() + n + 4 + std::abs(k) + std::max(e, 3) + 4;
    const double a = std::fabs(v);
    int X = 0;  // the exponent written
    // significant_digits requires a > 0. A zero keeps exponent 0 whatever the scale factor.
    if (a == 0.0) {
        std::memset(digits, '0', size_t(n));
    } else {
        int x = 0;
        significant_digits(a, n, digits, x);
        // Placing k digits before the point multiplies the number shown by 10^k, which the
        // exponent takes back.
        X = x - k;
    }
    char* const body = buf.data();
    char* p = body;
    if (k <= 0) {
        *p++ = '0';
        *p++ = '.';
        std::memset(p, '0', size_t(-k));
        p += -k;
        std::memcpy(p, digits, size_t(n));
        p += n;
    } else {
        std::memcpy(p, digits, size_t(k));
        p += k;
        *p++ = '.';
        std::memcpy(p, digits + k, size_t(n - k));
        p += n - k;
    }
    const int ax = std::abs(X);
    const char esign = X < 0 ? '-' : '+';
    // Without an explicit e, the exponent has two digits after its letter, as in E+04; three
    // digits push the letter out, so 1e-200 in E12.4 ends in 0.1000-199.
    int width = ax < 10 ? 1 : ax < 100 ? 2 : ax < 1000 ? 3 : 4;  // |X| < 10^4 for doubles
    if (e > 0) {
        // An exponent that does not fit the requested e digits spoils the whole field, not just
        // its own part.
        if (width > e) {
            std::memset(out, '*', size_t(w));
            return;
        }
        *p++ = letter;
        *p++ = esign;
        width = e;
    } else if (ax <= 99) {
        *p++ = letter;
        *p++ = esign;
        width = 2;
    } else if (ax <= 999) {
        *p++ = esign;
    } else {
        std::memset(out, '*', size_t(w));
        return;
    }
    // Written from the last digit backwards, which pads with zeros on the left: 4 in width 3
    // becomes 004.
    for (int i = width - 1, r = ax; i >= 0; --i, r /= 10) p[i] = char('0' + r % 10);
    p += width;
    // Only with k <= 0 is the first character a mere leading zero; with k > 0 it is a significant
    // digit and must stay.
    place_into(sign_char(std::signbit(v), plus), body, int(p - body), k <= 0, w, out);
}

void check_E(int w, int d, int k) {
    if (w <= 0 || d < 0) throw std::invalid_argument("E editing needs a width and decimals");
    // With d = 4 the scale factor may run from -3 to 5; beyond that edit_E would have no digit
    // left to show or too few to put before the point.
    if (!((k <= 0 && k > -d) || (k > 0 && k < d + 2)))
        throw std::invalid_argument("scale factor out of range for E editing");
}

}  // namespace

std::string format_I(long long v, int w, int m, bool plus) {
    const bool neg = v < 0;
    // Negating after the conversion to unsigned also works for the smallest long long, whose
    // magnitude no long long can hold.
    const unsigned long long mag = neg ? 0ULL - static_cast<unsigned long long>(v)
                                       : static_cast<unsigned long long>(v);
    // A minimum of 0 digits leaves the field blank for the value 0.
    std::string digits = (m == 0 && v == 0) ? std::string() : std::to_string(mag);
    // m is a minimum number of digits: -7 with w = 5 and m = 3 gives "-007" after one blank.
    if (m > 0 && digits.size() < size_t(m)) digits.insert(0, size_t(m) - digits.size(), '0');
    const std::string sign = neg ? "-" : (plus ? "+" : "");
    if (w <= 0) return sign + digits;  // I0: the shortest field
    if (sign.size() + digits.size() > size_t(w)) return stars(w);
    return std::string(size_t(w) - sign.size() - digits.size(), ' ') + sign + digits;
}

std::string format_F(double v, int w, int d, number_mode mode) {
    if (w < 0 || d < 0) throw std::invalid_argument("F editing needs a width and decimals");
    if (!std::isfinite(v)) return infnan(v, w, mode.plus);
    double a = std::fabs(v);
    // In F editing the scale factor changes the number shown: 0.5 under 2P appears as 50.
    // Infinities and NaN have returned before this.
    if (mode.scale != 0) a *= std::pow(10.0, mode.scale);
    // Up to 309 integer digits, the point and d decimals.
    scratch buf(size_t(d) + 320);
    char* const body = buf.data();
    // The limit is 4 short of the buffer's size, which leaves room for the point that may be added
    // below.
    const auto r = std::to_chars(body, body + d + 316, a, std::chars_format::fixed, d);
    if (r.ec != std::errc()) throw std::invalid_argument("number formatting failed");
    int len = int(r.ptr - body);
    // std::to_chars writes no point for 0 decimals, but an F field has one: "3.".
    if (d == 0) body[len++] = '.';
    // With d = 0 the zero must stay, or a lone point would be left.
    const bool zero_optional = d > 0 && body[0] == '0';
    const char sign = sign_char(std::signbit(v), mode.plus);
    // Width 0 asks for the shortest field, so nothing is padded and nothing can overflow.
    if (w == 0) {
        std::string s;
        if (sign) s += sign;
        s.append(body, size_t(len));
        return s;
    }
    std::string s(size_t(w), ' ');
    place_into(sign, body, len, zero_optional, w, s.data());
    return s;
}

std::string format_E(double v, int w, int d, int e, int scale, char letter, bool plus) {
    check_E(w, d, scale);
    std::string s(size_t(w), ' ');
    edit_E(v, w, d, e, scale, letter, plus, s.data());
    return s;
}

std::string format_ES(double v, int w, int d, int e, bool plus) {
    // ES is E editing with one digit before the point; the scale factor in force does not enter.
    return format_E(v, w, d, e, 1, 'E', plus);
}

std::string format_G(double v, int w, int d, int e, number_mode mode) {
    // The parser accepts G10 without decimals because integers, texts and logicals need none; a
    // real that meets such a descriptor is refused here.
    if (w <= 0 || d <= 0) throw std::invalid_argument("G editing of a real needs a width and decimals");
    if (!std::isfinite(v)) return infnan(v, w, mode.plus);
    // The columns that an exponent would take stay blank, so values of both forms line up.
    const int blanks = e > 0 ? e + 2 : 4;
    const double a = std::fabs(v);
    int decimals = d - 1;  // a zero value
    if (a != 0.0) {
        scratch digits(size_t(d) + 8);
        int x = 0;
        significant_digits(a, d, digits.data(), x);
        // The choice rests on the rounded digits: with d = 4, 123.4 has x = 3 and is shown with 1
        // decimal, while 9999.96 rounds to 10000, has x = 5 and goes to E editing.
        if (x < 0 || x > d) return format_E(v, w, d, e, mode.scale, 'E', mode.plus);
        decimals = d - x;
    }
    // A remaining width of 0 must not reach format_F, which would take it as the shortest field.
    if (w - blanks < 1) return stars(w);
    // The scale factor applies only to the E form of G editing, hence the 0.
    const std::string f = format_F(v, w - blanks, decimals, number_mode{0, mode.plus});
    // An overflow has to fill all w columns, including those meant for the blanks.
    if (f[0] == '*') return stars(w);
    return f + std::string(size_t(blanks), ' ');
}

std::string format_A(std::string_view s, int w) {
    if (w < 0) return std::string(s);
    // Too long a text keeps its leftmost characters, while a short one is right-adjusted: in A3
    // "abcde" gives "abc" and "a" gives "a" after two blanks.
    if (size_t(w) <= s.size()) return std::string(s.substr(0, size_t(w)));
    return std::string(size_t(w) - s.size(), ' ') + std::string(s);
}

std::string format_L(bool v, int w) {
    const int width = w > 0 ? w : 1;
    return std::string(size_t(width - 1), ' ') + (v ? 'T' : 'F');
}

// ---------------------------------------------------------------------------------------
// Parsing

namespace {

[[noreturn]] void bad_format(std::string_view text, size_t at, const std::string& why) {
    // `at` counts from 0, the column in the message from 1.
    throw std::invalid_argument("format \"" + std::string(text) + "\": " + why + " at column " +
                                std::to_string(at + 1));
}

char up(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }
bool digit(char c) { return c >= '0' && c <= '9'; }

struct parser {
    std::string_view s;
    size_t i = 0;
    bool has_data = false;

    // Upper case makes descriptors independent of case; quoted texts are read from `s` directly
    // and keep theirs. The end of the text reads as '\0'.
    char peek() const { return i < s.size() ? up(s[i]) : '\0'; }
    void blanks() {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    }
    int number() {
        if (!digit(peek())) bad_format(s, i, "number expected");
        long v = 0;
        while (digit(peek())) {
            v = v * 10 + (s[i++] - '0');
            // Tested after each digit, so that the value still fits the int returned.
            if (v > 1000000000L) bad_format(s, i, "number too large");
        }
        return int(v);
    }
    int optional_number(int otherwise) { return digit(peek()) ? number() : otherwise; }

    // Reads items up to the ')' that closes `group` (depth > 0) or the end of the text.
    bool list(format_item& group, int depth) {  // true when a data descriptor was read
        // Becomes true also through a nested group, so the caller learns whether any descriptor
        // inside can take a value.
        bool data = false;
        for (;;) {
            while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == ',')) ++i;
            if (i >= s.size()) {
                // At depth 0 the format came without outer parentheses, and the end of the text
                // closes the list.
                if (depth > 0) bad_format(s, i, "missing )");
                return data;
            }
            if (s[i] == ')') {
                if (depth == 0) bad_format(s, i, "unbalanced )");
                ++i;
                return data;
            }
            // Kept for error messages, which point to the start of the item and not to where
            // reading stopped.
            const size_t start = i;
            bool has_num = false, negative = false;
            // What the number means is known only after the letter: a scale factor for P, a column
            // count for X, otherwise a repeat count.
            int num = 0;
            if (s[i] == '+' || s[i] == '-') {
                negative = s[i] == '-';
                ++i;
                blanks();
                num = number();
                has_num = true;
            } else if (digit(s[i])) {
                num = number();
                has_num = true;
            }
            blanks();
            const char c = peek();
            if (c == '\0') bad_format(s, i, "edit descriptor expected");
            format_item it;
            // P is treated before the tests below because it alone may have a sign or the number
            // 0. In 1PE12.4 it becomes an item of its own, and the next pass reads E12.4.
            if (c == 'P') {
                if (!has_num) bad_format(s, i, "scale factor without a number");
                ++i;
                it.kind = format_item::SCALE;
                it.w = negative ? -num : num;
                group.items.push_back(std::move(it));
                continue;
            }
            // `negative` records only a minus, so a plus has to be looked up in the text.
            if (negative || (s[start] == '+')) bad_format(s, start, "sign only before P");
            if (has_num && num == 0 && c != 'P') bad_format(s, start, "repeat count of 0");
            ++i;
            switch (c) {
            case '*':
            case '(': {
                if (c == '*') {
                    if (has_num) bad_format(s, start, "repeat count before *");
                    blanks();
                    if (peek() != '(') bad_format(s, i, "( expected after *");
                    ++i;
                }
                // record_writer::push does not test the depth of its stack, so the nesting has to
                // be limited here.
                if (depth + 1 > fortran_format::MAX_DEPTH) bad_format(s, i, "groups nested too deep");
                it.kind = format_item::GROUP;
                // -1 stands for an unlimited group, which next_data recognises by its negative
                // count.
                it.repeat = c == '*' ? -1 : (has_num ? num : 1);
                const bool inner = list(it, depth + 1);
                // Repeated without end and without taking a value, such a group would keep
                // next_data in its loop forever.
                if (c == '*' && !inner) bad_format(s, start, "unlimited group without data descriptor");
                data = data || inner;
                break;
            }
            case '\'':
            case '"': {
                if (has_num) bad_format(s, start, "repeat count before a text");
                it.kind = format_item::TEXT;
                for (;;) {
                    if (i >= s.size()) bad_format(s, start, "unterminated text");
                    if (s[i] == c) {
                        // A doubled delimiter stands for one character: 'it''s' is the text it's.
                        if (i + 1 < s.size() && s[i + 1] == c) {
                            it.text += c;
                            i += 2;
                            continue;
                        }
                        ++i;
                        break;
                    }
                    it.text += s[i++];
                }
                break;
            }
            case '/':
                it.kind = format_item::SLASH;
                it.repeat = has_num ? num : 1;
                break;
            case ':':
                if (has_num) bad_format(s, start, "repeat count before :");
                it.kind = format_item::COLON;
                break;
            case 'X':
                it.kind = format_item::X;
                // The number before X becomes a distance in w, not a repeat count, so 5X is
                // carried out as one move.
                it.w = has_num ? num : 1;
                break;
            case 'T': {
                if (has_num) bad_format(s, start, "repeat count before T");
                const char n = peek();
                it.kind = n == 'L' ? format_item::TL : n == 'R' ? format_item::TR : format_item::T;
                if (n == 'L' || n == 'R') ++i;
                it.w = number();
                // Columns count from 1; execute subtracts 1 and converts to an unsigned position,
                // which 0 would turn into a huge one.
                if (it.kind == format_item::T && it.w < 1) bad_format(s, start, "T0");
                break;
            }
            case 'S': {
                if (has_num) bad_format(s, start, "repeat count before S");
                const char n = peek();
                it.kind = format_item::SIGN;
                // SP switches plus signs on; S and SS both switch them off.
                it.type = n == 'P' ? '+' : '-';
                if (n == 'P' || n == 'S') ++i;
                break;
            }
            case 'B': {
                const char n = peek();
                if (has_num || (n != 'N' && n != 'Z')) bad_format(s, start, "BN or BZ expected");
                ++i;
                continue;  // blank interpretation matters only for input
            }
            case 'I':
            case 'F':
            case 'E':
            case 'D':
            case 'G':
            case 'A':
            case 'L': {
                it.kind = format_item::DATA;
                it.type = c;
                it.repeat = has_num ? num : 1;
                if (c == 'E' && peek() == 'S') {
                    // 'S' is the internal mark for ES and is turned back into "ES" in the messages
                    // of wrong_type.
                    it.type = 'S';
                    ++i;
                } else if (c == 'E' && peek() == 'N') {
                    bad_format(s, start, "EN editing is not supported");
                }
                // -1 marks a missing width, which only A and L may leave so.
                it.w = optional_number(-1);
                if (peek() == '.') {
                    ++i;
                    (c == 'I' ? it.m : it.d) = number();
                }
                // An E followed by a digit is the exponent width, as in E12.4E3. A comma is
                // therefore needed between E10.3 and E12.4; without it E12 would be taken for the
                // exponent width of the first.
                if ((it.type == 'E' || it.type == 'S' || it.type == 'G') && peek() == 'E' &&
                    i + 1 < s.size() && digit(s[i + 1])) {
                    ++i;
                    it.e = number();
                    if (it.e == 0) bad_format(s, start, "exponent width 0");
                }
                const bool real = it.type == 'F' || it.type == 'E' || it.type == 'D' || it.type == 'S';
                if ((it.type == 'I' || it.type == 'G' || real) && it.w < 0)
                    bad_format(s, start, "width expected");
                if (real && it.d < 0) bad_format(s, start, "decimals expected");
                if ((it.type == 'E' || it.type == 'D' || it.type == 'S' || it.type == 'G') && it.w == 0)
                    bad_format(s, start, "width 0 is not allowed here");
                data = true;
                break;
            }
            default:
                bad_format(s, start, std::string("unknown edit descriptor '") + s[start] + "'");
            }
            group.items.push_back(std::move(it));
        }
    }
};

}  // namespace

fortran_format::fortran_format(std::string_view text) {
    parser p{text};
    p.blanks();
    top_.kind = format_item::GROUP;
    // The outer parentheses may be left out. With them the list starts at depth 1 and must meet
    // its own closing one.
    if (p.peek() == '(') {
        ++p.i;
        has_data_ = p.list(top_, 1);
        p.blanks();
        if (p.i != text.size()) bad_format(text, p.i, "text after the closing )");
    } else {
        has_data_ = p.list(top_, 0);
    }
    // Ends at the last group of the top level; groups nested deeper do not count. In (I5,2(F8.2))
    // further values continue with 2(F8.2), repeat count included.
    for (size_t j = 0; j < top_.items.size(); ++j)
        if (top_.items[j].kind == format_item::GROUP) reversion_ = j;
}

// ---------------------------------------------------------------------------------------
// Writing

record_writer::record_writer(const fortran_format& f, std::string& out)
    : f_(f), out_(out), rec_start_(out.size()) {
    // The frames hold pointers to the format's groups, so the format has to outlive the writer.
    // Columns count from the end of what `out` already holds.
    push(f.top(), 0, 1);
}

void record_writer::push(const format_item& group, size_t idx, int reps) {
    // The frame below keeps its index on this group until next_data has finished the last pass.
    stack_[size_t(depth_++)] = frame{&group, idx, reps};
}

void record_writer::new_record() {
    out_ += '\n';
    rec_start_ = out_.size();
    pos_ = 0;
}

void record_writer::write_field(std::string_view text) {
    const size_t len = out_.size() - rec_start_;
    // A move to the right costs nothing until something is written, so a record that ends in 10X
    // gets no trailing blanks.
    if (pos_ > len) out_.append(pos_ - len, ' ');
    const size_t at = rec_start_ + pos_;
    // After a move to the left the new text first overwrites, then extends: "XYZ" at position 4 of
    // "abcdef" replaces 2 characters and gives "abcdXYZ".
    const size_t overlap = std::min(text.size(), out_.size() - at);
    out_.replace(at, overlap, text.substr(0, overlap));
    out_.append(text.substr(overlap));
    pos_ += text.size();
}

void record_writer::execute(const format_item& it) {
    switch (it.kind) {
    case format_item::TEXT: write_field(it.text); break;
    case format_item::X:
    case format_item::TR: pos_ += size_t(it.w); break;
    // A move to the left stops at the first column of the record.
    case format_item::TL: pos_ = pos_ >= size_t(it.w) ? pos_ - size_t(it.w) : 0; break;
    case format_item::T: pos_ = size_t(it.w - 1); break;
    case format_item::SLASH:
        for (int r = 0; r < it.repeat; ++r) new_record();
        break;
    case format_item::SCALE: mode_.scale = it.w; break;
    case format_item::SIGN: mode_.plus = it.type == '+'; break;
    case format_item::DATA:
    case format_item::GROUP:
    case format_item::COLON: break;  // handled by next_data
    }
}

// Carries out the items up to the next data descriptor and returns it. ending: the values
// are used up, so stop at a colon or the end of the format instead of starting a new record.
const format_item* record_writer::next_data(bool ending) {
    bool reverted = false;  // reverted without meeting a data descriptor
    for (;;) {
        frame& fr = stack_[size_t(depth_ - 1)];
        if (fr.idx >= fr.group->items.size()) {
            if (depth_ > 1) {
                // A negative count is never decremented, so the group starts over without limit.
                // Otherwise the count includes the pass just ended.
                if (fr.reps_left < 0 || --fr.reps_left > 0) {
                    fr.idx = 0;  // next pass of the group
                    continue;
                }
                --depth_;
                // Only now does the enclosing list step past the group.
                ++stack_[size_t(depth_ - 1)].idx;
                continue;
            }
            if (ending) return nullptr;
            // A format may have a descriptor but none from the reversion point on, as in
            // (I5,('x')). Without the second test a further value would add records forever.
            if (!f_.has_data_descriptor() || reverted)
                throw std::invalid_argument("format has no data descriptor for a value");
            reverted = true;
            new_record();
            // Scale factor and sign mode are not reset here and carry over into the new record.
            fr.idx = f_.reversion_index();
            continue;
        }
        const format_item& it = fr.group->items[fr.idx];
        switch (it.kind) {
        case format_item::GROUP: push(it, 0, it.repeat); continue;
        // The index stays on the descriptor; taken moves it on once the value has been written.
        case format_item::DATA: return &it;
        case format_item::COLON:
            // With no value left, a colon keeps the text behind it from being written: *(I5,:,',')
            // leaves no comma after the last number.
            if (ending) return nullptr;
            break;
        default: execute(it); break;
        }
        ++fr.idx;
    }
}

void record_writer::taken(const format_item& it) {
    // 3I5 serves three values before the index moves. One counter is enough, since only one
    // descriptor is in use at a time.
    if (++used_ >= it.repeat) {
        used_ = 0;
        ++stack_[size_t(depth_ - 1)].idx;
    }
}

namespace {
[[noreturn]] void wrong_type(const format_item& it, const char* what) {
    const char t = it.type == 'S' ? 'E' : it.type;
    throw std::invalid_argument(std::string(what) + " value for edit descriptor " +
                                (it.type == 'S' ? "ES" : std::string(1, t)));
}
}  // namespace

void record_writer::put_integer(long long v) {
    // Without `ending`, next_data either returns a descriptor or throws, so the result may be
    // dereferenced.
    const format_item& it = *next_data(false);
    if (it.type == 'I')
        write_field(format_I(v, it.w, it.m, mode_.plus));
    else if (it.type == 'G')
        write_field(format_I(v, it.w, -1, mode_.plus));
    else
        wrong_type(it, "integer");
    taken(it);
}

void record_writer::put_real(double v) {
    const format_item& it = *next_data(false);
    switch (it.type) {
    case 'F': write_field(format_F(v, it.w, it.d, mode_)); break;
    case 'E':
    case 'D':
    case 'S': {
        // Result files write E fields at every output time: no string on the way.
        const int k = it.type == 'S' ? 1 : mode_.scale;
        const char letter = it.type == 'D' ? 'D' : 'E';
        // The scale factor and the descriptor are separate items to the parser, so a pair that
        // does not go together, such as 6P with E12.4, shows up only here.
        check_E(it.w, it.d, k);
        scratch field(size_t(it.w));
        edit_E(v, it.w, it.d, it.e, k, letter, mode_.plus, field.data());
        write_field(std::string_view(field.data(), size_t(it.w)));
        break;
    }
    case 'G': write_field(format_G(v, it.w, it.d, it.e, mode_)); break;
    default: wrong_type(it, "real");
    }
    taken(it);
}

void record_writer::put_text(std::string_view s) {
    const format_item& it = *next_data(false);
    // For a text G acts like A of the same width, and its decimals are ignored.
    if (it.type != 'A' && it.type != 'G') wrong_type(it, "text");
    write_field(format_A(s, it.w));
    taken(it);
}

void record_writer::put_logical(bool v) {
    const format_item& it = *next_data(false);
    if (it.type != 'L' && it.type != 'G') wrong_type(it, "logical");
    write_field(format_L(v, it.w));
    taken(it);
}

// Writes what follows the last value, up to a colon, the next data descriptor or the end of the
// format. No newline is added, so ending the last record is left to the caller.
void record_writer::finish() { next_data(true); }

}  // namespace ardvane::platform
