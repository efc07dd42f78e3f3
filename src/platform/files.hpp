#pragma once
// File-system services: unit numbers, existence, deletion, folder creation, path splitting.
//
// Names come from command files written on any platform: a backslash is a path separator
// like the slash, and a name that the line reader folded to lower case may stand for a file
// whose name has capitals. `resolve_path` turns such a name into the name of the file on
// this file system; every file the program opens goes through it (directly or through
// `open_file`).
#include <array>
#include <cstdio>
#include <string>
#include <string_view>

namespace ardvane::platform {

struct FilesState {
    int unit_counter = 10;  // the last unit number handed out
};
FilesState& files_state();
void reset_files_state();

// Backslashes become slashes; trailing blanks are dropped. No file-system access.
std::string portable_path(std::string_view name);

// The name of the file meant by `name` on this file system. Separators as in
// `portable_path`. When the path does not exist exactly, each component that is missing is
// looked up case-insensitively in its folder (the first match in alphabetical order when
// several names differ only in case); from the first component that has no match on, the
// rest is kept as written, so a new file can be created under existing folders.
std::string resolve_path(std::string_view name);

// std::fopen of the resolved name, fully buffered, its buffer allocated at once.
std::FILE* open_file(std::string_view name, const char* mode);
// std::fclose; false when a write to the file has failed or the last one fails on closing
// (a full disk, a lost network folder), so that the caller can report an incomplete file.
bool close_file(std::FILE* f);

// The next file unit number (11, 12, ... for the whole run; never reused); also stored in `unit`.
int GETFREEUNIT(int& unit);

// True when a file (or folder) of this name exists.
bool FILE_EXISTS(std::string_view name);

// 0 when the file exists, 2 when not; `buf` is set to zeros either way.
int MYSTAT(std::string_view name, std::array<int, 12>& buf);

// Deletes the file: 0 on success, otherwise the error number of the failed removal.
int DELETE_FILE(std::string_view name);

// The current folder, absolute, without a trailing separator (except for the root).
std::string current_folder();

// The parts of a name made absolute against the current folder. `folder` begins and ends
// with the separator; `drive` is empty on this platform; `extension` keeps its dot.
struct path_parts {
    std::string drive;
    std::string folder;
    std::string base;
    std::string extension;
};
path_parts split_path(std::string_view name);

// Folder part of the name made absolute against the current folder ("/work/out/" for
// "out/x.dat" in /work).
std::string GET_PATH(std::string_view name);

// Creates the folders on the path of the file `name`, the current folder left unchanged.
// Writes "Creating file folder <component>/" for each folder below the base but the last.
// The base is the current folder, or the folder that leading ".." components lead up to.
// A folder that cannot be created stops the run with code 1.
void CREATE_DIRS(std::string_view name);

}  // namespace ardvane::platform
