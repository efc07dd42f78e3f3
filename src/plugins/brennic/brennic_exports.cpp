// The exported procedures of the mooring-line force library: each hands its arguments to the
// module code under the plug-ins' stop rule (plugins/common/stop_rule.hpp). Its first call
// (the program's channel-count query while it sets up its forces) reads the input file, so
// that an error there stops the run before any result file is opened.
#include "plugins/brennic/brennic_exports.hpp"

#include "plugins/brennic/brennic.hpp"
#include "plugins/common/stop_rule.hpp"

using namespace ardvane;

ARDVANE_PLUGIN_EXPORT void brennic(double* time, double* pos, double* /*vel*/, double* acc, double* A, double* omega,
                                   double* /*alpha*/, double* force, double* moment) {
    plugins::guard_call([&] { brennic::BRENNIC_UPDATE(*time, pos, acc, A, omega, force, moment); });
}

ARDVANE_PLUGIN_EXPORT void output(std::int32_t* count, double* values) {
    plugins::guard_call([&] { brennic::BRENNIC_OUTPUT(*count, values); });
}
