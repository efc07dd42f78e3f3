/*
 * Copies blade tables out of a user library into the program's own records. OPEN_DLL has to come
 * first, because the readers resolve their procedures through its handle; each procedure then
 * fills a descriptor, and the values are fetched through its base address and strides. The readers
 * convert angles from degrees to radians, and scale blade radii and beam stations by their last
 * value. Most unusable input is reported and the run goes on, but a beam-section table with
 * unsuitable positions throws StopRun.
 */
#include "aero/ext_bladedata.hpp"

#include <cmath>
#include <algorithm>
#include <cstddef>
#include <cstring>

#include "aero/bladedata_library.h"
#include "core/global_vars.hpp"
#include "core/messages.hpp"
#include "core/stop.hpp"
#include "core/output_driver.hpp"
#include "platform/dynlib.hpp"
#include "topology/topologi_typesnvars.hpp"

namespace ardvane::aero {

namespace {

// The values index both kProcName and the PROC entries of the record, so the order here and in the
// name list must agree.
enum proc_index : int { PC_NSET = 0, PC_SET = 1, C2DEF = 2, AE_SET = 3, STRUCTURE = 4 };
constexpr const char* kProcName[5] = {"getpcdata_nset", "getpcdata_set", "blade_c2def", "getaedata_set",
                                      "getstructure_set"};

using nset_fn = int (*)();
using pc_set_fn = void (*)(int*, double*, int*, ardvane_table_descriptor*);
using table_fn = void (*)(int*, ardvane_table_descriptor*);

// Strips trailing blanks only; a name made up of blanks becomes empty.
std::string trimmed(const std::string& s) {
    const std::size_t e = s.find_last_not_of(' ');
    return e == std::string::npos ? std::string() : s.substr(0, e + 1);
}

// The procedure, looked up now and kept in the record; null (reported) when it is missing.
void* lookup(ext_data_library_type& lib, proc_index i) {
    // The symbol is resolved afresh on every call and overwrites the kept entry, so a failed
    // look-up also clears an earlier pointer.
    lib.PROC[static_cast<std::size_t>(i)] = platform::LOADSYMBOL(lib.HANDLE, kProcName[i]);
    if (!lib.PROC[static_cast<std::size_t>(i)])
        core::msg("*** ERROR *** The DLL subroutine ", kProcName[i], " could not be loaded - error!");
    return lib.PROC[static_cast<std::size_t>(i)];
}

// Element (row i, column c), both 1-based, of the table a descriptor refers to.
double element(const ardvane_table_descriptor& d, int i, int c) {
    const char* base = static_cast<const char*>(d.base);
    // The strides count bytes, since they are added to a char pointer. With lower bounds 1, a row
    // stride of 8 and a column stride of 80, element (3, 2) lies 2 * 8 + 1 * 80 = 96 bytes from
    // the base. Nothing checks the indices: callers keep i within the delivered row count.
    const std::ptrdiff_t off = static_cast<std::ptrdiff_t>(i - d.row_lower) * d.row_stride +
                               static_cast<std::ptrdiff_t>(c - d.column_lower) * d.column_stride;
    double v;
    // Copying the bytes works for any alignment the library's table may have.
    std::memcpy(&v, base + off, sizeof v);
    return v;
}

// Calls a table procedure; the row count delivered (below 0 taken as 0).
int call_table(void* proc, ardvane_table_descriptor& d) {
    int rows = 0;
    // Clearing the descriptor keeps values of an earlier call from passing as this one's.
    d = ardvane_table_descriptor{};
    // The cast is unchecked: the procedure must really have the table_fn signature, which is why
    // the one for profile tables, with its extra arguments, is called directly.
    reinterpret_cast<table_fn>(proc)(&rows, &d);
    return std::max(rows, 0);
}

}  // namespace

void OPEN_DLL(ext_data_library_type& lib) {
    if (lib.OPEN) return;
    const std::string name = trimmed(lib.FILENAME);
    core::message("External DLL " + name + " is attempted to open");
    lib.HANDLE = platform::LOADDLL(name);
    if (lib.HANDLE) {
        core::message("Succes opening external DLL " + name);
        lib.OPEN = true;
    } else {
        core::message("*** ERROR *** \" " + name + " could not be loaded - error!");
    }
}

void CLOSE_DLL(ext_data_library_type& lib) {
    // Without a handle there is nothing to free, so a second call or one after a failed load does
    // no harm.
    if (lib.HANDLE) platform::CLOSEDLL(lib.HANDLE);
    lib.HANDLE = nullptr;
    lib.OPEN = false;
}

void READ_PC_DATA_FROM_EXTDLL(ext_data_library_type& lib, pc_data_type& pc) {
    void* nset = lookup(lib, PC_NSET);
    if (!nset) return;
    // The record is touched only after the look-up succeeded. The library delivers a single set,
    // which replaces whatever `pc` held.
    pc.NSET = 1;
    pc.SET.assign(1, pc_set_type{});
    pc_set_type& set = pc.SET[0];
    set.NTABLES = std::max(reinterpret_cast<nset_fn>(nset)(), 0);
    set.SECTION.assign(static_cast<std::size_t>(set.NTABLES), pc_table_type{});
    const double deg2rad = core::global_vars().DEG2RAD;
    for (int t = 1; t <= set.NTABLES; ++t) {
        void* proc = lookup(lib, PC_SET);
        if (!proc) continue;
        // The procedure receives the address of this copy, so it cannot disturb the loop counter.
        int number = t, rows = 0;
        double thickness = 0.0;
        ardvane_table_descriptor d{};
        reinterpret_cast<pc_set_fn>(proc)(&number, &thickness, &rows, &d);
        rows = std::max(rows, 0);
        pc_table_type& table = set.SECTION[static_cast<std::size_t>(t - 1)];
        table.NROWS = rows;
        table.THICKNESS = static_cast<float>(thickness);
        for (int i = 1; i <= rows; ++i) {
            // Column 1 is the angle in degrees; the conversion is done in double precision before
            // narrowing to float.
            table.ALFA.push_back(static_cast<float>(element(d, i, 1) * deg2rad));
            table.CL.push_back(static_cast<float>(element(d, i, 2)));
            table.CD.push_back(static_cast<float>(element(d, i, 3)));
            table.CM.push_back(static_cast<float>(element(d, i, 4)));
        }
    }
    set.complete = true;
}

void READ_AE_DATA_FROM_EXTDLL(ext_data_library_type& lib, ae_data_type& ae) {
    void* proc = lookup(lib, AE_SET);
    if (!proc) return;
    ardvane_table_descriptor d{};
    const int rows = call_table(proc, d);
    ae.NSET = 1;
    ae.SET.assign(1, ae_set_type{});
    ae_set_type& set = ae.SET[0];
    set.NROWS = rows;
    for (int i = 1; i <= rows; ++i) {
        set.RADIUS.push_back(static_cast<float>(element(d, i, 1)));
        set.CHORD.push_back(static_cast<float>(element(d, i, 2)));
        set.THICKNESS.push_back(static_cast<float>(element(d, i, 3)));
        // The library passes the set number as a real in column 4, hence the rounding to an
        // integer.
        set.PC_SET.push_back(core::nint(element(d, i, 4)));
    }
    // Without rows there is no tip radius to normalise by: the set stays empty and the rotor
    // initialisation refuses it.
    if (rows == 0) {
        core::msg("*** ERROR *** The blade layout of external DLL ", trimmed(lib.FILENAME), " has no rows");
        return;
    }
    // The last row is taken as the tip, so the rows must run outwards.
    set.TIP_RADIUS = static_cast<double>(set.RADIUS.back());
    if (set.TIP_RADIUS == 0.0) {
        core::msg("*** ERROR *** The blade layout of external DLL ", trimmed(lib.FILENAME), " ends at radius 0");
        return;
    }
    // Radii become fractions of the tip radius: 10 and 40 give 0.25 and 1. The tip radius itself
    // stays in TIP_RADIUS.
    for (float& x : set.RADIUS) x = static_cast<float>(static_cast<double>(x) / set.TIP_RADIUS);
    set.complete = true;
}

void C2_DEF_INPUT_EXTDLL(ext_data_library_type& lib, topology::c2def_input_type& c2def) {
    void* proc = lookup(lib, C2DEF);
    if (!proc) return;
    ardvane_table_descriptor d{};
    const int rows = call_table(proc, d);
    const double deg2rad = core::global_vars().DEG2RAD;
    c2def.NSEC = rows;
    c2def.SEC.assign(static_cast<std::size_t>(rows), topology::c2def_sec_type{});
    // One row cannot span a line. The loop below can only withdraw this flag, never restore it.
    bool usable = rows >= 2;
    for (int i = 1; i <= rows; ++i) {
        topology::c2def_sec_type& s = c2def.SEC[static_cast<std::size_t>(i - 1)];
        s.X = element(d, i, 1);
        s.Y = element(d, i, 2);
        s.Z = element(d, i, 3);
        s.TWIST = element(d, i, 4) * deg2rad;
        s.DEFINED = true;
        if (i > 1) {
            const topology::c2def_sec_type& p = c2def.SEC[static_cast<std::size_t>(i - 2)];
            // The comparison is exact and covers neighbouring rows only. A single repeated point
            // rules out the whole line, though the remaining rows are still copied.
            if (s.X == p.X && s.Y == p.Y && s.Z == p.Z) usable = false;
        }
    }
    // Like a c2_def block, only a polyline of at least two distinct rows can carry a body.
    if (usable && topology::GET_MBDY_TOTAL_LENGTH(c2def) >= 1e-7) {
        // On the other branch the copied rows stay in the record without this flag being set, and
        // the run continues.
        c2def.complete = true;
    } else {
        core::msg("*** ERROR *** The centre line of external DLL ", trimmed(lib.FILENAME),
                  " has fewer than two distinct rows; it is not used");
    }
}

void TIMOSCHENKO_INPUT_EXTDLL(ext_data_library_type& lib, topology::timoschenko_input_type& set) {
    void* proc = lookup(lib, STRUCTURE);
    if (!proc) return;
    ardvane_table_descriptor d{};
    const int rows = call_table(proc, d);
    const double deg2rad = core::global_vars().DEG2RAD;
    set.NSEC = rows;
    set.ROW.assign(static_cast<std::size_t>(rows), topology::station_type{});
    for (int i = 1; i <= rows; ++i) {
        topology::station_type& st = set.ROW[static_cast<std::size_t>(i - 1)];
        for (int c = 1; c <= 19; ++c) st[static_cast<std::size_t>(c - 1)] = element(d, i, c);
        // Column 17 is an angle in degrees; the other columns are taken over unchanged here.
        st[16] *= deg2rad;
    }
    // An empty table returns before the checks, as there is no last station to read; the record
    // keeps zero sections.
    if (rows == 0) return;
    // The body division takes the positions as fractions of the curve running up to 1, as the
    // section-file reader guarantees; a table that cannot give that stops here, named.
    for (int i = 2; i <= rows; ++i)
        if (!(set.ROW[static_cast<std::size_t>(i - 2)][0] < set.ROW[static_cast<std::size_t>(i - 1)][0]))
            throw StopRun{1, core::cat("*** ERROR *** Z not continously increasing in the beam-section table of external DLL ",
                                       trimmed(lib.FILENAME), " at station ", i)};
    // Strictly increasing positions make the last one the largest.
    set.ZMAX = set.ROW.back()[0];
    // Written as a negated comparison so that a NaN stops the run too; the order check above works
    // the same way.
    if (!(set.ZMAX > 0.0))
        throw StopRun{1, core::cat("*** ERROR *** Z of the last station in the beam-section table of external DLL ",
                                   trimmed(lib.FILENAME), " is not above zero - ERROR")};
    // Stations at 0, 20 and 50 become 0, 0.4 and 1, while ZMAX keeps the 50.
    for (auto& st : set.ROW) st[0] /= set.ZMAX;
}

// The input records are created before the readers fill them, and the library record is held by
// the body. If loading fails, the look-ups fail as well, so both inputs stay in their default
// state and the caller gets no error value.
void MAINBODY_EXTDLL_INPUT(topology::mainbody_type& mb, const std::string& library) {
    mb.EXTDLL = std::make_shared<ext_data_library_type>();
    ext_data_library_type& lib = *mb.EXTDLL;
    lib.FILENAME = library;
    OPEN_DLL(lib);
    mb.C2DEF_INPUT = std::make_shared<topology::c2def_input_type>();
    C2_DEF_INPUT_EXTDLL(lib, *mb.C2DEF_INPUT);
    mb.TIMOSCHENKO_INPUT = std::make_shared<topology::timoschenko_input_type>();
    TIMOSCHENKO_INPUT_EXTDLL(lib, *mb.TIMOSCHENKO_INPUT);
}

}  // namespace ardvane::aero
