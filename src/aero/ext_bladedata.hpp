#pragma once
// Blade data from an external blade-data library: a user library, loaded by file name, whose
// five procedures deliver the profile-coefficient tables and blade layout of a rotor, or the
// centre line and beam-section table of a main body, in place of ae, pc and beam-section files.
// The interface for library writers is bladedata_library.h.
#include <string>

#include "aero/ae_pc_files.hpp"
#include "aero/aero.hpp"
#include "topology/c2def.hpp"
#include "topology/mainbody.hpp"
#include "topology/timoschenko.hpp"

namespace ardvane::aero {

// Loads the library once; a record already open does nothing. Failure is reported and leaves
// the record closed, so that every later look-up in it fails.
void OPEN_DLL(ext_data_library_type& lib);
// Frees the library.
void CLOSE_DLL(ext_data_library_type& lib);

// The readers: each looks up its procedure, calls it and copies the table. A missing
// procedure is reported and leaves the record as it was.
void READ_PC_DATA_FROM_EXTDLL(ext_data_library_type& lib, pc_data_type& pc);
void READ_AE_DATA_FROM_EXTDLL(ext_data_library_type& lib, ae_data_type& ae);
void C2_DEF_INPUT_EXTDLL(ext_data_library_type& lib, topology::c2def_input_type& c2def);
void TIMOSCHENKO_INPUT_EXTDLL(ext_data_library_type& lib, topology::timoschenko_input_type& set);

// A main body's `external_bladedata_dll`: its own binding (kept for the run), then the centre
// line and the beam-section set from the library.
void MAINBODY_EXTDLL_INPUT(topology::mainbody_type& mb, const std::string& library);

}  // namespace ardvane::aero
