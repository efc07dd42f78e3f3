/*
 * Forwards main-body queries through one program-wide pair of function pointers, each tested on
 * its own just before use, so a query made before its pointer is registered ends the run with a
 * message instead of calling null.
 */
#include "body/mainbody_lookup.hpp"

#include "core/stop.hpp"

namespace ardvane::body {

MainbodyLookups& mainbody_lookups() {
    static MainbodyLookups lookups;
    return lookups;
}

namespace {
[[noreturn]] void no_main_bodies() {
    throw StopRun{1, "*** ERROR *** A main body is looked up, but this program has no main bodies"};
}
}  // namespace

int MAINBODY_NODE_COUNT(const std::string& mbdy) {
    if (!mainbody_lookups().node_count) no_main_bodies();
    return mainbody_lookups().node_count(mbdy);
}

body_type* BODY_AT_MAINBODY_NODE(const std::string& mbdy, int node, int choice, int& local_node) {
    if (!mainbody_lookups().body_at_node) no_main_bodies();
    return mainbody_lookups().body_at_node(mbdy, node, choice, local_node);
}

}  // namespace ardvane::body
