/*
 * Writes an HDF5 file from which the moving structure can be drawn: its fixed description first,
 * then position, orientation and node displacements step by step. The work runs in a set order on
 * one shared state. INIT_VISUALIZATION sizes the buffers, picks drawing profiles and creates the
 * file; STRUCTURE_VISUALIZATION adds the groups of bodies and external systems and stores the
 * start state; visualization_output_step stores later steps; and STRUCTURE_VISUALIZATION_SAVE
 * writes the buffers into those groups. Steps stay in memory until the save, which happens once,
 * at the end of the window, at the end of the run or from a shutdown hook.
 */
#include "results/visualization.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <new>

#include "aero/aero.hpp"
#include "body/body.hpp"
#include "constraint/constraint_input.hpp"
#include "core/global_vars.hpp"
#include "core/integers.hpp"
#include "core/messages.hpp"
#include "core/output_records.hpp"
#include "core/stop.hpp"
#include "extsys/esys.hpp"
#include "hydro/hydro.hpp"
#include "platform/files.hpp"
#include "platform/memory.hpp"
#include "results/hl_hdf5.hpp"
#include "topology/timoschenko.hpp"
#include "topology/topologi_typesnvars.hpp"
#include "topology/vis_profile.hpp"

namespace ardvane::results {

namespace {

constexpr std::size_t kTextWidth = 1024;  // constraint texts
constexpr std::size_t kNameField = 256;   // body group names, the ground text
// Pi rounded to single precision and then widened, about 3.14159274. Using full double precision
// would change the cylinder diameters slightly, from about the eighth digit on.
const double kPiSingle = static_cast<double>(3.1415927f);

std::string trim_right(std::string s) {
    // For an all-blank or empty text the search returns npos, and npos + 1 wraps to 0, so the
    // whole text is erased.
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

std::string pad(std::string s, std::size_t width) {
    // resize also cuts, so a text longer than `width` loses its tail.
    s.resize(width, ' ');
    return s;
}

// A number in its shortest form that reads back to the same double.
std::string num(double x) {
    // 32 characters are enough for the shortest form of a double, which takes at most 24.
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, x);
    return std::string(buf, r.ptr);
}
std::string num(int x) { return std::to_string(x); }

// The ground under the structure: "earth", or the water's levels in a 256-character field.
std::string ground_text() {
    const auto& hydro = hydro::hydro_state().HYDRO_OBJECT;
    if (!hydro) return "earth";
    return pad("water(mean_water_level=" + num(hydro->WATER.mwl) + ", mud_level=" + num(hydro->WATER.mudlevel) + ")",
               kNameField);
}

// Texts of the two sides of a joint: ",from_mb='a',from_node=1,to_mb='b',to_node=2".
template <class R>
std::string sides(const R& r) {
    return ",from_mb='" + trim_right(r.mbdy1_name) + "',from_node=" + num(r.node1) + ",to_mb='" +
           trim_right(r.mbdy2_name) + "',to_node=" + num(r.node2);
}

std::string bearing_text(const constraint::bearing_input_type& r, const char* type) {
    const Vec3& v = r.bearing_vector;
    return std::string("type=") + type + ",name='" + trim_right(r.name) + "'" + sides(r) + ",vector='" + num(v.x()) +
           " " + num(v.y()) + " " + num(v.z()) + "'";
}

// An external system that gives visual values.
bool has_visual(const extsys::esys_type& sys) { return sys.NVIS > 0 && sys.VISUAL_PROC; }

// Step number of a time.
int step_of(double t, double deltat) { return deltat > 0.0 ? core::round_int(t / deltat) : 0; }

// The main body's group: named by its first body, without the "_1" of a divided main body.
std::string main_body_group(const body::body_type& first) {
    const std::string name = trim_right(first.NAME);
    // With three bodies, a first body named "tower_1" gives the group "tower". An undivided main
    // body keeps its name whole. The cut is always two characters and does not look at what they
    // are.
    if (first.BODY_NR_VEC.size() <= 1 || name.size() <= 2) return name;
    return name.substr(0, name.size() - 2);
}

// The name keeps its padding to 256 characters. The save opens groups by this same text, so both
// stages must build it here.
std::string body_group(const body::body_type& b) { return pad(b.NAME, kNameField); }

// Length of a main body: the elements of all its bodies.
double main_body_length(const topology::mainbody_type& mb, const std::deque<body::body_type>& bodies) {
    double L = 0.0;
    // Body numbers start at 1 while the deque starts at 0, hence nr - 1 here and wherever bodies
    // are looked up by number.
    for (int nr : mb.BODY_NR_VEC) {
        for (const auto& e : bodies[static_cast<std::size_t>(nr - 1)].ELEM) L += e.LENGTH;
    }
    return L;
}

// A blade profile from the aerodynamic sections of every blade whose load link starts at
// the first body (the last such blade counts): span position, chord and thickness / 100.
bool blade_profile(body::body_type& first, const std::vector<loadlink::rotorlink_type>& rotors) {
    const aero::AeroState& aero = aero::aero_state();
    if (!aero.ROTORS_GL) return false;
    bool found = false;
    // Rotors and blades of the load links and of the aerodynamics are paired by position, and the
    // loop ends with the shorter of the two lists.
    for (std::size_t i = 0; i < rotors.size() && i < aero.ROTORS_GL->ROTOR.size(); ++i) {
        const aero::aero_rotor_type& rotor = aero.ROTORS_GL->ROTOR[i];
        for (std::size_t bl = 0; bl < rotors[i].BLADELINKS.size() && bl < rotor.BLADE.size(); ++bl) {
            const loadlink::genlink_type& link = rotors[i].BLADELINKS[bl];
            // Bodies are compared by address, not by name, so `first` must be the element of the
            // deque itself and not a copy.
            if (link.BODY.empty() || link.BODY.front() != &first) continue;
            const std::vector<aero::aero_section_type>& sec = rotor.BLADE[bl].SEC;
            first.VISUALIZATION_PROFILE_TYPE = "blade";
            first.VISUALIZATION_PROFILE_PARAM.resize(static_cast<Eigen::Index>(sec.size()), 3);
            for (std::size_t k = 0; k < sec.size(); ++k) {
                const auto r = static_cast<Eigen::Index>(k);
                // A section without profile data keeps its row with chord and thickness 0, so the
                // row count still equals the number of sections.
                const aero::profile_table_type* p = sec[k].PROFDATA.get();
                first.VISUALIZATION_PROFILE_PARAM(r, 0) = sec[k].S;
                first.VISUALIZATION_PROFILE_PARAM(r, 1) = p ? p->CHORD : 0.0;
                first.VISUALIZATION_PROFILE_PARAM(r, 2) = p ? p->THICKNESS / 100.0 : 0.0;
            }
            found = true;
        }
    }
    return found;
}

// The drawing profile of a main body, on its first body: the profile of its input scaled to
// its length, a blade's sections, a cylinder of a heavy (tube-like) cross-section set, or none.
void choose_profile(const topology::mainbody_type& mb, std::deque<body::body_type>& bodies,
                    const std::vector<loadlink::rotorlink_type>& rotors) {
    body::body_type& first = bodies[static_cast<std::size_t>(mb.BODY_NR_VEC.front() - 1)];
    const double L = main_body_length(mb, bodies);
    if (mb.VISUALIZATION_PROFILE_INPUT) {
        const topology::visualization_profile_type& p = *mb.VISUALIZATION_PROFILE_INPUT;
        const auto rows = static_cast<Eigen::Index>(p.SEC.size());
        const Eigen::Index cols = std::clamp(p.NVALUES, 0, 4);
        // An empty input profile leaves the body without one; the blade and cylinder choices below
        // are not tried.
        if (rows == 0 || cols == 0) return;
        first.VISUALIZATION_PROFILE_TYPE = p.TYPE;
        first.VISUALIZATION_PROFILE_PARAM.resize(rows, cols);
        for (Eigen::Index i = 0; i < rows; ++i) {
            for (Eigen::Index j = 0; j < cols; ++j) {
                first.VISUALIZATION_PROFILE_PARAM(i, j) = p.SEC[static_cast<std::size_t>(i)].VALUES[static_cast<std::size_t>(j)];
            }
        }
        // Positions are relative to the last one; a last position of 0 leaves them as given.
        const double last = first.VISUALIZATION_PROFILE_PARAM(rows - 1, 0);
        // Only the position column is scaled. Positions 0, 5 and 10 on a body of length 50 become
        // 0, 25 and 50, while the other columns keep their input values.
        if (last != 0.0) first.VISUALIZATION_PROFILE_PARAM.col(0) *= L / last;
        return;
    }
    if (blade_profile(first, rotors)) return;
    const topology::timoschenko_input_type* set = mb.TIMOSCHENKO_INPUT.get();
    // Only the first row decides, and the test needs its second value to be above 1; a set that
    // fails it leaves the body without a profile.
    if (set && !set->ROW.empty() && set->ROW.front()[1] > 1.0) {
        first.VISUALIZATION_PROFILE_TYPE = "cylinder";
        first.VISUALIZATION_PROFILE_PARAM.resize(static_cast<Eigen::Index>(set->ROW.size()), 2);
        for (std::size_t i = 0; i < set->ROW.size(); ++i) {
            const topology::station_type& row = set->ROW[i];
            const double ix = row[10], iy = row[11], area = row[15];
            // The diameter comes from the two inertias and the area. For ix = 3, iy = 4 and area =
            // 10 the root of the squares is 5, and 2 x sqrt(10 / 10 + 5 / pi) gives about 3.22. An
            // area of 0 or less gives 0 and avoids the division.
            const double d = area > 0.0
                                 ? 2.0 * std::sqrt(2.0 * std::sqrt(ix * ix + iy * iy) / area + area * 0.5 / kPiSingle)
                                 : 0.0;
            // The station position is taken as a fraction of the length: 0.5 on a main body 60
            // long gives 30.
            first.VISUALIZATION_PROFILE_PARAM(static_cast<Eigen::Index>(i), 0) = L * row[0];
            first.VISUALIZATION_PROFILE_PARAM(static_cast<Eigen::Index>(i), 1) = d;
        }
    }
}

// Step buffers of S rows for every body; a window too long for the machine stops the run.
void allocate_steps(VisualizationState& st, const std::deque<body::body_type>& bodies) {
    std::uint64_t values = 0;
    // One step of a body needs 3 position values, 4 orientation values and 3 per element. A body
    // of 10 elements over 1000 steps takes 37000 floats. The sum is kept in 64 bits and must
    // follow the buffer shapes allocated below.
    for (const auto& b : bodies) values += static_cast<std::uint64_t>(st.S) * (7u + 3u * static_cast<unsigned>(b.NELEM));
    for (const auto& sys : extsys::esys_state().ESYSS) {
        // External system values are stored as doubles, so each counts as two floats in the total.
        if (has_visual(sys)) values += 2u * static_cast<std::uint64_t>(st.S) * static_cast<unsigned>(sys.NVIS);
    }
    const std::uint64_t memory = platform::physical_memory_bytes();
    const auto too_long = [&] {
        return StopRun{1, core::cat("*** ERROR *** Visualization file ", st.request.filename, ": ", st.S,
                                    " steps of the structure do not fit in memory")};
    };
    // The test comes before any allocation, because a system may grant more memory than it has and
    // fail only when the zeros are written. A reported memory of 0 skips it.
    if (memory > 0 && values > memory / sizeof(float)) throw too_long();
    try {
        st.steps.assign(bodies.size(), vis_body_steps{});
        for (std::size_t k = 0; k < bodies.size(); ++k) {
            st.steps[k].POSITION = Eigen::MatrixXf::Zero(st.S, 3);
            st.steps[k].EULER_PARAM = Eigen::MatrixXf::Zero(st.S, 4);
            st.steps[k].DISPLACEMENT = Eigen::MatrixXf::Zero(st.S, 3 * bodies[k].NELEM);
        }
        auto& systems = extsys::esys_state().ESYSS;
        // There is one entry per system, visual or not, so both lists share an index. A system
        // without visual values keeps an empty matrix, and the save skips it.
        st.WRKVISARR.assign(systems.size(), Eigen::MatrixXd());
        for (std::size_t k = 0; k < systems.size(); ++k) {
            if (!has_visual(systems[k])) continue;
            // The work vector is only ever enlarged here; one that is already long enough keeps
            // its contents.
            if (systems[k].WRKVIS.size() < systems[k].NVIS) systems[k].WRKVIS = Eigen::VectorXd::Zero(systems[k].NVIS);
            // Here a step is a column, while in the body buffers a step is a row. The save must
            // therefore cut this matrix by columns.
            st.WRKVISARR[k] = Eigen::MatrixXd::Zero(systems[k].NVIS, st.S);
        }
    } catch (const std::bad_alloc&) {
        throw too_long();
    }
}

void write_constraints(hid_t file) {
    const topology::TopologyState& top = topology::topology_state();
    // The group is made even when there are no constraints, and a kind without any gets no
    // dataset.
    const hid_t group = H5_CREATE_GROUP(file, "constraints");
    if (top.STRUCTURE_INPUT && top.STRUCTURE_INPUT->CONSTRAINT) {
        for (const char* kind : {"fix0", "fix1", "fix2", "bearing1", "bearing2", "bearing3"}) {
            const std::vector<std::string> texts = visualization_constraint_texts(*top.STRUCTURE_INPUT->CONSTRAINT, kind);
            if (!texts.empty()) H5_WRITE_STR_DS(group, kind, texts, kTextWidth);
        }
    }
    H5_CLOSE_GROUP(group);
}

// The description of one body: its frame at the start, its nodes and element axes.
void write_body(hid_t group, const body::body_type& b) {
    H5_WRITE_INT_ATT(group, "id", b.NUMBER);
    H5_WRITE_DOUBLE_1D_DS(group, "initial_position", b.R());
    H5_WRITE_DOUBLE_1D_DS(group, "initial_orientation", b.EULER);
    H5_WRITE_STR_ATT(group, "constraint", pad(b.CONSTRAINT_DESCRIPTION, kTextWidth));
    const auto ne = static_cast<Eigen::Index>(b.ELEM.size());
    // A chain of ne elements has ne + 1 nodes, so a body without elements still gets one row.
    Eigen::MatrixXd nodes(ne + 1, 3);
    Eigen::MatrixXd tes(ne, 9);
    for (Eigen::Index k = 0; k < ne; ++k) {
        const beam::beam_element_type& e = b.ELEM[static_cast<std::size_t>(k)];
        nodes.row(k) = e.POS1.transpose();
        // The three axis vectors of an element lie one after the other in its row: columns 0 to 2,
        // 3 to 5 and 6 to 8.
        for (int axis = 0; axis < 3; ++axis) tes.block(k, 3 * axis, 1, 3) = e.AXES.col(axis).transpose();
    }
    // Each element supplies its start node, and the end of the last one is its start plus its
    // chord. With two elements, rows 0 and 1 are start nodes and row 2 is that end. A body without
    // elements gets a node at the origin.
    if (ne > 0) nodes.row(ne) = (b.ELEM.back().POS1 + b.ELEM.back().CHORD).transpose();
    else nodes.row(0).setZero();
    H5_WRITE_DOUBLE_DS(group, "node_positions", nodes);
    H5_WRITE_DOUBLE_DS(group, "Tes", tes);
}

// Calls `visit(main-body group name, first body, body)` for every body of every main body,
// walking the bodies in number order by the first body of each main body.
template <class F>
void for_each_main_body(std::deque<body::body_type>& bodies, F&& visit) {
    for (body::body_type& first : bodies) {
        // INIT_VISUALIZATION copies the number list onto the first body of each main body; a body
        // with an empty list is passed over here and reached through its first body.
        if (first.BODY_NR_VEC.empty()) continue;
        // The visitor is called once per main body with the group name and the first body, and
        // loops over BODY_NR_VEC itself.
        visit(main_body_group(first), first);
    }
}

// Calls the system's visual procedure: mode 1 the values of the current state, mode 2 the
// header.
void call_visual(extsys::esys_type& sys, int mode, double* values) {
    // The procedure takes the mode by address, so it gets a local copy with a fixed 32-bit width.
    std::int32_t m = mode;
    sys.VISUAL_PROC(&sys.INSTANCE, &m, values);
}

void write_extsys(hid_t file) {
    const hid_t group = H5_CREATE_GROUP(file, "extsys");
    for (extsys::esys_type& sys : extsys::esys_state().ESYSS) {
        if (!has_visual(sys)) continue;
        const hid_t g = H5_CREATE_GROUP(group, pad(sys.NAME, kNameField));
        H5_WRITE_STR_ATT(g, "dll_name", trim_right(sys.DLL_NAME));
        H5_WRITE_STR_ATT(g, "proc_name_visual", trim_right(sys.VISUAL_NAME));
        // At least one element is allocated so that the procedure receives a usable address even
        // when the header is empty. The dataset below is still written with the declared length,
        // which may be 0.
        Eigen::VectorXd header = Eigen::VectorXd::Zero(std::max(sys.NVIS_HEADER, 1));
        call_visual(sys, 2, header.data());
        H5_WRITE_DOUBLE_1D_DS(g, "header", header.head(std::max(sys.NVIS_HEADER, 0)));
        // This writes through WRKVIS, which allocate_steps has made at least NVIS long.
        call_visual(sys, 1, sys.WRKVIS.data());
        H5_WRITE_DOUBLE_1D_DS(g, "initial_data", sys.WRKVIS.head(sys.NVIS));
        H5_CLOSE_GROUP(g);
    }
    H5_CLOSE_GROUP(group);
}

void register_closer() {
    // After a fatal stop the steps stored so far still reach the file.
    core::at_shutdown([] {
        // The state is looked up when the hook runs, not captured here. A hook left from an
        // earlier setup thus sees the current state, and does nothing once that is saved or has
        // been reset.
        VisualizationState& st = visualization_state();
        if (st.initialised && !st.saved && st.bodies) STRUCTURE_VISUALIZATION_SAVE(*st.bodies, st.request.filename);
    });
}

}  // namespace

VisualizationState& visualization_state() {
    static VisualizationState state;
    return state;
}

void reset_visualization_state() { visualization_state() = VisualizationState{}; }

std::vector<std::string> visualization_constraint_texts(const constraint::constraint_input_type& ci,
                                                        const std::string& kind) {
    // An unknown kind returns an empty list.
    std::vector<std::string> texts;
    if (kind == "fix0") {
        for (const auto& r : ci.CTR_FIX0_INPUT)
            texts.push_back("type=Fix0,to_mb='" + trim_right(r.name) + "',disable_at=" + num(r.disable_at));
    } else if (kind == "fix1") {
        for (const auto& r : ci.CTR_FIX1_INPUT) texts.push_back("type=Fix1" + sides(r) + ",disable_at=" + num(r.disable_at));
    } else if (kind == "fix2") {
        // These texts carry no names or nodes, so there is one identical text per constraint and
        // only their number tells anything.
        for (std::size_t k = 0; k < ci.CTR_FIX2_INPUT.size(); ++k) texts.emplace_back("type=Fix2");
    } else if (kind == "bearing1" || kind == "bearing2") {
        const bool first = kind == "bearing1";
        for (const auto& r : first ? ci.CTR_BEA1_INPUT : ci.CTR_BEA2_INPUT)
            texts.push_back(bearing_text(r, first ? "Bearing1" : "Bearing2") + ",disable_at=" + num(r.disable_at));
    } else if (kind == "bearing3") {
        // This kind ends with its omega value, where the other two bearing kinds end with
        // disable_at.
        for (const auto& r : ci.CTR_BEA3_INPUT) texts.push_back(bearing_text(r, "Bearing3") + ",omega=" + num(r.omegas));
    }
    // Equal lengths let the texts be written with the one fixed width that write_constraints
    // passes on.
    for (std::string& t : texts) t = pad(std::move(t), kTextWidth);
    return texts;
}

void INIT_VISUALIZATION(std::deque<body::body_type>& bodies, const std::vector<loadlink::rotorlink_type>& rotors,
                        const visualization_request& request) {
    VisualizationState& st = visualization_state();
    // A new setup drops the buffers, counters and flags of an earlier one, including `saved`,
    // which would otherwise block the new save.
    st = VisualizationState{};
    st.request = request;
    // Only the address is kept, so the deque must stay alive until the save, which the shutdown
    // hook may run late.
    st.bodies = &bodies;
    st.deltat = core::global_vars().GLOBAL_DELTAT;
    st.has_output = !core::output_lists().OUTPUT.empty();
    // The buffer length is the window in steps plus 2, and at least 1. A start of 10 s, an end of
    // 20 s and a deltat of 0.1 give 102 rows.
    if (st.has_output && st.deltat > 0.0) {
        // Counted in double, so that a window of more steps than an int holds is clamped, not wrapped.
        st.S = std::max(core::round_int((std::min(request.time_stop, request.stop) - request.start) / st.deltat + 2.0), 1);
    }
    // The start rounds up: 0.25 s at a deltat of 0.1 gives step 3. The small margin keeps a
    // quotient such as 100.0000003 at step 100 and not 101.
    st.n_start = st.deltat > 0.0 ? core::round_int(std::ceil(request.start / st.deltat - 1e-6)) : 0;
    st.n_stop = step_of(request.stop, st.deltat);
    // Done before the file is created, so a window that does not fit in memory stops the run
    // without touching an existing file.
    allocate_steps(st, bodies);

    const topology::TopologyState& top = topology::topology_state();
    if (top.STRUCTURE_INPUT) {
        for (const topology::mainbody_type& mb : top.STRUCTURE_INPUT->MAIN_BODY) {
            if (mb.BODY_NR_VEC.empty()) continue;
            choose_profile(mb, bodies, rotors);
            // The grouping of bodies into main bodies relies on this copy: without it
            // for_each_main_body finds no group to write and main_body_group does not shorten
            // names.
            bodies[static_cast<std::size_t>(mb.BODY_NR_VEC.front() - 1)].BODY_NR_VEC = mb.BODY_NR_VEC;
        }
    }

    platform::CREATE_DIRS(trim_right(request.filename));
    const hid_t file = H5_CREATE_FILE(trim_right(request.filename));
    // A failed creation is remembered and does not stop the run; later stages then skip the file.
    st.failed = file < 0;
    if (!st.failed) write_constraints(file);
    H5_CLOSE_FILE(file);
    st.initialised = true;
    register_closer();
}

void STRUCTURE_VISUALIZATION(std::deque<body::body_type>& bodies, const std::string& filename) {
    VisualizationState& st = visualization_state();
    if (!st.failed) {
        const std::string name = trim_right(filename);
        const hid_t file = H5_OPEN_FILE(name);
        if (file < 0) {
            core::file_write_failed(name);
            // Setting this also keeps the save from trying to fill groups that were never made.
            st.failed = true;
        } else {
            // Without an output block the requested start is not used and the file states 0.
            H5_WRITE_DOUBLE_ATT(file, "time_start", st.has_output ? st.request.start : 0.0);
            H5_WRITE_DOUBLE_ATT(file, "time_step", st.deltat);
            H5_WRITE_DOUBLE_ATT(file, "time_stop", st.request.stop);
            H5_WRITE_STR_ATT(file, "ground", ground_text());
            const hid_t structure = H5_CREATE_GROUP(file, "structure");
            for_each_main_body(bodies, [&](const std::string& group_name, body::body_type& first) {
                const hid_t mbg = H5_CREATE_GROUP(structure, group_name);
                H5_WRITE_INT_ATT(mbg, "nbodies", static_cast<int>(first.BODY_NR_VEC.size()));
                for (int nr : first.BODY_NR_VEC) {
                    const body::body_type& b = bodies[static_cast<std::size_t>(nr - 1)];
                    const hid_t bg = H5_CREATE_GROUP(mbg, body_group(b));
                    write_body(bg, b);
                    H5_CLOSE_GROUP(bg);
                }
                const std::string profile = trim_right(first.VISUALIZATION_PROFILE_TYPE);
                // A body for which no profile was chosen gets neither the type attribute nor the
                // parameter dataset.
                if (!profile.empty()) {
                    H5_WRITE_STR_ATT(mbg, "profile_type", profile);
                    H5_WRITE_DOUBLE_DS(mbg, "profile_param", first.VISUALIZATION_PROFILE_PARAM);
                }
                H5_CLOSE_GROUP(mbg);
            });
            H5_CLOSE_GROUP(structure);
            write_extsys(file);
        }
        H5_CLOSE_FILE(file);
    }
    // The start state is stored as a step even when the file could not be written, subject to the
    // same window test as later steps.
    STRUCTURE_VISUALIZATION_WRITE(bodies);
}

void STRUCTURE_VISUALIZATION_WRITE(std::deque<body::body_type>& bodies) {
    VisualizationState& st = visualization_state();
    // Counts calls, including those whose step is dropped below; vis_column counts the steps
    // stored.
    st.vis_call_count = st.vis_call_count + 1;
    // The steps follow the window of the first output block: from the step before its first
    // row (its start state) to its last row.
    st.vis_active = true;
    const auto& outputs = core::output_lists().OUTPUT;
    if (st.has_output && !outputs.empty() && outputs.front().window_fixed) {
        const core::output_type& first = outputs.front();
        const int n = step_of(core::global_vars().GLOBAL_TIME, st.deltat);
        // With ISTART 101, NSTEP 10 and ISTOP 200, steps 91 to 200 are kept. Until the first
        // block's window is fixed, each call counts as active.
        st.vis_active = n >= first.ISTART - std::max(first.NSTEP, 1) && n <= first.ISTOP;
    }
    // Steps beyond the buffers are dropped.
    if (!st.vis_active || st.vis_column >= st.S || st.steps.size() != bodies.size()) return;
    const auto c = static_cast<Eigen::Index>(st.vis_column);
    // `c` keeps the row of this step, while vis_column becomes the number of filled rows, which
    // the save uses to cut the buffers.
    st.vis_column = st.vis_column + 1;
    auto& systems = extsys::esys_state().ESYSS;
    for (std::size_t k = 0; k < systems.size() && k < st.WRKVISARR.size(); ++k) {
        // A system whose number of values no longer matches the buffer is skipped, as the column
        // assignment needs equal lengths.
        if (!has_visual(systems[k]) || st.WRKVISARR[k].rows() != systems[k].NVIS) continue;
        // The values are fetched anew for this step; WRKVIS holds only the latest call and is
        // copied into the buffer column next.
        call_visual(systems[k], 1, systems[k].WRKVIS.data());
        st.WRKVISARR[k].col(c) = systems[k].WRKVIS.head(systems[k].NVIS);
    }
    for (std::size_t k = 0; k < bodies.size(); ++k) {
        const body::body_type& b = bodies[k];
        vis_body_steps& s = st.steps[k];
        s.POSITION.row(c) = b.R().transpose().cast<float>();
        s.EULER_PARAM.row(c) = b.EULER.transpose().cast<float>();
        // Each node has six values in QALL, of which the first three are kept. Node 2 reads
        // entries 6 to 8 into columns 0 to 2, and node 3 reads 12 to 14 into columns 3 to 5. Node
        // 1 is left out, which is why the buffer has 3 columns per element.
        for (int node = 2; node <= b.NELEM + 1; ++node) {
            s.DISPLACEMENT.block<1, 3>(c, 3 * (node - 2)) = b.QALL.segment<3>(6 * node - 6).transpose().cast<float>();
        }
    }
}

void STRUCTURE_VISUALIZATION_SAVE(std::deque<body::body_type>& bodies, const std::string& filename) {
    VisualizationState& st = visualization_state();
    if (st.saved) return;
    // Set before the file is touched, so a stop during the save does not make the shutdown hook
    // start it again. A failed save is not repeated either.
    st.saved = true;
    if (!st.failed && st.steps.size() == bodies.size()) {
        const std::string name = trim_right(filename);
        const hid_t file = H5_OPEN_FILE(name);
        if (file < 0) {
            core::file_write_failed(name);
        } else {
            const hid_t structure = H5_OPEN_GROUP(file, "structure");
            // Only the filled rows are written. After an early stop with 30 of 102 steps stored,
            // the datasets have 30 rows and no trailing zeros.
            const auto rows = static_cast<Eigen::Index>(st.vis_column);
            for_each_main_body(bodies, [&](const std::string& group_name, body::body_type& first) {
                for (int nr : first.BODY_NR_VEC) {
                    const auto k = static_cast<std::size_t>(nr - 1);
                    // The path repeats the names under which STRUCTURE_VISUALIZATION created the
                    // groups, so that stage must have run on the same bodies.
                    const hid_t bg = H5_OPEN_GROUP(structure, group_name + "/" + body_group(bodies[k]));
                    const vis_body_steps& s = st.steps[k];
                    H5_WRITE_REAL_DS(bg, "position", s.POSITION.topRows(rows));
                    H5_WRITE_REAL_DS(bg, "orientation", s.EULER_PARAM.topRows(rows));
                    H5_WRITE_REAL_DS(bg, "displacement", s.DISPLACEMENT.topRows(rows));
                    H5_CLOSE_GROUP(bg);
                }
            });
            H5_CLOSE_GROUP(structure);
            const hid_t group = H5_OPEN_GROUP(file, "extsys");
            auto& systems = extsys::esys_state().ESYSS;
            for (std::size_t k = 0; k < systems.size() && k < st.WRKVISARR.size(); ++k) {
                // Systems without visual values have an empty matrix here and no group in the file
                // to open.
                if (st.WRKVISARR[k].size() == 0) continue;
                const hid_t g = H5_OPEN_GROUP(group, pad(systems[k].NAME, kNameField));
                H5_WRITE_DOUBLE_DS(g, "data", st.WRKVISARR[k].leftCols(rows));
                H5_CLOSE_GROUP(g);
            }
            H5_CLOSE_GROUP(group);
        }
        H5_CLOSE_FILE(file);
    }
    // clear alone would keep the allocated storage, so shrink_to_fit asks for its release. With
    // the list empty, a later write call finds its size unequal to the number of bodies and stores
    // nothing.
    st.steps.clear();
    st.steps.shrink_to_fit();
    st.WRKVISARR.clear();
    st.WRKVISARR.shrink_to_fit();
}

void visualization_output_step(bool ending) {
    VisualizationState& st = visualization_state();
    // Calls before the setup or after the save do nothing, so the caller may go on calling at each
    // step.
    if (!st.initialised || st.saved || !st.bodies) return;
    const int n = step_of(core::global_vars().GLOBAL_TIME, st.deltat);
    // The last step of the window is stored before the save on the next line, which would
    // otherwise miss it. `ending` forces the save when the run ends before n_stop.
    if (n >= st.n_start && n <= st.n_stop) STRUCTURE_VISUALIZATION_WRITE(*st.bodies);
    if (n >= st.n_stop || ending) STRUCTURE_VISUALIZATION_SAVE(*st.bodies, st.request.filename);
}

}  // namespace ardvane::results
