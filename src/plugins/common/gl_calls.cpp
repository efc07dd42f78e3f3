/*
 * Keeps one table of drawing procedures, built empty on first use.
 */
#include "plugins/common/gl_calls.hpp"

namespace ardvane::plugins {

gl_call_table& gl_calls() {
    static gl_call_table table;
    return table;
}

void reset_gl_calls() { gl_calls() = gl_call_table{}; }

}  // namespace ardvane::plugins
