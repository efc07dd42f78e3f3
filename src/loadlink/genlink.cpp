/*
 * Couples load points spread along a main body, which is a chain of bodies, to the beam elements
 * underneath. Creation places element nodes and load points on one normalised length axis, cuts
 * that axis into stretches that each lie in one element, and folds the stretches into fixed
 * weights per load point and element. After that, an evaluation runs in three steps:
 * GENLINK_UPDATE_INPUT writes the motion of the deflected structure into the load points, a load
 * model sets their loads, and the two force updates add those loads to the bodies and elements.
 * The updates read pointers and shape data that only creation sets, so GENLINK_CREATE_LINK has to
 * come first.
 */
#include "loadlink/genlink.hpp"

#include <algorithm>
#include <cmath>

#include "body/body.hpp"
#include "core/messages.hpp"
#include "core/rotations.hpp"
#include "core/stop.hpp"

namespace ardvane::loadlink {

namespace {

// Two points closer than this in normalised position are one point.
constexpr double MERGE_TOLERANCE = 1.0e-4;
// A load point this close to the centre line, relative to the link's length, lies on it.
constexpr double CENTRE_LINE_TOLERANCE = 1.0e-12;

// Also called with an empty list or a null first body, hence the question mark in place of a name.
[[noreturn]] void link_error(const std::string& what, const std::vector<body::body_type*>& bodies) {
    const std::string name = bodies.empty() || !bodies.front() ? std::string("?") : bodies.front()->NAME;
    throw StopRun{1, core::cat("*** ERROR *** Load link on the main body of body ", name, ": ",
                               what)};
}

// The preconditions of a link; every one of them broken would leave load points without an
// element or functions that cannot be fitted.
void check_link_input(const std::vector<seclink_type*>& secs,
                      const std::vector<body::body_type*>& bodies, int nnode) {
    if (bodies.empty()) link_error("the main body has no bodies", bodies);
    int nelem = 0;
    for (const body::body_type* b : bodies) {
        if (!b || b->NELEM < 1) link_error("a body without elements", bodies);
        nelem += b->NELEM;
    }
    // Neighbouring bodies share their joint node, so bodies of 3 and 4 elements need 8 nodes, not
    // 9. Creation fills one NODE entry per element plus a last one, and a smaller count would make
    // it write past the array.
    if (nnode != nelem + 1)
        link_error(core::cat("node count ", nnode, " does not match the ", nelem, " elements"),
                   bodies);
    const int n = static_cast<int>(secs.size());
    for (int i = 0; i < n; ++i) {
        if (!secs[i]) link_error(core::cat("load point ", i + 1, " is missing"), bodies);
        const double z = secs[i]->ZSEC;
        if (!std::isfinite(z) || z < 0.0)
            link_error(core::cat("load point ", i + 1, " has the negative or invalid position ", z),
                       bodies);
        // Written as a negated comparison so that equal positions are refused too: they would
        // leave a load function with an interval of zero length.
        if (i > 0 && !(z > secs[i - 1]->ZSEC))
            link_error(core::cat("load points ", i, " and ", i + 1,
                                 " are not in ascending order of position (", secs[i - 1]->ZSEC,
                                 ", ", z, ")"),
                       bodies);
    }
    // The last position is the divisor that normalises the others. Since positions ascend from at
    // least 0, this can only catch a single load point at 0.
    if (n > 0 && !(secs[n - 1]->ZSEC > 0.0))
        link_error("the last load point lies at position 0", bodies);
}

// Folds the stretches of DLL into one share per load point and loaded element (see
// linkshare_type): the stretch's quadrature per function term (DISTLOADLINK_INITIALISE), the
// function's terms in its samples (the inverse collocation matrix FCM) and the turns between
// element and body axes, all fixed at creation.
void build_shares(genlink_type& link) {
    link.LELEM.clear();
    link.SHARE.clear();
    for (auto& d : link.DLL) {
        if (!d.B || !d.E || !d.F) continue;
        distload_function_type& f = *d.F;
        if (static_cast<int>(d.NFZ.size()) != f.NSAMPLE) continue;
        // The update is called with zero loads just to get FCM filled, because the matrix is read
        // below before a real load exists.
        if (!f.FCM_READY) DISTLOADFUNCTION_UPDATE(f, MatX::Zero(f.NDIM, f.NSAMPLE));
        // Function jf runs from load point jf to jf + 1, so its sample jj is the load at point jf
        // + jj. The index found here is therefore also a load point index.
        int jf = 0;
        while (jf < link.NDLF && link.DLF[jf].get() != &f) ++jf;
        if (jf == link.NDLF) continue;
        // Stretches come in order along the main body, so those of one element follow each other
        // and comparing with the last entry is enough. The shares of an element then stay
        // contiguous in SHARE, which FIRST and COUNT rely on.
        if (link.LELEM.empty() || link.LELEM.back().E != d.E || link.LELEM.back().B != d.B)
            link.LELEM.push_back({d.B, d.E, static_cast<int>(link.SHARE.size()), 0});
        linkelement_type& le = link.LELEM.back();
        const beam::beam_element_type& e = *d.E;
        const Mat3& T = e.AXES;
        // Half the stretch's length scales its integrals: from 2.0 to 5.0 it is 1.5.
        const double J = (d.ZE_END - d.ZE_START) * 0.5;
        for (int jj = 0; jj < f.NSAMPLE; ++jj) {
            const int pa = jf + jj;
            // A load point inside an element ends one stretch and starts the next, so it turns up
            // twice for that element. The search finds its existing share and the sums below add
            // to it.
            int is = le.FIRST;
            while (is < le.FIRST + le.COUNT && link.SHARE[is].PAERO != pa) ++is;
            if (is == le.FIRST + le.COUNT) {
                link.SHARE.push_back(linkshare_type{});
                link.SHARE.back().PAERO = pa;
                ++le.COUNT;
            }
            linkshare_type& sh = link.SHARE[is];
            double w = 0.0, z = 0.0;
            Eigen::Matrix<double, 3, 12> Ue = Eigen::Matrix<double, 3, 12>::Zero();
            Eigen::Matrix<double, 12, 6> Ge = Eigen::Matrix<double, 12, 6>::Zero();
            for (int k = 0; k < f.NSAMPLE; ++k) {
                // FCM(jj, k) is the part of sample jj in function term k. Summing over k gives the
                // effect of a unit load at this sample alone, with the other samples at zero.
                const double c = J * f.FCM(jj, k);
                w += c * d.WFZ(k);
                z += c * d.ZFZ(k);
                Ue += c * d.NUFZ[k];
                Ge += c * d.NFZ[k];
            }
            sh.W += w;
            // P0 is the weighted sum of positions, not a mean position: W is already in it. A
            // share with W = 2 centred at x = 3 has 6 in x, and P0 x f is then directly the moment
            // about the body origin.
            sh.P0 += w * e.POS1 + (z / e.LENGTH) * e.CHORD;
            for (int c = 0; c < 4; ++c) sh.U.block<3, 3>(0, 3 * c) += T * Ue.block<3, 3>(0, 3 * c) * T.transpose();
            for (int r = 0; r < 4; ++r)
                for (int c = 0; c < 2; ++c)
                    sh.G.block<3, 3>(3 * r, 3 * c) += T * Ge.block<3, 3>(3 * r, 3 * c) * T.transpose();
        }
    }
}

}  // namespace

// ---- Creation ------------------------------------------------------------------------------

void GENLINK_INITIALISE(genlink_type& link) {
    // The first NNODE entries of PTS are for structural points and the rest for load points;
    // GENLINK_SORT depends on that layout for its tie rule. Assigning afresh also drops the data
    // of an earlier creation.
    link.NPTS = link.NNODE + link.NASEC;
    link.NODE.assign(link.NNODE, linknode_type{});
    link.ASEC.assign(link.NASEC, linksection_type{});
    link.PTS.assign(link.NPTS, linkpoint_type{});
}

void GENLINK_SORT(genlink_type& link) {
    // Stable: at equal ZREL a structural point stays ahead of a load point.
    std::stable_sort(link.PTS.begin(), link.PTS.end(),
                     [](const linkpoint_type& a, const linkpoint_type& b) { return a.ZREL < b.ZREL; });
}

// Joins a structural point and a load point that nearly coincide, so that no sliver of a stretch
// arises between them. KIND is 1 for a structural point, 2 for a load point, 3 for both in one and
// 0 for an absorbed entry, which stays in the list and has to be skipped. A node at 0.50000 and a
// load point at 0.50005 become one entry of kind 3 at 0.50000. Only neighbours are compared, so
// the list must be sorted; two load points are never joined.
void GENLINK_MERGE(genlink_type& link) {
    auto& P = link.PTS;
    for (int i = 0; i + 1 < link.NPTS; ++i) {
        linkpoint_type& a = P[i];
        linkpoint_type& b = P[i + 1];
        if (std::abs(a.ZREL - b.ZREL) >= MERGE_TOLERANCE) continue;
        if (a.KIND == b.KIND || a.KIND == 0 || b.KIND == 0) continue;
        if (a.KIND != 1 && b.KIND != 1) continue;
        // Within the tolerance either kind may come first, so the earlier entry takes over
        // whichever index it lacks.
        if (a.KIND == 1)
            a.PAERO = b.PAERO;
        else
            a.PSTRC = b.PSTRC;
        a.KIND = 3;
        b.KIND = 0;
    }
}

// Point on the undeflected centre line at the normalised length s, interpolated between the nodes
// of the element that contains it. With elements of length 2 and 3, s = 0.7 lies in the second,
// which spans 0.4 to 1.0, and gives its midpoint. Values outside 0 to 1 give the nearest end node,
// which also covers an s that rounding has pushed past the end.
Vec3 GENLINK_GET_STRUCTURE_POINT(const genlink_type& link, double s) {
    if (s <= 0.0) return link.NODE[0].R;
    double total = 0.0;
    for (int k = 0; k + 1 < link.NNODE; ++k) total += link.NODE[k].SELEM->LENGTH;
    double before = 0.0;
    for (int k = 0; k + 1 < link.NNODE; ++k) {
        const double after = before + link.NODE[k].SELEM->LENGTH;
        const double s1 = before / total, s2 = after / total;
        if (s1 <= s && s <= s2)
            return core::INTPOL_V(s, s1, s2, link.NODE[k].R, link.NODE[k + 1].R);
        before = after;
    }
    return link.NODE[link.NNODE - 1].R;
}

// The link keeps the addresses of the vector's elements and of baselink, so the vector must not be
// resized or moved while the link is in use.
void GENLINK_CREATE_LINK(genlink_type& link, std::vector<seclink_type>& SECLINKS,
                         baselink_type& baselink, const std::vector<body::body_type*>& bodies,
                         int nnode) {
    std::vector<seclink_type*> secs;
    secs.reserve(SECLINKS.size());
    for (auto& s : SECLINKS) secs.push_back(&s);
    GENLINK_CREATE_LINK(link, secs, &baselink, bodies, nnode);
}

// The steps build on each other: normalised positions are needed for sorting, sorted points for
// finding elements, and elements for stretches and shape data. The link holds plain pointers to
// load points, bodies and elements, which must stay in place for as long as it is updated.
void GENLINK_CREATE_LINK(genlink_type& link, const std::vector<seclink_type*>& SECLINKS,
                         baselink_type* baselink, const std::vector<body::body_type*>& bodies,
                         int nnode) {
    check_link_input(SECLINKS, bodies, nnode);

    // 1. Bind.
    link.BASELINK = baselink;
    link.BODY = bodies;
    link.NBODY = static_cast<int>(bodies.size());
    link.NNODE = nnode;
    link.NASEC = static_cast<int>(SECLINKS.size());

    // 2. Origin check.
    const Vec3 r0 = bodies.front()->ELEM.front().POS1;
    // The limit is on the square, so the warning comes from a distance of 0.001 upwards. The run
    // goes on, with the centre line starting at that node.
    if (r0.squaredNorm() > 1.0e-6)
        core::msg("*** WARNING *** First node of body ", bodies.front()->NAME,
                  " is not located in body origin.");

    // 3. Total length.
    double L = 0.0;
    for (const body::body_type* b : bodies)
        for (const auto& e : b->ELEM) L += e.LENGTH;
    link.LENGTH = L;

    // 4. Allocation.
    GENLINK_INITIALISE(link);

    // 5. Structural points.
    {
        Vec3 r = r0;
        double s = 0.0;
        int k = 0;
        body::body_type* prev_body = nullptr;
        beam::beam_element_type* prev_elem = nullptr;
        for (body::body_type* b : bodies) {
            for (auto& e : b->ELEM) {
                linknode_type& N = link.NODE[k];
                N.R = r;
                N.SBODY = b;
                N.SELEM = &e;
                N.Z = 0.0;
                // An inner node is known in two ways: as the start of the next element (Z = 0) and
                // as the end of the previous one (Z_PREV = its length). The first node has no
                // previous element and refers to its own element twice.
                if (k == 0) {
                    N.SBODY_PREV = b;
                    N.SELEM_PREV = &e;
                    N.Z_PREV = 0.0;
                } else {
                    N.SBODY_PREV = prev_body;
                    N.SELEM_PREV = prev_elem;
                    N.Z_PREV = prev_elem->LENGTH;
                }
                link.PTS[k] = linkpoint_type{1, s / L, k, -1};
                r += e.CHORD;
                s += e.LENGTH;
                prev_body = b;
                prev_elem = &e;
                ++k;
            }
        }
        // No element starts at the last node, so both references name the end of the last element
        // and Z is its length instead of 0.
        linknode_type& N = link.NODE[k];
        N.R = r;
        N.SBODY = N.SBODY_PREV = prev_body;
        N.SELEM = N.SELEM_PREV = prev_elem;
        N.Z = N.Z_PREV = prev_elem->LENGTH;
        link.PTS[k] = linkpoint_type{1, s / L, k, -1};
    }

    // 6. Load points, stretched so that the last one falls on the end of the main body.
    const double zlast = link.NASEC > 0 ? SECLINKS.back()->ZSEC : 1.0;
    for (int i = 0; i < link.NASEC; ++i) {
        linksection_type& A = link.ASEC[i];
        A.RB = SECLINKS[i]->R0;
        A.ZREL = SECLINKS[i]->ZSEC / zlast;
        A.ISEC = i + 1;
        A.SECL = SECLINKS[i];
        link.PTS[link.NNODE + i] = linkpoint_type{2, A.ZREL, -1, i};
    }

    // 7.-8. Sort and merge.
    GENLINK_SORT(link);
    GENLINK_MERGE(link);

    // 9. Each load point on the element that starts at the last structural point at or
    // before it.
    {
        // The first structural point has ZREL 0 and sorts first, so `last` is set before a load
        // point is reached. With L = 10, a load point at 0.43 behind a node at 0.40 gets Z = 0.3
        // on the element that starts there. A joined point takes the node's element and Z.
        int last = -1;
        for (int i = 0; i < link.NPTS; ++i) {
            const linkpoint_type& p = link.PTS[i];
            if (p.KIND == 1) {
                last = i;
            } else if (p.KIND == 2 && last >= 0) {
                const linknode_type& N = link.NODE[link.PTS[last].PSTRC];
                linksection_type& A = link.ASEC[p.PAERO];
                A.BODY = N.SBODY;
                A.ELEM = N.SELEM;
                A.Z = (p.ZREL - link.PTS[last].ZREL) * L;
            } else if (p.KIND == 3) {
                const linknode_type& N = link.NODE[p.PSTRC];
                linksection_type& A = link.ASEC[p.PAERO];
                A.BODY = N.SBODY;
                A.ELEM = N.SELEM;
                A.Z = N.Z;
                last = i;
            }
        }
    }

    // 10. Element pieces between consecutive break points from the first to the last load point.
    link.NDLF = std::max(link.NASEC - 1, 0);
    link.DLF.clear();
    for (int j = 0; j < link.NDLF; ++j) link.DLF.push_back(std::make_shared<distload_function_type>());
    link.DLL.clear();
    {
        int i1 = -1, i2 = -1;
        for (int i = 0; i < link.NPTS; ++i)
            if (link.PTS[i].KIND == 2 || link.PTS[i].KIND == 3) {
                if (i1 < 0) i1 = i;
                i2 = i;
            }
        if (i1 >= 0) {
            body::body_type* b = nullptr;
            beam::beam_element_type* e = nullptr;
            double z0 = 0.0;
            // Number of the current function, counted from 1. It advances only after a load point
            // has been passed, so in the order load point, node, load point both stretches use
            // DLF[0].
            int m = 1;
            auto start_at = [&](const linkpoint_type& p) {
                if (p.KIND == 2) {
                    const linksection_type& A = link.ASEC[p.PAERO];
                    b = A.BODY;
                    e = A.ELEM;
                    z0 = A.Z;
                } else {
                    const linknode_type& N = link.NODE[p.PSTRC];
                    b = N.SBODY;
                    e = N.SELEM;
                    z0 = N.Z;
                }
            };
            start_at(link.PTS[i1]);
            for (int i = i1 + 1; i <= i2; ++i) {
                const linkpoint_type& p = link.PTS[i];
                if (p.KIND == 0) continue;
                // At a node the stretch ends on the element before it, hence Z_PREV. The joined
                // load point's own Z would not do, as it is measured on the element that starts
                // there.
                const double z1 = p.KIND == 2 ? link.ASEC[p.PAERO].Z : link.NODE[p.PSTRC].Z_PREV;
                distload_link_type d;
                d.B = b;
                d.E = e;
                d.F = link.DLF[m - 1];
                d.ZE_START = z0;
                d.ZE_END = z1;
                d.ZSCALE = 1.0;
                // Added to a position on the element, this gives the length along the main body,
                // the coordinate in which the functions hold their limits ZA. With L = 10, a
                // stretch ending at ZREL 0.7 and z1 = 3 has a shift of 4, the place where its
                // element starts.
                d.ZSHIFT = L * p.ZREL - z1;
                link.DLL.push_back(std::move(d));
                // Has to follow the push: it replaces the element and start position that the
                // finished stretch has just used.
                start_at(p);
                if (p.KIND == 2 || p.KIND == 3) ++m;
            }
        }
    }
    link.NDLL = static_cast<int>(link.DLL.size());

    // 11. Offsets of the load points from the centre line.
    for (int i = 0; i < link.NASEC; ++i) {
        linksection_type& A = link.ASEC[i];
        const Vec3 c = GENLINK_GET_STRUCTURE_POINT(link, A.ZREL);
        // A point that lies on the centre line but for rounding (the load model and the link
        // interpolate it differently) gets no offset: it carries no moment of its force.
        const Vec3 d = A.RB - c;
        if (d.norm() > CENTRE_LINE_TOLERANCE * L) {
            // The same offset is kept in two frames: RA in the load point's section axes, to be
            // crossed with FDIST, and RA_E in element axes, for the geometry in step 14.
            A.RA = A.SECL->TSEC0_T * d;
            A.RA_E = A.ELEM->AXES.transpose() * d;
        }
    }

    // 12.-13. Functions and pieces.
    for (int j = 0; j < link.NDLF; ++j) {
        distload_function_type& f = *link.DLF[j];
        DISTLOADFUNCTION_CREATE(f);
        f.ZA(0) = L * link.ASEC[j].ZREL;
        f.ZA(1) = L * link.ASEC[j + 1].ZREL;
    }
    for (auto& d : link.DLL) DISTLOADLINK_INITIALISE(d);

    // 14. Shape data in body axes.
    for (auto& A : link.ASEC) {
        // The 3x3 blocks are turned on both sides, so they accept nodal coordinates in body axes
        // and give results in body axes. GENLINK_UPDATE_INPUT then needs no element axes.
        beam::beam_element_type& e = *A.ELEM;
        const Mat3& T = e.AXES;
        beam::Mat6x12 N0;
        beam::element_shape_function(A.Z, e, N0);
        for (int r = 0; r < 2; ++r)
            for (int c = 0; c < 4; ++c)
                A.NSHAPE.block<3, 3>(3 * r, 3 * c) = T * N0.block<3, 3>(3 * r, 3 * c) * T.transpose();
        A.TOFFSET.leftCols<3>() = Mat3::Identity();
        // A rotation theta of the cross-section moves the offset point by theta x r. Written as -r
        // x theta it becomes a matrix acting on theta, hence the minus sign.
        A.TOFFSET.rightCols<3>() = core::ASYM(-(T * A.RA_E));
        A.RB_BODY = e.POS1 + (A.Z / e.LENGTH) * e.CHORD + A.RA_E(0) * T.col(0) + A.RA_E(1) * T.col(1);
        // The upper three rows give the displacement of the load point including its offset, the
        // lower three the rotation of the cross-section, which the offset does not change.
        A.NPOINT.topRows<3>() = A.TOFFSET * A.NSHAPE;
        A.NPOINT.bottomRows<3>() = A.NSHAPE.bottomRows<3>();
    }

    // 15. The stretches' loads per load point and element.
    build_shares(link);
}

// ---- Updates ---------------------------------------------------------------------------------

namespace {

// Each pointer must lead to six consecutive values. Node 1 comes first, matching the columns of
// NPOINT and of the shares.
Vec12 element_coordinates(const double* d1, const double* d2) {
    Vec12 q;
    q.head<6>() = Eigen::Map<const Vec6>(d1);
    q.tail<6>() = Eigen::Map<const Vec6>(d2);
    return q;
}

}  // namespace

// Needs the current AMAT and coordinates of the bodies and elements. With accelerations off, ACC
// and OMEGADOT keep the values of an earlier call.
void GENLINK_UPDATE_INPUT(genlink_type& link, bool accelerations) {
    for (auto& A : link.ASEC) {
        const body::body_type& b = *A.BODY;
        const beam::beam_element_type& e = *A.ELEM;
        const Mat3& Am = b.AMAT;
        // Offset and rotation of the point on the deflected element and their rates.
        const Vec6 w = A.NPOINT * element_coordinates(e.DOF1, e.DOF2);
        const Vec6 wd = A.NPOINT * element_coordinates(e.DOFDOT1, e.DOFDOT2);
        const Vec3 p = A.RB_BODY + w.head<3>();
        const Vec3 pd = wd.head<3>();
        // Angular velocity, p and the deflections are in body axes, while the first three entries
        // of QALL and its derivatives are global. Hence only the former are multiplied by Am
        // below.
        const Vec3 om = b.QALLDOT.segment<3>(3);
        const Vec3 Op = om.cross(p);
        seclink_type& s = *A.SECL;
        s.POS = b.QALL.head<3>() + Am * p;
        s.VEL = b.QALLDOT.head<3>() + Am * (Op + pd);
        if (accelerations) {
            const Vec6 wdd = A.NPOINT * element_coordinates(e.DOFDOT21, e.DOFDOT22);
            const Vec3 pdd = wdd.head<3>();
            const Vec3 al = b.QALLDOT2.segment<3>(3);
            // In order: relative, Coriolis, angular and centripetal acceleration. With om = (0, 0,
            // 2) and p = (3, 0, 0), Op is (0, 6, 0) and the last term (-12, 0, 0), pointing to the
            // axis.
            s.ACC = b.QALLDOT2.head<3>() + Am * (pdd + 2.0 * om.cross(pd) + al.cross(p) + om.cross(Op));
            s.OMEGADOT = Am * (al + wdd.tail<3>());
        }
        s.OMEGA = Am * (om + wd.tail<3>());
        // (I + S(r)) TSEC0 column by column: each column plus r x column.
        const Vec3 r = w.tail<3>();
        // This is first order in r: for a rotation of 0.1, a column perpendicular to it gets the
        // length 1.005, so TSEC_T is the transpose but not exactly the inverse.
        Mat3 turned;
        for (int c = 0; c < 3; ++c) turned.col(c) = s.TSEC0.col(c) + r.cross(s.TSEC0.col(c));
        s.TSEC.noalias() = Am * turned;
        s.TSEC_T = s.TSEC.transpose();
    }
    if (link.BASELINK && !link.BODY.empty()) {
        link.BASELINK->BASE_AMAT = link.BODY.front()->AMAT;
        link.BASELINK->BASE_AMAT_T = link.BODY.front()->AMAT.transpose();
    }
}

namespace {

// The loads of the points onto the elements through the shares; without MOMENTS every point's
// moment is zero (drag and soil on the centre line) and its terms are left out.
template <bool MOMENTS>
void transfer_shares(genlink_type& link) {
    // Reads the forces and moments that GENLINK_UPDATE_DISTFORCE has just stored in ASEC.
    for (const auto& le : link.LELEM) {
        body::body_type& b = *le.B;
        beam::beam_element_type& e = *le.E;
        const Mat3& Am = b.AMAT;
        const Vec12 q = element_coordinates(e.DOF1, e.DOF2);
        Vec3 fsum = Vec3::Zero();
        Vec3 msum = Vec3::Zero();
        Vec12 g = Vec12::Zero();
        for (int i = le.FIRST; i < le.FIRST + le.COUNT; ++i) {
            const linkshare_type& sh = link.SHARE[i];
            const linksection_type& A = link.ASEC[sh.PAERO];
            // A point of a neighbouring body (a stretch across the bodies' joint) in this body's axes.
            const bool own = A.BODY == &b;
            if constexpr (MOMENTS) {
                Vec6 load;
                if (own) {
                    load.head<3>() = A.FORCE_B;
                    load.tail<3>() = A.MOMENT_B;
                } else {
                    // FORCE_B and MOMENT_B are in the axes of the point's own body, so for another
                    // body the global vectors are turned again.
                    load.head<3>().noalias() = Am.transpose() * A.FORCE;
                    load.tail<3>().noalias() = Am.transpose() * A.MOMENT;
                }
                const Vec3 f = load.head<3>();
                fsum += sh.W * f;
                // P0 + U q is the weighted position on the deflected element. It already contains
                // W, so f is not multiplied by W here, unlike the moment in the first term.
                msum += sh.W * load.tail<3>() + (sh.P0 + sh.U * q).cross(f);
                g.noalias() += sh.G * load;
            } else {
                const Vec3 f = own ? A.FORCE_B : Vec3(Am.transpose() * A.FORCE);
                fsum += sh.W * f;
                msum += (sh.P0 + sh.U * q).cross(f);
                g.noalias() += sh.G.leftCols<3>() * f;
            }
        }
        // The summed force goes in as global components but the moment stays in body axes, the
        // same split as in QALLDOT. Everything is added, so the load sums have to be reset
        // elsewhere before a new evaluation.
        b.QEXTALL.segment<3>(0) += Am * fsum;
        b.QEXTALL.segment<3>(3) += msum;
        Eigen::Map<Vec6>(e.QEXT1) += g.head<6>();
        Eigen::Map<Vec6>(e.QEXT2) += g.tail<6>();
        e.ELOAD += g;
    }
}

}  // namespace

void GENLINK_UPDATE_DISTFORCE(genlink_type& link) {
    // One point with a moment selects the full transfer for the whole link, which is why the other
    // points get their moments explicitly set to zero: values of an earlier call would otherwise
    // be added again.
    bool moments = false;
    for (auto& A : link.ASEC) {
        const seclink_type& s = *A.SECL;
        const Mat3& Am = A.BODY->AMAT;
        A.FORCE = s.TSEC * s.FDIST;
        A.FORCE_B.noalias() = Am.transpose() * A.FORCE;
        // A tolerance of 0.0 means exactly zero, so even a tiny moment or offset is carried along.
        if (s.MDIST.isZero(0.0) && A.RA.isZero(0.0)) {
            A.MOMENT.setZero();
            A.MOMENT_B.setZero();
            continue;
        }
        // The offset's moment is formed in section axes, where both RA and FDIST are given, and
        // TSEC then turns the sum to global axes.
        A.MOMENT = s.TSEC * (s.MDIST + A.RA.cross(s.FDIST));
        A.MOMENT_B.noalias() = Am.transpose() * A.MOMENT;
        moments = true;
    }
    if (moments)
        transfer_shares<true>(link);
    else
        transfer_shares<false>(link);
}

void GENLINK_UPDATE_CFORCE(genlink_type& link) {
    for (auto& A : link.ASEC) {
        const seclink_type& s = *A.SECL;
        // A negligible force is dropped; a pure moment is still applied.
        const bool force = s.FCONC.norm() > 1.0e-8;
        const bool moment = s.MCONC.norm() > 0.0;
        if (!force && !moment) continue;
        body::body_type& b = *A.BODY;
        // A concentrated load goes undivided to the nearer node of the element. On an element of
        // length 4, Z = 1.9 and exactly 2.0 choose node 1 and 2.1 chooses node 2.
        int k = A.ELEM->INDEX_IN_BODY;
        if (A.Z > 0.5 * A.ELEM->LENGTH) ++k;
        if (force) body::BODY_EXTERNAL_FORCE(b, k, s.TSEC * s.FCONC);
        if (moment) body::BODY_EXTERNAL_MOMENT(b, k, s.TSEC * s.MCONC);
    }
}

}  // namespace ardvane::loadlink
