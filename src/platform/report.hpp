#pragma once
// How the platform layer speaks to the program: one line on the message channel, and a
// fatal stop. Both belong to the core, the floor above; the driver registers them here when
// the program starts (sim/registry.cpp), so that no platform file includes a floor above it.
// Unregistered (a program that never sets them): the line goes to standard output and the
// stop throws std::runtime_error.
#include <string>
#include <string_view>

namespace ardvane::platform {

struct ReportHooks {
    void (*message)(std::string_view line) = nullptr;
    void (*stop)(int code, const std::string& text) = nullptr;  // throws; never returns
};
ReportHooks& report_hooks();

// One line on the program's message channel.
void report(std::string_view line);
// Stops the run with `code`, `text` as its message.
[[noreturn]] void stop_run(int code, const std::string& text);

}  // namespace ardvane::platform
