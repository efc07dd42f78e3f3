#pragma once
// Command-file line reader and tokenizer. Every command of the input command file, in
// every block of every subsystem, reaches its reader through these routines.
//
// The reading pattern of a block reader:
//
//     std::string line; core::words_type w; int reset = 0;
//     for (;;) {
//         core::read_command(mf, line, w, reset, "simulation");
//         if (w.word[1] == "end") break;
//         ...
//     }
//
// Words are numbered from 1 as in the command files: `word[1]` is the first word
// (`word[0]` is unused and always empty). Texts carry no trailing blanks.
#include <array>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ardvane::core {

inline constexpr int MAX_WORDS = 50;   // words kept of one command
inline constexpr int WORD_LEN = 256;   // a longer word is cut
inline constexpr int LINE_LEN = 512;   // a longer line is cut

// One open command file of the input chain.
struct masterfile_type {
    std::string filename;             // as given
    std::FILE* unit = nullptr;        // the open file
    int line_number = 0;              // lines read from this file so far
    masterfile_type* CHILD = nullptr; // the file this one continued in
    masterfile_type* MOTHER = nullptr;// the file that opened this one
    int level = 0;                    // 0 for the main file
    bool at_end = false;              // the end of this file has been met
    // Records of chained files are owned by the record that opened them.
    std::vector<std::unique_ptr<masterfile_type>> children;

    masterfile_type() = default;
    masterfile_type(const masterfile_type&) = delete;
    masterfile_type& operator=(const masterfile_type&) = delete;
    ~masterfile_type();  // closes a file still open (a run stopped while reading)
};

// Opens the file of `mf.filename` for reading (line count 0, end not met). False when the
// file does not exist or cannot be opened.
bool open_masterfile(masterfile_type& mf);
// Closes the file of `mf` when it is open.
void close_masterfile(masterfile_type& mf);

// One command line cut into words.
struct words_type {
    std::array<std::string, MAX_WORDS + 1> word;  // word[1] .. word[50]; word[0] unused
    int word_count = 0;
};

// Reads the next line of the file of `mf` into `line` and folds it to lower case outside
// single quotes (quotes become blanks). reset == -1: line count restarts at 0, reset := 0.
// At the end of the file the line "exit ;" is supplied.
void READLINE(masterfile_type& mf, std::string& line, int& reset);

// Cuts the command of `line` into words and carries out continue_in_file and exit of
// chained files (it may move `mf` down or up the chain and replace `line`).
void GETWORDS(std::string& line, words_type& words, masterfile_type*& mf);

// Cuts a whole text into words by blanks and tabs: no comment, chaining or messages.
void GETWORDS2(std::string_view text, words_type& words);

// Converts `count` words from word `first` on into values[0 .. count-1]. status := 0
// after each success, -1 on failure (with the error messages). count <= 0: nothing.
void GET_PARAMETERS(const words_type& words, int first, int count, double* values, int& status);

// The words after the first word "#", for sensor and channel descriptions.
std::string GET_LABEL(const words_type& words);

// The `only` selector of an output sensor line: sets only_excl to -1 everywhere and 0 at
// the selected component. status := -1 on a bad selector; untouched otherwise.
void GET_ONLY_EXCLUDE(const words_type& words, std::vector<int>& only_excl, int& status);

// "on"/"off" check of a word; the word cut to 3 characters is returned either way.
std::string ONOFF(const std::string& word, const masterfile_type& mf);

// Quoting and case folding of READLINE applied to a text in place.
void LOWERCASE(std::string& line);

std::string STRUPCASE(std::string_view text);
std::string STRLOWCASE(std::string_view text);

// READLINE and GETWORDS for the reader of the block `block`. When the end of the main
// command file is met while that block is still open, the run stops with an input error
// naming the block and the file, instead of reading "exit" for ever.
void read_command(masterfile_type*& mf, std::string& line, words_type& words, int& reset,
                  std::string_view block);

// Reads on, past nested begin/end pairs, up to and including the `end` of a block whose
// `begin` line has just been read. Used where a block is not read (not supported, or its
// reader gave up on a bad line), so that its `end` never closes the enclosing block.
void skip_block(masterfile_type*& mf, std::string_view block);

// Free-format number conversion: integer, fixed-point and exponent notation (E or D).
bool parse_number(std::string_view word, double& value);
bool parse_integer(std::string_view word, long& value);

}  // namespace ardvane::core
