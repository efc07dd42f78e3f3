// Ardvane2buildinfo <library>: loads the library (a name written "x.dll" is also looked for
// as "x.so", as the program does) and calls its `buildinfo_echo`, which prints the state of the
// sources it was built from. Exit code 1 when the command line or the library is wrong.
//
// A position-independent executable cannot be loaded as a library on this platform: naming
// one gives the "not found" line.
#include <cstdio>
#include <string>

#include "platform/dynlib.hpp"

namespace {

constexpr std::size_t ARGUMENT_LENGTH = 1024;

std::string trimmed(std::string s) {
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

void line(const std::string& text) { std::printf(" %s\n", text.c_str()); }

}  // namespace

int main(int argc, char** argv) {
    using namespace ardvane;
    if (argc != 2) {
        line("Usage: " + trimmed(argv[0]) + " <DLL or EXE file>.");
        return 1;
    }
    std::string name = argv[1];
    if (name.size() > ARGUMENT_LENGTH) name.resize(ARGUMENT_LENGTH);
    name = trimmed(name);
    const platform::dll_handle lib = platform::LOADDLL(name);
    if (!lib) {
        line("File \"" + name + "\" not found !");
        return 1;
    }
    using echo_fn = void (*)();
    if (const auto echo = platform::load_procedure<echo_fn>(lib, "buildinfo_echo"))
        echo();
    else
        line("No build information available !");
    std::fflush(stdout);
    return 0;
}
