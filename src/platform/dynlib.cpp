#include "platform/dynlib.hpp"

#include <dlfcn.h>
#include <elf.h>
#include <link.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/files.hpp"

namespace ardvane::platform {

namespace {

std::string& last_error() {
    static std::string text;
    return text;
}

bool ends_with_dll(const std::string& name) {
    if (name.size() < 4) return false;
    std::string ext = name.substr(name.size() - 4);
    for (char& c : ext) c = (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
    return ext == ".dll";
}

// The ELF identity this program was built for: a library must have the same class, byte
// order and machine.
struct elf_identity {
    unsigned char elf_class = ELFCLASS64;
    unsigned char data = ELFDATA2LSB;
    Elf64_Half machine = EM_NONE;
};

const elf_identity& own_identity() {
    static const elf_identity id = [] {
        elf_identity e;
        Elf64_Ehdr h{};
        if (std::FILE* f = std::fopen("/proc/self/exe", "rb")) {
            if (std::fread(&h, sizeof h, 1, f) == 1) {
                e.elf_class = h.e_ident[EI_CLASS];
                e.data = h.e_ident[EI_DATA];
                e.machine = h.e_machine;
            }
            std::fclose(f);
        }
        return e;
    }();
    return id;
}

// Why the file `path` cannot be a shared library of this machine, or empty when it can.
// dlopen maps the file's segments as they are: a segment that reaches beyond the end of a
// truncated file kills the program with a bus error at the first touch, so the file is
// checked before it is handed to dlopen.
std::string not_loadable(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return "";  // dlopen gives the reason
    std::string why;
    Elf64_Ehdr h{};
    const bool header = std::fread(&h, sizeof h, 1, f) == 1;
    std::fseek(f, 0, SEEK_END);
    const long size = std::ftell(f);
    const elf_identity& own = own_identity();
    if (!header || std::memcmp(h.e_ident, ELFMAG, SELFMAG) != 0) {
        why = "not an ELF file";
    } else if (h.e_ident[EI_CLASS] != own.elf_class || h.e_ident[EI_DATA] != own.data ||
               (own.machine != EM_NONE && h.e_machine != own.machine)) {
        why = "an ELF file of another machine";
    } else if (h.e_type != ET_DYN) {
        why = "not a shared library";
    } else if (h.e_phentsize != sizeof(Elf64_Phdr) || h.e_phoff > static_cast<Elf64_Off>(size) ||
               h.e_phnum > (static_cast<Elf64_Off>(size) - h.e_phoff) / sizeof(Elf64_Phdr)) {
        why = "its program headers are incomplete (the file is cut short)";
    } else {
        std::fseek(f, static_cast<long>(h.e_phoff), SEEK_SET);
        for (int k = 0; k < h.e_phnum && why.empty(); ++k) {
            Elf64_Phdr ph{};
            if (std::fread(&ph, sizeof ph, 1, f) != 1) {
                why = "its program headers cannot be read";
            } else if (ph.p_filesz > 0 &&
                       (ph.p_offset > static_cast<Elf64_Off>(size) || ph.p_filesz > static_cast<Elf64_Off>(size) - ph.p_offset)) {
                why = "its segments reach beyond the end of the file (" + std::to_string(size) +
                      " bytes): the file is cut short";
            }
        }
    }
    std::fclose(f);
    return why.empty() ? why : path + ": " + why;
}

// The folder of the running program with its trailing slash, or empty when unknown.
const std::string& program_folder() {
    static const std::string folder = [] {
        char path[4096];
        const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
        if (n <= 0) return std::string();
        const std::string exe(path, static_cast<std::size_t>(n));
        return exe.substr(0, exe.rfind('/') + 1);
    }();
    return folder;
}

// True when a folder of LD_LIBRARY_PATH holds the file `name` (separated by colons or
// semicolons, an empty entry standing for the current folder, as the system's loader reads it).
bool on_library_path(const std::string& name) {
    const char* list = std::getenv("LD_LIBRARY_PATH");
    if (!list) return false;
    for (const char* p = list;; ++p) {
        const char* end = p;
        while (*end && *end != ':' && *end != ';') ++end;
        const std::string dir(p, end);
        if (FILE_EXISTS((dir.empty() ? "." : dir) + "/" + name)) return true;
        if (!*end) return false;
        p = end;
    }
}

dll_handle open_one(const std::string& name) {
    // A bare name means a file of the current folder when there is one; then the system's
    // loader searches LD_LIBRARY_PATH; then comes the running program's own folder (the
    // program's RUNPATH $ORIGIN, which the loader does not see when a sanitizer's dlopen
    // stands between the program and the loader); the system's library folders come last.
    std::string target = resolve_path(name);
    if (target.find('/') == std::string::npos) {
        if (FILE_EXISTS(target)) {
            target = "./" + target;
        } else if (!on_library_path(target) && !program_folder().empty()) {
            if (std::string beside = resolve_path(program_folder() + target); FILE_EXISTS(beside)) target = beside;
        }
    }
    if (target.find('/') != std::string::npos) {
        if (std::string why = not_loadable(target); !why.empty()) {
            last_error() = why;
            return nullptr;
        }
    }
    dll_handle h = dlopen(target.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!h) {
        const char* e = dlerror();
        last_error() = e ? e : "";
    }
    return h;
}

}  // namespace

dll_handle LOADDLL(std::string_view filename) {
    const std::string name = portable_path(filename);
    last_error().clear();
    if (name.empty()) {
        last_error() = "empty library name";
        return nullptr;
    }
    dll_handle h = open_one(name);
    if (!h && ends_with_dll(name)) {
        const std::string first_error = last_error();
        h = open_one(name.substr(0, name.size() - 4) + ".so");
        if (!h) last_error() = first_error + "; " + last_error();
    }
    if (h) last_error().clear();
    return h;
}

proc_address LOADSYMBOL(dll_handle handle, std::string_view name) {
    // dlsym on a null handle would search every loaded object: refuse it.
    if (!handle) return nullptr;
    std::string n(name);
    while (!n.empty() && (n.back() == ' ' || n.back() == '\t')) n.pop_back();
    dlerror();
    void* p = dlsym(handle, n.c_str());
    if (!p) {
        const char* e = dlerror();
        last_error() = e ? e : "";
        return nullptr;
    }
    // dlsym also searches the libraries the library depends on: a library without an "exit"
    // procedure would hand out the C library's exit. Only the library's own procedures count
    // (the running program's handle searches everything, as plug-ins expect).
    if (handle != running_program_handle()) {
        link_map* own = nullptr;
        link_map* found = nullptr;
        Dl_info info{};
        if (dlinfo(handle, RTLD_DI_LINKMAP, &own) != 0 ||
            dladdr1(p, &info, reinterpret_cast<void**>(&found), RTLD_DL_LINKMAP) == 0 || found != own) {
            last_error() = n + ": not a procedure of the library itself";
            return nullptr;
        }
    }
    return p;
}

int CLOSEDLL(dll_handle handle) {
    if (!handle) return 0;
    return dlclose(handle) == 0 ? 1 : 0;
}

dll_handle running_program_handle() {
    static dll_handle self = dlopen(nullptr, RTLD_NOW);
    return self;
}

std::string dll_error() { return last_error(); }

}  // namespace ardvane::platform
