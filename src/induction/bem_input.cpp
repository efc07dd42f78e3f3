// The `bemwake_method` sub-block of an `aero` block and the a-CT file it may name.
#include <cmath>
#include <fstream>
#include <string>

#include "aero/aero.hpp"
#include "core/integers.hpp"
#include "core/messages.hpp"
#include "core/output_records.hpp"
#include "core/stop.hpp"
#include "induction/induction.hpp"
#include "platform/files.hpp"
#include "platform/list_reader.hpp"

namespace ardvane::induction {

namespace {

using platform::list_reader;
using platform::list_status;

[[noreturn]] void a_ct_fault(const std::string& file, const std::string& why) {
    throw StopRun{1, core::cat("*** ERROR *** Error during read of a-ct file: ", file, ": ", why)};
}

}  // namespace

// Fills the record as it goes and stops the run on the first fault, so a caller that returns from
// here has a complete table. Fitting the splines is left to the grid's initialization.
void READ_A_CT_FILE(a_ct_type& act, const std::string& filename) {
    act.FILENAME = filename;
    if (!platform::FILE_EXISTS(filename))
        throw StopRun{1, core::cat("*** ERROR *** Error opening a-ct data file ", filename)};
    std::ifstream in(platform::resolve_path(filename));
    if (!in) throw StopRun{1, core::cat("*** ERROR *** Error opening a-ct data file ", filename)};
    core::msg("Succes opening ", filename);
    list_reader r(in);
    int n = 0;
    std::string method;
    if (r.read(n, method) != list_status::ok) a_ct_fault(filename, "the row count and method on line 1 cannot be read");
    // The method word is compared as written: the file does not pass the command reader.
    if (method != "linear" && method != "akima")
        a_ct_fault(filename, core::cat("method \"", method, "\" is neither linear nor akima"));
    // Interpolation works between a pair of rows, so a single row is refused.
    if (n < 2) a_ct_fault(filename, core::cat("it needs at least 2 rows, not ", n));
    // Checked before the table is allocated, so that an absurd count ends in a message and not in
    // a failed allocation.
    core::check_input_count(n, sizeof(act.DATA.front()), "row count of " + filename);
    act.NDATA = n;
    act.METHOD = method;
    act.DATA.assign(static_cast<std::size_t>(n), {});
    for (int k = 0; k < n; ++k) {
        if (r.read_array(act.DATA[k].data(), 5) != list_status::ok)
            a_ct_fault(filename, core::cat("row ", k + 1, " (r/R K1 K2 K3 K4) cannot be read"));
        // Strictly rising radii keep the interval widths above zero for the interpolation. Written
        // as a negated comparison, the test also refuses a NaN in either row.
        if (k > 0 && !(act.DATA[k][0] > act.DATA[k - 1][0]))
            a_ct_fault(filename, core::cat("r/R of row ", k + 1, " is not greater than that of row ", k));
    }
}

// The result says whether the key belongs here, not whether its numbers were good: a known key
// with unreadable numbers returns true with a non-zero status, so the caller must look at both.
bool read_inflow_command(const std::string& key, const core::words_type& w, const core::masterfile_type& mf,
                         aero::aero_input_type& input, int default_nazi, int& status) {
    status = 0;
    if (key == "nazi") {
        double v = 0.0;
        core::GET_PARAMETERS(w, 2, 1, &v, status);
        if (status != 0) return true;
        // Rounds halves away from zero: 2.5 becomes 3 and -0.4 becomes 0. The range is tested
        // while the value is still a double, before the cast to int could overflow.
        const double rounded = std::trunc(v >= 0.0 ? v + 0.5 : v - 0.5);
        if (rounded < 0.0 || rounded > 1e6)
            throw StopRun{1, core::cat("*** ERROR *** nazi ", rounded, " in line ", mf.line_number, " of ", mf.filename,
                                       " must be 0 (", default_nazi, " positions) or a positive count")};
        // A 0 is stored as it is; GET_INDUCTION_BEM_INIT replaces it by 16.
        input.NAZI = static_cast<int>(rounded);
        return true;
    }
    if (key == "fw" || key == "nw") {
        double v[5] = {};
        core::GET_PARAMETERS(w, 2, 5, v, status);
        if (status != 0) return true;
        auto& f = key == "fw" ? input.BEM_FW : input.BEM_NW;
        // The filter exists from the first fw or nw line on, which keeps the initialization from
        // putting its default there. A repeated line overwrites the weight and all four
        // coefficients.
        if (!f) f.emplace();
        f->WEIGHT = v[0];
        for (int k = 0; k < 4; ++k) f->POLY[k] = v[k + 1];
        return true;
    }
    return false;
}

// Expects the begin line to be consumed already and reads up to the matching end.
void GET_INDUCTION_BEM_INPUT(core::masterfile_type*& mf, aero::aero_input_type& input) {
    std::string line;
    core::words_type w;
    int reset = 0;
    // A command whose numbers cannot be read: GET_PARAMETERS has said why; the rest of the
    // sub-block is passed over, so that its `end` does not close the aero block.
    const auto give_up = [&] { core::skip_block(mf, "bemwake_method"); };
    for (;;) {
        core::read_command(mf, line, w, reset, "bemwake_method");
        const std::string& key = w.word[1];
        int status = 0;
        if (key.empty()) continue;
        if (key == "end") {
            core::message("dynamic inflow commands read with succes");
            return;
        } else if (key == "use_mean_average_load") {
            input.USE_MEAN_AVERAGE_LOAD = true;
        } else if (read_inflow_command(key, w, *mf, input, 16, status)) {
            if (status != 0) return give_up();
        } else if (key == "a-ct-filename") {
            // The object is reused and reset, so a second file name leaves nothing of the first
            // table behind.
            if (!input.A_CT) input.A_CT = std::make_shared<a_ct_type>();
            *input.A_CT = a_ct_type{};
            READ_A_CT_FILE(*input.A_CT, w.word[2]);
        } else {
            core::error_in_command_line(*mf);
        }
    }
}

}  // namespace ardvane::induction
