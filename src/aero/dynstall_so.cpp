#include "aero/dynstall_so.hpp"

#include "core/global_vars.hpp"
#include "core/messages.hpp"
#include "core/output_records.hpp"

namespace ardvane::aero {

void DYNSTALL_SO_INPUT(core::masterfile_type*& mf, dynstall_so_input_type& input) {
    const double deg2rad = core::global_vars().DEG2RAD;
    std::string line;
    core::words_type w;
    int reset = 0;
    for (;;) {
        core::read_command(mf, line, w, reset, "dynstall_so");
        const std::string& key = w.word[1];
        if (key.empty()) continue;
        if (key == "end") {
            core::message("Dynamic stall (Oye) commands read with succes");
            return;
        }
        double* field = key == "dclda"    ? &input.DCLDA
                        : key == "dcldas" ? &input.DCLDAS
                        : key == "alfs"   ? &input.ALFS
                        : key == "alrund" ? &input.ALRUND
                        : key == "taufak" ? &input.TAUFAK
                                          : nullptr;
        if (!field) {
            core::error_in_command_line(*mf);
            continue;
        }
        double value = 0.0;
        int status = 0;
        core::GET_PARAMETERS(w, 2, 1, &value, status);
        if (status != 0) {
            // The rest of the sub-block is passed over; its `end` must not end the aero block.
            core::error_in_command_line(*mf);
            core::skip_block(mf, "dynstall_so");
            return;
        }
        *field = (key == "alfs" || key == "alrund") ? value * deg2rad : value;
    }
}

}  // namespace ardvane::aero
