#pragma once
// Wall clock, date, time of day, processor time and sleeps.
#include <string>

namespace ardvane::platform {

// A moment of the local wall clock.
struct date_time {
    int year = 0;
    int month = 0;   // 1..12
    int day = 0;     // 1..31
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
};

// The local date and time now.
date_time now();

// "hh:mm:ss", for example "07:05:09".
std::string time_text(const date_time& t);
// "dd:mm.yyyy", for example "03:12.2026".
std::string date_text(const date_time& t);

// Wall-clock seconds since local midnight, with milliseconds.
double seconds_since_midnight();
double seconds_since_midnight(const date_time& t);

// Wall-clock seconds between two readings of `seconds_since_midnight`; one day is added
// when the clock passed midnight in between.
double elapsed_wall_seconds(double start, double end);

// Processor time used by the process so far [s].
double processor_time();

void sleep_seconds(double seconds);
void sleep_milliseconds(int milliseconds);

}  // namespace ardvane::platform
