/*
 * Turns the untyped arguments of a constraint's init calls into checked integers and typed views.
 * The header reader serves the index-0 call and the two decoders serve the participant calls;
 * counts and node numbers that arrive as reals go through one rounding routine. Array arguments
 * are taken over as pointers, so a record goes on referring to the caller's storage.
 */
#include "plugins/common/cstr_frame.hpp"

#include <algorithm>
#include <climits>
#include <cmath>

namespace ardvane::plugins {

std::string_view cstr_lib_header::user_text() const {
    const std::string_view t(text.data(), text.size());
    const auto end = t.find_last_not_of(' ');
    return end == std::string_view::npos ? std::string_view() : t.substr(0, end + 1);
}

std::string cstr_text_error(const cstr_lib_header& h, const char* kind, const line_read& r) {
    std::string_view t = h.user_text();
    // For an empty text the search yields npos, which the minimum turns into a removal of zero
    // characters.
    t.remove_prefix(std::min(t.find_first_not_of(' '), t.size()));
    return "*** ERROR *** " + std::string(kind) + ": user text '" + std::string(t) + "': " + read_failure(r);
}

int CSTR_ROUND(double x) {
    const double r = std::round(x);  // halves away from zero
    // Written as a negated range test so that NaN, which fails both comparisons, stops here too
    // instead of reaching the cast.
    if (!(r >= INT_MIN && r <= INT_MAX))
        fail("*** ERROR *** A constraint library was handed " + std::to_string(x) + " as a count or node number");
    return static_cast<int>(r);
}

cstr_body_call CSTR_BODY_CALL(const cstr_init_args& a) {
    return {CSTR_ROUND(*a.a3), a.a4, a.a5, CSTR_ROUND(*a.a6), a.a7};
}

cstr_esys_call CSTR_ESYS_CALL(const cstr_init_args& a) {
    return {CSTR_ROUND(*a.a3), a.a4, CSTR_ROUND(*a.a5), a.a6, *static_cast<void**>(a.a1)};
}

void CSTR_ZERO_GRADIENT(double* grad, int ndof, int neq) {
    if (ndof > 0 && neq > 0) std::fill(grad, grad + static_cast<std::size_t>(ndof) * static_cast<std::size_t>(neq), 0.0);
}

void CSTR_REQUIRE_NEQ(const cstr_lib_header& h, int neq, const char* kind) {
    if (h.neq != neq)
        fail("*** ERROR *** " + std::string(kind) + ": neq " + std::to_string(h.neq) + " given, the constraint has " +
             std::to_string(neq) + " equations");
}

void CSTR_READ_HEADER(cstr_lib_header& h, const cstr_init_args& a) {
    h.neq = CSTR_ROUND(*a.a3);
    h.nbodies = CSTR_ROUND(*a.a4);
    h.nesys = CSTR_ROUND(*a.a5);
    h.GEQ = a.a6;
    // A null text or a negative length counts as an empty text; one beyond 256 characters is cut
    // below.
    const std::string_view given(a.text ? a.text : "", a.text ? static_cast<std::size_t>(std::max(a.len, 0)) : 0);
    const std::string_view t = given.substr(0, std::min<std::size_t>(given.size(), CSTR_TEXT_LEN));
    h.text.fill(' ');
    std::copy(t.begin(), t.end(), h.text.begin());
}

}  // namespace ardvane::plugins
