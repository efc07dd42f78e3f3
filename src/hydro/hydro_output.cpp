/*
 * Turns each sensor line into an entry of the shared hydro state, settles that entry once, and
 * then refreshes its channel values at each evaluation. The first output record of a group stores
 * the entry's position in ISTATE, which is how evaluation finds it again. Settling caches pointers
 * into an element's sections, so the sections must be placed before the first evaluation and not
 * be reassigned afterwards. Load sensors report what the last load pass stored, while water
 * sensors query the water model directly.
 */
#include "hydro/hydro_output.hpp"

#include <span>
#include <string>
#include <string_view>

#include "core/integers.hpp"
#include "core/messages.hpp"
#include "core/output_driver.hpp"
#include "core/rotations.hpp"
#include "hydro/hydro.hpp"
#include "platform/fortran_format.hpp"

namespace ardvane::hydro {

namespace {

// Numbering starts at 1 because a record whose KIND is 0 is skipped during evaluation.
enum hydro_sensor_kind : int {
    WATER_SURFACE = 1,
    WATER_VEL_ACC,
    FM,
    FD,
};

struct kind_entry {
    std::string_view word;
    hydro_sensor_kind kind;
    int numbers;
    int channels;
};
// The last two columns are how many numbers the line carries and how many channels it produces;
// water_vel_acc reads 3 numbers and fills 6 channels.
constexpr kind_entry kinds[] = {
    {"water_surface", WATER_SURFACE, 2, 1},
    {"water_vel_acc", WATER_VEL_ACC, 3, 6},
    {"fm", FM, 3, 3},
    {"fd", FD, 3, 3},
};

std::string F72(double v) { return platform::format_F(v, 7, 2); }

void empty_channel(core::channel_type& ch, const char* unit = "") {
    ch.DESCRIPTION = "empty";
    ch.NAME = "empty";
    ch.UNIT = unit;
    ch.VALUE = 0.0;
}

void water_surface_texts(hydro_sensor_line& line) {
    line.ch[0] = core::channel_type{
        "Water surface gl. coo, at gl. coo, x,y=" + F72(line.params[0]) + "," + F72(line.params[1]), "Water surf.",
        "m", 0.0};
}

void water_vel_acc_texts(hydro_sensor_line& line) {
    static constexpr std::string_view dirs[] = {"x", "y", "z"};
    const std::string where =
        F72(line.params[0]) + "," + F72(line.params[1]) + "," + F72(line.params[2]);
    // Channels 0 to 2 are velocity and 3 to 5 acceleration, so k = 4 is the y acceleration.
    // evaluate stores its values in the same order.
    for (int k = 0; k < 6; ++k) {
        core::channel_type& ch = line.ch[k];
        const bool vel = k < 3;
        const std::string_view dir = dirs[k % 3];
        ch.DESCRIPTION = core::cat(vel ? "Water vel., " : "Water acc., ", dir, "-dir, at gl. coo, x,y,z=", where);
        ch.NAME = core::cat(vel ? "W_vel_" : "W_acc_", dir);
        ch.UNIT = vel ? "m/s" : "m/s^2";
    }
}

// Expects code 1 or 2: anything other than 1 is labelled as section coordinates, so settle filters
// the code first.
void load_texts(hydro_sensor_line& line, const std::string& mbdy_name) {
    static constexpr std::string_view comps[] = {"Fx", "Fy", "Fz"};
    const bool fm = line.kind == FM;
    const bool global = line.code == 1;
    for (int k = 0; k < 3; ++k) {
        core::channel_type& ch = line.ch[k];
        ch.DESCRIPTION = core::cat(fm ? "Hydro Fm force/m " : "Hydro Fd force/m ", mbdy_name, " ", comps[k],
                                   global ? ", gl.coo, at radius " : ", l.sec coo, at radius ", F72(line.params[1]));
        ch.NAME = core::cat(fm ? "Hydro Fm " : "Hydro Fd ", global ? "gl.coo.," : "sec.coo.,", comps[k]);
        ch.UNIT = "kN/m";
    }
}

// Settles the line against the model: its section (fm, fd) and its channel texts. Without a
// model, with an element number out of range or an element without sections the channels stay
// "empty" with value 0.
void settle(hydro_sensor_line& line, const hydro_type* model) {
    // Set before any check, so a line that cannot be settled is not tried again and keeps its
    // empty channels.
    line.ready = true;
    for (core::channel_type& ch : line.ch) empty_channel(ch);
    if (!model) return;
    switch (line.kind) {
    case WATER_SURFACE:
        water_surface_texts(line);
        return;
    case WATER_VEL_ACC:
        water_vel_acc_texts(line);
        return;
    case FM:
    case FD: {
        // Numbers arrive as doubles and are truncated, so 2.9 selects element 2.
        const int e = core::trunc_int(line.params[0]);
        line.code = core::trunc_int(line.params[2]);
        if (e < 1 || e > static_cast<int>(model->ELM.size())) return;
        const hydro_element_type& elem = model->ELM[static_cast<std::size_t>(e - 1)];
        const int s = GETNEARESTSECNUMBER_HY(elem, line.params[1]);
        if (s < 1 || s > static_cast<int>(elem.SEC.size())) return;
        // SEC and SECLINKS run in parallel, so one index serves both. The pointers stay valid only
        // while neither vector is resized.
        line.sec = &elem.SEC[static_cast<std::size_t>(s - 1)];
        line.seclink = &elem.SECLINKS[static_cast<std::size_t>(s - 1)];
        // With another code the section stays set, which lets evaluate reach its error message;
        // only the unit is filled in here.
        if (line.code == 1 || line.code == 2)
            load_texts(line, elem.mbdy_name);
        else
            for (int k = 0; k < 3; ++k) line.ch[k].UNIT = "kN/m";
        return;
    }
    }
}

// The values of the line's channels at the current state.
void evaluate(hydro_sensor_line& line, const hydro_type* model) {
    if (!model) return;
    switch (line.kind) {
    case WATER_SURFACE:
        line.ch[0].VALUE = GET_WATER_SURFACE(Vec3(line.params[0], line.params[1], 0.0), model->WATER);
        return;
    case WATER_VEL_ACC: {
        Vec3 v, a;
        double pressure = 0.0;
        GET_WATER_VEL_ACC(Vec3(line.params[0], line.params[1], line.params[2]), model->WATER, v, a, pressure);
        for (int k = 0; k < 3; ++k) {
            line.ch[k].VALUE = v[k];
            line.ch[k + 3].VALUE = a[k];
        }
        return;
    }
    case FM:
    case FD: {
        // No section was found when settling, so the values remain 0.
        if (!line.sec) return;
        if (line.code != 1 && line.code != 2) {
            const char* text = line.kind == FM ? "*** ERROR *** Error in coordinates system, output hydro Fm"
                                               : "*** ERROR *** Error in coordinates system, output hydro Fd";
            // Repeated for each of the three channels at every evaluation; the values are left
            // untouched.
            for (int k = 0; k < 3; ++k) core::message(text);
            return;
        }
        const Vec3 f = (line.kind == FM ? line.sec->fm : line.sec->fd) / 1000.0;  // N/m -> kN/m
        // Stored loads are in section axes; TSEC turns them into global ones. A drag of 2500 N/m
        // is reported as 2.5 before any rotation.
        const Vec3 v = line.code == 1 ? Vec3(line.seclink->TSEC * f) : f;
        for (int k = 0; k < 3; ++k) line.ch[k].VALUE = v[k];
        return;
    }
    }
}

}  // namespace

int GETNEARESTSECNUMBER_HY(const hydro_element_type& elem, double radius) {
    const int n = static_cast<int>(elem.SECLINKS.size());
    if (n == 0) return 0;
    const auto z = [&](int j) { return elem.SECLINKS[static_cast<std::size_t>(j - 1)].ZSEC; };
    // Besides picking the last section, this guarantees that the search below stops at or before
    // section n.
    if (radius >= z(n)) return n;
    int j = 1;
    while (z(j) < radius) ++j;
    if (j == 1) return 1;
    // With sections at 0, 10 and 20, radius 14 gives j = 3 and interpolates to 2.4, hence section
    // 2; radius 15 gives 2.5 and section 3.
    return core::round_int(core::INTPOL(radius, z(j - 1), z(j), j - 1, j));
}

void HYDRO_OUTPUT(const core::words_type& words, core::masterfile_type& mf, core::output_type& output) {
    const kind_entry* kind = nullptr;
    for (const kind_entry& k : kinds)
        if (k.word == words.word[2]) kind = &k;
    // An unknown word is passed on as invalid with no numbers and one channel. The code after the
    // zero check dereferences kind, so it relies on 0 coming back in that case.
    const int b = core::read_sensor_group(words, mf, output, kind != nullptr, kind ? kind->numbers : 0,
                                          kind ? kind->channels : 1, core::error_in_command_line);
    if (b == 0) return;
    core::sensor_type& first = output.SENSOR[static_cast<std::size_t>(b - 1)];
    first.KIND = kind->kind;

    auto& lines = hydro_state().SENSOR_LINES;
    hydro_sensor_line& line = lines.emplace_back();
    line.kind = kind->kind;
    line.n = kind->channels;
    // The line's own numbers start at index 1 of PARAMS.
    for (int k = 0; k < kind->numbers; ++k) line.params[k] = first.PARAMS[static_cast<std::size_t>(k + 1)];
    // Taken after the append, so the size is the 1-based index of the new entry.
    first.ISTATE = static_cast<int>(lines.size());
}

void HYDRO_CALC_OUTPUT(core::output_mode mode, core::output_type& output, bool /*first_iteration*/) {
    HydroState& st = hydro_state();
    const hydro_type* model = st.HYDRO_OBJECT.get();
    const int count = output.NSENSOR();
    // No increment here: a skipped record advances by one, an evaluated group by the count
    // put_sensor_group returns.
    for (int i = 1; i <= count;) {
        const core::sensor_type& s = output.SENSOR[static_cast<std::size_t>(i - 1)];
        if (s.WORDS[1] != "hydro" || s.KIND == 0 || s.ISTATE < 1 ||
            s.ISTATE > static_cast<int>(st.SENSOR_LINES.size())) {
            ++i;
            continue;
        }
        hydro_sensor_line& line = st.SENSOR_LINES[static_cast<std::size_t>(s.ISTATE - 1)];
        if (!line.ready) settle(line, model);
        evaluate(line, model);
        // Only the first n of the six channel slots belong to this line.
        i += core::put_sensor_group(i, std::span(line.ch, static_cast<std::size_t>(line.n)), mode, output);
    }
}

}  // namespace ardvane::hydro
