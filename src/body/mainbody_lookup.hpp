#pragma once
// Bodies found by main-body name and node, for the readers of constraints and forces. The
// main bodies are built on a floor above (topology); the driver registers topology's two
// lookups here (sim/registry.cpp), so that those readers need no include upward.
#include <string>

namespace ardvane::body {

struct body_type;

struct MainbodyLookups {
    // Number of nodes of the first main body of that name; an unknown name stops the run.
    int (*node_count)(const std::string& mbdy) = nullptr;
    // The body holding node `node` of the main body and the node's local number in it; a
    // node shared by two bodies goes to the earlier one with choice 0, else to the later.
    // A node outside the main body is reported and gives nullptr.
    body_type* (*body_at_node)(const std::string& mbdy, int node, int choice, int& local_node) = nullptr;
};
MainbodyLookups& mainbody_lookups();

int MAINBODY_NODE_COUNT(const std::string& mbdy);
body_type* BODY_AT_MAINBODY_NODE(const std::string& mbdy, int node, int choice, int& local_node);

}  // namespace ardvane::body
