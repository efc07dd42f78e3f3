/*
 * Messages and stops look up one function-local static record at each call, so hooks may be set at
 * any time.
 */
#include "platform/report.hpp"

#include <cstdio>
#include <stdexcept>

namespace ardvane::platform {

ReportHooks& report_hooks() {
    static ReportHooks hooks;
    return hooks;
}

void report(std::string_view line) {
    if (report_hooks().message) {
        report_hooks().message(line);
        return;
    }
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
}

void stop_run(int code, const std::string& text) {
    if (report_hooks().stop) report_hooks().stop(code, text);
    // Also reached if the hook returns, which keeps the noreturn promise.
    throw std::runtime_error(text);
}

}  // namespace ardvane::platform
