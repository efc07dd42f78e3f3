#pragma once
// Hydrodynamic added mass of the Morison elements in the body mass matrices. Once, at
// post-initialisation, each element's load link is walked from point to point; over the
// submerged part of every stretch between two points the transverse added mass per unit length
// rho Ca (Aref + Ain), in the section plane, is integrated by a 4-point Gauss rule, and the
// concentrated axial added mass of the sections that carry one acts along the body's z axis.
// The result goes into the constant blocks MHYDCRR, MHYDCRQ, MHYDCQR and MHYDCQQ (body
// components; frame translation, frame rotation, elastic coordinates) of the body the stretch
// lies in; the body turns them with its frame at every update. The blocks come from the
// initial configuration and are never recomputed.
#include "core/types.hpp"
#include "hydro/morison.hpp"
#include "hydro/water.hpp"
#include "loadlink/genlink.hpp"

namespace ardvane::hydro {

// Adds the added mass of `elem`, linked by `link`, to the blocks of its bodies; a body is
// given its blocks (BODY_ALLOCATE_MHYD) only when a submerged stretch lies in it. A link whose
// stretch ends in another body or element than it began in stops the run.
void HYDROLOAD_ADDEDMASS_INIT(loadlink::genlink_type& link, hydro_element_type& elem, water_type& water);

// C = R diag(m(0), m(1), 0) R^T: a section-plane mass turned into the axes R maps to.
void HYDROLOAD_ADDEDMASS_GETCMS(Mat3& C, const Eigen::Vector2d& m, const Mat3& R);

}  // namespace ardvane::hydro
