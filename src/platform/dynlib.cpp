#include "platform/dynlib.hpp"

#include <dlfcn.h>
#include <link.h>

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

dll_handle open_one(const std::string& name) {
    // A bare name means a file of the current folder when there is one; otherwise dlopen
    // searches the system's library folders.
    std::string target = resolve_path(name);
    if (target.find('/') == std::string::npos && FILE_EXISTS(target)) target = "./" + target;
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
