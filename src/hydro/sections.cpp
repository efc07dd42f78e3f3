/*
 * Turns relative curve positions into load sections on a main body's centre line, and finds the
 * table rows that bracket a distance along it.
 */
#include "hydro/sections.hpp"

#include "core/messages.hpp"
#include "core/stop.hpp"
#include "topology/c2def.hpp"
#include "topology/mainbody.hpp"

namespace ardvane::hydro {

std::vector<double> uniform_positions(int n) {
    std::vector<double> s(static_cast<std::size_t>(n));
    // Dividing by n - 1 puts a section on both ends: n = 5 gives 0, 0.25, 0.5, 0.75, 1.
    for (int k = 0; k < n; ++k) s[static_cast<std::size_t>(k)] = static_cast<double>(k) / (n - 1);
    return s;
}

void place_sections(const std::string& mbdy_name, std::span<const double> s,
                    std::vector<loadlink::seclink_type>& secs) {
    const auto& line_ptr = topology::GET_MAIN_BODY_INPUT_BY_NAME(mbdy_name).C2DEF_INPUT;
    if (!line_ptr)
        throw StopRun{1, core::cat("*** ERROR *** Main body ", mbdy_name,
                                   " has no centre line to place load sections on")};
    topology::c2def_input_type& line = *line_ptr;
    secs.assign(s.size(), loadlink::seclink_type{});
    for (std::size_t k = 0; k < s.size(); ++k) {
        loadlink::seclink_type& sec = secs[k];
        topology::GET_BODY_POSNORIENTATION(line, s[k], sec.R0, sec.TSEC0);
        sec.TSEC0_T = sec.TSEC0.transpose();
        // Chords add up here, so on a curved centre line ZSEC falls short of the arc length.
        sec.ZSEC = k == 0 ? 0.0 : secs[k - 1].ZSEC + (sec.R0 - secs[k - 1].R0).norm();
    }
}

std::size_t upper_row(std::span<const double> zs, double z) {
    // A z equal to an inner row moves on to the next interval: with rows 0, 10, 20, z = 10 gives
    // 2, as does 25, while -5 gives 1.
    std::size_t k = 1;
    while (k + 1 < zs.size() && !(zs[k] > z)) ++k;
    return k;
}

}  // namespace ardvane::hydro
