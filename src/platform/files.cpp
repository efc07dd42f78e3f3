/*
 * Turns file names written with either slash and in uncertain case into paths on this file system,
 * and opens, tests, deletes and creates through them. A name first goes through portable_path,
 * which only edits text. resolve_path then walks it component by component against the disk, while
 * absolute_normal joins it to the current folder without looking anything up. CREATE_DIRS uses
 * both: absolute_normal to find the folders needed, resolve_path to reuse those present under
 * another case. The unit counter behind files_state is the state that calls share.
 */
#include "platform/files.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/report.hpp"

namespace fs = std::filesystem;

namespace ardvane::platform {

FilesState& files_state() {
    static FilesState state;
    return state;
}

// After this GETFREEUNIT starts again at 11, so units handed out before may come up twice.
void reset_files_state() { files_state() = FilesState{}; }

std::string portable_path(std::string_view name) {
    std::string p(name);
    while (!p.empty() && (p.back() == ' ' || p.back() == '\t')) p.pop_back();
    std::replace(p.begin(), p.end(), '\\', '/');
    return p;
}

namespace {

bool exists_quietly(const fs::path& p) {
    // The link itself is examined, not its target, so a dangling link counts as existing. A path
    // that cannot be examined counts as missing.
    std::error_code ec;
    return fs::exists(fs::symlink_status(p, ec)) && !ec;
}

bool same_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        // Folds ASCII letters only, whatever the locale; other bytes must match exactly.
        auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// The entry of `folder` whose name equals `component` but for case; empty when none.
std::string find_ignoring_case(const fs::path& folder, const std::string& component) {
    std::error_code ec;
    fs::directory_iterator it(folder.empty() ? fs::path(".") : folder, ec);
    if (ec) return {};
    std::string best;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        std::string n = it->path().filename().string();
        // Folder entries come in no fixed order, so the smallest name in byte order wins: of
        // "run.dat" and "Run.dat" it is "Run.dat".
        if (same_ignoring_case(n, component) && (best.empty() || n < best)) best = n;
    }
    return best;
}

// True when `p` is `base` or lies below it (both absolute and normal).
bool lies_below(const fs::path& p, const fs::path& base) {
    // Compares whole components, so /work2 does not lie below /work.
    auto b = base.begin();
    for (auto it = p.begin(); b != base.end(); ++b, ++it) {
        if (b->empty()) continue;  // trailing separator of the base
        if (it == p.end() || *it != *b) return false;
    }
    return true;
}

fs::path absolute_normal(std::string_view name) {
    std::error_code ec;
    fs::path cwd = fs::current_path(ec);
    // An absolute name replaces cwd in the join. ".." is removed as text: "../out/x.dat" in
    // /work/run becomes /work/out/x.dat.
    return (cwd / fs::path(portable_path(name))).lexically_normal();
}

}  // namespace

// With only a folder "Out" on disk, "out/new.dat" becomes "Out/new.dat": the first component is
// matched, the second has no match and stays.
std::string resolve_path(std::string_view name) {
    const std::string p = portable_path(name);
    if (p.empty() || exists_quietly(p)) return p;
    const fs::path given(p);
    fs::path out;
    bool missing = false;  // a component without any match was met: keep the rest as written
    for (const fs::path& part : given) {
        const std::string c = part.string();
        if (missing || c.empty() || c == "." || c == ".." || part == given.root_directory() ||
            part == given.root_name()) {
            out /= part;
            continue;
        }
        // The exact spelling wins over a variant in another case.
        if (exists_quietly(out / part)) {
            out /= part;
            continue;
        }
        std::string match = find_ignoring_case(out, c);
        if (match.empty()) {
            missing = true;
            out /= part;
        } else {
            out /= match;
        }
    }
    return out.string();
}

std::FILE* open_file(std::string_view name, const char* mode) {
    // Opening for writing therefore reuses an existing file whose name differs only in case.
    std::FILE* f = std::fopen(resolve_path(name).c_str(), mode);
    // The stream's buffer is taken now, not at its first write, which for result files
    // comes in the middle of the time loop.
    if (f) std::setvbuf(f, nullptr, _IOFBF, BUFSIZ);
    return f;
}

bool close_file(std::FILE* f) {
    if (!f) return true;
    // The error flag has to be read before fclose, which ends the stream's life even when it
    // fails.
    const bool failed_before = std::ferror(f) != 0;
    return std::fclose(f) == 0 && !failed_before;
}

int GETFREEUNIT(int& unit) {
    unit = ++files_state().unit_counter;
    return unit;
}

bool FILE_EXISTS(std::string_view name) {
    const std::string p = resolve_path(name);
    return !p.empty() && exists_quietly(p);
}

int MYSTAT(std::string_view name, std::array<int, 12>& buf) {
    buf.fill(0);
    return FILE_EXISTS(name) ? 0 : 2;
}

int DELETE_FILE(std::string_view name) {
    const std::string p = resolve_path(name);
    if (p.empty()) return ENOENT;
    return ::unlink(p.c_str()) == 0 ? 0 : errno;
}

std::string current_folder() {
    std::error_code ec;
    return fs::current_path(ec).string();
}

path_parts split_path(std::string_view name) {
    const fs::path abs = absolute_normal(name);
    path_parts parts;
    parts.folder = abs.parent_path().string();
    // The parent of a file in the root is "/" already and must not get a second slash.
    if (parts.folder.empty() || parts.folder.back() != '/') parts.folder += '/';
    parts.base = abs.stem().string();
    parts.extension = abs.extension().string();
    return parts;
}

std::string GET_PATH(std::string_view name) { return split_path(name).folder; }

// In /work/run, "../out/a/x.dat" needs /work/out/a; the base climbs to /work, and "out" and "a"
// are created in turn, each inside the one before.
void CREATE_DIRS(std::string_view name) {
    std::error_code ec;
    const fs::path abs = absolute_normal(name);
    const fs::path folder = abs.parent_path();
    // Base: the current folder, or its ancestor that the path climbs up to with "..".
    fs::path base = fs::current_path(ec);
    while (!lies_below(folder, base) && base.has_relative_path()) base = base.parent_path();

    std::vector<std::string> components;
    for (const fs::path& part : folder.lexically_relative(base)) {
        const std::string c = part.string();
        // When the file lies directly in the base, the relative path is ".", which leaves nothing
        // to create.
        if (!c.empty() && c != ".") components.push_back(c);
    }
    fs::path dir = base;
    for (size_t i = 0; i < components.size(); ++i) {
        if (i + 1 < components.size()) report("Creating file folder " + components[i] + "/");
        dir = resolve_path((dir / components[i]).string());
        fs::create_directory(dir, ec);
        // The outcome is judged by the folder's state, not by create_directory, which also returns
        // false for a folder already there.
        if (!fs::is_directory(dir, ec) || ::access(dir.c_str(), X_OK) != 0) {
            stop_run(1, "*** ERROR *** Not able to create or enter subfolder: " + dir.string());
        }
    }
}

}  // namespace ardvane::platform
