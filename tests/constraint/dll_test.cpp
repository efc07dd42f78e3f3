// Library constraints: the `dll` sub-block, binding a library and calling it, with a small
// library of our own (cstrplug.c) that holds one body node at its initial position.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "constraint/constraint_dll.hpp"
#include "constraint/constraint_input.hpp"
#include "core/stop.hpp"
#include "platform/dynlib.hpp"
#include "topology_model.hpp"

using namespace constraint_test;
using namespace ardvane::constraint;

namespace {

// Read-back procedures of the test library.
struct Plug {
    platform::dll_handle lib = platform::LOADDLL(CSTRPLUG);
    int update_calls() { return platform::load_procedure<int (*)()>(lib, "cstrplug_update_calls")(); }
    int init_calls() { return platform::load_procedure<int (*)()>(lib, "cstrplug_init_calls")(); }
    int last_index() { return platform::load_procedure<int (*)()>(lib, "cstrplug_last_index")(); }
    double last_time() { return platform::load_procedure<double (*)()>(lib, "cstrplug_last_time")(); }
    std::string last_text() { return platform::load_procedure<const char* (*)()>(lib, "cstrplug_last_text")(); }
};

// The input names the test library relative to the model's folder, where a link to it is
// made: the input folds names to lower case and cuts them at blanks, so the library's own
// path (the clone's folder) may not be spelled in it. Through the link the program loads
// the very library that Plug reads back.
#define PLUG_NAME "cstrplug.so"
struct PlugModel : Model {
    explicit PlugModel(const std::string& block) : Model(block) {
        std::filesystem::create_symlink(CSTRPLUG, dir.dir() / PLUG_NAME);
    }
};

// A dll sub-block holding node `node` of tower through the test library.
std::string dll_block(const std::string& node, const std::string& extra = "") {
    return "begin constraint ; begin dll ; dll " PLUG_NAME " ; neq 3 ; nbodies 1 ; mbdy_node tower " + node +
           " ; user alpha 2.5 ; " + extra + "end dll ; end constraint ;";
}

}  // namespace

// Binding: the init calls with the header and the body participant, the coordinates the
// library sees (reference coordinates, then node positions in the body frame), equations
// that hold at the start, and gradients that are those of the equations (finite differences
// through the refreshed coordinates).
TEST(ConstraintDll, BindingAndUpdate) {
    PlugModel m(two_main_bodies(2) + dll_block("last", "init hold_init ; update hold_update ; "));
    // The library keeps its counts while the test program runs: count from here.
    Plug plug;
    ASSERT_TRUE(plug.lib);
    const int inits = plug.init_calls(), updates = plug.update_calls();
    m.build();
    EXPECT_TRUE(m.messages.has("dll constraint input commands read with succes"));
    EXPECT_TRUE(m.messages.has("Succes opening external DLL " PLUG_NAME));
    EXPECT_EQ(plug.init_calls() - inits, 2);
    EXPECT_EQ(plug.last_index(), 1);
    const std::string text = plug.last_text();
    EXPECT_EQ(text.substr(0, 12), " alpha 2.5  ");
    EXPECT_EQ(text.size(), 256u);
    EXPECT_EQ(text.find_last_not_of(' '), 9u);

    ASSERT_EQ(m.s.NCSTR, 5);  // the weld of tower's two bodies (four), then the library constraint
    constraint_type& c = m.s.CSTR[4];
    EXPECT_EQ(c.type, 100);
    EXPECT_EQ(c.dll_index, 1);
    EXPECT_EQ(c.B[0]->NAME, "tower_2");
    EXPECT_EQ(c.NODE[0], 3);  // main-body node 5 is the third node of the second body
    const constraint_dll_type& d = constraint_module_state().CONSTRAINT_DLLS[0];
    EXPECT_EQ(d.cstr_number, 5);
    // Q of a body of two elements: frame coordinates, then nodes 2 and 3 at 1 m and 2 m.
    ASSERT_EQ(d.Q[0].size(), 18);
    EXPECT_EQ(d.Q0[0].segment<3>(6), Vec3(0, 0, 1));
    EXPECT_EQ(d.Q0[0].segment<3>(12), Vec3(0, 0, 2));
    EXPECT_EQ(d.Q[0].head<3>(), c.B[0]->QALL.head<3>());

    CONSTRAINT_UPDATE_T(c, 0.5);
    EXPECT_EQ(plug.update_calls() - updates, 1);
    EXPECT_EQ(plug.last_time(), 0.5);
    EXPECT_LT(c.GEQ.norm(), 1e-12);
    // Move the body and check the library's gradients against differences of its equations.
    c.B[0]->QALL.tail(12) += VecX::LinSpaced(12, 0.01, 0.05);
    c.B[0]->QALL.head<3>() += Vec3(0.1, -0.2, 0.05);
    CONSTRAINT_UPDATE_T(c, 0.5);
    EXPECT_GT(c.GEQ.norm(), 0.05);
    constraint_fd_gradients(c, 0.5);
    EXPECT_LT((c.G[0].V - c.WRK[0].V).cwiseAbs().maxCoeff(), 1e-5);
}

// The user text: `id` is `user` by another name; a text longer than the 256 characters the
// library receives is reported and cut.
TEST(ConstraintDll, UserTextLines) {
    const std::string tail = "neq 3 ; nbodies 1 ; mbdy_node tower 1 ; end dll ; end constraint ;";
    {
        Model m(two_main_bodies(1) + "begin constraint ; begin dll ; dll " PLUG_NAME " ; id alpha 2.5 ; " + tail);
        const constraint_dll_type& d = constraint_module_state().CONSTRAINT_DLLS[0];
        const std::string text(d.user_text.begin(), d.user_text.end());
        EXPECT_EQ(text.substr(0, 12), " alpha 2.5  ");
        EXPECT_EQ(text.find_last_not_of(' '), 9u);
        EXPECT_TRUE(d.complete);
    }
    Model m(two_main_bodies(1) + "begin constraint ; begin dll ; dll " PLUG_NAME " ; user " +
            std::string(300, 'w') + " ; " + tail);
    const constraint_dll_type& d = constraint_module_state().CONSTRAINT_DLLS[0];
    EXPECT_TRUE(m.messages.has("*** ERROR *** The user text is longer than 256 characters - cut"));
    EXPECT_EQ(std::string(d.user_text.begin(), d.user_text.end()), " " + std::string(255, 'w'));
    EXPECT_TRUE(d.complete);
}

// A released library constraint is no longer called; its equations hold its multipliers.
TEST(ConstraintDll, ReleaseStopsTheCalls) {
    PlugModel m(two_main_bodies(1) + dll_block("3", "disable_at 10 ; "));
    m.build();
    Plug plug;
    constraint_type& c = m.s.CSTR[0];
    EXPECT_EQ(c.release_time, 10.0);
    double lambda[3] = {1, 2, 3};
    c.LAMBDA = std::span<double>(lambda, 3);
    const int before = plug.update_calls();
    CONSTRAINT_UPDATE_T(c, 9.99);
    CONSTRAINT_UPDATE_T(c, 10.0);
    CONSTRAINT_UPDATE_T(c, 11.0);
    EXPECT_EQ(plug.update_calls(), before + 1);
    EXPECT_EQ(c.GEQ(2), 3.0);
}

// Sub-block errors: counts that do not match the participant lines, surplus participant lines
// refused, numbers that cannot be read; each reported, the record kept but refused when the
// constraints are created.
TEST(ConstraintDll, InputErrors) {
    struct Case {
        const char* what;
        std::string lines;
        const char* message;
    };
    const Case cases[] = {
        {"no equations", "neq 0 ; nbodies 1 ; mbdy_node tower 1 ;", nullptr},
        {"missing body line", "neq 3 ; nbodies 2 ; mbdy_node tower 1 ;", nullptr},
        {"missing esys line", "neq 3 ; nesys 1 ;", nullptr},
        {"line before its count", "neq 3 ; mbdy_node tower 1 ; nbodies 1 ;",
         "*** ERROR *** More body participants than nbodies (0)"},
        {"surplus line", "neq 3 ; nbodies 1 ; mbdy_node tower 1 ; mbdy_node tower 2 ;",
         "*** ERROR *** More body participants than nbodies (1)"},
        {"bad count", "neq three ; nbodies 1 ; mbdy_node tower 1 ;", "*** ERROR ***  in command line "},
        {"bad node", "neq 3 ; nbodies 1 ; mbdy_node tower 1.5 ;", "*** ERROR ***  in command line "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PlugModel m(two_main_bodies(1) + "begin constraint ; begin dll ; dll " PLUG_NAME " ; " + c.lines +
                " end dll ; end constraint ;");
        EXPECT_TRUE(m.messages.has("*** ERROR *** Not all needed dll constraint commands present - error"));
        if (c.message) {
            EXPECT_TRUE(m.messages.has(c.message));
        }
        EXPECT_THROW(m.build(), StopRun);
    }
}

// A library that does not load, or lacks a procedure, stops the run after its message.
TEST(ConstraintDll, MissingLibraryOrProcedureStops) {
    {
        Model m(two_main_bodies(1) +
                "begin constraint ; begin dll ; dll nothere.so ; neq 3 ; nbodies 1 ; mbdy_node tower 1 ; end dll ; end constraint ;");
        EXPECT_THROW(m.build(), StopRun);
        EXPECT_TRUE(m.messages.has("*** ERROR *** DLL nothere.so could not be loaded - error!"));
    }
    {
        PlugModel m(two_main_bodies(1) + dll_block("1", "update no_such_update ; "));
        EXPECT_THROW(m.build(), StopRun);
        EXPECT_TRUE(m.messages.has("*** ERROR *** The DLL subroutineno_such_update could not be loaded - error!"));
    }
}
