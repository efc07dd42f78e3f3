#include "topology/division.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>

#include "beam/section.hpp"
#include "body/body.hpp"
#include "constraint/constraint_input.hpp"
#include "constraint/structure.hpp"
#include "core/messages.hpp"
#include "core/stop.hpp"
#include "platform/memory.hpp"
#include "topology/input_util.hpp"
#include "topology/section_properties.hpp"
#include "topology/topologi_typesnvars.hpp"

namespace ardvane::topology {

namespace {

[[noreturn]] void throw_too_many_nodes(const mainbody_type& mb) {
    throw StopRun{1, core::cat("*** ERROR *** Main body ", mb.NAME, ": its ", mb.NNODES, " nodes do not fit in memory")};
}

// The element-mean section of a main body's element must describe a material and a section: a
// modulus, an area or a shear factor of zero or below, or a negative area moment, give elements
// without stiffness or with negative energy that would still run without a word.
void check_element_section(const beam::section_type& x, const std::string& mbdy, int element) {
    namespace sec = beam::sec;
    struct Rule {
        int index;
        const char* what;
        bool zero_allowed;
    };
    static constexpr Rule rules[] = {
        {sec::EMOD, "modulus of elasticity", false}, {sec::GMOD, "shear modulus", false},
        {sec::IX, "area moment IX", true},           {sec::IY, "area moment IY", true},
        {sec::IZ, "torsion constant", true},         {sec::KX, "shear factor KX", false},
        {sec::KY, "shear factor KY", false},         {sec::AREA, "area", false},
    };
    const auto check = [&](const Rule& r) {
        const double v = x[static_cast<std::size_t>(r.index)];
        if (v > 0.0 || (r.zero_allowed && v == 0.0)) return;
        throw StopRun{1, core::cat("*** ERROR *** Element ", element, " of main body ", mbdy, ": ", r.what, " ", v,
                                   r.zero_allowed ? " is negative" : " is not positive",
                                   " in its section data - ERROR")};
    };
    if (beam::is_fpm(x)) return;  // the stiffness comes from the 6x6 section matrix
    for (const Rule& r : rules) check(r);
}

// The weld (fix1 joint) between two consecutive bodies of a main body at its node `node`:
// side 1 the body that ends there, side 2 the body that starts there. Welds are input of
// the constraint subsystem, which creates them with the joints of the input.
void add_automatic_weld(structure_input_type& input, const std::string& main_body, int node) {
    if (!input.CONSTRAINT) input.CONSTRAINT = std::make_shared<constraint::constraint_input_type>();
    constraint::constraint_input_type& ci = *input.CONSTRAINT;
    constraint::INC_CONSTRAINT_FIX1(ci.CTR_FIX1_INPUT);
    ++ci.NFIX1;
    constraint::fix1_input_type& weld = ci.CTR_FIX1_INPUT.back();
    weld.mbdy1_name = weld.mbdy2_name = main_body;
    weld.node1 = weld.node2 = node;
    weld.prefer_next1 = 0;
    weld.prefer_next2 = 1;
}

// A main body must bring what the division samples: a usable centre line, a beam-section
// table of two stations or more and, when given, a complete damping table.
void check_divisible(const mainbody_type& mb) {
    if (!mb.C2DEF_INPUT || !mb.C2DEF_INPUT->complete)
        throw StopRun{1, core::cat("*** ERROR *** Main body ", mb.NAME,
                                   " has no valid centre line (c2_def) - it cannot be divided into bodies")};
    if (!mb.TIMOSCHENKO_INPUT || mb.TIMOSCHENKO_INPUT->NSEC < 2)
        throw StopRun{1, core::cat("*** ERROR *** Main body ", mb.NAME,
                                   " has no beam-section data (timoschenko_input) - it cannot be divided into bodies")};
    if (mb.DAMPING_INPUT && !mb.DAMPING_INPUT->complete)
        throw StopRun{1, core::cat("*** ERROR *** The distributed damping table of main body ", mb.NAME,
                                   " is incomplete")};
}

// Element counts of the bodies of a main body of `elements` elements.
std::vector<int> element_counts(const mainbody_type& mb, int elements) {
    const int nb = mb.NBODIES;
    std::vector<int> n(nb, 0);
    if (mb.BODY_DISTRIBUTION == "auto_old") {
        const int q = elements / nb;
        n[0] = elements - q * (nb - 1);
        for (int k = 1; k < nb; ++k) n[k] = q;
    } else if (mb.BODY_DISTRIBUTION == "auto") {
        // The remainder goes to the last bodies: 10 elements in 3 bodies give 3, 3, 4.
        int left = elements;
        for (int k = 0; k < nb; ++k) {
            n[k] = ROUNDUP(left / (nb - k));
            left -= n[k];
        }
    } else {
        throw StopRun{1, core::cat("*** ERROR *** Unknown body distribution ", mb.BODY_DISTRIBUTION,
                                   " of main body ", mb.NAME)};
    }
    return n;
}

// Concentrated masses of the main body on the nodes first .. first + n of body k (the body's
// local nodes 1 .. n + 1). A node shared with the next body belongs to that body.
void attach_concentrated_masses(const mainbody_type& mb, body::body_type& body, int k, int first, int n) {
    for (const mbdy_conc_mass_type& cm : mb.CONC_MASS)
        if (cm.NODE > mb.NNODES || cm.NODE < 1)
            core::message("*** ERROR *** Concentrated mass linked to non-existing node");
    for (int j = 1; j <= n + 1; ++j) {
        if (j == n + 1 && k < mb.NBODIES) break;
        for (const mbdy_conc_mass_type& cm : mb.CONC_MASS) {
            if (cm.NODE != first + j - 1) continue;
            if (mb.NODE_DISTRIBUTION == "uniform") {
                core::message("*** WARNING *** Concentrated mass on body with uniform node distribution");
                core::message("                Position might be uncertain - continuing");
            }
            body::INC_BODY_CONC_MASS_ARRAY(body.CONC_MASS, body.NCONC_MASS);
            body::body_conc_mass_type& m = body.CONC_MASS.back();
            m.NODE = j;
            m.OFFSET = cm.OFFSET;
            m.MASS = cm.MASS;
            m.INERTIA << cm.JXX, -cm.JXY, -cm.JXZ,
                         -cm.JXY, cm.JYY, -cm.JYZ,
                         -cm.JXZ, -cm.JYZ, cm.JZZ;
        }
    }
}

void divide(core::structure_type& structure, structure_input_type& input, mainbody_type& mb) {
    if (mb.NBODIES <= 0) return;  // nothing asked for
    if (mb.NODE_DISTRIBUTION == "uniform") {
        check_divisible(mb);
        const int n = mb.NNODES;
        // A mistyped count (uniform 1e12) would allocate and fill memory for minutes before
        // failing: elements that cannot fit in the machine's memory are refused at once.
        const std::uint64_t memory = platform::physical_memory_bytes();
        if (memory > 0 && static_cast<std::uint64_t>(std::max(n, 0)) > memory / sizeof(beam::beam_element_type))
            throw_too_many_nodes(mb);
        mb.RR.assign(std::max(n, 0), 0.0);
        for (int i = 1; i < n; ++i) mb.RR[i] = static_cast<double>(i) / (n - 1);
        if (n > 1) mb.RR[n - 1] = 1.0;
    } else if (mb.NODE_DISTRIBUTION == "c2_def") {
        check_divisible(mb);
        const auto& sec = mb.C2DEF_INPUT->SEC;
        const int n = mb.C2DEF_INPUT->NSEC;
        mb.RR.assign(n, 0.0);
        for (int i = 1; i < n; ++i)
            mb.RR[i] = mb.RR[i - 1] + (Vec3(sec[i].X, sec[i].Y, sec[i].Z) - Vec3(sec[i - 1].X, sec[i - 1].Y, sec[i - 1].Z)).norm();
        for (double& r : mb.RR) r /= mb.RR[n - 1];
        mb.NNODES = n;
    } else {
        return;
    }
    if (mb.NBODIES >= mb.NNODES) {
        core::msg("*** ERROR *** ERROR - More bodies than elements on main_body: ", mb.NAME);
        throw StopRun{1, "*** ERROR *** The program will stop"};
    }

    const std::vector<int> counts = element_counts(mb, mb.NNODES - 1);
    Vec3 origin = Vec3::Zero();
    int before = 0;  // elements of the earlier bodies of this main body
    for (int k = 1; k <= mb.NBODIES; ++k) {
        body::body_type& body = core::INC_BODY_ARRAY(structure);
        INC_BODY_NR_VEC_ARRAY(mb.NBODY, mb.BODY_NR_VEC);
        mb.BODY_NR_VEC.back() = structure.NBODY;
        body.NAME = mb.NBODIES == 1 ? mb.NAME : core::cat(mb.NAME, "_", k);
        if (mb.GRAVITY) body.GRAVITY = *mb.GRAVITY;
        body.DAMPING_CODE = mb.DAMPING_CODE;
        const int n = counts[k - 1];
        body.NELEM = n;
        body.ELEM.assign(n, beam::beam_element_type{});
        for (int j = 1; j <= n; ++j) {
            const int g = before + j;
            beam::beam_element_type& e = body.ELEM[j - 1];
            GET_TIMOSCHENKO_DATA_SECTION(*mb.TIMOSCHENKO_INPUT, *mb.C2DEF_INPUT, mb.RR[g - 1], mb.RR[g], origin, e);
            if (mb.DAMPING_CODE == "ray") zero_shear_centre_offsets(e.SECTION, mb.NODE_DISTRIBUTION == "c2_def");
            // The damping table applies to both node distributions.
            GET_DAMPING_DATA_SECTION(mb, g, e.SECTION);
            check_element_section(e.SECTION, mb.NAME, g);
        }
        if (n > 0) origin += body.ELEM.back().POS1 + body.ELEM.back().CHORD;
        attach_concentrated_masses(mb, body, k, before + 1, n);
        body::BODY_INITIALISE(body);

        if (k > 1) {
            const int shared = before + 1;
            if (!input.ORIENTATION) input.ORIENTATION = std::make_shared<orientation_input_type>();
            orientation_input_type& ori = *input.ORIENTATION;
            INC_ORI_REL(ori.ORI_REL_INPUT);
            ++ori.NREL;
            ori_rel_input_type& rel = ori.ORI_REL_INPUT.back();
            rel.MBDY1_NAME = rel.MBDY2_NAME = mb.NAME;
            rel.MBDY1_NODE = rel.MBDY2_NODE = shared;
            rel.EULER_PAR = Vec4(1.0, 0.0, 0.0, 0.0);
            add_automatic_weld(input, mb.NAME, shared);
        }
        before += n;
    }
}


}  // namespace

int ROUNDUP(double x) {
    constexpr double tol = double(1.0e-8f);
    const int t = trunc_int(x);
    return x - t > tol ? t + 1 : t;
}

void INC_BODY_NR_VEC_ARRAY(int& count, std::vector<int>& numbers) {
    numbers.push_back(0);
    count = static_cast<int>(numbers.size());
}

void MBODY_FILLINPUTDATA(core::structure_type& structure, structure_input_type& input) {
    for (mainbody_type& mb : input.MAIN_BODY) {
        try {
            divide(structure, input, mb);
        } catch (const std::bad_alloc&) {
            throw_too_many_nodes(mb);
        }
    }
}

}  // namespace ardvane::topology
