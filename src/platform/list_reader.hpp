#pragma once
// Reader of list-directed text records: the free layout of table and data files.
//
// Values are separated by blanks, tabs or commas. Every read starts on a new line; a read that
// needs more values than its line holds continues on the following lines; whatever follows the
// last value a read needs is skipped when the next read starts (so a comment may follow the
// values). Lines that hold no value (empty or blank) are passed over.
//
//     list_reader r(file);                      // any std::istream, or a text
//     std::string title; int nv = 0, nw = 0;
//     r.read_word(title);                        // a text line: its first word
//     r.read(nv, nw);                            // one read of two integers
//     std::vector<float> row(nv);
//     r.read_array(row.data(), nv);              // one read of nv values
//
// Numbers: an integer is written as an integer ("1.0" is not an integer); a real may be written
// with or without a decimal point and with an exponent letter E, D or Q ("1.5d3"). Further
// forms of the free layout: two commas with nothing but blanks between them give a null value,
// which leaves its target unchanged (as does a comma that opens a read); "r*c" stands for r
// copies of c and "r*" for r null values; a word may be quoted ('a b' or "a b", a doubled quote
// standing for one). A slash has no special meaning. A carriage return counts as a blank, so
// files with DOS line ends read alike.
//
// Every read reports `list_status::ok`, `end_of_file` (the file ended before the read had all
// its values) or `bad_value` (an item that cannot be read as the type asked for: text where a
// number is expected, a real where an integer is expected, a number out of range). After a
// failed read the position in the file is unspecified; readers stop there. `line_number` and
// `item` tell where and what failed, for the caller's message.
#include <istream>
#include <memory>
#include <string>
#include <string_view>

namespace ardvane::platform {

enum class list_status { ok, end_of_file, bad_value };

class list_reader {
public:
    // Reads from `in`, which must outlive the reader.
    explicit list_reader(std::istream& in);
    // Reads from a copy of `text` (a line already taken, for instance).
    explicit list_reader(std::string_view text);
    ~list_reader();
    list_reader(const list_reader&) = delete;
    list_reader& operator=(const list_reader&) = delete;

    // One read of the given values, in order (double, float, int or std::string words).
    template <class... T>
    list_status read(T&... values) {
        start_read();
        list_status s = list_status::ok;
        ((s = s == list_status::ok ? get(values) : s), ...);
        return s;
    }
    // One read of n values of one type into v[0 .. n-1].
    template <class T>
    list_status read_array(T* v, int n) {
        start_read();
        for (int i = 0; i < n; ++i)
            if (const list_status s = get(v[i]); s != list_status::ok) return s;
        return list_status::ok;
    }
    // One read of a single word (the first word of a text line, which is otherwise skipped).
    list_status read_word(std::string& word) { return read(word); }
    // One read that takes the next line whole, even when it is empty. False at end of file.
    bool read_line(std::string& line);

    // The lower level of a read: `start_read` begins a new read, and each `get` takes the next
    // value of that read, continuing on the following lines as needed.
    void start_read();
    list_status get(double& v);
    list_status get(float& v);
    list_status get(int& v);
    list_status get(std::string& word);

    // Number of the line (from 1) of the item taken last; 0 before any.
    int line_number() const { return item_line_; }
    // The text of the item taken last, as written (for messages about a bad value).
    const std::string& item() const { return item_; }

private:
    enum class token { value, null, end_of_file };
    token next_token();
    bool load_line();
    bool separator(char c) const { return c == ',' || blank(c); }
    static bool blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

    std::unique_ptr<std::istream> owned_;
    std::istream* in_;
    std::string line_;
    size_t pos_ = 0;
    bool have_line_ = false;  // line_ is the line the current read goes on in
    bool quoted_ = false;      // item_ was written in quotes
    int line_no_ = 0;
    int item_line_ = 0;
    int repeat_left_ = 0;      // further copies of item_ due from an "r*c" item
    bool repeat_null_ = false;
    std::string item_;
};

}  // namespace ardvane::platform
