// The drawing profile of a main body (visualization_profile sub-block).
#include <gtest/gtest.h>

#include "core/command_file_fixture.hpp"
#include "topology/vis_profile.hpp"

using namespace ardvane;
using namespace ardvane::topology;
using ardvane::testing::CapturedMessages;
using ardvane::testing::OpenCommandFile;
using ardvane::testing::ScratchDir;

namespace {

// Reads `body` (the lines after the begin line) and checks that the reader stopped at the
// sub-block's end, whatever happened inside it.
visualization_profile_type read_profile(const std::string& body) {
    ScratchDir dir;
    // The extra line after the sub-block is a sentinel: a reader that stops early leaves one of
    // its own lines next in the file, and one that runs too far has already used up "after".
    OpenCommandFile cf(dir.write("model.vrc", body + "after ;\n"));
    visualization_profile_type profile;
    VISUALIZATION_PROFILE_INPUT(cf.mf, profile);
    // The command word is at index 1. ASSERT_EQ cannot be used here because this helper returns a
    // value, so a mismatch is recorded and the profile still goes back to the caller.
    EXPECT_EQ(cf.next().word[1], "after") << "the sub-block's end was not consumed";
    return profile;
}

}  // namespace

TEST(VisualizationProfile, CylinderAndCubeTables) {
    // One capture spans both reads of this test, which is why the success message is counted as 2
    // at the end.
    CapturedMessages messages;
    // Surplus numbers on a sec line are ignored; capitals in the type word are folded.
    visualization_profile_type p =
        read_profile("type cylinder ;\nnsec 2 ;\nsec 0 1.5 99 ;\n\nsec 10 0.5 ;\nend ;\n");
    EXPECT_EQ(p.TYPE, "cylinder");
    EXPECT_EQ(p.NVALUES, 2);
    // Fatal, as are the size checks like it, because the lines below index into SEC.
    ASSERT_EQ(p.NSEC, 2);
    ASSERT_EQ(p.SEC.size(), 2u);
    EXPECT_EQ(p.SEC[0].VALUES[1], 1.5);
    // A cylinder row holds two values, so the surplus 99 must not reach the third slot, which
    // stays at zero.
    EXPECT_EQ(p.SEC[0].VALUES[2], 0.0);
    EXPECT_EQ(p.SEC[1].VALUES[0], 10.0);
    // A row filled by a sec line carries -1 here; a row that was never filled keeps 0.
    EXPECT_EQ(p.SEC[1].GIVEN, -1);
    EXPECT_TRUE(messages.has("visualization_profile read with succes"));

    p = read_profile("type CUBE ;\nnsec 1.6 ;\nsec 0 1 2 ;\nsec 1 3 4 ;\nend ;\n");
    EXPECT_EQ(p.TYPE, "cube");
    EXPECT_EQ(p.NVALUES, 3);
    EXPECT_EQ(p.NSEC, 2);  // rounded to the nearest
    EXPECT_EQ(p.SEC[1].VALUES[2], 4.0);
    EXPECT_EQ(messages.count("visualization_profile read with succes"), 2);
}

TEST(VisualizationProfile, RefusedCommandsAndIncompleteTables) {
    struct Case {
        const char* body;
        const char* message;  // expected among the messages
        bool line_message;    // the command-line message follows
    };
    // Each body breaks one rule of the sub-block. For example, nsec 1.4 rounds to 1, below the
    // minimum of 2, whereas 1.6 in the test above rounds to 2 and is accepted.
    const Case cases[] = {
        {"type cube ;\nnsec 2 ;\nsec 0 1 ;\nsec 1 1 1 ;\nend ;\n",
         "*** ERROR *** Not correct number of parameters in command line", true},
        {"type cylinder ;\nnsec 3 ;\nsec 0 1 ;\nsec 1 1 ;\nend ;\n",
         "*** ERROR *** Not all needed visualization_profile commands present - error", false},
        {"end ;\n", "*** ERROR *** Not all needed visualization_profile commands present - error", false},
        {"type cylinder ;\nnsec 1.4 ;\nsec 0 1 ;\nend ;\n",
         "*** ERROR *** Number of visualization_profile sections less than 2, line not defined!", true},
        {"type sphere ;\nnsec 2 ;\nend ;\n", " type not recognized", true},
        {"nsec 2 ;\ntype cylinder ;\nend ;\n",
         "*** ERROR ***  in visualization_profile command - type not specifyed before nsec", false},
        {"type cylinder ;\nsec 0 1 ;\nend ;\n",
         "*** ERROR ***  in visualization_profile command - nsec not specifyed before sec", false},
        {"type cylinder ;\nnsec 2 ;\nsec 0 1 ;\nsec 1 1 ;\nsec 2 1 ;\nend ;\n",
         "*** ERROR *** In visualization_profile, more sections defined than nsec=2", true},
        {"type cylinder ;\nnsec two ;\nend ;\n", "*** ERROR *** Error reading parameters in command line", true},
        // A nested begin/end after the refused command is passed over as a whole.
        {"type sphere ;\nbegin something ;\nend something ;\nend ;\n", " type not recognized", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        // Created anew for each case, so a message from an earlier body cannot satisfy or spoil
        // the checks of this one.
        CapturedMessages messages;
        // The returned profile is not needed; the helper itself checks that the sub-block was
        // consumed to its end after the refusal.
        read_profile(c.body);
        EXPECT_TRUE(messages.has(c.message));
        // Compared for equality so that a false entry also demands that the command-line message
        // is absent.
        EXPECT_EQ(messages.has("*** ERROR ***  in command line "), c.line_message);
        EXPECT_FALSE(messages.has("read with succes"));
    }
}

// The first sec fills row 0 and moves the count to 1. The second nsec replaces the table but not
// the count, so the next two sec lines go to rows 1 and 2 and row 0 stays empty.
TEST(VisualizationProfile, SecondNsecStartsANewTableButKeepsTheLineCount) {
    CapturedMessages messages;
    const visualization_profile_type p =
        read_profile("type cylinder ;\nnsec 3 ;\nsec 0 1 ;\nnsec 3 ;\nsec 1 2 ;\nsec 2 3 ;\nend ;\n");
    ASSERT_EQ(p.SEC.size(), 3u);
    EXPECT_EQ(p.SEC[0].GIVEN, 0);
    EXPECT_EQ(p.SEC[1].VALUES[0], 1.0);
    EXPECT_EQ(p.SEC[2].VALUES[1], 3.0);
    // Three sec lines were read for nsec 3, yet the table is incomplete because the new row 0 was
    // never filled.
    EXPECT_TRUE(messages.has("*** ERROR *** Not all needed visualization_profile commands present - error"));
}

TEST(VisualizationProfile, UnknownCommandIsReportedAndReadingGoesOn) {
    CapturedMessages messages;
    const visualization_profile_type p =
        read_profile("type cylinder ;\npoints 3 ;\nnsec 2 ;\nsec 0 1 ;\nsec 1 1 ;\nend ;\n");
    EXPECT_EQ(p.NSEC, 2);
    // The unknown word stands on the second line of the file, and the message gives that number.
    EXPECT_EQ(messages.count("*** ERROR ***  in command line 2 Masterfile name: "), 1);
    // Unlike the refused commands above, an unknown one does not prevent the success message.
    EXPECT_TRUE(messages.has("visualization_profile read with succes"));
}
