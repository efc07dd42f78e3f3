#pragma once
// Named-variable registry: a subsystem publishes one of its double-precision variables, or a
// one-dimensional array of them, under a name and a unit text; another finds it by name and
// reads or sets it without knowing where it lives. Entries refer to the publishers' own
// storage, which must live for the whole run (module state).
//
// Entries are kept in stable storage: a reference returned by HANDLE_GET_BY_NAME stays valid
// when later entries are added.
#include <deque>
#include <string>
#include <string_view>

namespace ardvane::core {

inline constexpr size_t HANDLE_NAME_LEN = 100;  // names are cut to this length
inline constexpr size_t HANDLE_UNIT_LEN = 10;   // unit texts are cut to this length
inline constexpr int HANDLE_GROWTH = 10;        // entries added when the registry is full

// A published array: `count` elements, `stride` apart, numbered from `lower`.
struct handle_array {
    double* data = nullptr;
    int count = 0;
    int stride = 1;
    int lower = 1;
    double& operator()(int i) const { return data[(i - lower) * stride]; }
};

// One entry of the registry. An entry made by HANDLE_EXPORT_VAR has an empty `arr`, one made
// by HANDLE_EXPORT_ARR a null `var`.
struct handle_type {
    double* var = nullptr;
    handle_array arr;
    std::string name;       // without trailing blanks
    std::string unit_name;  // without trailing blanks, e.g. "NON-DIM"
};

struct HandleState {
    std::deque<handle_type> HANDLES;  // entries in use, in the order of export
    int capacity = 0;                 // entries reserved (grows by HANDLE_GROWTH)
};
HandleState& handle_state();
void reset_handle_state();

// Publishes `var` under `name` with the unit text `unit`.
void HANDLE_EXPORT_VAR(double& var, std::string_view name, std::string_view unit);

// Publishes an array of `count` elements `stride` apart, numbered from `lower`.
void HANDLE_EXPORT_ARR(double* data, int count, int stride, int lower, std::string_view name,
                       std::string_view unit);

// The first entry whose name equals `name` (trailing blanks ignored, case-sensitive), or
// nullptr when there is none (the caller reports it).
handle_type* HANDLE_GET_BY_NAME(std::string_view name);

// Reserves HANDLE_GROWTH more entries.
void HANDLE_EXTEND();

}  // namespace ardvane::core
