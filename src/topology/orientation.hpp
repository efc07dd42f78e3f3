#pragma once
// The orientation tree: `base` entries place the first body of a main body in global
// coordinates, `relative` entries join a node of one main body rigidly to a node of
// another. Read from the `orientation` sub-blocks of `new_vrc_structure`; the division into
// bodies appends one automatic relative entry per pair of consecutive bodies; the
// placement walks the tree during initialisation.
#include <string>
#include <vector>

#include "core/tokenizer.hpp"
#include "core/types.hpp"

namespace ardvane::topology {

struct ori_base_input_type {
    std::string MBDY_NAME;                        // main body whose first body is placed
    Vec3 INIPOS = Vec3::Zero();                   // global position of its node 1
    Vec3 INI_ROTVEC_D1 = Vec3::Zero();            // initial angular velocity [rad/s], global axes
    Vec4 EULER_PAR = Vec4(1.0, 0.0, 0.0, 0.0);    // rotation of the body frame
};

struct ori_rel_input_type {
    std::string MBDY1_NAME;                       // main body placed earlier
    std::string MBDY2_NAME;                       // main body this entry places
    int MBDY1_NODE = 0;                           // node on main body 1, from 1
    int MBDY2_NODE = 0;                           // node on main body 2, from 1
    Vec3 RELPOS = Vec3::Zero();                   // joint offset from node 1, body-1 frame
    Vec4 EULER_PAR = Vec4(1.0, 0.0, 0.0, 0.0);    // rotation of body 2 relative to body 1
    Vec3 INI_ROTVEC_D1 = Vec3::Zero();            // angular velocity of 2 relative to 1, body-2 frame
    bool USED = false;                            // a body has been placed from this entry
};

struct orientation_input_type {
    int NBASE = 0;
    std::vector<ori_base_input_type> ORI_BASE_INPUT;
    int NREL = 0;
    std::vector<ori_rel_input_type> ORI_REL_INPUT;  // input entries, then the automatic ones
};

// Reads one `orientation` sub-block into the record (entries accumulate over blocks).
void ORIENTATION_INPUT(core::masterfile_type*& mf, orientation_input_type& ori);
void ORIENTATION_BASE_INPUT(core::masterfile_type*& mf, ori_base_input_type& entry);
void ORIENTATION_RELATIVE_INPUT(core::masterfile_type*& mf, ori_rel_input_type& entry);

// Append one new entry; the callers raise the counts.
void INC_ORI_BASE(std::vector<ori_base_input_type>& entries);
void INC_ORI_REL(std::vector<ori_rel_input_type>& entries);

}  // namespace ardvane::topology
