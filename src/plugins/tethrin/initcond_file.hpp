#pragma once
// The start-state file of the mooring library: the external systems of one run store their
// final positions in "Tethrin_init.dat" (working folder) and the next run starts from them.
//
// The file is a sequence of groups of numbers, one group per write, in the order of the
// writes: no header, no names. A group starts on a new line and holds the n values written,
// in 17 significant digits (exactly the doubles written), as many to a line as fit. A read
// takes the next group in free format: n numbers from the next unread line on, the rest of
// the line of the n-th number skipped. Groups are matched to systems by position only: the
// k-th read that finds the file takes the k-th group.
//
// Reading and writing share one file for the life of the library (never reset in a run):
// the first read tests once whether the file exists (a missing file stays missing for the
// process); the first write ends the reading and starts the file anew, and each write is
// flushed at once, so that a crash later on leaves whole groups. The program makes every
// system's initial-state call before any update or exit call, so all reading ends before the
// first update, and before the first write.
//
// The file holds no counts, so what a read can check is its own group: n numbers, finite
// (a word, "nan", "inf" or an overflowing number is refused). A file that holds more values
// than the groups read was written by another model, or with other read switches: the
// first update says so (a warning; the groups read stand, as they are matched by position).
#include <cstdio>
#include <fstream>
#include <memory>

#include "platform/list_reader.hpp"

namespace ardvane::tethrin {

inline constexpr const char* INITCOND_FILE_NAME = "Tethrin_init.dat";

struct InitcondFileState {
    bool reader_first = true;
    bool writer_first = true;
    bool exists = false;  // the file existed at the first read
    bool reading_ended = false;
    std::unique_ptr<std::ifstream> in;
    std::unique_ptr<platform::list_reader> reader;
    std::FILE* out = nullptr;
    int groups_read = 0;
    int groups_written = 0;
};
InitcondFileState& initcond_file_state();
// Closes the file and starts afresh (tests).
void reset_initcond_file_state();

// Reads the next group of n values into values when the file existed at the first read;
// `found` tells whether it did. A group that ends early or holds something other than a
// number stops with an error naming the file and the group.
void INITCOND_FILE_READ(double* values, int n, bool& found);
// Ends the reading (called by the systems' first update; only the first call acts): warns when
// the file holds values beyond the groups read, naming the line they start on.
void INITCOND_FILE_END_READING();
// Writes one group of n values. A file that cannot be created or written stops with an error.
void INITCOND_FILE_WRITE(const double* values, int n);

}  // namespace ardvane::tethrin
