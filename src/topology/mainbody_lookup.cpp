// Main-body node and element numbers to bodies and local numbers.
#include "body/body.hpp"
#include "core/messages.hpp"
#include "topology/mainbody.hpp"

namespace ardvane::topology {

namespace {

// Body k (1-based) of a divided main body.
body::body_type* body_of(const mainbody_type& mb, int k) {
    const auto& bodies = body::body_state().BODIES;
    // Callers keep k within 1 to NBODY, and BODY_NR_VEC must hold that many entries, because this
    // index is not checked. A stored number outside the structure's body list gives nullptr, which
    // ends the callers' search.
    const int number = mb.BODY_NR_VEC[k - 1];
    if (number < 1 || number > static_cast<int>(bodies.size())) return nullptr;
    return bodies[number - 1];
}

}  // namespace

body::body_type* GET_BODYNNODE_BY_MBDY_NAMENNODE(const std::string& name, int node, int choice, int& local_node) {
    const mainbody_type& mb = GET_MAIN_BODY_INPUT_BY_NAME(name);
    // Nodes are numbered from 1; node 0 or below lies on no body.
    if (node >= 1) {
        int before = 0;  // N_{k-1}
        for (int k = 1; k <= mb.NBODY; ++k) {
            body::body_type* b = body_of(mb, k);
            if (!b) break;
            const int upto = before + b->NELEM;  // N_k
            // With bodies of 3 and 2 elements, node 4 ends body 1 and starts body 2. Choice 0
            // accepts it at k = 1 as local node 4; otherwise the loop goes on with before = 3 and
            // gives local node 1.
            if (node <= upto || (node == upto + 1 && choice == 0)) {
                local_node = node - before;
                return b;
            }
            before = upto;
        }
    }
    core::msg("*** ERROR *** Error finding body based on main body name and node number, name: ", name, " node:", node);
    return nullptr;
}

body::body_type* GET_BODYNELEM_BY_MBDY_NAMENELEMNR(const std::string& name, int element, int& local_element) {
    const mainbody_type& mb = GET_MAIN_BODY_INPUT_BY_NAME(name);
    if (element >= 1) {
        int before = 0;
        for (int k = 1; k <= mb.NBODY; ++k) {
            body::body_type* b = body_of(mb, k);
            if (!b) break;
            // Elements are not shared, so no choice is needed: with 3 and 2 elements, element 4
            // becomes local element 1 of body 2.
            if (element <= before + b->NELEM) {
                local_element = element - before;
                return b;
            }
            before += b->NELEM;
        }
    }
    core::msg("*** ERROR *** Error finding body based on main body name and element number, name: ", name, " ", element);
    return nullptr;
}

}  // namespace ardvane::topology
