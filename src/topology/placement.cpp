#include "topology/placement.hpp"

#include <vector>

#include "body/body.hpp"
#include "core/messages.hpp"
#include "core/rotations.hpp"
#include "topology/mainbody.hpp"

namespace ardvane::topology {

namespace {

// Undeformed position of local node n of a body, body axes (node 1 is the frame origin).
Vec3 node_position(const body::body_type& b, int n) {
    if (n <= 1) return Vec3::Zero();
    const beam::beam_element_type& e = b.ELEM[n - 2];
    return e.POS1 + e.CHORD;
}

// Rates of the Euler parameters of a frame turning at omega (body axes): 1/2 e (0, omega).
Vec4 euler_rates(const Vec4& e, const Vec3& omega) {
    return 0.5 * core::SUMROTREL(e, Vec4(0.0, omega.x(), omega.y(), omega.z()));
}

// Sets the frame of a body to the Euler parameters e.
void set_frame(body::body_type& b, const Vec4& e) {
    b.EULER = e;
    body::BODY_TRANSFORMATIONS_T(b, false);
    b.EULEROLD = b.EULER;
}

void place_base(body::body_type& b, const ori_base_input_type& entry) {
    set_frame(b, entry.EULER_PAR);
    b.R() = entry.INIPOS;
    b.QALLDOT.setZero();
    // The angular velocity is given in global axes; TDOT holds it in body axes.
    b.TDOT() = b.AMAT.transpose() * entry.INI_ROTVEC_D1;
    b.EULERDOT = euler_rates(b.EULER, b.TDOT());
}

// The two ends of a relative entry resolved once: a node shared by consecutive bodies is the
// last node of the earlier body on the mother side and node 1 of the later one on the child
// side. The main body's last node is shared with no later body: on the child side it is the
// last node of the last body (a child hung by its last node). An end that does not resolve
// (reported by the lookup) leaves the entry unusable.
struct ResolvedEntry {
    body::body_type* mother = nullptr;
    int node1 = 0;
    body::body_type* child = nullptr;
    int node2 = 0;
};

std::vector<ResolvedEntry> resolve_entries(const orientation_input_type& O) {
    std::vector<ResolvedEntry> resolved(O.ORI_REL_INPUT.size());
    for (std::size_t k = 0; k < O.ORI_REL_INPUT.size(); ++k) {
        const ori_rel_input_type& e = O.ORI_REL_INPUT[k];
        ResolvedEntry& r = resolved[k];
        r.mother = GET_BODYNNODE_BY_MBDY_NAMENNODE(e.MBDY1_NAME, e.MBDY1_NODE, 0, r.node1);
        const int child_choice = e.MBDY2_NODE == GET_MAIN_BODY_INPUT_BY_NAME(e.MBDY2_NAME).NNODES ? 0 : 1;
        r.child = GET_BODYNNODE_BY_MBDY_NAMENNODE(e.MBDY2_NAME, e.MBDY2_NODE, child_choice, r.node2);
        if (!r.mother || !r.child) r = ResolvedEntry{};
    }
    return resolved;
}

// The child placement of the first unused entry on the mother MB.
body::body_type* place_child(orientation_input_type& O_INPUT, const std::vector<ResolvedEntry>& resolved,
                             body::body_type& MB) {
    for (std::size_t k = 0; k < O_INPUT.ORI_REL_INPUT.size(); ++k) {
        ori_rel_input_type& entry = O_INPUT.ORI_REL_INPUT[k];
        const ResolvedEntry& r = resolved[k];
        if (entry.USED || r.mother != &MB) continue;
        entry.USED = true;
        body::body_type& B = *r.child;
        // The entry's rotation is taken in the mother's frame: A_B = A_M A(q).
        set_frame(B, core::SUMROT(entry.EULER_PAR, MB.EULER));
        const Vec3 rM = MB.R();
        const Vec3 rB = rM + MB.AMAT * (node_position(MB, r.node1) + entry.RELPOS) - B.AMAT * node_position(B, r.node2);
        B.R() = rB;
        const Vec3 omegaM = MB.AMAT * MB.TDOT();
        B.RDOT() = MB.RDOT() + omegaM.cross(rB - rM);
        B.TDOT() = B.AMAT.transpose() * omegaM + entry.INI_ROTVEC_D1;
        B.EULERDOT = euler_rates(B.EULER, B.TDOT());
        return &B;
    }
    return nullptr;
}

}  // namespace

body::body_type* GETNUPDATE_NEWBODYCHILD_FROM_RELATIVE_ORIENTATION(orientation_input_type& O_INPUT,
                                                                   body::body_type& MB) {
    return place_child(O_INPUT, resolve_entries(O_INPUT), MB);
}

void CHECK_FOR_UNUSED_RELATIVE_ORIENTATIONS(const orientation_input_type& O_INPUT) {
    for (const ori_rel_input_type& e : O_INPUT.ORI_REL_INPUT)
        if (!e.USED) core::message("*** ERROR *** There are unused relative orientations in the input file - error");
}

void UPDATE_BODY_POSNORIENTATION(orientation_input_type& O_INPUT) {
    // Entries are resolved to bodies once: the bodies do not change while they are placed.
    const std::vector<ResolvedEntry> resolved = resolve_entries(O_INPUT);
    std::vector<body::body_type*> path;  // the walk from the base body down to the current mother
    for (const ori_base_input_type& base : O_INPUT.ORI_BASE_INPUT) {
        int node = 0;
        body::body_type* B = GET_BODYNNODE_BY_MBDY_NAMENNODE(base.MBDY_NAME, 1, 0, node);
        if (!B) {
            // This base places nothing; the other bases are still placed.
            core::message("*** ERROR *** Base node not defined - error!");
            continue;
        }
        place_base(*B, base);
        path.assign(1, B);
        while (!path.empty()) {
            if (body::body_type* child = place_child(O_INPUT, resolved, *path.back()))
                path.push_back(child);
            else
                path.pop_back();
        }
    }
    if (!O_INPUT.ORI_REL_INPUT.empty()) CHECK_FOR_UNUSED_RELATIVE_ORIENTATIONS(O_INPUT);
}

}  // namespace ardvane::topology
