// Single-routine controllers (ardvane_dll) with the test library ardplug.c, and the `dll`
// sensors that read what any controller was sent or returned.
#include <gtest/gtest.h>

#include <cmath>

#include "controller_fixture.hpp"
#include "core/stop.hpp"
#include "extsys/dll_output.hpp"

using namespace controller_test;

namespace {

std::string ardvane_block(const std::string& body) {
    return "begin ardvane_dll ; filename ./ardplug.so ; dll_subroutine regulation ; " + body + " end ardvane_dll ;";
}

std::string dll(const std::string& inner) { return "begin dll ; " + inner + " end dll ;"; }

}  // namespace

// The companion procedures are named after the main one with its last character replaced;
// the init procedure gets the text in its 256-character field and its length less one.
TEST(ArdvaneDll, InitAndMessageProcedures) {
    {
    Controllers c(dll(ardvane_block("init_string conf.txt ; arraysizes 1 1 ;")));
    c.init();
    EXPECT_TRUE(c.messages.has("DLL subroutine init called"));
    EXPECT_EQ(c.ard.call<int>("ardplug_init_calls"), 1);
    EXPECT_EQ(c.ard.call<int>("ardplug_init_length"), 7);
    EXPECT_EQ(std::string(c.ard.call<const char*>("ardplug_init_text")), "conf.txt" + std::string(248, ' '));
    c.step(1, 2);
    EXPECT_EQ(c.ard.call<int>("ardplug_message_calls"), 2);
    EXPECT_EQ(std::count(c.messages.lines.begin(), c.messages.lines.end(), "ok"), 2);
    }
    Controllers blank(dll(ardvane_block("arraysizes 1 1 ;")));
    blank.init();
    EXPECT_EQ(blank.ard.call<int>("ardplug_init_calls"), 0);
    EXPECT_FALSE(blank.messages.has("DLL subroutine init called"));
}

// Single precision both ways: 0.1 arrives as the float nearest to it, twice 0.25 comes back
// as exactly 0.5; the counts are passed by value.
TEST(ArdvaneDll, SinglePrecisionExchange) {
    Controllers c(dll(ardvane_block("arraysizes 2 3 ; begin output ; general constant 0.1 ; general constant 0.25 ;"
                                    " end output ;")));
    c.init();
    c.step(1);
    EXPECT_EQ(c.ard.call<double>("ardplug_last_sent", 1), static_cast<double>(0.1f));
    EXPECT_EQ(c.ard.call<double>("ardplug_last_sent", 1), 0.100000001490116119384765625);
    EXPECT_EQ(c.ard.call<int>("ardplug_last_n_sent"), 2);
    EXPECT_EQ(c.ard.call<int>("ardplug_last_n_returned"), 3);
    const auto v = c.ardvane(1).INPUT.VECTOR.values();
    EXPECT_EQ(std::vector<double>(v.begin(), v.end()), (std::vector<double>{static_cast<double>(0.2f), 0.5, 0.0}));
}

// Called in every Newton iteration of a control instant and never in between; with deltat
// twice the time step at steps 1, 3, 5.
TEST(ArdvaneDll, CallsPerIterationAtControlInstants) {
    Controllers c(dll(ardvane_block("deltat 0.04 ; arraysizes 0 0 ;")));
    c.init();
    std::vector<int> calls;
    for (int n = 1; n <= 6; ++n) {
        const int before = c.ard.call<int>("ardplug_calls");
        c.step(n, 3);
        calls.push_back(c.ard.call<int>("ardplug_calls") - before);
    }
    EXPECT_EQ(calls, (std::vector<int>{3, 0, 3, 0, 3, 0}));
}

// Inputs refused, and libraries that cannot be bound.
TEST(ArdvaneDll, RefusedInputs) {
    const char* too_many = "*** ERROR *** More sensors in action list than possible due to array size of input vector";
    for (const std::string& body :
         {std::string("arraysizes 2 0 ; begin actions ; general printvar ; end actions ;"),
          std::string("arraysizes 2 1 ; begin actions ; general printvar ; end actions ; arraysizes 2 0 ;")}) {
        Controllers c(dll(ardvane_block(body)));
        EXPECT_EQ(c.stopped.code, 1) << body;
        EXPECT_EQ(c.stopped.message, too_many);
    }
    Controllers missing(dll("begin ardvane_dll ; filename ./ardplug.so ; dll_subroutine nothere ; arraysizes 1 1 ;"
                            " end ardvane_dll ;"));
    EXPECT_THROW(missing.init(), StopRun);
    EXPECT_TRUE(missing.messages.has("*** ERROR *** The DLL subroutinenothere could not be loaded - error!"));
    Controllers sensors(dll(ardvane_block("arraysizes 1 1 ; begin output ; general time ; general time ; end output ;")));
    EXPECT_THROW(sensors.init(), StopRun);
    // A sub-block not read whole (a size that cannot be read or is negative, a required
    // command missing) is refused at initialisation: its sizes are not known.
    for (const std::string& body : {std::string("arraysizes 1 x ;"), std::string("arraysizes -1 1 ;"),
                                    std::string("init_string a ;")}) {
        Controllers c(dll(ardvane_block(body)));
        try {
            c.init();
            ADD_FAILURE() << body;
        } catch (const StopRun& s) {
            EXPECT_EQ(s.message, "*** ERROR *** DLL ./ardplug.so: its ardvane_dll sub-block was not read whole (see "
                                 "the errors above), so its array sizes or procedure names are not known - the DLL "
                                 "is not called")
                << body;
        }
        EXPECT_EQ(c.ard.call<int>("ardplug_calls") + c.ard.call<int>("ardplug_init_calls"), 0) << body;
    }
}

// A library that writes more values than `arraysizes` declares writes into the guard band
// behind the array and stops the run at once; the values it wrote there are never used.
TEST(ArdvaneDll, LibraryWritingPastItsArrayStops) {
    Controllers c(dll(ardvane_block("init_string overrun ; arraysizes 2 1 ;")));
    c.init();
    try {
        c.step(1);
        ADD_FAILURE() << "no stop";
    } catch (const StopRun& s) {
        EXPECT_EQ(s.code, 1);
        EXPECT_EQ(s.message, "*** ERROR *** DLL ./ardplug.so, procedure regulation: it wrote up to value 3 of the "
                             "returned values, whose declared size is 1 (arraysizes) - stopping");
    }
    EXPECT_EQ(c.ardvane(1).INPUT.VECTOR[0], 0.0);  // the actions never saw the call
}

// ---- dll sensors ----------------------------------------------------------------------------

namespace {

// A controller's sensor block made of `dll` lines, evaluated at the current time.
core::output_type dll_sensors(const std::vector<std::string>& lines) {
    core::output_type out;
    out.DATA_FORMAT = "type2_dll";
    core::masterfile_type mf;
    mf.filename = "ctrl.vrc";
    for (const std::string& line : lines) {
        core::words_type w;
        core::GETWORDS2(line, w);
        extsys::CTR_OUTPUT(w, mf, out);
    }
    out.OV.resize(out.SENSOR.size());
    core::MAKE_OUTPUT(out, true);
    return out;
}

}  // namespace

// Library 1 is an array controller echoing 3 values, library 2 the single-routine one.
// Texts of the channels, values by number and by name, and the references that do not
// resolve (an Empty channel of value 0).
TEST(DllSensors, ValuesAndTexts) {
    Controllers c(dll(type2_block("name echo ; arraysizes_update 3 3 ; begin output ; general constant 1.5 ;"
                                  " general time ; end output ;",
                                  "0 3 3 0 0 0") +
                      ardvane_block("name twice ; arraysizes 1 1 ; begin output ; general constant 0.25 ; end output ;")));
    c.init();
    c.step(1);
    const core::output_type out = dll_sensors(
        {"dll inpvec 1 2 # pitch demand", "dll outvec 2 1", "dll type2_dll echo outvec 2",
            "dll ardvane_dll twice inpvec 1", "dll outvec 100 1",
            // Empty:
            "dll outvec 1 0", "dll outvec 0 1", "dll outvec 1 4", "dll inpvec 3 1", "dll type2_dll nobody inpvec 1",
            "dll ardvane_dll echo inpvec 1", "dll type2_dll echo sideways 1"});
    ASSERT_EQ(out.NSENSOR(), 12);
    const auto& ov = out.OV;
    EXPECT_EQ(ov[0].DESCRIPTION, "DLL : 1 inpvec :  2 pitch demand");
    EXPECT_EQ(ov[0].NAME, "DLL inp  1:  2");
    EXPECT_EQ(ov[0].UNIT, "-");
    EXPECT_DOUBLE_EQ(ov[0].VALUE, 0.02);  // the time echoed at step 1
    EXPECT_EQ(ov[1].VALUE, 0.25);
    EXPECT_EQ(ov[1].NAME, "DLL out  2:  1");
    EXPECT_DOUBLE_EQ(ov[2].VALUE, 0.02);
    EXPECT_EQ(ov[2].DESCRIPTION, "echo outvec  2");
    EXPECT_EQ(ov[3].VALUE, 0.5);
    EXPECT_EQ(ov[3].DESCRIPTION, "ardvane_dll :twice inpvec :  1");
    EXPECT_EQ(ov[4].NAME, " Empty");  // no library 100
    for (std::size_t i = 5; i < ov.size(); ++i) {
        EXPECT_EQ(ov[i].DESCRIPTION, " Empty") << i;
        EXPECT_EQ(ov[i].NAME, " Empty") << i;
        EXPECT_EQ(ov[i].VALUE, 0.0) << i;
    }
    EXPECT_EQ(c.messages.count("*** ERROR *** Error in type2_dll output command. Only \"outvec\" or \"inpvec\" available"), 1);
}

// Library numbers beyond two digits are written as asterisks.
TEST(DllSensors, WideNumbers) {
    std::string many;
    for (int i = 0; i < 100; ++i) many += ardvane_block("arraysizes 1 1 ;");
    Controllers c(dll(many));
    c.init();
    c.step(1);
    const core::output_type out = dll_sensors({"dll inpvec 100 1"});
    EXPECT_EQ(out.OV[0].NAME, "DLL inp **:  1");
}

// The named type2_dll outvec shows what was passed at the last call; the positional one the
// sensor value held for the next call. Between control instants they differ.
TEST(DllSensors, SentValuesByNameAndByNumber) {
    Controllers c(dll(type2_block("name echo ; deltat 0.04 ; arraysizes_update 1 1 ; begin output ; general time ;"
                                  " end output ;")));
    c.init();
    c.step(1);
    c.step(2);
    c.step(3);
    const core::output_type out = dll_sensors({"dll outvec 1 1", "dll type2_dll echo outvec 1"});
    EXPECT_DOUBLE_EQ(out.OV[0].VALUE, 0.06);  // evaluated at step 3
    EXPECT_DOUBLE_EQ(out.OV[1].VALUE, 0.02);  // passed at step 3: the value of step 1
}

// Lines that cannot be read are dropped at input.
TEST(DllSensors, BadLinesAreNeglected) {
    CapturedMessages m;
    core::output_type out;
    core::masterfile_type mf;
    mf.filename = "ctrl.vrc";
    for (const char* line : {"dll outvec 1", "dll sideways 1 1", "dll type2_dll echo outvec", "dll inpvec 1 1"}) {
        core::words_type w;
        core::GETWORDS2(line, w);
        extsys::CTR_OUTPUT(w, mf, out);
    }
    EXPECT_EQ(out.NSENSOR(), 1);
    EXPECT_EQ(m.count("Output sensor neglected"), 3);
}
