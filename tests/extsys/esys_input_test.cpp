// The ext_sys block and the binding of its library, with the test library esysplug.
#include <gtest/gtest.h>

#include "body/newmark.hpp"
#include "esys_fixture.hpp"

using namespace esys_test;

namespace {

struct EsysInput : ::testing::Test {
    PlugDir plugs;
    CapturedMessages messages;
    EsysPlug plug;
    void SetUp() override { extsys::reset_esys_state(); }
    void TearDown() override { extsys::reset_esys_state(); }
    std::string dll() const { return "dll " + plugs.esysplug() + " ; "; }
    extsys::esys_type& read(const std::string& lines, std::string* next = nullptr) {
        return read_block(plugs.dir, lines, next);
    }
};

}  // namespace

// The data text that init receives: the data lines back to back, 256 characters each, the
// words of each line from its second word on with one blank after each, in lower case
// outside quotes; a line beyond ndata is refused but counted.
TEST_F(EsysInput, DataTextReachesInit) {
    struct Case {
        std::string lines;
        int length;
        int refused;  // "too many" messages
    };
    const Case cases[] = {
        {"ndata 2 ; data mass 1.0e6 ; data K 3 ;", 512, 0},
        {"ndata 2 ; data mass 1.0e6 ; data K 3 ; data extra 1 ;", 512, 1},
        {"ndata 2.5 ; data mass 1.0e6 ; data K 3 ;", 768, 0},
        {"data early ; ndata 2 ; data mass 1.0e6 ; data K 3 ;", 512, 2},  // counted before ndata
        {"ndata 0 ;", 0, 0},
        {"", 0, 0},           // no ndata: no data lines
        {"ndata -2 ;", 0, 0}, // nothing can be stored
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        messages.lines.clear();
        const int inits = plug.calls(EsysPlug::init);
        read(dll() + c.lines + " end ext_sys ;");
        EXPECT_EQ(plug.calls(EsysPlug::init), inits + 1);
        EXPECT_EQ(plug.last_len(), c.length);
        EXPECT_EQ(messages.count("*** ERROR ***  too many ESYS data lines in command line "), c.refused);
        EXPECT_TRUE(messages.has("extsys commands read with succes"));
        const std::string text = plug.last_text();
        if (c.length >= 512 && c.refused < 2) {
            EXPECT_EQ(text.substr(0, 11), "mass 1.0e6 ");
            EXPECT_EQ(text.find_first_not_of(' ', 11), 256u);
            EXPECT_EQ(text.substr(256, 4), "k 3 ");
            EXPECT_EQ(text.find_first_not_of(' ', 260), std::string::npos);
        }
    }
    // Quoted words keep their case.
    read(dll() + "ndata 1 ; data Name 'KeepMe' ; end ext_sys ;");
    EXPECT_EQ(plug.last_text().substr(0, 12), "name KeepMe ");
}

// Procedure names: module sets all eight, a single command one slot, the later line wins.
// A missing optional procedure is reported and the run goes on; a missing required one, or
// a missing library, stops before any procedure is called.
TEST_F(EsysInput, ProcedureNamesAndBinding) {
    extsys::esys_type& a = read(dll() + "init myinit ; module alpha ; end ext_sys ;");
    EXPECT_EQ(a.INIT_NAME, "alpha_init");
    EXPECT_EQ(a.EXIT_NAME, "alpha_exit");
    EXPECT_EQ(plug.prefix(a.INSTANCE), "alpha");

    messages.lines.clear();
    extsys::esys_type& b = read(dll() + "module beta ; input none ; end ext_sys ;");
    EXPECT_TRUE(messages.has("Procedure INPUT could not be loaded (ESYS_INITIALISE) none"));
    EXPECT_EQ(messages.count("could not be loaded"), 1);
    EXPECT_EQ(b.INPUT_PROC, nullptr);
    EXPECT_NE(b.OUTPUT_PROC, nullptr);
    EXPECT_EQ(b.UPDATE_NAME, "beta_update");
    EXPECT_EQ(plug.prefix(b.INSTANCE), "beta");

    extsys::esys_type& plain = read(dll() + "end ext_sys ;");
    EXPECT_EQ(plug.prefix(plain.INSTANCE), "plain");

    // A library named for another platform: "x.dll" loads "x.so".
    std::string windows_name = plugs.esysplug();
    windows_name.replace(windows_name.size() - 3, 3, ".dll");
    extsys::esys_type& w = read("dll " + windows_name + " ; end ext_sys ;");
    EXPECT_NE(w.DLL_HANDLE, nullptr);
    EXPECT_EQ(plug.prefix(w.INSTANCE), "plain");

    // Stops: the library's init is never reached.
    const std::string stops[] = {
        dll() + "residual nothere ; end ext_sys ;",
        dll() + "module gamma ; end ext_sys ;",
        "dll nothere.dll ; end ext_sys ;",
        "name nolib ; end ext_sys ;",
    };
    for (const std::string& s : stops) {
        SCOPED_TRACE(s);
        messages.lines.clear();
        const int inits = plug.calls(EsysPlug::init);
        try {
            read(s);
            ADD_FAILURE() << "no stop";
        } catch (const StopRun& stop) {
            EXPECT_EQ(stop.code, 1);
        }
        EXPECT_EQ(plug.calls(EsysPlug::init), inits);
        if (s.starts_with("dll nothere")) {
            EXPECT_TRUE(messages.has("DLL could not be loaded (ESYS_INITIALISE) nothere.dll"));
            EXPECT_EQ(messages.count("could not be loaded (ESYS_INITIALISE)"), 9);  // library, 8 slots
        }
    }
}

// The record after binding: sizes from init, arrays of at least one row and column,
// initial state from initcond, an own Newmark record with the default constants.
TEST_F(EsysInput, RecordAfterBinding) {
    extsys::esys_type& s =
        read(dll() + "name buoy ; symsys 1 ; bandwidth 1 ; newmark_beta_gamma 0.25 0.5 ; end ext_sys ;");
    EXPECT_EQ(s.NUMBER, 1);
    EXPECT_EQ(s.NR, 0);
    EXPECT_EQ(s.NQ, 1);
    EXPECT_EQ(s.NTOT, 1);
    EXPECT_EQ(s.NOUT, 3);
    EXPECT_EQ(s.KEFFRR.rows(), 1);
    EXPECT_EQ(s.WORKRN.cols(), 12);
    EXPECT_EQ(s.OUTPUT.size(), 3);
    EXPECT_EQ(s.OUTPUT.norm(), 0.0);
    EXPECT_EQ(s.QALL(0), 0.01);
    EXPECT_EQ(s.QALLDOT2(0), -1.0);
    EXPECT_EQ(s.BANDWIDTH, 1);
    ASSERT_NE(s.NEWMARK, nullptr);
    EXPECT_EQ(s.NEWMARK->beta, 0.25);
    EXPECT_EQ(s.NEWMARK->gamma, 0.5);
    EXPECT_EQ(s.NEWMARK->deltat, 0.02);
    EXPECT_FALSE(s.KADD_ALLOCATED);
}

// bandwidth counts only after symsys 1.
TEST_F(EsysInput, BandwidthNeedsASymmetricSystem) {
    EXPECT_EQ(read(dll() + "bandwidth 6 ; symsys 1 ; end ext_sys ;").BANDWIDTH, 0);
    EXPECT_TRUE(messages.has(": BANDWIDTH specification only valid for symmetric systems (ignored)!"));
    EXPECT_TRUE(messages.has("*** WARNING ***  in command line "));
    messages.lines.clear();
    EXPECT_EQ(read(dll() + "symsys 1 ; bandwidth 6 ; end ext_sys ;").BANDWIDTH, 6);
    EXPECT_FALSE(messages.has("BANDWIDTH"));
}

// Input errors: unknown commands are reported and reading goes on; the lines below stop, and
// so does an init that reports a negative size or more degrees of freedom than its matrices can
// hold.
// An unreadable ndata passes over the rest of the block.
TEST_F(EsysInput, InputErrors) {
    std::string next;
    extsys::esys_type& s = read(dll() + "colour blue ; name ok ; end ext_sys ;", &next);
    EXPECT_TRUE(messages.has("*** ERROR ***  in command line "));
    EXPECT_EQ(s.NAME, "ok");
    EXPECT_EQ(next, "next_command");

    messages.lines.clear();
    extsys::esys_type& u = read(dll() + "ndata many ; name lost ; begin sub ; end sub ; end ext_sys ;", &next);
    EXPECT_TRUE(messages.has("*** ERROR ***  in command line "));
    EXPECT_EQ(u.NAME, "");
    EXPECT_EQ(next, "next_command");

    const std::string stops[] = {
        "ndata 1 ; ndata 1 ;",
        "symsys one ;",
        "symsys 1 ; bandwidth wide ;",
        "symsys 1 ; bandwidth -2 ;",
        "newmark_beta_gamma 0.25 ;",
        "newmark 0.25 half ;",
        "ndata 1 ; data " + std::string(300, 'x') + " ;",
        "ndata 1 ; data negative ;",  // init reports a negative size
        "ndata 1 ; data huge ;",      // init reports matrices beyond the array limit
    };
    for (const std::string& lines : stops) {
        SCOPED_TRACE(lines);
        EXPECT_THROW(read(dll() + lines + " end ext_sys ;"), StopRun);
    }
}

// Two systems of one library: distinct instances, one init each; the name lookups find
// the first of equal names, compare with case, and find nothing for an unknown name.
TEST_F(EsysInput, SystemsByName) {
    const int inits = plug.calls(EsysPlug::init);
    read(dll() + "name twin ; module alpha ; end ext_sys ;");
    read(dll() + "name twin ; module alpha ; end ext_sys ;");
    read(dll() + "name 'Big' ; end ext_sys ;");
    auto& all = extsys::esys_state().ESYSS;
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(plug.calls(EsysPlug::init), inits + 3);
    EXPECT_NE(all[0].INSTANCE, all[1].INSTANCE);
    EXPECT_NE(plug.id(all[0].INSTANCE), plug.id(all[1].INSTANCE));
    EXPECT_EQ(extsys::ESYS_GETBYNAME("twin"), &all[0]);
    EXPECT_EQ(extsys::ESYS_GETBYNAME("twin   "), &all[0]);
    EXPECT_EQ(extsys::ESYS_GETINDEXBYNAME("twin"), 1);
    EXPECT_EQ(extsys::ESYS_GETBYNAME("Big"), &all[2]);
    EXPECT_EQ(extsys::ESYS_GETINDEXBYNAME("Big"), 3);
    EXPECT_EQ(extsys::ESYS_GETBYNAME("big"), nullptr);
    EXPECT_EQ(extsys::ESYS_GETBYNAME("nobody"), nullptr);
    EXPECT_EQ(extsys::ESYS_GETINDEXBYNAME("nobody"), 0);
    EXPECT_EQ(extsys::ESYS_GETBYNAME(""), nullptr);

    const int exits = plug.calls(EsysPlug::exit);
    for (auto& e : all) extsys::ESYS_EXIT(e);
    EXPECT_EQ(plug.calls(EsysPlug::exit), exits + 3);
    all[0].EXIT_PROC = nullptr;  // a library without exit
    extsys::ESYS_EXIT(all[0]);
    EXPECT_EQ(plug.calls(EsysPlug::exit), exits + 3);
}

// A library without an exit procedure has none, although the C library it uses has a
// procedure of that name: only the library's own procedures are bound.
TEST_F(EsysInput, OnlyTheLibrarysOwnProceduresAreBound) {
    extsys::esys_type& s = read("dll " + plugs.msdplug() + " ; end ext_sys ;");
    EXPECT_NE(s.RESIDUAL_PROC, nullptr);
    EXPECT_EQ(s.EXIT_PROC, nullptr);
    EXPECT_TRUE(messages.has("Procedure EXIT could not be loaded (ESYS_INITIALISE) exit"));
    EXPECT_EQ(platform::LOADSYMBOL(s.DLL_HANDLE, "malloc"), nullptr);
    extsys::ESYS_EXIT(s);  // does nothing
}
