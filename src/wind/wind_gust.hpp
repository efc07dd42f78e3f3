#pragma once
// Gusts and wind ramps: the deterministic changes of the free wind in time (modules
// WINDTURB_GUST and WINDTURB_WIND_RAMP).
//
// Gusts follow the transient events of the design load cases: an extreme operating gust
// ("eog"), an extreme direction change ("edc"), an extreme coherent gust ("ecg"), both of the
// last two ("ecd") and an extreme wind shear ("ews"). Each acts on the along-wind component
// u of a point at wind-frame position p (relative to the wind centre; x along the wind, y
// lateral, z up) at the current time, or, for the direction change, on the first wind-frame
// angle.
#include <array>

#include "wind/wind_types.hpp"

namespace ardvane::wind {

// u minus 0.37 A sin(3 pi s/T) (1 - cos(2 pi s/T)) while the gust passes the point, s the
// time since it reached the point (it travels downwind with the mean speed).
void GUST_EOG(const wind_type& wind, const std::array<float, 3>& p, float& u);
// The direction change: 0 before the gust, theta (1 - cos(pi s/T))/2 during it, theta after.
double GUST_EDC(const wind_type& wind);
// u plus A (1 - cos(pi s/T))/2 during the gust and plus A after it.
void GUST_ECG(const wind_type& wind, float& u);
// u plus r A (1 - cos(2 pi s/T)) cos(beta - phi) during the gust, r and beta the point's
// distance and angle from the wind centre in the lateral-vertical plane (beta = 0 straight
// below it).
void GUST_EWS(const wind_type& wind, const std::array<float, 3>& p, float& u);

// A ramp's value at time t: before t0 the neutral value (1 for a factor, 0 for an absolute
// ramp), linear from f0 to f1 between t0 and t1, f1 from t1 on.
double GETWINDRAMPFACTOR(const wind_ramp_type& ramp, double t);
double GETWINDRAMPABSOLUTE(const wind_ramp_type& ramp, double t);

// The combined ramp factor F (product of the factor ramps) and offset A (sum of the
// absolute ramps) at time t.
void wind_ramps(const wind_type& wind, double t, double& F, double& A);

// Sets the gust code from the gust type word, once at initialisation. A gust whose duration
// is zero or less, or an "eog" gust without a positive mean speed, cannot be evaluated: it
// is reported and switched off.
void check_gust(wind_type& wind);

}  // namespace ardvane::wind
