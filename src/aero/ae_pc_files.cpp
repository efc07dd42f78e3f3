/*
 * Loads blade geometry (ae) and profile coefficient (pc) tables from text files into structures
 * owned by the caller. Each public reader opens its file, wraps the stream in a list_reader and
 * hands that one reader down through sets and rows, so the order of the reads is the file format.
 * A false from a lower level ends the load at once and becomes a message; the caller gets no
 * return value, and whatever was stored before the failure stays. NSET is the count announced in
 * the file, so after a failure it can exceed the number of finished sets.
 */
#include "aero/ae_pc_files.hpp"

#include <fstream>

#include "core/global_vars.hpp"
#include "core/messages.hpp"
#include "platform/files.hpp"
#include "platform/list_reader.hpp"

namespace ardvane::aero {

namespace {

using platform::list_reader;
using platform::list_status;

constexpr std::size_t kFirstRowLength = 1024;  // the first row of an ae set is cut here

// Commas count as blank, so a line such as ", ," is passed over and not taken as the first row.
bool blank_line(const std::string& line) {
    return line.find_first_not_of(" \t\r,") == std::string::npos;
}

// One ae set after its header; false on a read error.
bool read_ae_set(list_reader& r, ae_set_type& set, int nrows) {
    set.NROWS = nrows;
    // The first row decides whether the set has a stall-model column: it is read from its own
    // line alone. Empty lines before it are passed over like everywhere else.
    std::string line;
    do {
        if (!r.read_line(line)) return false;
    } while (blank_line(line));
    if (line.size() > kFirstRowLength) line.resize(kFirstRowLength);
    list_reader first(line);
    float radius = 0, chord = 0, thickness = 0;
    int pcset = 0, stall = 0;
    first.start_read();
    if (first.get(radius) != list_status::ok || first.get(chord) != list_status::ok ||
        first.get(thickness) != list_status::ok || first.get(pcset) != list_status::ok)
        return false;
    // Any status but ok for the fifth value means a four-column set, not an error. The answer
    // holds for the whole set.
    const bool five = first.get(stall) == list_status::ok;
    if (five) {
        core::message("In reading of ae_file, column for dyn. stall choice found and used");
        set.STALL_MODEL.emplace();
    }
    // Captures by reference, so each call stores what the latest read left in the variables and
    // keeps the columns equally long.
    const auto keep = [&] {
        set.RADIUS.push_back(radius);
        set.CHORD.push_back(chord);
        set.THICKNESS.push_back(thickness);
        set.PC_SET.push_back(pcset);
        if (five) set.STALL_MODEL->push_back(stall);
    };
    keep();
    // Starts at 2 because the first row came from its own line: with nrows 3, two more rows are
    // read.
    for (int row = 2; row <= nrows; ++row) {
        const list_status s = five ? r.read(radius, chord, thickness, pcset, stall)
                                   : r.read(radius, chord, thickness, pcset);
        if (s != list_status::ok) return false;
        keep();
    }
    // The last row supplies the tip radius, whatever the other rows hold. Radii 0, 20, 40 give
    // TIP_RADIUS 40 and are stored as 0, 0.5, 1.
    set.TIP_RADIUS = static_cast<double>(set.RADIUS.back());
    if (set.TIP_RADIUS == 0.0) return false;  // radii cannot be normalised by a zero tip radius
    for (float& x : set.RADIUS) x = static_cast<float>(static_cast<double>(x) / set.TIP_RADIUS);
    return true;
}

bool read_ae(list_reader& r, ae_data_type& ae) {
    int nset = 0;
    if (r.read(nset) != list_status::ok) return false;
    // A count below one is a valid empty file: NSET and SET are left as they were.
    if (nset < 1) return true;
    ae.NSET = nset;
    for (int k = 0; k < nset; ++k) {
        int number = 0, nrows = 0;
        // The set number is read only to get past it; sets are stored in file order. At least one
        // row is required, as the tip radius comes from the last.
        if (r.read(number, nrows) != list_status::ok || nrows < 1) return false;
        ae_set_type& set = ae.SET.emplace_back();
        if (!read_ae_set(r, set, nrows)) return false;
        set.complete = true;
    }
    return true;
}

bool read_pc(list_reader& r, pc_data_type& pc) {
    int nset = 0;
    if (r.read(nset) != list_status::ok) return false;
    if (nset < 1) return true;
    pc.NSET = nset;
    const double deg2rad = core::global_vars().DEG2RAD;
    for (int k = 0; k < nset; ++k) {
        int ntables = 0;
        // Unlike an ae set, a pc set may be empty: zero tables, or a table with zero rows, is
        // accepted.
        if (r.read(ntables) != list_status::ok || ntables < 0) return false;
        pc_set_type& set = pc.SET.emplace_back();
        set.NTABLES = ntables;
        for (int t = 0; t < ntables; ++t) {
            double number = 0.0;
            int nrows = 0;
            float thickness = 0.0f;
            if (r.read(number, nrows, thickness) != list_status::ok || nrows < 0) return false;
            pc_table_type& table = set.SECTION.emplace_back();
            table.NROWS = nrows;
            table.THICKNESS = thickness;
            for (int i = 0; i < nrows; ++i) {
                float alfa = 0, cl = 0, cd = 0, cm = 0;
                if (r.read(alfa, cl, cd, cm) != list_status::ok) return false;
                // Angles are in degrees in the file and in radians in memory; 90 is stored as
                // about 1.5708.
                table.ALFA.push_back(static_cast<float>(static_cast<double>(alfa) * deg2rad));
                table.CL.push_back(cl);
                table.CD.push_back(cd);
                table.CM.push_back(cm);
            }
        }
        // Reached only once every table has been read, so a set cut short is not marked here.
        set.complete = true;
    }
    return true;
}

// Opens the file for reading; false when it is missing or cannot be read.
bool open_data_file(const std::string& filename, std::ifstream& in) {
    if (!platform::FILE_EXISTS(filename)) return false;
    in.open(platform::resolve_path(filename));
    if (!in) return false;
    core::msg("Succes opening ", filename);
    return true;
}

}  // namespace

void READ_AE_DATA_FROM_FILE(ae_data_type& ae, const std::string& filename) {
    std::ifstream in;
    if (!open_data_file(filename, in)) {
        core::msg("*** ERROR *** Error opening AE data file ", filename);
        return;
    }
    list_reader r(in);
    if (!read_ae(r, ae)) core::message("*** ERROR *** Error during read of AE file");
}

void READ_PC_DATA_FROM_FILE(pc_data_type& pc, const std::string& filename) {
    std::ifstream in;
    if (!open_data_file(filename, in)) {
        core::msg("Error opening PC data file ", filename);
        return;
    }
    list_reader r(in);
    if (!read_pc(r, pc)) core::message("*** ERROR *** Error during read of PC file");
}

}  // namespace ardvane::aero
