// The `dll` block and array-interface controllers (type2_dll), driven step by step with the
// test library ctrlplug.c, and the `general` controller actions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "controller_fixture.hpp"
#include "core/stop.hpp"

using namespace controller_test;

namespace {

std::string dll(const std::string& inner) { return "begin dll ; " + inner + " end dll ;"; }

// Runs `code` and returns the stop it makes (code -1 when it makes none).
template <class F>
StopRun stop_of(F&& code) {
    try {
        code();
    } catch (const StopRun& s) {
        return s;
    }
    return StopRun{-1, ""};
}

}  // namespace

// Entries in input order over both kinds, names, and a reader that keeps its own `end`:
// an unknown sub-block is passed over whole, unknown commands are reported and read on.
TEST(DllBlock, EntriesInInputOrder) {
    Controllers c(dll(type2_block("name first ; arraysizes_update 1 1 ;") +
                      " begin ardvane_dll ; filename ./ardplug.so ; dll_subroutine regulation ; arraysizes 1 1 ;"
                      " end ardvane_dll ;"
                      " begin dlls ; filename x ; end dlls ;"
                      " bogus 1 ;" +
                      type2_block("name third ; arraysizes_update 1 1 ;") + " END ;"
                      " begin type2_dll ; end type2_dll ;"));
    auto& list = extsys::dll_state().DLL_INFO;
    ASSERT_EQ(list.size(), 3u);  // the last sub-block stands after the end of the block
    EXPECT_EQ(list[0].KIND, "type2_dll");
    EXPECT_EQ(list[0].NAME, "first");
    EXPECT_EQ(list[1].KIND, "ardvane_dll");
    EXPECT_EQ(list[1].NAME, "");
    EXPECT_EQ(list[2].NAME, "third");
    EXPECT_EQ(c.messages.count("*** ERROR *** Error in command line "), 2);
    EXPECT_EQ(c.messages.count("Dll type2 input commands read with succes"), 2);
    EXPECT_EQ(c.messages.count("Dll input commands read with succes"), 1);
    EXPECT_EQ(c.messages.count("DLL commands read with succes"), 1);

    c.init();
    EXPECT_EQ(c.ctrl.call<int>("ctrlplug_init_calls"), 2);
    EXPECT_EQ(c.messages.count("In initialization call of ./ctrlplug.so Output is 42"), 2);
    c.step(1);
    EXPECT_EQ(c.ctrl.call<int>("ctrlplug_update_calls"), 2);
    EXPECT_EQ(c.ard.call<int>("ardplug_calls"), 1);
    extsys::CALL_DLL_CLOSE_ALL();
    EXPECT_EQ(c.messages.count("Closing of external type2 DLL"), 2);
    EXPECT_EQ(c.messages.count("Closing of external ardvane DLL"), 1);
}

// Control interval, Δt = 0.02 and three Newton iterations per step: the library is called
// once per control instant, in its first iteration.
TEST(Type2Dll, ControlInterval) {
    struct Case {
        const char* deltat;
        std::vector<int> called;  // steps 1..7 at which the library runs
        bool warning;
    };
    for (const Case& k : {Case{"", {1, 2, 3, 4, 5, 6, 7}, false}, Case{"deltat 0.05 ;", {1, 4, 7}, false},
                          Case{"deltat 0.004 ;", {1, 2, 3, 4, 5, 6, 7}, true}}) {
        Controllers c(dll(type2_block(std::string(k.deltat) + " arraysizes_update 1 1 ;")));
        c.init();
        std::vector<int> called;
        for (int n = 1; n <= 7; ++n) {
            const int before = c.ctrl.call<int>("ctrlplug_update_calls");
            c.step(n, 3);
            const int calls = c.ctrl.call<int>("ctrlplug_update_calls") - before;
            ASSERT_LE(calls, 1) << k.deltat;
            if (calls == 1) called.push_back(n);
        }
        EXPECT_EQ(called, k.called) << k.deltat << "\n" << ::testing::PrintToString(c.messages.lines);
        EXPECT_EQ(c.messages.has("*** WARNING *** Control interval 0.004"), k.warning);
    }
}

// An echo of the time: a control instant sends what the sensors gave in the last iteration
// of the previous control instant (at the first call, the state of the first step).
TEST(Type2Dll, SentValuesLagOneControlInstant) {
    Controllers c(dll(type2_block("arraysizes_update 2 2 ; begin output ; general time ; general constant 7.5 ; end output ;",
                                  "0 2 2 0 0 0")));
    c.init();
    auto& up = c.type2(1);
    for (int n = 1; n <= 4; ++n) {
        c.step(n, 2);
        EXPECT_DOUBLE_EQ(up.INPUT.VECTOR[0], (n == 1 ? 1 : n - 1) * c.dt) << n;
        EXPECT_EQ(up.INPUT.VECTOR[1], 7.5);
        EXPECT_DOUBLE_EQ(up.OUTPUT.OV[0].VALUE, n * c.dt);  // evaluated again after the actions
    }
}

// A stop time off the step grid (0.045 s with steps of 0.02 s) gives the run a third step;
// the controller's sensors are evaluated in it too.
TEST(Type2Dll, SensorsInTheLastStepOfTheRun) {
    Controllers c(dll(type2_block("arraysizes_update 1 1 ; begin output ; general time ; end output ;")), 0.02, 0.045);
    c.init();
    for (int n = 1; n <= 3; ++n) c.step(n);
    EXPECT_DOUBLE_EQ(c.type2(1).OUTPUT.OV[0].VALUE, 0.06);
    EXPECT_DOUBLE_EQ(c.type2(1).INPUT.VECTOR[0], 0.04);
}

// The init call: its constants, the init string written back by the library, the message
// after each update, and a sub-block without init.
TEST(Type2Dll, InitStringAndMessages) {
    Controllers c(dll(type2_block("init_string conf.txt ; arraysizes_update 1 1 ;", "0 1 1 0 0 1") +
                      " begin type2_dll ; filename ./ctrlplug.so ; init_string unused ; arraysizes_update 1 1 ; end type2_dll ;"));
    c.init();
    EXPECT_EQ(c.ctrl.call<double>("ctrlplug_config", 6), 1.0);
    EXPECT_EQ(std::string(c.ctrl.call<const char*>("ctrlplug_init_text")), "conf.txt");
    EXPECT_EQ(c.ctrl.call<int>("ctrlplug_initstring_calls"), 1);  // not for the block without init
    EXPECT_TRUE(c.messages.has("In Ardvane2: initstring conf.txt is called"));
    EXPECT_EQ(c.messages.count("seen.txt"), 1);
    EXPECT_TRUE(c.messages.has("No initialization of DLL ./ctrlplug.so"));
    const auto abc = [&] { return std::count(c.messages.lines.begin(), c.messages.lines.end(), "abc"); };
    c.step(1, 3);
    EXPECT_EQ(abc(), 2);  // once per library (the second library leaves the shared area as it is)
    c.step(2, 3);
    EXPECT_EQ(abc(), 4);
}

TEST(Type2Dll, SingleCharacterMessageIsNotWritten) {
    Controllers c(dll(type2_block("arraysizes_update 1 1 ;", "0 1 1 0 0 2")));
    c.init();
    const std::size_t before = c.messages.lines.size();
    c.step(1);
    EXPECT_EQ(c.messages.lines.size(), before);
}

// general printvar, ignore and an unknown keyword: printvar writes once per iteration of a
// control instant and never in between; `ignore 2` takes positions 2 and 3, and the unknown
// keyword no position, so the second printvar reads element 4.
TEST(ControllerActions, GeneralPrintvarAndIgnore) {
    Controllers c(dll(type2_block("deltat 0.04 ; arraysizes_update 4 4 ;"
                                  " begin output ; general constant 1 ; general constant 2 ; general constant 3 ;"
                                  " general constant 4 ; end output ;"
                                  " begin actions ; general printvar ; general ignore 2 ; general nonsense ;"
                                  " general printvar ; end actions ;",
                                  "0 4 4 0 0 0")));
    EXPECT_TRUE(c.messages.has("Action sensor neglected"));
    ASSERT_EQ(c.type2(1).INPUT.ACTIONS.count(), 4);
    c.init();
    const std::vector<std::string> one = {"local_test_var = 1", "local_test_var = 4"};
    const auto times = [&](int n) {
        std::vector<std::string> lines;
        for (int i = 0; i < n; ++i) lines.insert(lines.end(), one.begin(), one.end());
        return lines;
    };
    c.step(1, 3);
    EXPECT_EQ(c.messages.out, times(3));
    c.messages.out.clear();
    c.step(2, 3);
    EXPECT_TRUE(c.messages.out.empty());
    c.step(3, 2);
    EXPECT_EQ(c.messages.out, times(2));
}

// stop_simulation stops when the value rounds to 1.
TEST(ControllerActions, StopSimulation) {
    for (const auto& [value, stops] : {std::pair{"0.6", true}, std::pair{"1.5", false}, std::pair{"-1", false}}) {
        Controllers c(dll(type2_block(std::string("arraysizes_update 1 1 ; begin output ; general constant ") + value +
                                      " ; end output ; begin actions ; general stop_simulation ; end actions ;")));
        c.init();
        const StopRun s = stop_of([&] { c.step(1, 2); });
        EXPECT_EQ(s.code, stops ? 1 : -1) << value;
        if (stops) {
            EXPECT_EQ(s.message, "Simulation terminated by external dll");
        }
    }
}

// Inputs that would let a controller read or write past its vectors stop the run, at input
// or at initialisation; so does an update procedure that is not there.
TEST(Type2Dll, RefusedInputs) {
    struct Case {
        std::string body;
        bool at_init;
        const char* message;
    };
    const std::string two_actions = " begin actions ; general printvar ; general printvar ; end actions ;";
    const char* too_many_actions = "*** ERROR *** More sensors in action list than possible due to array size of input vector";
    const char* bad_constant = "*** ERROR *** In type2 dll output, number of channels mismatch with used number";
    const Case cases[] = {
        {"arraysizes_update 4 1 ; begin output ; general time ; general time ; general time ; general time ;"
         " general time ; end output ;",
         true, "*** ERROR *** Too many sensors in DLL outvec compared to array size"},
        {"arraysizes_update 1 1 ;" + two_actions, false, too_many_actions},
        {"arraysizes_update 1 2 ;" + two_actions + " arraysizes_update 1 1 ;", false, too_many_actions},
        {"arraysizes_update 1 1 ; begin actions ; general ignore 0 ; end actions ;", false,
         "*** ERROR *** The ignore action needs a count of at least 1"},
        {"arraysizes_update 1 1 ; dll_subroutine_update nothere ;", true,
         "*** ERROR *** The DLL subroutinenothere could not be loaded - error!"},
        {"arraysizes_update 1 1 ; begin init ; constant 7 7.5 ; end init ;", false, bad_constant},
        {"arraysizes_update 1 1 ; begin init ; constant 0 7.5 ; end init ;", false, bad_constant},
    };
    for (const Case& k : cases) {
        Controllers c(dll(type2_block(k.body)));
        StopRun s = c.stopped;
        const bool at_input = s.code != -1;
        if (!at_input) s = stop_of([&] { c.init(); });
        EXPECT_EQ(s.code, 1) << k.body;
        EXPECT_EQ(at_input, !k.at_init) << k.body;
        EXPECT_TRUE(s.message.find(k.message) == 0 || c.messages.has(k.message)) << k.body;
    }
    // A constant before the init vector exists.
    Controllers c(dll("begin type2_dll ; filename ./ctrlplug.so ; begin init ; constant 1 7.5 ; end init ;"
                      " arraysizes_init 2 1 ; arraysizes_update 1 1 ; end type2_dll ;"));
    EXPECT_EQ(c.stopped.code, 1);
    EXPECT_TRUE(c.messages.has(bad_constant));
}

// `arraysizes_update 3.5 2.49` sends 4 values and takes 2; `constant 2 7.5` sets the second
// value sent to the init procedure.
TEST(Type2Dll, SizesAndInitConstants) {
    Controllers c(dll("begin type2_dll ; filename ./ctrlplug.so ; dll_subroutine_init init ; arraysizes_init 6 1 ;"
                      " begin init ; constant 2 7.5 ; end init ; arraysizes_update 3.5 2.49 ; end type2_dll ;"));
    ASSERT_EQ(c.stopped.code, -1);
    const auto sent = c.entry(1).TYPE2_DLL->INIT->OUTVEC.values();
    EXPECT_EQ(std::vector<double>(sent.begin(), sent.end()), (std::vector<double>{0.0, 7.5, 0.0, 0.0, 0.0, 0.0}));
    c.init();
    EXPECT_EQ(c.type2(1).OUTVEC.size(), 4);
    EXPECT_EQ(c.type2(1).INPUT.VECTOR.size(), 2);
    EXPECT_EQ(c.ctrl.call<double>("ctrlplug_config", 2), 7.5);
}

// A number that cannot be read ends the sub-block; the `dll` block still ends at its own end.
TEST(Type2Dll, UnreadableNumberSkipsTheSubBlock) {
    Controllers c(dll("begin type2_dll ; filename ./ctrlplug.so ; deltat x ; arraysizes_update 1 1 ;"
                      " begin output ; general time ; end output ; end type2_dll ;" +
                      type2_block("name after ; arraysizes_update 1 1 ;")));
    ASSERT_EQ(extsys::dll_state().DLL_INFO.size(), 2u);
    EXPECT_EQ(c.entry(2).NAME, "after");
    EXPECT_TRUE(c.messages.has("*** ERROR *** Error reading parameters in command line: deltat x"));
    EXPECT_EQ(c.messages.count("DLL commands read with succes"), 1);
}

// A library that writes more values than the input declares writes into the guard band
// behind the array; the check after the call stops the run with the library, the procedure,
// the declared size and how far it wrote. The returned values it wrote never reach an action.
TEST(Type2Dll, LibraryWritingPastItsArraysStops) {
    // The update procedure returns 3 values (third init value) into 1 declared.
    Controllers update(dll(type2_block("arraysizes_update 1 1 ;", "0 1 3 0 0 0")));
    update.init();
    EXPECT_EQ(stop_of([&] { update.step(1); }).message,
              "*** ERROR *** DLL ./ctrlplug.so, procedure update: it wrote up to value 3 of the returned values, "
              "whose declared size is 1 (arraysizes_update) - stopping");
    // The init procedure writes its one value into a vector declared empty: the call that
    // was once handed a single shared placeholder value.
    // Without arraysizes_init the vectors were never sized: the same.
    for (const char* sizes : {"arraysizes_init 6 0 ;", ""}) {
        Controllers init(dll(std::string("begin type2_dll ; filename ./ctrlplug.so ; dll_subroutine_init init ; ") +
                             sizes + " arraysizes_update 1 1 ; end type2_dll ;"));
        EXPECT_EQ(stop_of([&] { init.init(); }).message,
                  "*** ERROR *** DLL ./ctrlplug.so, procedure init: it wrote up to value 1 of the returned values, "
                  "whose declared size is 0 (arraysizes_init) - stopping")
            << sizes;
    }
}

// A sub-block not read whole is refused at initialisation before its library is loaded:
// a number that cannot be read or a negative size ends its reading, and a missing required
// command leaves its sizes unknown. Sizes beyond the input limit stop at input.
TEST(Type2Dll, SubBlockNotReadWholeIsNeverCalled) {
    const std::string refused = "*** ERROR *** DLL ./ctrlplug.so: its type2_dll sub-block was not read whole (see the "
                                "errors above), so its array sizes or procedure names are not known - the DLL is not "
                                "called";
    for (const std::string& body : {std::string("arraysizes_update 1 x ;"), std::string("arraysizes_update 1 -2 ;"),
                                    std::string("deltat 0.1 ;")}) {
        Controllers c(dll(type2_block(body)));
        ASSERT_EQ(c.stopped.code, -1) << body;
        EXPECT_EQ(stop_of([&] { c.init(); }).message, refused) << body;
        EXPECT_EQ(c.ctrl.call<int>("ctrlplug_init_calls"), 0) << body;
    }
    Controllers huge(dll(type2_block("arraysizes_update 1 1e308 ;")));
    EXPECT_EQ(huge.stopped.code, 1);
    EXPECT_EQ(huge.stopped.message.rfind("*** ERROR *** arraysizes_update ", 0), 0u) << huge.stopped.message;
    EXPECT_NE(huge.stopped.message.find("would exceed the limit of 1 GiB"), std::string::npos) << huge.stopped.message;
}

// A library that cannot be loaded stops at initialisation.
TEST(Type2Dll, MissingLibraryStops) {
    Controllers c(dll("begin type2_dll ; filename ./nothere.dll ; arraysizes_update 1 1 ; end type2_dll ;"));
    EXPECT_THROW(c.init(), StopRun);
    EXPECT_TRUE(c.messages.has("*** ERROR *** DLL ./nothere.dll could not be loaded - error!"));
}
