#pragma once
// Load links: one per blade, hydrodynamic, soil or drag element. A link ties the load points of
// a load model (its seclink_type records, ascending along one main body) to the beam elements
// of that main body's bodies. In every residual pass it hands each point the motion of the
// structure (GENLINK_UPDATE_INPUT) and brings the model's loads back onto the bodies, either
// distributed along the elements (GENLINK_UPDATE_DISTFORCE) or concentrated at the nearest
// node (GENLINK_UPDATE_CFORCE). Load models never touch bodies themselves.
//
// Coordinates along the main body: the element coordinate z (distance from an element's
// node 1) and the normalised curve position ZREL in [0, 1]; L, the link's total length, is
// the sum of all element lengths, and L ZREL is the curve coordinate of the load functions.
//
// The link keeps pointers to the model's seclink_type records, its baselink_type record and
// the bodies: all of them must stay in place for the whole run. Inside the link, points refer
// to each other by index, so a link record may be copied before it is created.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/types.hpp"
#include "loadlink/distload.hpp"

namespace ardvane::body { struct body_type; }

namespace ardvane::loadlink {

struct hub_frame_type;

// Exchange record between one load point and its link (3x3 matrices by columns).
struct seclink_type {
    // Set by the load model before the link is created.
    Vec3 R0 = Vec3::Zero();            // point position, main-body axes
    Mat3 TSEC0 = Mat3::Identity();     // section axes -> main-body axes
    Mat3 TSEC0_T = Mat3::Identity();   // transpose of TSEC0
    double ZSEC = 0.0;                 // curve position along the main body (length unit)
    // Written by the link at each input update.
    Mat3 TSEC = Mat3::Identity();      // section axes -> global axes
    Mat3 TSEC_T = Mat3::Identity();
    Vec3 POS = Vec3::Zero();           // global position
    Vec3 VEL = Vec3::Zero();           // global velocity
    Vec3 ACC = Vec3::Zero();           // global acceleration
    Vec3 OMEGA = Vec3::Zero();         // angular velocity, global axes
    Vec3 OMEGADOT = Vec3::Zero();      // angular acceleration, global axes
    // Written by the load model.
    Vec3 FDIST = Vec3::Zero();         // force per unit length, section axes
    Vec3 MDIST = Vec3::Zero();         // moment per unit length about the point, section axes
    Vec3 FCONC = Vec3::Zero();         // concentrated force, section axes
    Vec3 MCONC = Vec3::Zero();         // concentrated moment, section axes
};

// Base frame of the main body (its first body), written by the link at each input update.
struct baselink_type {
    Mat3 BASE_AMAT_T = Mat3::Identity();   // global -> body axes
    Mat3 BASE_AMAT = Mat3::Identity();     // body -> global axes
};

// A structural point: node k is node 1 of the k-th element of the main body; the last node
// is node 2 of the last element.
struct linknode_type {
    Vec3 R = Vec3::Zero();                          // on the chain of element vectors, body axes
    body::body_type* SBODY = nullptr;               // body of the element starting here
    body::body_type* SBODY_PREV = nullptr;          // body of the element ending here
    beam::beam_element_type* SELEM = nullptr;       // element starting here (last: last element)
    beam::beam_element_type* SELEM_PREV = nullptr;  // element ending here (first: first element)
    double Z = 0.0;                                 // coordinate on SELEM
    double Z_PREV = 0.0;                            // coordinate on SELEM_PREV
};

// One entry of the merged point list.
struct linkpoint_type {
    int KIND = 0;        // 1 structural, 2 load point, 3 both merged, 0 emptied by a merge
    double ZREL = 0.0;
    int PSTRC = -1;      // index into NODE (kinds 1, 3), -1 none
    int PAERO = -1;      // index into ASEC (kinds 2, 3), -1 none
};

// The link's view of one load point.
struct linksection_type {
    Vec3 RB = Vec3::Zero();                   // R0 of the point, main-body axes
    double ZREL = 0.0;                        // ZSEC / last ZSEC
    int ISEC = 0;                             // 1-based index of the point in the model
    seclink_type* SECL = nullptr;
    body::body_type* BODY = nullptr;          // body and element that carry the point
    beam::beam_element_type* ELEM = nullptr;
    double Z = 0.0;                           // coordinate on ELEM
    Vec3 RA = Vec3::Zero();                   // offset from the centre line, section axes
    Vec3 RA_E = Vec3::Zero();                 // the same, element axes
    Vec3 FORCE = Vec3::Zero();                // force per unit length, global axes
    Vec3 MOMENT = Vec3::Zero();               // moment per unit length about the centre line
    Vec3 FORCE_B = Vec3::Zero();              // FORCE and MOMENT in the axes of BODY
    Vec3 MOMENT_B = Vec3::Zero();
    beam::Mat6x12 NSHAPE = beam::Mat6x12::Zero();         // shape matrix, body axes
    Eigen::Matrix<double, 3, 6> TOFFSET = Eigen::Matrix<double, 3, 6>::Zero();  // [I | S(-T RA_E)]
    // The point's offset from its element's body-axes place (rows 1-3, TOFFSET NSHAPE) and the
    // centre line's rotation (rows 4-6, those of NSHAPE) from the element coordinates.
    beam::Mat6x12 NPOINT = beam::Mat6x12::Zero();
    Vec3 RB_BODY = Vec3::Zero();              // undeformed position, axes of BODY
};

// One load point's share of the distributed load on one element: the stretches of the element
// whose load function samples the point, integrated once at creation (the loads are linear in
// the samples). With the point's force f and moment m per unit length in the axes of the
// element's body and the element coordinates q (node 1, node 2; body axes), the element takes
// the frame force W f (turned to global axes), the frame moment W m + (P0 + U q) x f about the
// frame origin (body axes) and the nodal loads G (f, m) (body axes).
struct linkshare_type {
    int PAERO = 0;                                      // index into ASEC
    double W = 0.0;
    Vec3 P0 = Vec3::Zero();
    Eigen::Matrix<double, 3, 12> U = Eigen::Matrix<double, 3, 12>::Zero();
    Eigen::Matrix<double, 12, 6> G = Eigen::Matrix<double, 12, 6>::Zero();
};

// The shares of one loaded element, SHARE[FIRST .. FIRST + COUNT - 1] of the link.
struct linkelement_type {
    body::body_type* B = nullptr;
    beam::beam_element_type* E = nullptr;
    int FIRST = 0;
    int COUNT = 0;
};

// Added stiffness, damping and mass of one link for one body (absent until computed).
struct added_kcm_type {
    std::optional<MatX> KADD, CADD, MADD;
};

struct genlink_type {
    baselink_type* BASELINK = nullptr;
    int NBODY = 0;
    std::vector<body::body_type*> BODY;
    std::vector<added_kcm_type> ADDED_KCM;   // one per body once computed
    int NNODE = 0;
    std::vector<linknode_type> NODE;
    int NASEC = 0;
    std::vector<linksection_type> ASEC;
    int NPTS = 0;
    std::vector<linkpoint_type> PTS;
    int NDLF = 0;
    std::vector<std::shared_ptr<distload_function_type>> DLF;
    int NDLL = 0;
    std::vector<distload_link_type> DLL;
    std::vector<linkelement_type> LELEM;     // the elements the stretches of DLL load, in order
    std::vector<linkshare_type> SHARE;
    double LENGTH = 0.0;                     // L, the total element length
};

// Builds the link of one load model (see above). The load points must ascend in ZSEC, the
// last one positive, none negative and no two of them at the same position; the node count
// must be the main body's element count plus one. A violation stops the run with code 1.
void GENLINK_CREATE_LINK(genlink_type& link, const std::vector<seclink_type*>& SECLINKS,
                         baselink_type* baselink, const std::vector<body::body_type*>& bodies,
                         int nnode);
// The same for a model that keeps its points in one array.
void GENLINK_CREATE_LINK(genlink_type& link, std::vector<seclink_type>& SECLINKS,
                         baselink_type& baselink, const std::vector<body::body_type*>& bodies,
                         int nnode);
// Steps of the creation.
void GENLINK_INITIALISE(genlink_type& link);
void GENLINK_SORT(genlink_type& link);
void GENLINK_MERGE(genlink_type& link);
// The centre-line point (body axes, chain of NODE positions) at normalised position s.
Vec3 GENLINK_GET_STRUCTURE_POINT(const genlink_type& link, double s);

// Motion of every load point and the base frame, from the bodies' current state. Without
// `accelerations` the points' ACC and OMEGADOT are left as they were: for a load model that
// does not read them while no output sensor does either.
void GENLINK_UPDATE_INPUT(genlink_type& link, bool accelerations = true);
// FDIST/MDIST of every point into FORCE/MOMENT, and the loads of the stretches of DLL onto
// their elements through the shares (the functions DLF are not refitted).
void GENLINK_UPDATE_DISTFORCE(genlink_type& link);
// FCONC/MCONC of every point at the nearer node of its element.
void GENLINK_UPDATE_CFORCE(genlink_type& link);

// ---- Hub links ----
// The hub frame of one shaft: rotation global -> rotor axes (shaft along rotor y), its
// transpose, the hub position and the shaft's angular velocity in rotor axes.
struct hub_frame_type {
    Mat3 ROT = Mat3::Identity();
    Mat3 ROT_T = Mat3::Identity();
    Vec3 HUBPOS = Vec3::Zero();
    Vec3 HUBOMEGA = Vec3::Zero();
};
struct hublink_type {
    hub_frame_type* HLD = nullptr;  // the rotor's hub data, written by the update
    int HUBNODE = 0;                    // node of the shaft body at the hub; 0: the last node
    body::body_type* SHAFT = nullptr;   // the body that carries the hub
    int AXIS = 0;                       // column of the shaft's AMAT along the shaft (signed)
};

// Per aerodynamic rotor: one load link per blade and the hub link.
struct rotorlink_type {
    std::vector<genlink_type> BLADELINKS;
    hublink_type HUB;
};

// Checks a hub link when it is filled: a shaft body, |AXIS| in 1..3 and HUBNODE in
// 0..nodes of the shaft; anything else stops the run naming `rotor`.
void HUBLINK_CHECK(const hublink_type& hub, const std::string& rotor);
// The hub frame of the link's shaft for its current state.
hub_frame_type hublink_frame(const hublink_type& hub);
// Writes the hub frame into the rotor's hub data; `flag` is not read.
void HUBLINK_UPDATE_INPUT(hublink_type& hub, bool flag);

// ---- Added matrices by finite differences ----
// `getload` recomputes the load model's loads from what the link last handed it.
using getload_fn = void (*)();
void NUMERICAL_UPDATE_ADDED_STIFFNESS(genlink_type& link, getload_fn getload);
void NUMERICAL_UPDATE_ADDED_DAMPING(genlink_type& link, getload_fn getload);
// Added mass into the link's own record only (the bodies keep no added-mass matrix of this kind).
void NUMERICAL_UPDATE_ADDED_MASS(genlink_type& link, getload_fn getload);

}  // namespace ardvane::loadlink
