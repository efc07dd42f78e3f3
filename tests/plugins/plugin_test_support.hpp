#pragma once
// Helpers of the plug-in tests: the console of a plug-in captured, scratch folders, and the
// symbols a shared library exports.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/command_file_fixture.hpp"  // ScratchDir, InDir, file_text (header only)
#include "plugins/common/stop_rule.hpp"

namespace plugin_test {

using ardvane::testing::file_text;
using ardvane::testing::InDir;
using ardvane::testing::ScratchDir;

// The lines the plug-in code of this program writes (without their leading blank) while it
// lives.
struct CapturedConsole {
    std::vector<std::string> lines;
    CapturedConsole() { ardvane::plugins::console_state().capture = &lines; }
    ~CapturedConsole() { ardvane::plugins::reset_console_state(); }
    CapturedConsole(const CapturedConsole&) = delete;
    CapturedConsole& operator=(const CapturedConsole&) = delete;
};

// Everything written to standard output (by this program or a library it loaded) while it
// lives, read back by text().
class CapturedStdout {
public:
    CapturedStdout() {
        std::fflush(stdout);
        saved_ = ::dup(1);
        file_ = std::tmpfile();
        ::dup2(::fileno(file_), 1);
    }
    ~CapturedStdout() {
        restore();
        if (file_) std::fclose(file_);
    }
    CapturedStdout(const CapturedStdout&) = delete;
    CapturedStdout& operator=(const CapturedStdout&) = delete;

    std::string text() {
        restore();
        std::rewind(file_);
        std::string s;
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file_)) > 0;) s.append(buffer, n);
        return s;
    }
    std::vector<std::string> lines() {
        std::vector<std::string> out;
        std::istringstream in(text());
        for (std::string l; std::getline(in, l);) out.push_back(l);
        return out;
    }

private:
    void restore() {
        if (saved_ < 0) return;
        std::fflush(stdout);
        ::dup2(saved_, 1);
        ::close(saved_);
        saved_ = -1;
    }
    int saved_ = -1;
    std::FILE* file_ = nullptr;
};

// The data text of an ext_sys block: each line padded to 256 characters.
inline std::string data_text(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& l : lines) text += l + std::string(256 - l.size(), ' ');
    return text;
}

// The sizes an external system's init returns (set to -9 beforehand, to see them written).
struct EsysSizes {
    std::int32_t nr = -9, nq = -9, nout = -9, nvis = -9, nvis_header = -9;
};

// A shared library loaded on its own, as the program loads it (never closed).
struct Loaded {
    void* handle;
    explicit Loaded(const char* path) : handle(::dlopen(path, RTLD_NOW | RTLD_LOCAL)) {}
    template <class F>
    F get(const char* name) const {
        return reinterpret_cast<F>(::dlsym(handle, name));
    }
};

// A system's init (the module procedure: data text, its length, the five sizes) on `lines`.
template <class Init>
decltype(auto) init_system(Init init, const std::vector<std::string>& lines, EsysSizes& s) {
    const std::string text = data_text(lines);
    return init(text.data(), static_cast<std::int32_t>(text.size()), s.nr, s.nq, s.nout, s.nvis, s.nvis_header);
}

// The names of the symbols a shared library defines in its dynamic symbol table.
inline std::set<std::string> exported_symbols(const std::string& library) {
    std::set<std::string> names;
    std::FILE* pipe = ::popen(("nm -D --defined-only '" + library + "'").c_str(), "r");
    if (!pipe) return names;
    char line[1024];
    while (std::fgets(line, sizeof line, pipe)) {
        std::istringstream in(line);
        std::string address, kind, name;
        if (in >> address >> kind >> name) names.insert(name);
    }
    ::pclose(pipe);
    return names;
}

}  // namespace plugin_test
