// Eigen report and mode animation files of a solved system record.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "body/body.hpp"
#include "body/newmark.hpp"
#include "constraint/structure.hpp"
#include "core/global_vars.hpp"
#include "core/rotations.hpp"
#include "eigen/eigen_report.hpp"
#include "eigen/modalsys.hpp"
#include "extsys/esys.hpp"

namespace ardvane::eigen {

namespace {

constexpr int MODE_FRAMES = 100;        // frames over one period of a mode
constexpr double MODE_AMPLITUDE = 5.0;  // largest modulus of the animated shape

struct visual_system {
    extsys::esys_type* sys;
    const modal_member_type* member;
};

// The header of every mode file of the record: the bodies as they are at the analysis and
// the external systems with visual values.
std::string mode_file_header(const modalsys_type& sys, const std::vector<body::body_type*>& bodies,
                             const std::vector<visual_system>& visuals) {
    std::string h;
    auto put_text = [&h](const std::string& s) {
        h += trimmed(s);
        h += '\0';
        h += '\n';
    };
    int elements = 0;
    for (const body::body_type* b : bodies) elements += b->NELEM;
    const double dt = body::newmark_state().NEWMARK.deltat;
    append_reals(h, &dt, 1);
    append_int(h, elements);
    append_int(h, 2);
    append_int(h, static_cast<int>(bodies.size()));
    for (std::size_t i = 0; i < bodies.size(); ++i) {
        const body::body_type& b = *bodies[i];
        const Vec3 r0 = sys.MODAL_BODIES[i].QINIT;
        append_vec(h, r0);
        append_int(h, b.NELEM);
        for (const beam::beam_element_type& e : b.ELEM) {
            for (const Vec3& x : {Vec3(e.POS1), Vec3(e.POS1 + e.CHORD)}) {
                const Vec3 ax = b.AMAT * x;
                append_vec(h, ax);
                append_vec(h, r0 + ax);
            }
        }
    }
    h.append("ESYS", 5);  // the text and its zero byte
    append_int(h, static_cast<int>(visuals.size()));
    for (const visual_system& v : visuals) {
        extsys::esys_type& e = *v.sys;
        put_text(e.DLL_NAME);
        put_text(e.VISUAL_NAME);
        append_int(h, e.NVIS_HEADER);
        std::vector<double> values(static_cast<std::size_t>(std::max(e.NVIS_HEADER, 1)), 0.0);
        std::int32_t mode = 2;
        e.VISUAL_PROC(&e.INSTANCE, &mode, values.data());
        append_reals(h, values.data(), static_cast<std::size_t>(e.NVIS_HEADER));
        append_int(h, e.NVIS);
    }
    return h;
}

// One frame: the bodies' end points of every element displaced by the mode's shape gvec
// (full system coordinates), then the visual values of the systems moved by it.
void append_frame(std::string& frame, const modalsys_type& sys, const std::vector<body::body_type*>& bodies,
                  const std::vector<visual_system>& visuals, const VecX& gvec, double time) {
    static const double identity[4] = {1.0, 0.0, 0.0, 0.0};
    for (std::size_t i = 0; i < bodies.size(); ++i) {
        const body::body_type& b = *bodies[i];
        const modal_member_type& m = sys.MODAL_BODIES[i];
        append_reals(frame, identity, 4);
        append_vec(frame, m.QINIT);
        const int c0 = m.NINDEX.first;
        const Vec3 dR = gvec.segment<3>(c0);
        const Mat3 S = core::ASYM(gvec.segment<3>(c0 + 3));  // small turn of the frame
        for (int e = 0; e < b.NELEM; ++e) {
            const beam::beam_element_type& el = b.ELEM[static_cast<std::size_t>(e)];
            // Node 1 is the frame origin: the first point of element 1 moves with the frame.
            const Vec3 p1 = e == 0 ? dR : Vec3(dR + b.AMAT * (gvec.segment<3>(c0 + 6 * e) + S * el.POS1));
            const Vec3 p2 = dR + b.AMAT * (gvec.segment<3>(c0 + 6 * (e + 1)) + S * (el.POS1 + el.CHORD));
            append_vec(frame, p1);
            append_vec(frame, p2);
        }
    }
    for (const visual_system& v : visuals) {
        extsys::esys_type& e = *v.sys;
        e.QALL = v.member->QINIT + gvec.segment(v.member->NINDEX.first, v.member->NINDEX.count);
        extsys::ESYS_UPDATE(e, time);
        std::int32_t mode = 1;
        e.VISUAL_PROC(&e.INSTANCE, &mode, e.WRKVIS.data());
        append_reals(frame, e.WRKVIS.data(), static_cast<std::size_t>(e.WRKVIS.size()));
    }
}

}  // namespace

void MODALSYS_OUTPUT(modalsys_type& sys, bool damped, int count, const std::string& file_name) {
    const std::string path = trimmed(file_name);
    const int nmodes = static_cast<int>(sys.EVAL.size());
    std::vector<mode_line_values> lines;
    for (int i = 0; i < nmodes; ++i) lines.push_back(report_values(sys.EVAL(i), damped));
    if (!write_eigen_report(path, damped, lines)) return;
    const int nfiles = std::min({count, sys.NRED, nmodes});
    if (nfiles < 1) return;

    auto& structure = core::structure_state().structure;
    std::vector<body::body_type*> bodies;
    for (const modal_member_type& m : sys.MODAL_BODIES) bodies.push_back(&structure.BODY[static_cast<std::size_t>(m.NUMBER - 1)]);
    std::vector<visual_system> visuals;
    for (const modal_member_type& m : sys.MODAL_ESYSS) {
        extsys::esys_type& e = extsys::esys_state().ESYSS[static_cast<std::size_t>(m.NUMBER - 1)];
        if (e.NVIS > 0 && e.VISUAL_PROC) visuals.push_back({&e, &m});
    }
    const std::string header = mode_file_header(sys, bodies, visuals);
    // Frames move the visualised systems at the time of the analysis, so that no plug-in
    // integrates over fake times.
    const double time = core::global_vars().GLOBAL_TIME;
    const int n = sys.NRED;
    VecXc shape(n);
    VecX dvec(n), gvec(sys.NDOF);
    std::string frame;
    bool moved = false;
    for (int i = 0; i < nfiles; ++i) {
        const std::string mode_path = mode_file_path(path, i + 1, damped, lines[static_cast<std::size_t>(i)]);
        std::FILE* f = open_mode_file(mode_path);
        if (!f) break;
        std::fwrite(header.data(), 1, header.size(), f);
        // The displacement half of the first-order vector, or the mode shape.
        shape = damped ? sys.EVEC.col(i).tail(n) : sys.EVEC.col(i).head(n);
        const double s = shape.cwiseAbs().maxCoeff();
        if (s > 0.0) shape *= MODE_AMPLITUDE / s;  // an all-zero shape stays as it is
        for (int k = 1; k <= MODE_FRAMES; ++k) {
            const double theta = 2.0 * 3.141592653589793 * k / MODE_FRAMES;
            dvec = shape.real() * std::sin(theta) + shape.imag() * std::cos(theta);
            gvec.noalias() = sys.RMAT * dvec;
            frame.clear();
            append_frame(frame, sys, bodies, visuals, gvec, time);
            std::fwrite(frame.data(), 1, frame.size(), f);
        }
        moved = true;
        close_mode_file(f, mode_path);
    }
    // The visualised systems go back to the state of the analysis.
    if (moved) {
        for (const visual_system& v : visuals) {
            v.sys->QALL = v.member->QINIT;
            extsys::ESYS_UPDATE(*v.sys, time);
        }
    }
}

}  // namespace ardvane::eigen
