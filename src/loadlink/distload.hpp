#pragma once
// Distributed loads along beam elements: load functions fitted through the loads per unit
// length at a load model's points, and element stretches that integrate them into the body's
// generalised loads.
//
// A function is a polynomial in the curve coordinate ζ (length units along the main body),
// one per pair of consecutive load points: component i at ζ is Σ_k C(i,k) ζ^(k-1). The
// default function is linear (two samples). A link covers one stretch [ZE_START, ZE_END] of
// one element (distances from the element's node 1); the element coordinate z maps to the
// function coordinate as ζ = ZSCALE z + ZSHIFT. Loads are force (1-3) and moment (4-6) per
// unit length in global axes.
//
// DISTLOAD_UPDATE adds to the body's QEXTALL (frame force in global axes, frame moment about
// the frame origin in body axes, nodal loads through the element's QEXT1/QEXT2 views) and to
// the element's load vector ELOAD (its distributed-load nodal loads in body axes). It never
// clears: the residual pass does.
#include <memory>
#include <vector>

#include "beam/mbe_timoshenko.hpp"
#include "core/types.hpp"

namespace ardvane::body { struct body_type; }

namespace ardvane::loadlink {

struct distload_function_type {
    int FTYPE = 1;         // 1: polynomial in the coordinate (the only kind)
    int NDIM = 6;          // force x, y, z, moment x, y, z
    int NSAMPLE = 2;       // sample points = polynomial terms
    int DEGREE = 1;        // sizes the quadrature of the links
    VecX FZ;               // monomials at the last coordinate given to DISTLOADFUNCTION_CALCFZ
    MatX C;                // NDIM x NSAMPLE coefficients
    VecX ZA;               // sample coordinates
    MatX FCM;              // inverse of the collocation matrix of ZA
    bool FCM_READY = false;
};

struct distload_link_type {
    body::body_type* B = nullptr;                  // body that owns the element
    beam::beam_element_type* E = nullptr;          // the loaded element
    std::shared_ptr<distload_function_type> F;     // the load along this stretch
    double ZSCALE = 1.0;
    double ZSHIFT = 0.0;
    double ZE_START = 0.0;
    double ZE_END = 0.0;
    int NGAUSS = 0;
    VecX ZE;                                       // Gauss points, element coordinate
    VecX ZL;                                       // Gauss points, function coordinate
    VecX WI;                                       // Gauss-Legendre weights on [-1, 1]
    MatX FZI;                                      // NSAMPLE x NGAUSS monomials
    std::vector<beam::Mat6x12> NZI;                // shape matrix (element axes) per Gauss point
    // Per function term k: the stretch's quadrature of its shape matrices weighted by the
    // monomial, sum_i WI(i) FZI(k, i) NZI[i]^T: the consistent nodal loads of a load function
    // are sum_k NFZ[k] (its term-k coefficients in element axes), without a pass over the
    // Gauss points.
    std::vector<Eigen::Matrix<double, 12, 6>> NFZ;
    // The same quadrature for the moment about the frame origin: per term k the weight sum
    // WFZ(k) = sum_i WI(i) FZI(k, i), the deflection shape NUFZ[k] = sum_i WI(i) FZI(k, i)
    // (rows 1-3 of NZI[i]) and the place along the element ZFZ(k) = sum_i WI(i) FZI(k, i) ZE(i).
    VecX WFZ;
    std::vector<Eigen::Matrix<double, 3, 12>> NUFZ;
    VecX ZFZ;
};

// Sizes FZ, C, ZA and FCM from the counts of the record; FZ := 1, C := 0.
void DISTLOADFUNCTION_CREATE(distload_function_type& f);
// FZ := (1, z, z^2, ...) for FTYPE 1; other kinds: nothing.
void DISTLOADFUNCTION_CALCFZ(distload_function_type& f, double z);
// y := C x, x the monomials at some coordinate (z itself is not used).
void DISTLOADFUNCTION_GET(const distload_function_type& f, double z,
                          const Eigen::Ref<const VecX>& x, Eigen::Ref<VecX> y);
// Fits the function through the samples: column j of pcm (NDIM x NSAMPLE) holds the loads at
// ZA(j). The first call inverts the collocation matrix; a singular one (equal sample
// coordinates) stops the run.
void DISTLOADFUNCTION_UPDATE(distload_function_type& f, const Eigen::Ref<const MatX>& pcm);

// Gauss points, monomials and shape matrices of the stretch and their quadratures per
// function term, once, after B, E, F, ZSCALE, ZSHIFT, ZE_START and ZE_END are set and F is
// created. Overwrites FZ of F.
void DISTLOADLINK_INITIALISE(distload_link_type& l);
// Adds the stretch's load to the body and the element (see above). F must have been fitted
// in the same pass. A record without body or element, or not initialised, adds nothing.
void DISTLOAD_UPDATE(distload_link_type& l);

}  // namespace ardvane::loadlink
