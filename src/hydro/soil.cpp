#include "hydro/soil.hpp"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <memory>
#include <numeric>
#include <utility>

#include "core/integers.hpp"
#include "core/messages.hpp"
#include "core/rotations.hpp"
#include "core/stop.hpp"
#include "hydro/hydro.hpp"
#include "hydro/sections.hpp"
#include "platform/files.hpp"
#include "platform/list_reader.hpp"
#include "topology/input_util.hpp"
#include "topology/mainbody.hpp"

namespace ardvane::hydro {

namespace {

using platform::list_reader;
using platform::list_status;

// Secant over the first micro-deflection of a table: the small-deflection stiffness.
constexpr double kStiffnessStep = 1.0e-6;

soil_component decode_component(const std::string& word) {
    if (word == "lateral") return soil_component::lateral;
    if (word == "axial") return soil_component::axial;
    if (word == "rotation_z") return soil_component::rotation_z;
    return soil_component::unknown;
}

// The messages of a failed read of a soil data file, from `first` (1 the open, 2 the read,
// 3 the missing set) on; the run stops with the last one.
[[noreturn]] void soil_file_fault(int first, const std::string& file, int set) {
    if (first <= 1) core::msg("Error opening file: ", file, " - ERROR");
    if (first <= 2) core::msg("Error in reading of file: ", file, " - ERROR");
    throw StopRun{1, core::cat("End of file before soil set ", set, " was found - ERROR")};
}

// A read inside a set that failed: the file ends, or an item is not a number.
[[noreturn]] void soil_set_fault(const list_reader& r, list_status s, const std::string& file, int set,
                                 const char* what) {
    core::msg("Error in reading of file: ", file, " - ERROR");
    if (s == list_status::end_of_file)
        throw StopRun{1, core::cat("*** ERROR *** Soil data file ", file, " ends inside set ", set,
                                   " while reading ", what)};
    throw StopRun{1, core::cat("*** ERROR *** Soil data file ", file, ", set ", set, ": \"", r.item(),
                               "\" in line ", r.line_number(), " is not a number (", what, ")")};
}

// The next line of the file without a DOS line end; false at the end of the file.
bool next_line(list_reader& r, std::string& line) {
    if (!r.read_line(line)) return false;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
}

// Reads the rest of one `soil_element` sub-block after a command it cannot use, so that the
// sub-block's `end` does not close the `soil` block.
void give_up(core::masterfile_type*& mf) { core::skip_block(mf, "soil_element"); }

void report_element(bool body, bool file, bool sections, bool set) {
    if (body && file && sections && set)
        core::message("Soil element commands read with succes");
    else
        core::message("*** ERROR *** Not all needed soil element commands present - ERROR");
}

void place_element_sections(soil_element_type& e) {
    // Only the uniform distribution places sections; an element without them carries no load.
    // An unknown main body stops the run either way.
    if (e.INPUT.distribution != "uniform" || e.nsec < 2) {
        topology::GET_MAIN_BODY_INPUT_BY_NAME(e.mbdy_name);
        return;
    }
    place_sections(e.mbdy_name, uniform_positions(e.nsec), e.SECLINKS);
    e.SEC.assign(e.SECLINKS.size(), soil_section_type{});
}

void fix_reference_state(soil_element_type& e) {
    const auto& sets = e.INPUT.FI;
    for (std::size_t i = 0; i < e.SEC.size(); ++i) {
        soil_section_type& sec = e.SEC[i];
        const loadlink::seclink_type& p = e.SECLINKS[i];
        sec.pos_ref = p.POS;
        sec.frame_ref = p.TSEC;
        const double z0 = sec.pos_ref.z();
        sec.FI_K0.resize(sets.size());
        for (std::size_t j = 0; j < sets.size(); ++j)
            sec.FI_K0[j] = (INTERPOL_TABLE(z0, kStiffnessStep, sets[j]) - INTERPOL_TABLE(z0, 0.0, sets[j])) /
                           kStiffnessStep;
    }
    for (const soil_set_type& set : sets)
        if (set.code == soil_component::unknown)
            core::msg("*** ERROR *** Not known soil spring component - ", set.component, " - ERROR");
}

void element_loads(soil_element_type& e) {
    const double c = e.INPUT.damping_k_factor;
    const std::size_t nsec = e.SEC.size();
    for (std::size_t i = 0; i < nsec; ++i) {
        e.SECLINKS[i].FDIST.setZero();
        e.SECLINKS[i].MDIST.setZero();
    }
    const auto& sets = e.INPUT.FI;
    for (std::size_t j = 0; j < sets.size(); ++j) {
        const soil_set_type& set = sets[j];
        for (std::size_t i = 0; i < nsec; ++i) {
            const soil_section_type& sec = e.SEC[i];
            loadlink::seclink_type& p = e.SECLINKS[i];
            const double z0 = sec.pos_ref.z();
            const double damping = c * sec.FI_K0[j];
            switch (set.code) {
                case soil_component::lateral: {
                    const Vec3 d = p.TSEC_T * (p.POS - sec.pos_ref);
                    const Vec3 u = p.TSEC_T * p.VEL;
                    // The table at the length of the lateral deflection, pointing back along
                    // it (along axis 1 while there is none).
                    const double r = std::sqrt(d.x() * d.x() + d.y() * d.y());
                    const double P = INTERPOL_TABLE(z0, r, set);
                    const double cos_t = r > 0.0 ? d.x() / r : 1.0;
                    const double sin_t = r > 0.0 ? d.y() / r : 0.0;
                    p.FDIST.x() += -P * cos_t - damping * u.x();
                    p.FDIST.y() += -P * sin_t - damping * u.y();
                    break;
                }
                case soil_component::axial: {
                    const double d3 = p.TSEC.col(2).dot(p.POS - sec.pos_ref);
                    const double u3 = p.TSEC.col(2).dot(p.VEL);
                    p.FDIST.z() += -INTERPOL_TABLE(z0, d3, set) - damping * u3;
                    break;
                }
                case soil_component::rotation_z: {
                    // Rotation from the reference section frame to the current one, in
                    // reference section axes; its rotation vector's component along axis 3.
                    Vec4 e4 = core::AMAT2EULER(sec.frame_ref.transpose() * p.TSEC);
                    const Vec4 eaa = core::EP2EAA(e4);
                    const double phi = eaa(3) * eaa(2);
                    const double w3 = p.TSEC.col(2).dot(p.OMEGA);
                    p.MDIST.z() += -INTERPOL_TABLE(z0, phi, set) - damping * w3;
                    break;
                }
                case soil_component::unknown:
                    break;  // reported once, when the reference state was fixed
            }
        }
    }
}

}  // namespace

// ---- Input -------------------------------------------------------------------------------

void SOIL_INPUT(core::masterfile_type*& mf) {
    auto& model = hydro_state().SOIL_OBJECT;
    if (!model) model = std::make_unique<soil_type>();
    std::string line;
    core::words_type w;
    int reset = 0;
    for (;;) {
        core::read_command(mf, line, w, reset, "soil");
        const std::string& key = w.word[1];
        if (key.empty()) continue;
        if (key == "end") {
            core::message("Soil commands read with succes");
            return;
        }
        if (key == "begin" && w.word[2] == "soil_element") {
            SOILELEMENT_INPUT(mf, SOILELEMENT_ADD(*model));
            continue;
        }
        topology::command_line_error(*mf);
        // An unknown sub-block is passed over whole: its `end` must not close this block.
        if (key == "begin" && !w.word[2].empty()) core::skip_block(mf, w.word[2]);
    }
}

soil_element_type& SOILELEMENT_ADD(soil_type& soil) { return soil.ELM.emplace_back(); }

void SOILELEMENT_INPUT(core::masterfile_type*& mf, soil_element_type& elem) {
    bool have_body = false, have_file = false, have_sections = false, have_set = false;
    std::string line;
    core::words_type w;
    int reset = 0;
    soil_input_type& in = elem.INPUT;
    for (;;) {
        core::read_command(mf, line, w, reset, "soil_element");
        const std::string& key = w.word[1];
        if (key.empty()) continue;
        if (key == "end") break;
        double value = 0.0;
        int status = 0;
        if (key == "body_name" || key == "mbdy_name") {
            elem.mbdy_name = w.word[2];
            have_body = true;
        } else if (key == "datafile") {
            in.datafile = w.word[2];
            have_file = true;
        } else if (key == "set") {
            core::GET_PARAMETERS(w, 2, 1, &value, status);
            if (status != 0) {
                give_up(mf);
                break;
            }
            in.set_number = core::trunc_int(value);
            if (!have_file) {
                core::msg("*** ERROR *** Error in soil element input, filename not specified before set, line ",
                          mf->line_number);
                give_up(mf);
                break;
            }
            in.FI.emplace_back();
            READ_SOIL_DATA(in);
            have_set = true;
        } else if (key == "soilsections") {
            in.distribution = w.word[2];
            if (in.distribution != "uniform") {
                give_up(mf);
                break;
            }
            core::GET_PARAMETERS(w, 3, 1, &value, status);
            if (status != 0) {
                give_up(mf);
                break;
            }
            core::check_input_count(value, sizeof(soil_section_type) + sizeof(loadlink::seclink_type),
                                    "soilsections uniform");
            elem.nsec = core::round_int(value);
            if (elem.nsec < 2) {
                core::message("*** ERROR *** Number of soil sections less than 2 - ERROR");
                core::message("*** ERROR *** Number of soil sections is set to 2 - continuing");
                elem.nsec = 2;
            }
            have_sections = true;
        } else if (key == "damping_k_factor") {
            core::GET_PARAMETERS(w, 2, 1, &value, status);
            if (status != 0) {
                give_up(mf);
                break;
            }
            in.damping_k_factor = value;
        } else {
            topology::command_line_error(*mf);
        }
    }
    report_element(have_body, have_file, have_sections, have_set);
}

void READ_SOIL_DATA(soil_input_type& input) {
    soil_set_type& set = input.FI.back();
    const std::string& file = input.datafile;
    const int number = input.set_number;
    if (!platform::FILE_EXISTS(file)) {
        core::msg("*** ERROR ***  opening soil data file ", file, " - ERROR");
        return;
    }
    std::ifstream stream(platform::resolve_path(file));
    if (!stream) soil_file_fault(1, file, number);
    core::msg("Succes opening ", file);
    list_reader r(stream);

    // Header and component lines.
    const std::string header = core::cat("#", number);
    std::string line;
    core::words_type w;
    do {
        if (!next_line(r, line)) soil_file_fault(stream.bad() ? 2 : 3, file, number);
        core::GETWORDS2(line, w);
    } while (w.word[1] != header);
    if (!next_line(r, line)) {
        if (stream.bad()) soil_file_fault(2, file, number);
        soil_set_fault(r, list_status::end_of_file, file, number, "its component");
    }
    core::GETWORDS2(line, w);
    set.component = w.word[1];
    set.code = decode_component(set.component);

    // Sizes, deflections and rows. The arrays grow with what is read, so that a size beyond
    // the file's contents ends in an end-of-file report, not in a huge allocation.
    int nz = 0, ndefl = 0;
    if (const list_status s = r.read(nz, ndefl); s != list_status::ok)
        soil_set_fault(r, s, file, number, "the numbers of rows and deflections");
    // A negative count is no table at all: the file is damaged.
    for (const auto& [count, name] : {std::pair{nz, "rows nz"}, std::pair{ndefl, "deflections ndefl"}})
        if (count < 0)
            throw StopRun{1, core::cat("*** ERROR *** Soil data file ", file, ", set ", number, ": the number of ", name,
                                       "=", count, " in line ", r.line_number(), " is negative")};
    if (nz < 2) core::msg("*** ERROR *** In soil data file number of rows too low: nz=", nz);
    if (ndefl < 2) core::msg("*** ERROR *** In soil data file number of deflections too low: ndefl=", ndefl);
    r.start_read();
    for (int j = 0; j < ndefl; ++j) {
        double v = 0.0;
        if (const list_status s = r.get(v); s != list_status::ok)
            soil_set_fault(r, s, file, number, "the deflections");
        set.DEFLS.push_back(v);
    }
    for (std::size_t j = 1; j < set.DEFLS.size(); ++j)
        if (!(set.DEFLS[j] > set.DEFLS[j - 1]))
            throw StopRun{1, core::cat("*** ERROR *** In soil data file deflections not ascending: ", file,
                                       ", set ", number)};
    std::vector<double> depth;
    std::vector<double> loads;  // row by row
    for (int i = 0; i < nz; ++i) {
        double v = 0.0;
        r.start_read();
        list_status s = r.get(v);
        depth.push_back(v);
        for (int j = 0; j < ndefl && s == list_status::ok; ++j) {
            s = r.get(v);
            loads.push_back(v * 1000.0);
            if (s == list_status::ok && !std::isfinite(loads.back()))
                throw StopRun{1, core::cat("*** ERROR *** Soil data file ", file, ", set ", number, ": the load \"",
                                           r.item(), "\" in line ", r.line_number(),
                                           " is beyond the range of a number in N (kN x 1000)")};
        }
        if (s != list_status::ok) soil_set_fault(r, s, file, number, "a row of depth and loads");
    }

    // Rows in ascending depth; rows of equal depth keep their order.
    std::vector<int> order(depth.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return depth[a] < depth[b]; });
    const int rows = static_cast<int>(depth.size());
    set.ZLIST.resize(depth.size());
    set.F.resize(rows, ndefl > 0 ? ndefl : 0);
    for (int i = 0; i < rows; ++i) {
        set.ZLIST[i] = depth[order[i]];
        for (int j = 0; j < set.F.cols(); ++j) set.F(i, j) = loads[order[i] * set.F.cols() + j];
    }
}

double INTERPOL_TABLE(double z, double y, const soil_set_type& set) {
    const auto& zl = set.ZLIST;
    const auto& yl = set.DEFLS;
    const std::ptrdiff_t nz = std::ssize(zl), ny = std::ssize(yl);
    if (nz < 2 || ny < 2) return 0.0;
    const double sign = y < 0.0 ? -1.0 : 1.0;
    const double a = std::abs(y);
    if (z > zl.back() || z < zl.front()) return 0.0;
    // The interval that ends at the first row at or below z (the first interval at its top).
    std::ptrdiff_t i = std::lower_bound(zl.begin(), zl.end(), z) - zl.begin();
    if (i > 0) --i;
    // Likewise in deflection; beyond the last column, the last interval extrapolates.
    std::ptrdiff_t j = a > yl.back() ? ny - 2 : std::lower_bound(yl.begin(), yl.end(), a) - yl.begin();
    if (a <= yl.back() && j > 0) --j;
    const double z1 = zl[i], z2 = zl[i + 1], y1 = yl[j], y2 = yl[j + 1];
    // Two rows at one depth (a layer boundary) can open the table: the deeper row holds there.
    const double wz = z2 > z1 ? (z - z1) / (z2 - z1) : 1.0;
    const double wy = (a - y1) / (y2 - y1);
    const auto& F = set.F;
    return sign * ((1.0 - wz) * (1.0 - wy) * F(i, j) + wz * (1.0 - wy) * F(i + 1, j) +
                   wz * wy * F(i + 1, j + 1) + (1.0 - wz) * wy * F(i, j + 1));
}

// ---- Sections and loads ------------------------------------------------------------------

void SOIL_PREINIT() {
    if (auto& model = hydro_state().SOIL_OBJECT)
        for (auto& e : model->ELM) place_element_sections(e);
}

void SOIL_POSTINIT() {
    if (auto& model = hydro_state().SOIL_OBJECT)
        for (auto& e : model->ELM) fix_reference_state(e);
}

void GET_SOILLOAD() {
    if (auto& model = hydro_state().SOIL_OBJECT)
        for (auto& e : model->ELM) element_loads(e);
}

}  // namespace ardvane::hydro
