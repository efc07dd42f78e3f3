#pragma once
// Controller sensors: output sensor lines that record what a controller library was sent or
// returned, in a result file or in another controller's inputs.
//
//   dll outvec <library> <k> [# label] ;                 value k sent to library number L
//   dll inpvec <library> <k> [# label] ;                 value k it returned
//   dll ardvane_dll <name> outvec|inpvec <k> [# label] ;  the same by the library's name
//   dll type2_dll <name> outvec|inpvec <k> [# label] ;
// Libraries are numbered 1, 2, ... in the order of their sub-blocks over both kinds. The
// positional `outvec` gives the sensor value held for the library's next call; the named
// type2_dll `outvec` gives the value actually passed at its last call. A reference that does
// not resolve (library, kind or index) gives an "Empty" channel of value 0.
#include <string_view>
#include <vector>

#include "core/output_driver.hpp"
#include "core/output_records.hpp"
#include "core/tokenizer.hpp"

namespace ardvane::extsys {

// Sensor owner `dll` (core::sensor_owners()).
void CTR_OUTPUT(const core::words_type& words, core::masterfile_type& mf, core::output_type& output);
void CTR_CALC_OUTPUT(core::output_mode mode, core::output_type& output, bool first_iteration);

// Position (1-based) of the first library whose name is `name`; -1 when there is none.
int GET_DLL_NUMBER(const std::vector<core::dll_info_type>& list, std::string_view name);

}  // namespace ardvane::extsys
