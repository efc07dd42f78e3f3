/*
 * Reads `dll` sensor lines into sensor records and, at output time, turns each record into a
 * channel holding one value exchanged with a controller library. CTR_OUTPUT leaves a form code in
 * KIND plus the numbers and words of the line; CTR_CALC_OUTPUT works from these alone. Libraries
 * are looked up in dll_state() at each evaluation, not while reading, so a bad reference shows up
 * as an "Empty" channel rather than as an input error.
 */
#include "extsys/dll_output.hpp"

#include "core/messages.hpp"
#include "extsys/dll_control.hpp"
#include "platform/fortran_format.hpp"

namespace ardvane::extsys {

namespace {

// Forms of a sensor line, kept in the sensor's KIND when the line is read.
enum sensor_form : int { FORM_OUTVEC = 1, FORM_INPVEC = 2, FORM_ARDVANE = 3, FORM_TYPE2 = 4 };

// The channel in the making; its texts keep their storage from step to step.
core::channel_type& work_channel() {
    // One instance serves all calls, and what one sensor leaves here is still there for the next.
    // CTR_CALC_OUTPUT therefore sets value, unit, description and name anew each time.
    static core::channel_type ch;
    return ch;
}

// The exchanged vectors of a library.
struct library_vectors {
    const std::vector<core::channel_type>* OV = nullptr;  // sensor values for the next call
    const platform::guarded_array<double>* VECTOR = nullptr;  // returned at the last call
    const platform::guarded_array<double>* OUTVEC = nullptr;  // type2_dll: passed at the last call
    int n_out = 0;
    int n_in = 0;
};

// The pointers refer into the library's own record, nothing is copied. An entry with neither kind
// set, or an array library without its update record, gives null pointers and zero counts, which
// element() refuses.
library_vectors vectors_of(const core::dll_info_type& e) {
    library_vectors v;
    if (e.ARDVANE_DLL) {
        const ardvane_dll_type& d = *e.ARDVANE_DLL;
        v = {&d.OUTPUT.OV, &d.INPUT.VECTOR, nullptr, d.n_out, d.n_in};
    } else if (e.TYPE2_DLL && e.TYPE2_DLL->UPDATE) {
        const type2_update_type& u = *e.TYPE2_DLL->UPDATE;
        v = {&u.OUTPUT.OV, &u.INPUT.VECTOR, &u.OUTVEC, u.n_out, u.n_in};
    }
    return v;
}

// Element k (1-based) of a vector of n declared values; false when there is none.
bool element(const platform::guarded_array<double>* v, int n, int k, double& value) {
    // Both limits count: n comes from the input, while the storage may hold less. On failure
    // `value` is left untouched.
    if (!v || k < 1 || k > n || k > v->size()) return false;
    value = (*v)[static_cast<std::size_t>(k - 1)];
    return true;
}
bool element(const std::vector<core::channel_type>* v, int n, int k, double& value) {
    // A library may have fewer sensors than declared values: with n = 6 and four channels held, k
    // = 5 is refused.
    if (!v || k < 1 || k > n || k > static_cast<int>(v->size())) return false;
    value = (*v)[static_cast<std::size_t>(k - 1)].VALUE;
    return true;
}

void append_i2(std::string& text, int v) { text += platform::format_I(v, 2); }

}  // namespace

// The comparison is exact. If libraries of both kinds share a name, the search stops at the first,
// so a named sensor of the other kind finds no match.
int GET_DLL_NUMBER(const std::vector<core::dll_info_type>& list, std::string_view name) {
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i].NAME == name) return static_cast<int>(i) + 1;
    }
    return -1;
}

void CTR_OUTPUT(const core::words_type& words, core::masterfile_type& mf, core::output_type& output) {
    // The record is appended first and filled in place; the failure path at the end removes it
    // again.
    core::INC_OUTPUT_SENSOR(output, 1);
    core::sensor_type& s = output.SENSOR.back();
    s.WORDS[1] = core::sensor_word(words, 1);
    const std::string& form = words.word[2];
    // Stays -1 for an unknown form, which then ends in the same error path as unreadable numbers.
    int status = -1;
    if (form == "outvec" || form == "inpvec") {
        // `dll inpvec 2 5` stores library 2 in PARAMS[1] and index 5 in PARAMS[2].
        core::GET_PARAMETERS(words, 3, 2, &s.PARAMS[1], status);
        if (status == 0) {
            s.KIND = form == "outvec" ? FORM_OUTVEC : FORM_INPVEC;
            s.WORDS[2] = form;
        }
    } else if (form == "ardvane_dll" || form == "type2_dll") {
        // Here PARAMS[1] is the index, not the library: `dll type2_dll pitch inpvec 3` stores 3
        // there and the three words before it in WORDS[2] to WORDS[4].
        core::GET_PARAMETERS(words, 5, 1, &s.PARAMS[1], status);
        if (status == 0) {
            s.KIND = form == "ardvane_dll" ? FORM_ARDVANE : FORM_TYPE2;
            for (int k = 2; k <= 4; ++k) s.WORDS[static_cast<std::size_t>(k)] = core::sensor_word(words, k);
        }
    }
    if (status == 0) {
        s.LABEL = core::GET_LABEL(words);
        return;
    }
    core::error_in_command_line(mf);
    core::message("Output sensor neglected");
    core::DECR_OUTPUT_SENSOR(output, 1);
}

void CTR_CALC_OUTPUT(core::output_mode mode, core::output_type& output, bool /*first_iteration*/) {
    const std::vector<core::dll_info_type>& list = dll_state().DLL_INFO;
    const int count = static_cast<int>(list.size());
    core::channel_type& ch = work_channel();
    for (int i = 1; i <= output.NSENSOR(); ++i) {
        const core::sensor_type& s = output.SENSOR[static_cast<std::size_t>(i - 1)];
        if (s.ONLY_EXCL || s.KIND < FORM_OUTVEC || s.KIND > FORM_TYPE2 || s.WORDS[1] != "dll") continue;
        ch.VALUE = 0.0;
        ch.UNIT.assign(1, '-');
        bool valid = false;
        int L = 0, k = 0;
        bool outvec = false;
        if (s.KIND == FORM_OUTVEC || s.KIND == FORM_INPVEC) {
            L = core::nint(s.PARAMS[1]);
            k = core::nint(s.PARAMS[2]);
            outvec = s.KIND == FORM_OUTVEC;
            if (L >= 1 && L <= count) {
                const library_vectors v = vectors_of(list[static_cast<std::size_t>(L - 1)]);
                valid = outvec ? element(v.OV, v.n_out, k, ch.VALUE) : element(v.VECTOR, v.n_in, k, ch.VALUE);
            }
        } else {
            k = core::nint(s.PARAMS[1]);
            L = GET_DLL_NUMBER(list, s.WORDS[3]);
            const bool ardvane = s.KIND == FORM_ARDVANE;
            const std::string& which = s.WORDS[4];
            // The direction word is first tested here; a wrong one still yields an "Empty"
            // channel.
            if (which != "outvec" && which != "inpvec") {
                core::msg(ardvane ? "*** ERROR *** Error in ardvane_dll output command. Only "
                                  : "*** ERROR *** Error in type2_dll output command. Only ",
                          "\"outvec\" or \"inpvec\" available");
            } else if (L >= 1) {
                const core::dll_info_type& e = list[static_cast<std::size_t>(L - 1)];
                outvec = which == "outvec";
                if (ardvane && e.ARDVANE_DLL) {
                    const library_vectors v = vectors_of(e);
                    valid = outvec ? element(v.OV, v.n_out, k, ch.VALUE) : element(v.VECTOR, v.n_in, k, ch.VALUE);
                } else if (!ardvane && e.TYPE2_DLL) {
                    const library_vectors v = vectors_of(e);
                    valid = outvec ? element(v.OUTVEC, v.n_out, k, ch.VALUE) : element(v.VECTOR, v.n_in, k, ch.VALUE);
                }
            }
        }
        std::string& d = ch.DESCRIPTION;
        std::string& n = ch.NAME;
        if (!valid) {
            ch.VALUE = 0.0;
            d = " Empty";
            n = " Empty";
        } else {
            const char* vec = outvec ? "outvec" : "inpvec";
            // Library 1, value 3 returned gives "DLL : 1 inpvec :  3" by number, but "pitch inpvec
            // 3" for an array library named pitch.
            if (s.KIND == FORM_TYPE2) {
                d = s.WORDS[3];
                d += ' ';
                d += vec;
                d += ' ';
            } else {
                d = s.KIND == FORM_ARDVANE ? "ardvane_dll :" : "DLL :";
                if (s.KIND == FORM_ARDVANE) {
                    d += s.WORDS[3];
                } else {
                    append_i2(d, L);
                }
                d += ' ';
                d += vec;
                d += " : ";
            }
            append_i2(d, k);
            d += ' ';
            // A blank label adds nothing, and the loop below then strips the separator.
            const std::size_t start = s.LABEL.find_first_not_of(' ');
            if (start != std::string::npos) d.append(s.LABEL, start);
            while (!d.empty() && d.back() == ' ') d.pop_back();
            n = outvec ? "DLL out " : "DLL inp ";
            // L is the library's number in the named forms too, so names read alike: "DLL inp  1:
            // 3".
            append_i2(n, L);
            n += ": ";
            append_i2(n, k);
        }
        core::PUT_OUTPUT(i, ch, mode, output);
    }
}

}  // namespace ardvane::extsys
