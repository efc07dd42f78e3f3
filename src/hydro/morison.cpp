#include "hydro/morison.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "constraint/structure.hpp"
#include "core/global_vars.hpp"
#include "core/integers.hpp"
#include "core/messages.hpp"
#include "core/output_records.hpp"
#include "core/rotations.hpp"
#include "core/stop.hpp"
#include "hydro/sections.hpp"
#include "topology/mainbody.hpp"

namespace ardvane::hydro {

namespace {

constexpr double kPi = std::numbers::pi;
// Storage of one load section: its own record and its link point.
constexpr std::size_t kSectionBytes = sizeof(hydro_section_type) + sizeof(loadlink::seclink_type);

// ---- Input ---------------------------------------------------------------------------------

// Reads one flag: true when the number, truncated, is 1. A bad number is reported and the flag kept.
void read_flag(const core::words_type& w, const core::masterfile_type& mf, bool& flag) {
    double v = 0.0;
    int status = 0;
    core::GET_PARAMETERS(w, 2, 1, &v, status);
    if (status != 0)
        core::error_in_command_line(mf);
    else
        flag = core::trunc_int(v) == 1;
}

// Appends a `sec` row of `w` (missing values zero) after the checks of the table; false when
// the reader must give up.
template <std::size_t N>
bool add_row(const core::words_type& w, const core::masterfile_type& mf, int nsec,
             std::vector<std::array<double, N>>& rows) {
    std::array<double, N> row{};
    int status = 0;
    core::GET_PARAMETERS(w, 2, std::min(static_cast<int>(N), w.word_count - 1), row.data(), status);
    if (status != 0) return false;
    if (static_cast<int>(rows.size()) >= nsec) {
        core::message("*** ERROR *** More input sections rows than specified in nsec");
        return false;
    }
    if (rows.empty() && row[0] < -1e-6) {
        core::message("*** ERROR *** Z in hydroload vexa element section 1 <0.0 - Error");
        return false;
    }
    if (!rows.empty() && !(row[0] > rows.back()[0])) {
        core::message("*** ERROR **** Z in hydroload vexa element section data not continously increasing - Error");
        core::error_in_command_line(mf);
    }
    rows.push_back(row);
    return true;
}

// ---- Set-up --------------------------------------------------------------------------------

// Positions of the rows along the main body.
template <std::size_t N>
std::vector<double> row_positions(const std::vector<std::array<double, N>>& rows) {
    std::vector<double> zs(rows.size());
    std::transform(rows.begin(), rows.end(), zs.begin(), [](const auto& r) { return r[0]; });
    return zs;
}

// The table's values at z: the one row of a one-row table, otherwise interpolated (and
// extrapolated) between the bracketing rows.
template <std::size_t N>
std::array<double, N> row_at(const std::vector<std::array<double, N>>& rows, const std::vector<double>& zs,
                             double z) {
    if (rows.size() == 1) return rows[0];
    const std::size_t k = upper_row(zs, z);
    const auto& a = rows[k - 1];
    const auto& b = rows[k];
    std::array<double, N> r;
    for (std::size_t i = 0; i < N; ++i) r[i] = core::INTPOL(z, a[0], b[0], a[i], b[i]);
    return r;
}

void set_circular(hydro_section_type& s, const std::array<double, 12>& r) {
    s.ca = Vec2::Constant(r[1]);
    s.cd = Vec2::Constant(r[2]);
    s.afk = Vec2::Constant(r[3]);
    s.aref = r[4];
    s.d = r[5];
    s.taper = r[6];
    s.a_in = r[10];
    s.ct = r[11];
    s.r_out = 0.5 * s.d;
    s.a_out = kPi * s.r_out * s.r_out;
    s.da_out = 2.0 * kPi * s.r_out * s.taper;
    s.r_in = std::sqrt(s.a_in / kPi);
    s.da_in = 2.0 * kPi * s.r_in * s.taper;
    s.i_out = Vec2::Constant(0.25 * kPi * std::pow(s.r_out, 4));
    s.i_in = Vec2::Constant(0.25 * kPi * std::pow(s.r_in, 4));
}

void set_general(hydro_section_type& s, const std::array<double, 15>& r) {
    s.a_out = r[1];
    s.i_out = Vec2(s.a_out * r[2] * r[2], s.a_out * r[3] * r[3]);  // radii of gyration
    s.ca = Vec2(r[4], r[5]);
    s.cd = Vec2(r[6], r[7]);
    s.afk = Vec2(r[8], r[9]);
    s.aref = r[10];
    s.d = r[11];
}

// Properties of every section from the table; the axial coefficients of each row that has
// any go to the section nearest to it (the first of two equally near) only.
template <std::size_t N, class Set>
void set_properties(hydro_element_type& elem, const std::vector<std::array<double, N>>& rows, std::size_t axial,
                    Set set) {
    const std::vector<double> zs = row_positions(rows);
    for (std::size_t j = 0; j < elem.SEC.size(); ++j) {
        const double z = elem.SECLINKS[j].ZSEC;
        std::array<double, N> r = row_at(rows, zs, z);
        // An inner area extrapolated below zero would make the inner radius, and every load, NaN.
        if constexpr (N == 12)
            if (r[10] < 0.0) {
                core::msg("*** ERROR *** In hydro element of ", elem.mbdy_name, " the inner area is negative at z = ",
                          z, "; it is set to zero");
                r[10] = 0.0;
            }
        set(elem.SEC[j], r);
    }
    for (const auto& row : rows) {
        if (row[axial] == 0.0 && row[axial + 1] == 0.0 && row[axial + 2] == 0.0) continue;
        std::size_t nearest = 0;
        for (std::size_t j = 1; j < elem.SECLINKS.size(); ++j)
            if (std::abs(elem.SECLINKS[j].ZSEC - row[0]) < std::abs(elem.SECLINKS[nearest].ZSEC - row[0])) nearest = j;
        hydro_section_type& s = elem.SEC[nearest];
        s.cdax = row[axial];
        s.caax = row[axial + 1];
        s.clax = row[axial + 2];
    }
}

// Sorted points, each kept when it exceeds the last kept one by more than 1e-9.
void keep_distinct(std::vector<double>& p) {
    std::sort(p.begin(), p.end());
    std::vector<double> kept;
    for (double x : p)
        if (kept.empty() || x - kept.back() > 1e-9) kept.push_back(x);
    p.swap(kept);
}

// Accumulated element lengths of the main body's bodies: the distance of each element's first
// node from the main body's first node, and of the last element's end.
std::vector<double> node_distances(const std::string& mbdy_name) {
    const topology::mainbody_type& mb = topology::GET_MAIN_BODY_INPUT_BY_NAME(mbdy_name);
    auto& bodies = core::structure_state().structure.BODY;
    std::vector<double> dist{0.0};
    for (int nr : mb.BODY_NR_VEC) {
        if (nr < 1 || nr > static_cast<int>(bodies.size()))
            throw StopRun{1, core::cat("*** ERROR *** Main body ", mbdy_name, " refers to body ", nr, " of ",
                                       bodies.size())};
        for (const auto& el : bodies[static_cast<std::size_t>(nr - 1)].ELEM) dist.push_back(dist.back() + el.LENGTH);
    }
    return dist;
}

// ---- Loads ---------------------------------------------------------------------------------

// Loads of section k (0-based) from its link state, into the section and its link record.
void section_loads(hydro_element_type& elem, std::size_t k, const water_type& water, bool first) {
    hydro_section_type& s = elem.SEC[k];
    loadlink::seclink_type& link = elem.SECLINKS[k];
    const std::size_t count = elem.SEC.size();
    const Vec3& pos = link.POS;

    // Dry: above the instantaneous surface (z points down) or below the sea bed.
    const double surface = GET_WATER_SURFACE(pos, water);
    if (!(surface < pos.z() && pos.z() <= water.mudlevel - 1e-6)) {
        for (Vec3* v : {&s.fm, &s.fd, &s.fb, &s.mb, &s.fpres, &s.fend, &s.mend, &s.fendp, &s.fax}) v->setZero();
        link.FDIST.setZero();
        link.MDIST.setZero();
        link.FCONC.setZero();
        link.MCONC.setZero();
        return;
    }
    if (elem.update_kinematics || first) GET_WATER_VEL_ACC(pos, water, s.wvel, s.wacc, s.wpres);

    const double rho = water.rho, rg = rho * water.gravity;
    const Vec3 a = link.TSEC_T * s.wacc;
    const Vec3 u = link.TSEC_T * (s.wvel - link.VEL);
    const double omega = link.OMEGA.z();  // about global z, not the section's axis
    const double d2 = s.d * s.d;

    s.fm = Vec3(rho * (s.afk.x() + s.ca.x() * s.aref) * a.x(), rho * (s.afk.y() + s.ca.y() * s.aref) * a.y(), 0.0);
    // Quadratic drag in the section plane, and the cross flow of a section turning about the vertical.
    const double cross = 0.25 * kPi * rho * d2 * omega;
    s.fd = Vec3(0.5 * rho * s.cd.x() * s.d * std::abs(u.x()) * u.x() - cross * u.y(),
                0.5 * rho * s.cd.y() * s.d * std::abs(u.y()) * u.y() + cross * u.x(), 0.0);
    // The moment of the turning section always opposes its rotation.
    const double m_s = -kPi / 16.0 * rho * s.ct * d2 * d2 * omega * std::abs(omega);
    s.fpres = Vec3(0.0, 0.0, s.da_out * s.wpres);

    const bool is_first = k == 0, is_last = !is_first && k + 1 == count;
    const double end_area = s.a_out - s.a_in;
    const double end_sign = is_first ? 1.0 : is_last ? -1.0 : 0.0;
    s.fendp = Vec3(0.0, 0.0, end_sign * end_area * s.wpres);

    if (elem.buoyancy) {
        const double S31 = link.TSEC(2, 0), S32 = link.TSEC(2, 1);
        const double p = rg * (pos.z() - water.mwl);  // hydrostatic pressure below the mean water level
        const double cubes = kPi * (std::pow(s.r_out, 3) - std::pow(s.r_in, 3)) * s.taper * rg;
        s.fb = Vec3(-S31 * end_area * rg, -S32 * end_area * rg, (s.da_out - s.da_in) * p);
        s.mb = Vec3(S32 * cubes, -S31 * cubes, 0.0);
        if (is_first || is_last) {
            s.fend = Vec3(0.0, 0.0, end_sign * end_area * p);
            s.mend = end_sign * Vec3(S32 * (s.i_out.x() - s.i_in.x()) * rg, -S31 * (s.i_out.y() - s.i_in.y()) * rg, 0.0);
        } else {
            // A step in the areas of a section without taper.
            const hydro_section_type& next = elem.SEC[k + 1];
            const double d_out = next.a_out - s.a_out, d_in = next.a_in - s.a_in;
            const bool step = std::abs(s.taper) <= 1e-6 && (std::abs(d_out) > 1e-6 || std::abs(d_in) > 1e-6);
            s.fend = Vec3(0.0, 0.0, step ? p * (d_out - d_in) : 0.0);
            s.mend.setZero();
        }
    } else {
        for (Vec3* v : {&s.fb, &s.mb, &s.fend, &s.mend}) v->setZero();
    }

    double f = 0.0;
    if (s.cdax != 0.0 || s.clax != 0.0) f = 0.5 * rho * s.a_out * (s.cdax * std::abs(u.z()) + s.clax) * u.z();
    if (s.caax != 0.0) f += 0.5 * rho * s.caax * kPi / 6.0 * d2 * s.d * a.z();
    s.fax = Vec3(0.0, 0.0, f);

    link.FDIST = s.fm + s.fd + s.fb + s.fpres;
    link.MDIST = s.mb + Vec3(0.0, 0.0, m_s);
    link.FCONC = s.fend + s.fendp + s.fax;
    link.MCONC = s.mend;
}

}  // namespace

// ---- Input ---------------------------------------------------------------------------------

hydro_element_type& HYDROELEMENT_ADD(std::deque<hydro_element_type>& elements) { return elements.emplace_back(); }

void HYDROELEMENT_INPUT(core::masterfile_type*& mf, hydro_element_type& elem) {
    hydro_element_input_type& in = elem.INPUT;
    std::string line;
    core::words_type w;
    int reset = 0;
    bool body_given = false, sections_given = false;
    // A line the reader cannot use ends its reading: the rest of the sub-block is passed over
    // so that its `end` does not close the hydro block, and the element keeps what was read.
    const auto give_up = [&] { core::skip_block(mf, "hydro_element"); };
    for (;;) {
        core::read_command(mf, line, w, reset, "hydro_element");
        const std::string& key = w.word[1];
        int status = 0;
        double v = 0.0;
        if (key.empty()) continue;
        if (key == "body_name" || key == "mbdy_name") {
            elem.mbdy_name = w.word[2];
            core::msg("Reading data of hydro element connected to mbdy : ", elem.mbdy_name);
            body_given = true;
        } else if (key == "hydrosections") {
            const std::string& method = w.word[2];
            if (method != "uniform" && method != "auto") {
                core::msg("*** ERROR *** hydrosections method ", method,
                          " is unknown (uniform or auto); the element gets no sections. Line number: ",
                          mf->line_number, " Masterfile name: ", mf->filename);
                return give_up();
            }
            core::GET_PARAMETERS(w, 3, 1, &v, status);
            if (status != 0) return give_up();
            // Either method places at least N sections.
            core::check_input_count(v, kSectionBytes, "hydrosections " + method);
            in.method = method;
            in.N = core::round_int(v);
            // Uniform sections lie at the main body's start and end and between them.
            if (method == "uniform" && in.N < 2) {
                core::message("*** ERROR *** Number of hydro sections less than 2 - set to 2");
                in.N = 2;
            } else if (method == "auto" && in.N < 0) {
                core::message("*** ERROR *** Number of hydro section divisions less than 0 - set to 0");
                in.N = 0;
            }
            sections_given = true;
        } else if (key == "sec_type") {
            core::GET_PARAMETERS(w, 2, 1, &v, status);
            if (status != 0) return give_up();
            // The table has the type in force at `nsec`; a later sec_type would not apply to it.
            if (in.nsec)
                core::error_in_command_line(*mf);
            else
                in.sec_type = core::round_int(v);
        } else if (key == "nsec") {
            core::GET_PARAMETERS(w, 2, 1, &v, status);
            if (status != 0) return give_up();
            in.nsec = core::round_int(v);
            in.table_type = in.sec_type;
            in.SEC.clear();
            in.SEC_GEN.clear();
        } else if (key == "sec") {
            if (!in.nsec) {
                core::message("*** ERROR *** Error in hydroload vexa element data command - ndata not specifyed before data");
                return give_up();
            }
            const bool ok = in.table_type == 1 ? add_row(w, *mf, *in.nsec, in.SEC) : add_row(w, *mf, *in.nsec, in.SEC_GEN);
            if (!ok) return give_up();
        } else if (key == "buoyancy") {
            read_flag(w, *mf, elem.buoyancy);
        } else if (key == "update_states") {
            read_flag(w, *mf, elem.update_states);
        } else if (key == "update_kinematics") {
            read_flag(w, *mf, elem.update_kinematics);
        } else if (key == "end") {
            const std::size_t rows = in.SEC.size() + in.SEC_GEN.size();
            if (body_given && sections_given && in.nsec && rows > 0)
                core::message("Hydroload element commands read with succes");
            else
                core::message("*** ERROR *** Not all needed hydroload element commands present - error");
            if (in.nsec && rows > 0 && static_cast<int>(rows) < *in.nsec)
                core::msg("*** WARNING *** Hydroload element on ", elem.mbdy_name, ": nsec ", *in.nsec, " but ",
                          rows, " sec rows given; the rows given make the table");
            return;
        } else {
            core::error_in_command_line(*mf);
        }
    }
}

// ---- Set-up --------------------------------------------------------------------------------

std::vector<double> auto_positions(const hydro_element_input_type& in, const std::vector<double>& node_distances) {
    std::vector<double> p;
    const std::vector<double> zs = in.table_type == 1 ? row_positions(in.SEC) : row_positions(in.SEC_GEN);
    if (!zs.empty() && zs.back() > 0.0)
        for (double z : zs) p.push_back(z / zs.back());
    if (node_distances.size() > 1 && node_distances.back() > 0.0)
        for (double d : node_distances) p.push_back(d / node_distances.back());
    keep_distinct(p);
    if (p.empty()) return p;
    const int parts = in.N + 1;
    // Many table rows and nodes, each interval split many times, can make a count beyond memory.
    core::check_input_count(static_cast<double>(p.size() - 1) * parts + 1, kSectionBytes,
                            "load sections of hydrosections auto");
    std::vector<double> split;
    for (std::size_t i = 0; i + 1 < p.size(); ++i)
        for (int j = 0; j < parts; ++j) split.push_back(p[i] + j * (p[i + 1] - p[i]) / parts);
    split.push_back(p.back());
    keep_distinct(split);
    return split;
}

void HYDROELEMENT_INIT(hydro_element_type& elem) {
    const hydro_element_input_type& in = elem.INPUT;
    const bool circular = in.table_type == 1;
    if ((circular ? in.SEC.size() : in.SEC_GEN.size()) == 0)
        throw StopRun{1, core::cat("*** ERROR *** Hydro element on main body ", elem.mbdy_name,
                                   " has no section table rows (nsec and sec lines)")};
    std::vector<double> s;
    if (in.method == "uniform")
        s = uniform_positions(in.N);
    else if (in.method == "auto")
        s = auto_positions(in, node_distances(elem.mbdy_name));
    if (s.size() < 2)
        throw StopRun{1, core::cat("*** ERROR *** Hydro element on main body ", elem.mbdy_name,
                                   " has no load sections (hydrosections uniform or auto)")};
    place_sections(elem.mbdy_name, s, elem.SECLINKS);
    elem.SEC.assign(elem.SECLINKS.size(), hydro_section_type{});
    if (circular)
        set_properties(elem, in.SEC, 7, set_circular);
    else
        set_properties(elem, in.SEC_GEN, 12, set_general);
}

// ---- Loads ---------------------------------------------------------------------------------

void HYDROELEMENT_GETLOAD(hydro_element_type& elem, const water_type& water, bool first) {
    WATER_SETNEWTIME(water, core::global_vars().GLOBAL_TIME);
    for (std::size_t k = 0; k < elem.SEC.size(); ++k) section_loads(elem, k, water, first);
}

}  // namespace ardvane::hydro
