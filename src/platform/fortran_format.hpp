#pragma once
// Fixed-width text in the layout of Fortran formatted output. Result files, reports and
// every other fixed-width line of the program are written through it.
//
// One value:
//     format_E(123.456789, 12, 5)            -> " 0.12346E+03"
//     format_E(123.456789, 12, 5, 0, 1)      -> " 1.23457E+02"   (1PE12.5)
//     format_F(1234.5, 6, 3)                 -> "******"
// A whole record from a format text, parsed once and used many times:
//     const fortran_format f("(1x,a,i5,3f12.4)");
//     std::string line = f("time", 12, v[0], v[1], v[2]);
// Arguments may also be containers or Eigen vectors/matrices (taken element by element, in
// column order). When the format is used up while values remain, a new record starts at the
// last top-level group (or the start), as Fortran's format reversion does; records are
// separated by '\n' and carry no final newline. A record is not extended by trailing X or TR.
//
// Edit descriptors: Iw[.m], Fw.d, Ew.d[Ee], Dw.d, ESw.d[Ee], Gw.d[Ee], A[w], Lw, nX, Tn,
// TLn, TRn, kP, S, SP, SS, BN, BZ, '/', ':', quoted texts ('..' or ".."), repeat counts and
// nested groups n(...), and *(...) for a group repeated as long as values remain.
// Width 0 (I0, F0.d) gives the shortest field. Conventions of gfortran: a value that does not
// fit fills the whole field with '*'; a negative zero is written with its minus sign; an
// exponent above 99 is written as three digits without the letter (+100), above 999 as
// asterisks; NaN and infinities are written "NaN", "Inf" or "Infinity" right-adjusted.
// A malformed format, or a value whose type does not suit its descriptor, is a fault of the
// program and throws std::invalid_argument.
#include <array>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <Eigen/Core>

namespace ardvane::platform {

// The sign and scale-factor modes of a record (SP, kP).
struct number_mode {
    int scale = 0;       // kP
    bool plus = false;   // SP: '+' before positive numbers
};

// Single fields. w is the field width (0: the shortest field, for I and F); e > 0 gives the exponent digits (Ee), 0 the default.
std::string format_I(long long v, int w, int m = -1, bool plus = false);
std::string format_F(double v, int w, int d, number_mode mode = {});
std::string format_E(double v, int w, int d, int e = 0, int scale = 0, char letter = 'E',
                     bool plus = false);
std::string format_ES(double v, int w, int d, int e = 0, bool plus = false);
std::string format_G(double v, int w, int d, int e = 0, number_mode mode = {});
std::string format_A(std::string_view s, int w = -1);
std::string format_L(bool v, int w);

// One item of a parsed format.
struct format_item {
    enum kind_t { DATA, GROUP, TEXT, X, T, TL, TR, SLASH, COLON, SCALE, SIGN };
    kind_t kind = DATA;
    char type = 0;       // DATA: 'I', 'F', 'E', 'D', 'S' (ES), 'G', 'A', 'L'; SIGN: '+' or '-'
    int repeat = 1;      // DATA, GROUP, SLASH; -1 for an unlimited group *( )
    int w = -1, d = -1, e = 0, m = -1;  // DATA widths (-1: not given); X/T/TL/TR/SCALE: n in w
    std::string text;    // TEXT
    std::vector<format_item> items;  // GROUP
};

// A parsed format text.
class fortran_format {
public:
    static constexpr int MAX_DEPTH = 16;  // nesting of groups

    explicit fortran_format(std::string_view text);

    template <class... A>
    std::string operator()(const A&... a) const;
    // The same into `out` (cleared first), reusing its storage.
    template <class... A>
    void write(std::string& out, const A&... a) const;

    const format_item& top() const { return top_; }
    size_t reversion_index() const { return reversion_; }
    bool has_data_descriptor() const { return has_data_; }

private:
    format_item top_;       // the outer group
    size_t reversion_ = 0;  // index in top_.items where reversion starts
    bool has_data_ = false;
};

// Writes one output list through a format, value by value (the arguments of
// fortran_format::write end up here).
class record_writer {
public:
    record_writer(const fortran_format& f, std::string& out);
    record_writer(const record_writer&) = delete;
    record_writer& operator=(const record_writer&) = delete;

    void put_integer(long long v);
    void put_real(double v);
    void put_text(std::string_view s);
    void put_logical(bool v);
    // Writes the items that follow the last value up to the next data descriptor, a colon or
    // the end of the format.
    void finish();

    template <class T>
    void put(const T& v) {
        using U = std::remove_cvref_t<T>;
        if constexpr (std::is_same_v<U, bool>) {
            put_logical(v);
        } else if constexpr (std::is_integral_v<U>) {
            put_integer(static_cast<long long>(v));
        } else if constexpr (std::is_floating_point_v<U>) {
            put_real(static_cast<double>(v));
        } else if constexpr (std::is_convertible_v<const U&, std::string_view>) {
            put_text(std::string_view(v));
        } else if constexpr (std::is_base_of_v<Eigen::DenseBase<U>, U>) {
            for (Eigen::Index j = 0; j < v.cols(); ++j)
                for (Eigen::Index i = 0; i < v.rows(); ++i) put(v(i, j));
        } else {
            for (const auto& x : v) put(x);
        }
    }

private:
    struct frame {
        const format_item* group = nullptr;
        size_t idx = 0;
        int reps_left = 1;  // passes of the group still to make, this one included
    };
    const format_item* next_data(bool ending);
    void execute(const format_item& item);
    void write_field(std::string_view text);
    void new_record();
    void push(const format_item& group, size_t idx, int reps);
    void taken(const format_item& item);

    const fortran_format& f_;
    std::string& out_;
    size_t rec_start_;  // where the current record begins in out_
    size_t pos_ = 0;    // position in the current record
    number_mode mode_;
    std::array<frame, fortran_format::MAX_DEPTH + 1> stack_;
    int depth_ = 0;  // frames in use
    int used_ = 0;  // values already taken by the current repeated descriptor
};

template <class... A>
void fortran_format::write(std::string& out, const A&... a) const {
    out.clear();
    record_writer w(*this, out);
    (w.put(a), ...);
    w.finish();
}

template <class... A>
std::string fortran_format::operator()(const A&... a) const {
    std::string out;
    write(out, a...);
    return out;
}

// Parse and write in one go (for lines written once; parse a fortran_format once for lines
// written at every output time).
template <class... A>
std::string fortran_write(std::string_view format, const A&... a) {
    return fortran_format(format)(a...);
}

}  // namespace ardvane::platform
