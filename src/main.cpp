// Ardvane2MB: one simulation from one input command file.
#include <exception>
#include <string>

#include "core/global_vars.hpp"
#include "core/messages.hpp"
#include "core/run_phases.hpp"
#include "core/stop.hpp"
#include "core/time_loop.hpp"

int main(int argc, char** argv) {
    using namespace ardvane;
    int code = 0;
    try {
        core::ECHO_VERSION();
        const int nargs = argc - 1;
        if (nargs != 1 && nargs != 2) {
            core::message("Wrong number of arguments: Usage: <exe file> <vrc file>");
            throw StopRun{1, ""};
        }
        // A second argument is accepted and not used.
        core::READINPUT(argv[1]);
        core::INITIALIZE();
        core::SIMULATE();
    } catch (const StopRun& stop) {
        if (!stop.message.empty()) core::message(stop.message);
        code = stop.code;
    } catch (const std::exception& e) {
        core::message(std::string("*** ERROR *** ") + e.what());
        code = 1;
    }
    core::run_shutdown();
    core::reset_message_state();
    return code;
}
