#include "hydro/addedmass.hpp"

#include <numbers>

#include "beam/mbe_timoshenko.hpp"
#include "body/body.hpp"
#include "core/rotations.hpp"
#include "core/stop.hpp"
#include "numlib/gauss_rules.hpp"

namespace ardvane::hydro {

namespace {

using loadlink::genlink_type;
using loadlink::linkpoint_type;
using beam::Mat3x12;
using Mat12 = Eigen::Matrix<double, 12, 12>;

constexpr int kGaussPoints = 4;

// Where a stretch of the walk starts or ends: body, element and distance from the element's
// first node.
struct place {
    body::body_type* B = nullptr;
    beam::beam_element_type* E = nullptr;
    double z = 0.0;
};

// The added mass at one point of the walk: the section-plane mass per unit length in body
// components, the offset from the element axis (element axes), the curve position and the
// concentrated axial mass.
struct point_values {
    Mat3 M = Mat3::Zero();
    Vec3 p = Vec3::Zero();
    double s = 0.0;
    double mend = 0.0;
};

// Sums of one stretch: G^T M G over its points, G = [I, -S(r), H], split into the blocks of
// the frame translation (t), frame rotation (r) and the element's 12 coordinates (q).
struct stretch_sums {
    Mat3 tt = Mat3::Zero(), tr = Mat3::Zero(), rr = Mat3::Zero();
    Mat3x12 qt = Mat3x12::Zero(), qr = Mat3x12::Zero();
    Mat12 qq = Mat12::Zero();
};

bool is_load_point(const linkpoint_type& p) { return p.KIND == 2 || p.KIND == 3; }

point_values load_values(const genlink_type& link, const hydro_element_type& elem, const water_type& water,
                         const linkpoint_type& pt) {
    const loadlink::linksection_type& A = link.ASEC[static_cast<std::size_t>(pt.PAERO)];
    const hydro_section_type& sec = elem.SEC[static_cast<std::size_t>(A.ISEC - 1)];
    point_values v;
    // The coefficient multiplies the outer reference area and the flooded inner area alike.
    HYDROLOAD_ADDEDMASS_GETCMS(v.M, water.rho * sec.ca * (sec.aref + sec.a_in), A.SECL->TSEC0);
    v.p = A.RA_E;
    v.s = pt.ZREL;
    v.mend = water.rho * 0.5 * (std::numbers::pi / 6.0) * sec.d * sec.d * sec.d * sec.caax;
    return v;
}

// Adds a point of mass matrix Mc (body components) and weight w at z on element E, offset p.
void add_point(stretch_sums& s, beam::beam_element_type& E, double z, const Vec3& p, const Mat3& Mc, double w) {
    const Vec3 r = E.POS1 + (z / E.LENGTH) * E.CHORD + E.AXES * p;
    const Mat3 Sr = core::ASYM(r);
    Mat3x12 H;  // the point's displacement against the element's coordinates, body axes
    beam::GETS(E, p.x(), p.y(), z, H);
    const Mat3 wM = w * Mc;
    const Mat3x12 wMH = wM * H;
    s.tt += wM;
    s.tr -= wM * Sr;
    s.rr -= Sr * wM * Sr;
    s.qt += wMH;
    s.qr += Sr * wMH;
    s.qq += H.transpose() * wMH;
}

// The sums into the blocks of body B, element E. Element coordinate k (0-based) is elastic
// coordinate 6 (e - 2) + k of the body, e the element's 1-based number; the first node of the
// first element carries the frame and has none. The sums G^T M G are symmetric; their
// rounding is made symmetric too (each pair of entries takes its mean), so that the body's
// added mass is exactly symmetric and the body can take the symmetric solve.
void assemble(body::body_type& B, const beam::beam_element_type& E, const stretch_sums& s) {
    const Mat3 tt = 0.5 * (s.tt + s.tt.transpose());
    const Mat3 rr = 0.5 * (s.rr + s.rr.transpose());
    const Mat12 qq = 0.5 * (s.qq + s.qq.transpose());
    auto RR = B.MHYDCRR();
    RR.block<3, 3>(0, 0) += tt;
    RR.block<3, 3>(0, 3) += s.tr;
    RR.block<3, 3>(3, 0) += s.tr.transpose();
    RR.block<3, 3>(3, 3) += rr;
    auto RQ = B.MHYDCRQ();
    auto QQ = B.MHYDCQQ();
    const int base = 6 * (E.INDEX_IN_BODY - 2);
    for (int k = 0; k < 12; ++k) {
        const int c = base + k;
        if (c < 0) continue;
        RQ.block<3, 1>(0, c) += s.qt.col(k);
        RQ.block<3, 1>(3, c) += s.qr.col(k);
        for (int l = 0; l < 12; ++l)
            if (base + l >= 0) QQ(c, base + l) += qq(k, l);
    }
    B.MHYDCQR() = B.MHYDCRQ().transpose();
}

// Global z of the point at z on `at`'s element, offset p.
double global_z(const place& at, const Vec3& p) {
    const double xy[2] = {p.x(), p.y()};
    Vec3 pos, unused;
    body::BODY_GET_STATE(*at.B, *at.E, at.z, xy, true, false, false, pos, unused, unused);
    return pos.z();
}

// The stretch from a to b (one element) over its part below the mean water level: the
// concentrated masses at its ends when they are wet, and the transverse mass, linear in the
// curve position between the two ends, by the Gauss rule.
void add_stretch(const place& a, const place& b, const point_values& va, const point_values& vb, double start_mass,
                 double end_mass, const water_type& water, const double (&xi)[kGaussPoints],
                 const double (&wi)[kGaussPoints]) {
    const double za = global_z(a, va.p), zb = global_z(b, vb.p), mwl = water.mwl;
    if (za <= mwl && zb <= mwl) return;  // dry: global z points down
    double zs = a.z, ze = b.z;
    if (za <= mwl) {
        zs = a.z + (mwl - za) / (zb - za) * (b.z - a.z);
        start_mass = 0.0;
    } else if (zb <= mwl) {
        ze = a.z + (mwl - za) / (zb - za) * (b.z - a.z);
        end_mass = 0.0;
    }
    body::BODY_ALLOCATE_MHYD(*a.B);
    beam::beam_element_type& E = *a.E;
    stretch_sums s;
    // The concentrated masses act along the body's z axis.
    if (start_mass != 0.0) add_point(s, E, a.z, va.p, Vec3(0.0, 0.0, start_mass).asDiagonal(), 1.0);
    if (end_mass != 0.0) add_point(s, E, b.z, vb.p, Vec3(0.0, 0.0, end_mass).asDiagonal(), 1.0);
    const double h = 0.5 * (ze - zs), length = b.z - a.z;
    for (int k = 0; k < kGaussPoints; ++k) {
        const double z = zs + (xi[k] + 1.0) * h;
        const double f = length != 0.0 ? (z - a.z) / length : 0.0;
        add_point(s, E, z, va.p + f * (vb.p - va.p), va.M + f * (vb.M - va.M), wi[k] * h);
    }
    assemble(*a.B, E, s);
}

place forward_side(const loadlink::linknode_type& N) { return {N.SBODY, N.SELEM, N.Z}; }
place rearward_side(const loadlink::linknode_type& N) { return {N.SBODY_PREV, N.SELEM_PREV, N.Z_PREV}; }

}  // namespace

void HYDROLOAD_ADDEDMASS_GETCMS(Mat3& C, const Eigen::Vector2d& m, const Mat3& R) {
    C.noalias() = R * Vec3(m(0), m(1), 0.0).asDiagonal() * R.transpose();
}

void HYDROLOAD_ADDEDMASS_INIT(genlink_type& link, hydro_element_type& elem, water_type& water) {
    double xi[kGaussPoints], wi[kGaussPoints];
    numlib::NUMLIB_GAUSS_RULE(kGaussPoints, numlib::GAUSS_LEGENDRE, 0.0, 0.0, 0, nullptr, xi, wi);

    const auto& P = link.PTS;
    int first = -1, last = -1;
    for (int i = 0; i < static_cast<int>(P.size()); ++i)
        if (is_load_point(P[i])) {
            if (first < 0) first = i;
            last = i;
        }
    if (first < 0 || first == last) return;  // a single load point spans nothing

    const auto node = [&](const linkpoint_type& pt) -> const loadlink::linknode_type& {
        return link.NODE[static_cast<std::size_t>(pt.PSTRC)];
    };
    const auto load_place = [&](const linkpoint_type& pt) {
        const loadlink::linksection_type& A = link.ASEC[static_cast<std::size_t>(pt.PAERO)];
        return place{A.BODY, A.ELEM, A.Z};
    };

    place at = P[first].KIND == 2 ? load_place(P[first]) : forward_side(node(P[first]));
    point_values va = load_values(link, elem, water, P[first]);
    double start_mass = va.mend;  // only the first stretch carries a start mass
    for (int i = first + 1; i <= last; ++i) {
        const linkpoint_type& pt = P[i];
        if (pt.KIND == 0) continue;  // merged into its neighbour
        point_values vb;
        place end, next;
        if (pt.KIND == 1) {
            // A node between load points: the values interpolated towards the next load point.
            int j = i + 1;
            while (!is_load_point(P[j])) ++j;
            const point_values vc = load_values(link, elem, water, P[j]);
            const double f = (pt.ZREL - va.s) / (vc.s - va.s);
            vb.M = va.M + f * (vc.M - va.M);
            vb.p = va.p + f * (vc.p - va.p);
            vb.s = pt.ZREL;
        } else {
            vb = load_values(link, elem, water, pt);
        }
        if (pt.KIND == 2) {
            end = next = load_place(pt);
        } else {
            end = rearward_side(node(pt));
            next = forward_side(node(pt));
        }
        if (!at.B || end.B != at.B) throw StopRun{1, "*** ERROR *** in hydroload_addedmass: body mismatch"};
        if (!at.E || end.E != at.E) throw StopRun{1, "*** ERROR *** in hydroload_addedmass: element mismatch"};
        add_stretch(at, end, va, vb, start_mass, vb.mend, water, xi, wi);
        start_mass = 0.0;
        va = vb;
        at = next;
    }
}

}  // namespace ardvane::hydro
