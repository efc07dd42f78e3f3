#include "core/handles.hpp"

namespace ardvane::core {

HandleState& handle_state() {
    static HandleState state;
    return state;
}

void reset_handle_state() { handle_state() = HandleState{}; }

namespace {

// Cut to `len` characters, without trailing blanks.
std::string_view cut(std::string_view text, size_t len) {
    text = text.substr(0, len);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return text;
}

handle_type& append(std::string_view name, std::string_view unit) {
    HandleState& s = handle_state();
    if (int(s.HANDLES.size()) + 1 > s.capacity) HANDLE_EXTEND();
    handle_type& h = s.HANDLES.emplace_back();
    h.name = cut(name, HANDLE_NAME_LEN);
    h.unit_name = cut(unit, HANDLE_UNIT_LEN);
    return h;
}

}  // namespace

void HANDLE_EXTEND() { handle_state().capacity += HANDLE_GROWTH; }

void HANDLE_EXPORT_VAR(double& var, std::string_view name, std::string_view unit) {
    append(name, unit).var = &var;
}

void HANDLE_EXPORT_ARR(double* data, int count, int stride, int lower, std::string_view name,
                       std::string_view unit) {
    append(name, unit).arr = handle_array{data, count, stride, lower};
}

handle_type* HANDLE_GET_BY_NAME(std::string_view name) {
    // The name is cut like the exported ones, so that a publisher and a user of the same
    // long name always meet.
    const std::string_view wanted = cut(name, HANDLE_NAME_LEN);
    for (handle_type& h : handle_state().HANDLES)
        if (h.name == wanted) return &h;
    return nullptr;
}

}  // namespace ardvane::core
