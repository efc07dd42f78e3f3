// The superelement block: what it stores, and the faults that it reports and reads past.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/command_file_fixture.hpp"
#include "superelement/superelement.hpp"

using namespace ardvane;
using ardvane::testing::CapturedMessages;
using ardvane::testing::InDir;
using ardvane::testing::OpenCommandFile;
using ardvane::testing::ScratchDir;

namespace {

using Names = std::vector<std::string>;
using Numbers = std::vector<int>;

class SuperelementInput : public ::testing::Test {
protected:
    void SetUp() override { superelement::reset_superelement_state(); }
    void TearDown() override { superelement::reset_superelement_state(); }
};

}  // namespace

// tests/models/superelement/input.vrc: a complete block, a block of faults, and a block that
// an unknown sub-block's end line closes.
TEST_F(SuperelementInput, BlocksAreStoredAndTheirFaultsReported) {
    ScratchDir dir;
    std::filesystem::copy_file(std::filesystem::path(ARDVANE_TEST_MODELS) / "superelement" / "input.vrc",
                               dir.dir() / "input.vrc");
    InDir in(dir.dir());
    CapturedMessages messages;
    OpenCommandFile file("input.vrc");
    for (int block = 0; block < 3; ++block) {
        core::words_type begin = file.next();
        while (begin.word[1].empty()) begin = file.next();
        ASSERT_EQ(begin.word[1], "begin");
        superelement::SUPERELEMENT_INPUT(file.mf);
    }
    // The third block ended at its unknown sub-block's end: this line is read at the top level.
    EXPECT_EQ(file.next().word[1], "init_at");

    const auto& list = superelement::superelement_state().SUPERELEMENTS;
    ASSERT_EQ(list.size(), 3u);
    const auto& a = list[0];
    EXPECT_EQ(a.number, 1);
    EXPECT_EQ(a.init_at, 0.1);
    EXPECT_EQ(a.name, "./se/first.se");
    EXPECT_EQ(a.basic_se, "./se/basic/first.bse");
    EXPECT_EQ(a.write_shapes, "./shapes/first.txt");
    for (const char* folder : {"se/basic", "shapes"}) EXPECT_TRUE(std::filesystem::is_directory(folder)) << folder;
    EXPECT_EQ(a.SSHAPE_INDEX, (Numbers{4, 2, 4}));
    EXPECT_EQ(a.DSHAPE_INDEX, (Numbers{3, 1}));
    EXPECT_EQ(a.CSHAPE_INDEX, (Numbers{1, 2}));
    EXPECT_EQ(a.GSHAPE_INDEX, (Numbers{1}));
    EXPECT_TRUE(a.exclude_mhyd);
    EXPECT_EQ(a.n_body_iface_nodes, 2);
    EXPECT_EQ(a.BODY_IFACE_BODY, (Names{"tower_2", "blade"}));  // a name ends at a comma
    EXPECT_EQ(a.BODY_IFACE_NODE, (Numbers{1, 11}));
    EXPECT_EQ(a.n_esys_iface_nodes, 1);
    EXPECT_EQ(a.ESYS_IFACE_BODY, (Names{"float"}));
    EXPECT_EQ(a.ESYS_IFACE_NODE, (Numbers{2}));
    EXPECT_EQ(a.n_exclude_bodies, 2);
    EXPECT_EQ(a.EXCLUDE_BODY, (Names{"blade1", "blade2"}));
    EXPECT_EQ(a.nout, 2);
    EXPECT_EQ(a.OUTPUT_BODY, (Names{"tower_1", "tower_2"}));
    EXPECT_EQ(a.OUTPUT_NODE, (Numbers{1, 3}));

    // The second block: the quoted CB_shapes fills the internal list, the unquoted one is an
    // unknown command; a bad number leaves its field as it was; lists after too few entries
    // are as long as the entries read.
    const auto& b = list[1];
    EXPECT_EQ(b.number, 2);
    EXPECT_EQ(b.CSHAPE_INDEX, (Numbers{1, 2}));
    EXPECT_EQ(b.SSHAPE_INDEX, (Numbers{5, 7}));
    EXPECT_EQ(b.GSHAPE_INDEX, (Numbers{1}));
    EXPECT_TRUE(b.DSHAPE_INDEX.empty());
    EXPECT_EQ(b.init_at, 0.0);
    EXPECT_EQ(b.nout, 1);
    EXPECT_EQ(b.OUTPUT_BODY, (Names{"tower"}));
    EXPECT_EQ(b.OUTPUT_NODE, (Numbers{4}));
    EXPECT_EQ(b.n_exclude_bodies, 1);
    EXPECT_EQ(b.EXCLUDE_BODY, (Names{"blade1"}));

    const auto& c = list[2];
    EXPECT_TRUE(c.SSHAPE_INDEX.empty());
    EXPECT_EQ(c.DSHAPE_INDEX, (Numbers{2}));

    struct Message { const char* text; int count; };
    for (const Message& m : {Message{"*** ERROR *** Too many bodies excluded, line27 Masterfile name: input.vrc", 1},
                             Message{"*** ERROR *** Too many sensors 45 Masterfile name: input.vrc", 1},
                             Message{"*** ERROR *** Error in command line ", 5},
                             Message{"*** ERROR *** Error in command line 37 ", 1},  // unquoted CB_shapes
                             Message{"*** ERROR *** Error in command line 48 ", 1},  // nout after an entry
                             Message{"WARNING: Too few sensors read compared to specified number, line49", 1},
                             Message{"WARNING: Too few exclude bodies read compared to specified number, line53", 1},
                             Message{"*** WARNING *** Rigid shapes are not computed", 1},
                             Message{"*** WARNING *** One gravity shape is computed", 1}})
        EXPECT_EQ(messages.count(m.text), m.count) << m.text << "\n" << ::testing::PrintToString(messages.lines);
}
