/*
 * Takes one reading of the system clock, splits it into local calendar fields, and derives the
 * texts and the seconds of the day from those fields; the functions keep no state between calls.
 */
#include "platform/clock.hpp"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <thread>

namespace ardvane::platform {

date_time now() {
    using namespace std::chrono;
    const auto t = system_clock::now();
    const std::time_t secs = system_clock::to_time_t(t);
    std::tm tm{};
    localtime_r(&secs, &tm);
    date_time d;
    // The C library counts years from 1900 and months from 0, so 126 and 11 become 2026 and 12.
    d.year = tm.tm_year + 1900;
    d.month = tm.tm_mon + 1;
    d.day = tm.tm_mday;
    d.hour = tm.tm_hour;
    d.minute = tm.tm_min;
    d.second = tm.tm_sec;
    // Uses the same reading t as the other fields; a second reading could already belong to the
    // next second.
    d.millisecond = int(duration_cast<milliseconds>(t.time_since_epoch()).count() % 1000);
    return d;
}

std::string time_text(const date_time& t) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", t.hour, t.minute, t.second);
    return buf;
}

std::string date_text(const date_time& t) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d:%02d.%04d", t.day, t.month, t.year);
    return buf;
}

double seconds_since_midnight(const date_time& t) {
    return t.hour * 3600.0 + t.minute * 60.0 + t.second + t.millisecond * 1e-3;
}

double seconds_since_midnight() { return seconds_since_midnight(now()); }

double elapsed_wall_seconds(double start, double end) {
    double d = end - start;
    // From 86390 to 5 the difference is -86385, which becomes 15 s. Spans must stay below one day,
    // as whole days are lost.
    if (d < 0.0) d += 86400.0;
    return d;
}

double processor_time() { return double(std::clock()) / CLOCKS_PER_SEC; }

void sleep_seconds(double seconds) {
    // Zero, negative and NaN durations all fail this test and return at once.
    if (seconds > 0.0) std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

void sleep_milliseconds(int milliseconds) {
    if (milliseconds > 0) std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

}  // namespace ardvane::platform
