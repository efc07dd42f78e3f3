/*
 * Reads command files line by line, cuts each command into words and converts words into numbers,
 * labels and switches. READLINE delivers a lowercased line and GETWORDS splits it, moving between
 * files when a command continues in another file or a continued file ends. The current file is a
 * pointer that GETWORDS and its callers share by reference, so it may refer to a different file
 * after a call. Words are numbered from 1, and unused ones are empty. read_command joins reading
 * and splitting for code inside a block.
 */
#include "core/tokenizer.hpp"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "core/messages.hpp"
#include "core/stop.hpp"
#include "platform/files.hpp"

namespace ardvane::core {

namespace {

bool is_blank_or_tab(char c) { return c == ' ' || c == '\t'; }

// For a string of blanks only, the search finds nothing and the string is emptied. Tabs are kept.
void trim_right(std::string& s) {
    const auto last = s.find_last_not_of(' ');
    s.erase(last == std::string::npos ? 0 : last + 1);
}

// Every slot is emptied, not just the used ones, because later code looks at fixed words such as
// word[2] without consulting word_count.
void clear_words(words_type& words) {
    for (auto& w : words.word) w.clear();
    words.word_count = 0;
}

// Stores one word, cut to the longest word kept.
void store_word(words_type& words, std::string_view text) {
    // Incrementing first leaves word[0] unused. The caller must have checked that word_count is
    // below MAX_WORDS.
    ++words.word_count;
    words.word[words.word_count] = std::string(text.substr(0, WORD_LEN));
}

// Reads one physical line (without its line end; a carriage return before the line feed is
// dropped) and keeps at most LINE_LEN characters of it. False at the end of the file.
bool read_physical_line(std::FILE* f, std::string& line) {
    line.clear();
    // Only an end of file before the first character counts as the end, so a last line without a
    // line feed is still delivered.
    int c = std::getc(f);
    if (c == EOF) return false;
    while (c != EOF && c != '\n') {
        // Surplus characters are read and dropped; stopping early would make the rest of a long
        // line look like the next command.
        if (line.size() < static_cast<std::size_t>(LINE_LEN)) line.push_back(static_cast<char>(c));
        c = std::getc(f);
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
}

// True when `name` is the file of `mf` or of one of the files that opened it.
bool is_open_in_chain(const std::string& name, const masterfile_type* mf) {
    // Comparing the files themselves as well as the names catches one file written with two
    // different paths. If the comparison fails, the files count as different.
    const std::string real = platform::resolve_path(name);
    for (const masterfile_type* m = mf; m != nullptr; m = m->MOTHER) {
        if (m->filename == name) return true;
        std::error_code ec;
        if (std::filesystem::equivalent(platform::resolve_path(m->filename), real, ec) && !ec) return true;
    }
    return false;
}

}  // namespace

masterfile_type::~masterfile_type() { close_masterfile(*this); }

bool open_masterfile(masterfile_type& mf) {
    close_masterfile(mf);
    mf.line_number = 0;
    mf.at_end = false;
    if (mf.filename.empty() || !platform::FILE_EXISTS(mf.filename)) return false;
    std::error_code ec;
    // On some platforms a directory can be opened for reading like a file, so it is refused
    // beforehand.
    if (std::filesystem::is_directory(platform::resolve_path(mf.filename), ec)) return false;
    mf.unit = platform::open_file(mf.filename, "rb");
    return mf.unit != nullptr;
}

void close_masterfile(masterfile_type& mf) {
    if (mf.unit) std::fclose(mf.unit);
    mf.unit = nullptr;
}

// Quotes protect the case of a name and become blanks themselves: NAME 'Hub.dat'; turns into name,
// Hub.dat and the semicolon. Blanks inside quotes still separate words, and an unclosed quote has
// no effect on the next line.
void LOWERCASE(std::string& line) {
    bool quoted = false;
    for (char& c : line) {
        if (c == '\'') {
            quoted = !quoted;
            c = ' ';
        } else if (!quoted && c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c + 32);
        }
    }
}

// Passing reset = -1 restarts the line count without moving the position in the file; the flag is
// then cleared.
void READLINE(masterfile_type& mf, std::string& line, int& reset) {
    if (reset == -1) {
        mf.line_number = 0;
        reset = 0;
    }
    if (mf.at_end || mf.unit == nullptr || !read_physical_line(mf.unit, line)) {
        mf.at_end = true;
        msg("*** INFO *** End of file reached. Line number ", mf.line_number, " Masterfile name: ",
            mf.filename);
        // The end of a file is presented as an exit command, so GETWORDS leaves a continued file
        // the same way with or without a written exit. Repeated calls keep returning it.
        line = "exit ;";
        return;
    }
    ++mf.line_number;
    LOWERCASE(line);
    trim_right(line);
}

namespace {

// Cuts the command of `line` (leading blanks already removed) into words with the
// warnings of the command syntax. False when the line held more than MAX_WORDS words.
bool split_command(const std::string& line, words_type& words, const masterfile_type& mf) {
    // Text after the first semicolon is ignored, which makes it usable for remarks. A line without
    // a semicolon yields no words, only a warning.
    const std::size_t k = line.find(';');
    if (k == std::string::npos) {
        msg("*** WARNING *** No line termination in command line ", mf.line_number);
        return true;
    }
    const std::string_view command(line.data(), k);
    const std::size_t last_comma = command.rfind(',');
    std::size_t pos = 0;
    while (pos < k && is_blank_or_tab(command[pos])) ++pos;
    while (pos < k) {
        // A comma does not separate words. The warning appears once for each word starting at or
        // before the last comma: "a,b c ;" gives one, for "a,b".
        if (last_comma != std::string_view::npos && pos <= last_comma) {
            msg("*** WARNING *** A comma \",\" is written within the command line. File ", mf.filename,
                " line nr. ", mf.line_number);
        }
        std::size_t end = pos;
        while (end < k && !is_blank_or_tab(command[end])) ++end;
        // Tested before storing, so the first MAX_WORDS words are kept and the array is not
        // overrun.
        if (words.word_count == MAX_WORDS) {
            msg("*** ERROR *** More than ", MAX_WORDS, " words in line. Exceeding words ignored");
            message(" Line content: " + line);
            return false;
        }
        store_word(words, command.substr(pos, end - pos));
        pos = end;
        while (pos < k && is_blank_or_tab(command[pos])) ++pos;
    }
    return true;
}

}  // namespace

void GETWORDS(std::string& line, words_type& words, masterfile_type*& mf) {
    // Repeats because the first line of a newly entered file, or the next line of the one returned
    // to, may again be a change of file.
    for (;;) {
        clear_words(words);
        // The minimum handles an all-blank line, where the search returns npos and the whole line
        // is erased.
        line.erase(0, std::min(line.find_first_not_of(' '), line.size()));
        if (!split_command(line, words, *mf)) return;

        if (words.word[1] == "continue_in_file") {
            const std::string name = words.word[2];
            message("Main input file is continued in file :" + name);
            // Checks only the files currently open above this one. A loop of files would never
            // end, whereas naming the same file twice in succession is allowed.
            if (is_open_in_chain(name, mf)) {
                throw StopRun{1, cat("*** ERROR *** Command file ", name,
                                     " is continued in a file that is already open. Line number: ",
                                     mf->line_number, " Masterfile name: ", mf->filename)};
            }
            auto child = std::make_unique<masterfile_type>();
            child->MOTHER = mf;
            child->filename = name;
            child->level = mf->level + 1;
            masterfile_type* next = child.get();
            mf->CHILD = next;
            // The mother owns the record, so pointers to it remain valid after the file is
            // finished and closed; mf itself is only a view.
            mf->children.push_back(std::move(child));
            mf = next;
            if (!open_masterfile(*mf)) throw StopRun{1, "Error opening file: " + name};
            int reset = 0;
            READLINE(*mf, line, reset);
            // An emptied file would leave its part of the model out without a word.
            if (mf->at_end && mf->line_number == 0)
                message("*** WARNING *** Command file " + name + " is empty - nothing read from it");
            continue;
        }
        // Applies to continued files only. At level 0 the exit command goes back to the caller,
        // who has to act on it.
        if (words.word[1] == "exit" && mf->level >= 1) {
            masterfile_type* mother = mf->MOTHER;
            message("Main input file is returned to :" + mother->filename);
            close_masterfile(*mf);
            mf = mother;
            mf->CHILD = nullptr;
            int reset = 0;
            // Reading resumes on the line after the continue_in_file command, since the mother's
            // file was left open at that point.
            READLINE(*mf, line, reset);
            continue;
        }
        return;
    }
}

// Splits text that is not a command line: a semicolon has no special meaning, case is kept, and
// surplus words are dropped silently. Text that is a single character after trimming yields no
// words.
void GETWORDS2(std::string_view text, words_type& words) {
    clear_words(words);
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return;
    text.remove_prefix(first);
    const std::size_t last = text.find_last_not_of(' ');
    text = text.substr(0, last + 1);
    if (text.size() <= 1) return;
    std::size_t pos = 0;
    while (pos < text.size()) {
        while (pos < text.size() && is_blank_or_tab(text[pos])) ++pos;
        if (pos == text.size()) break;
        std::size_t end = pos;
        while (end < text.size() && !is_blank_or_tab(text[end])) ++end;
        if (words.word_count == MAX_WORDS) return;
        store_word(words, text.substr(pos, end - pos));
        pos = end;
    }
}

// Checks the digits itself because strtol would accept leading blanks and stop quietly at the
// first odd character. An out-of-range number returns false, but value has then already been
// overwritten.
bool parse_integer(std::string_view word, long& value) {
    std::size_t i = 0;
    if (i < word.size() && (word[i] == '+' || word[i] == '-')) ++i;
    if (i == word.size()) return false;
    for (std::size_t j = i; j < word.size(); ++j) {
        if (word[j] < '0' || word[j] > '9') return false;
    }
    const std::string text(word);
    errno = 0;
    char* end = nullptr;
    value = std::strtol(text.c_str(), &end, 10);
    return errno == 0 && end == text.c_str() + text.size();
}

// Checks the whole word against the grammar first, so forms such as inf or 0x10, which strtod
// accepts, are refused. On failure value is left unchanged.
bool parse_number(std::string_view word, double& value) {
    // [sign] digits [. [digits]] | [sign] . digits, then optionally [eEdD] [sign] digits
    std::string text(word);
    std::size_t i = 0;
    const auto digits = [&] {
        const std::size_t start = i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
        return i - start;
    };
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    std::size_t mantissa = digits();
    if (i < text.size() && text[i] == '.') {
        ++i;
        mantissa += digits();
    }
    if (mantissa == 0) return false;
    if (i < text.size()) {
        const char e = text[i];
        if (e != 'e' && e != 'E' && e != 'd' && e != 'D') return false;
        // strtod does not know the exponent letter d, so it is replaced: 1.5d-3 is converted as
        // 1.5e-3, giving 0.0015.
        text[i] = 'e';
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
        if (digits() == 0) return false;
    }
    if (i != text.size()) return false;
    const double converted = std::strtod(text.c_str(), nullptr);
    // An overflowing number such as 1e999 converts to infinity and is refused.
    if (!std::isfinite(converted)) return false;
    value = converted;
    return true;
}

// Copies words first to first + count - 1 into values[0] onwards; first = 2 and count = 3 read
// words 2 to 4. When a word fails, the values before it have already been stored. With count <= 0
// the status is not touched.
void GET_PARAMETERS(const words_type& words, int first, int count, double* values, int& status) {
    if (count <= 0) return;
    const auto fail = [&] {
        message("*** ERROR *** Error reading parameters in command line: " + words.word[1] + " " +
                words.word[2]);
        status = -1;
    };
    const int last = first + count - 1;
    if (words.word_count < last || first < 1 || last > MAX_WORDS) {
        message("*** ERROR *** Not correct number of parameters in command line");
        fail();
        return;
    }
    for (int i = first; i <= last; ++i) {
        if (!parse_number(words.word[i], values[i - first])) {
            fail();
            return;
        }
        status = 0;
    }
}

std::string GET_LABEL(const words_type& words) {
    std::string label;
    int start = 0;
    // Only a # standing alone as a word starts the label. Scanning past word_count is harmless
    // because the unused words are empty.
    for (int i = 1; i <= MAX_WORDS; ++i) {
        if (words.word[i] == "#") {
            start = i;
            break;
        }
    }
    if (start == 0) return label;
    // Every word brings its own leading blank, so the label starts with one. A further # is
    // attached without a blank: "# a # b" gives " a# b".
    for (int i = start + 1; i <= words.word_count; ++i) {
        trim_right(label);
        if (words.word[i] == "#") {
            label += '#';
        } else {
            label += ' ';
            label += words.word[i];
        }
    }
    return label;
}

// Leaves flags and status as they were when the command has no "only". A missing, non-numeric or
// out-of-range number sets status to -1 and changes no flag.
void GET_ONLY_EXCLUDE(const words_type& words, std::vector<int>& only_excl, int& status) {
    const std::string* selector = nullptr;
    bool found = false;
    if (words.word[1] == "only") {
        found = true;
        selector = &words.word[2];
    } else {
        for (int i = 1; i <= MAX_WORDS - 1; ++i) {
            if (words.word[i] == ";") return;
            if (words.word[i + 1] == "only") {
                found = true;
                if (i + 2 <= MAX_WORDS) selector = &words.word[i + 2];
                break;
            }
        }
    }
    if (!found) return;
    long n = 0;
    if (selector != nullptr && parse_integer(*selector, n) && n > 0 &&
        n <= static_cast<long>(only_excl.size())) {
        // Entry n, counted from 1, is kept with 0 and the others are excluded with -1: "only 2" on
        // four entries gives -1, 0, -1, -1.
        for (int& flag : only_excl) flag = -1;
        only_excl[static_cast<std::size_t>(n - 1)] = 0;
        return;
    }
    message("*** ERROR *** Error reading \"only\" parameter in command line: " + words.word[1] + " " +
            words.word[2]);
    status = -1;
}

std::string ONOFF(const std::string& word, const masterfile_type& mf) {
    std::string result = word;
    trim_right(result);
    // Just three characters are compared, so "offset" passes as "off". An invalid word is reported
    // but still returned, cut to that length.
    result = result.substr(0, 3);
    if (result != "on" && result != "off") {
        msg("*** ERROR *** Error in regarding on/off parameter in line ", mf.line_number);
    }
    return result;
}

// Shifts ASCII letters only, independent of the locale; other bytes pass through unchanged.
std::string STRUPCASE(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    }
    return out;
}

std::string STRLOWCASE(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    }
    return out;
}

void read_command(masterfile_type*& mf, std::string& line, words_type& words, int& reset,
                  std::string_view block) {
    READLINE(*mf, line, reset);
    GETWORDS(line, words, mf);
    // At the end of the main file READLINE would return exit forever and a block reader would
    // never stop. An exit written in the file does not trigger this, since at_end is still false.
    if (mf->level == 0 && mf->at_end && words.word[1] == "exit") {
        throw StopRun{1, cat("*** ERROR *** End of file reached inside the ", block,
                             " block, which has no end command. Masterfile name: ", mf->filename)};
    }
}

void skip_block(masterfile_type*& mf, std::string_view block) {
    std::string line;
    words_type words;
    int reset = 0;
    // Starts at 1 because the caller has already consumed the block's begin line.
    int depth = 1;
    while (depth > 0) {
        read_command(mf, line, words, reset, block);
        // A nested begin counts only when it carries a name, while any end closes one level. One
        // named inner block takes the depth through 1, 2, 1, 0.
        if (words.word[1] == "begin" && !words.word[2].empty()) ++depth;
        if (words.word[1] == "end") --depth;
    }
}

}  // namespace ardvane::core
