#pragma once
// The build-information block a plug-in prints: the library's name and the state of the
// sources it was built from. The values are texts fixed when the library is built
// (buildinfo.cmake writes them from git into the shared library); nothing is computed at run
// time.
//
//     ARDVANE_PLUGIN_EXPORT void buildinfo_echo() {
//         plugins::BUILDINFO_ECHO_ONCE({"Tethrin.DLL (SVN)", !ARDVANE_VIEWER_BUILD,
//                                       plugins::block_form::full}, plugins::generated_build_values());
//     }
#include <string>
#include <vector>

namespace ardvane::plugins {

struct build_values {
    const char* revision;      // commit count, digits
    const char* modified;      // "Modified" or "Not modified"
    const char* unversioned;   // "Unversioned items found" or "No unversioned items"
    const char* date;          // last change, yyyy/mm/dd hh:mm:ss, local time
    const char* date_utc;      // the same in UTC
    const char* time_now;      // the build, local time
    const char* time_now_utc;  // the build, UTC
    const char* rev_range;     // "1:<revision>"
    const char* is_tagged;     // "Tagged" or "Not tagged"
    const char* url;           // where the sources come from
    const char* is_in_svn;     // "versioned" or "not versioned"
};
// The values of this build; defined by the generated source of the shared libraries only.
const build_values& generated_build_values();

enum class block_form {
    full,       // revision, modified, unversioned, dates, range, tag, location, versioned
    short_utc,  // revision, modified and the two dates in UTC
};

struct build_block_spec {
    const char* title;  // after "*  Build information for ": "Tethrin.DLL (SVN)"
    bool batch;         // the build without viewer hooks: "*  VUZODOR version" follows the title
    block_form form;
};

// The lines of the block, without the leading blank of the console.
std::vector<std::string> build_block_lines(const build_block_spec& layout, const build_values& v);
// Prints the block on the console.
void BUILDINFO_ECHO(const build_block_spec& layout, const build_values& v);
// Prints the block at the first call in the life of the library, nothing afterwards.
void BUILDINFO_ECHO_ONCE(const build_block_spec& layout, const build_values& v);

struct BuildinfoState {
    bool pending = true;  // the block of BUILDINFO_ECHO_ONCE is still to be printed
};
BuildinfoState& buildinfo_state();
void reset_buildinfo_state();

}  // namespace ardvane::plugins
