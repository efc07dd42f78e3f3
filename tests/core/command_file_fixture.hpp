#pragma once
// Test helpers for readers of command files: a scratch folder for small input files, the
// capture of the message and standard outputs, and an open command file to read from.
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/messages.hpp"
#include "core/tokenizer.hpp"

namespace ardvane::testing {

// The whole contents of a text file (empty when it cannot be read).
inline std::string file_text(const std::filesystem::path& name) {
    std::ifstream in(name);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// One command per line: every ";" of the text ends a line.
inline std::string one_per_line(const std::string& text) {
    std::string out;
    bool start = true;
    for (char c : text) {
        if (c == '\n') continue;
        if (start && c == ' ') continue;
        out.push_back(c);
        start = c == ';';
        if (start) out.push_back('\n');
    }
    return out;
}

// A folder of its own for one test, removed afterwards.
class ScratchDir {
public:
    ScratchDir() {
        static int counter = 0;
        dir_ = std::filesystem::temp_directory_path() /
               ("ardvane_test_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    ~ScratchDir() {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    // Writes `content` to the file `name` in the folder; returns its path.
    std::string write(const std::string& name, const std::string& content) const {
        const auto path = dir_ / name;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << content;
        return path.string();
    }
    std::string path(const std::string& name) const { return (dir_ / name).string(); }
    const std::filesystem::path& dir() const { return dir_; }

private:
    std::filesystem::path dir_;
};

// Runs the test inside a folder (the program reads file names relative to its current folder).
class InDir {
public:
    explicit InDir(const std::filesystem::path& dir) : old_(std::filesystem::current_path()) {
        std::filesystem::current_path(dir);
    }
    ~InDir() { std::filesystem::current_path(old_); }
    InDir(const InDir&) = delete;
    InDir& operator=(const InDir&) = delete;

private:
    std::filesystem::path old_;
};

// Collects the message lines (and the standard-output lines) while it lives.
struct CapturedMessages {
    std::vector<std::string> lines;
    std::vector<std::string> out;
    CapturedMessages() {
        core::reset_message_state();
        core::message_state().capture = &lines;
        core::message_state().capture_stdout = &out;
    }
    ~CapturedMessages() { core::reset_message_state(); }
    CapturedMessages(const CapturedMessages&) = delete;
    CapturedMessages& operator=(const CapturedMessages&) = delete;

    // Number of message lines that contain `text`.
    int count(const std::string& text) const {
        return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) {
            return l.find(text) != std::string::npos;
        }));
    }
    bool has(const std::string& text) const { return count(text) > 0; }
};

// A command file opened for reading, as the input reader opens the main file.
struct OpenCommandFile {
    core::masterfile_type root;
    core::masterfile_type* mf = &root;
    explicit OpenCommandFile(const std::string& name) {
        root.filename = name;
        core::open_masterfile(root);
    }
    // Reads and splits the next command, as a block reader does.
    core::words_type next() {
        std::string line;
        core::words_type words;
        int reset = 0;
        core::READLINE(*mf, line, reset);
        core::GETWORDS(line, words, mf);
        return words;
    }
};

}  // namespace ardvane::testing
