/*
 * Checks how command files become words and how those words become numbers, labels and flags. The
 * file-reading tests write the command text into a scratch folder, open it and take one command at
 * a time, while the messages reported on the way are captured and compared with the expected text.
 * The helpers that work on words already split get them from split2, with no file involved. Words
 * count from 1 throughout, so word[1] is the command name and word[word_count] the last word.
 * Fatal errors arrive as a StopRun exception, which the tests catch to look at its code and text.
 */
#include "core/tokenizer.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/command_file_fixture.hpp"
#include "core/stop.hpp"

using namespace ardvane;
using namespace ardvane::core;
using ardvane::testing::CapturedMessages;
using ardvane::testing::InDir;
using ardvane::testing::OpenCommandFile;
using ardvane::testing::ScratchDir;

namespace {

// Element 0 is skipped and the copy ends at word_count, so leftovers in higher elements of the
// array cannot disturb a comparison.
std::vector<std::string> words_of(const words_type& w) {
    return {w.word.begin() + 1, w.word.begin() + 1 + w.word_count};
}

words_type split2(const std::string& text) {
    words_type w;
    GETWORDS2(text, w);
    return w;
}

// Each word is followed by a blank, so n = 2 gives "w1 w2 ;". The file reader ends the command at
// the semicolon and sees n words, while GETWORDS2 takes the detached semicolon as one word more.
std::string numbered_words(int n) {
    std::string line;
    for (int i = 1; i <= n; ++i) {
        line += 'w';
        line += std::to_string(i);
        line += ' ';
    }
    return line + ";";
}

}  // namespace

struct LineCase {
    const char* name;
    std::string line;  // one line of a command file, as written
    std::vector<std::string> words;
    // When set, this must be the only text reported: the test compares warning_count both with the
    // matches and with the total number of messages.
    const char* warning;  // message expected, or nullptr for none
    int warning_count;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// LineCase. Failures then show the case name instead of the raw bytes of the struct.
void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

class OneLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(OneLine, GivesItsWordsAndWarnings) {
    const LineCase& c = GetParam();
    ScratchDir dir;
    CapturedMessages messages;
    // The line end is added here, so the row ending in a carriage return becomes a CR LF line, and
    // the empty row a file of one blank line.
    OpenCommandFile file(dir.write("case.vrc", c.line + "\n"));
    const words_type w = file.next();
    EXPECT_EQ(words_of(w), c.words);
    if (c.warning) {
        EXPECT_EQ(messages.count(c.warning), c.warning_count) << ::testing::PrintToString(messages.lines);
        EXPECT_EQ(static_cast<int>(messages.lines.size()), c.warning_count);
    } else {
        EXPECT_TRUE(messages.lines.empty()) << ::testing::PrintToString(messages.lines);
    }
}

const char* const kComma = "*** WARNING *** A comma \",\" is written within the command line. File ";
// The number in the text is 1 because each case writes a file of a single line.
const char* const kNoEnd = "*** WARNING *** No line termination in command line 1";

// Quotes only switch case folding off and on: blanks still separate and a semicolon still ends the
// command inside them. The comma warning comes once per word up to the one holding the comma, so
// "a b,c;" gives two and "a,b c;" one. A line without a semicolon loses all its words; the 520
// character row ends the same way, as its semicolon lies beyond the part that is read.
INSTANTIATE_TEST_SUITE_P(
    Tokenizer, OneLine,
    ::testing::Values(
        LineCase{"FoldsCaseAndDropsComment", "  Begin Simulation; Any COMMENT", {"begin", "simulation"}, nullptr, 0},
        LineCase{"QuotedWordKeepsCase", "filename 'Res/Turbine' ;", {"filename", "Res/Turbine"}, nullptr, 0},
        LineCase{"QuotesDoNotProtectBlanks", "name 'My File';", {"name", "My", "File"}, nullptr, 0},
        LineCase{"QuoteTogglesFolding", "A 'bC' De;", {"a", "bC", "de"}, nullptr, 0},
        LineCase{"SemicolonInsideQuotesEndsCommand", "Name 'MyFile ; Rest", {"name", "MyFile"}, nullptr, 0},
        LineCase{"TabsAndRunsSeparate", "\ta\tb  \t c;", {"a", "b", "c"}, nullptr, 0},
        LineCase{"CarriageReturnDropped", "time_stop 10;\r", {"time_stop", "10"}, nullptr, 0},
        LineCase{"CommentLine", "; begin simulation;", {}, nullptr, 0},
        LineCase{"CommaWarnedPerWordBeforeIt", "a b,c;", {"a", "b,c"}, kComma, 2},
        LineCase{"CommaWarnedOnce", "a,b c;", {"a,b", "c"}, kComma, 1},
        LineCase{"CommaInCommentIgnored", "a b; c,d", {"a", "b"}, nullptr, 0},
        LineCase{"EmptyLine", "", {}, kNoEnd, 1},
        LineCase{"NoSemicolon", "time_stop 10", {}, kNoEnd, 1},
        LineCase{"LineCutAt512", std::string(520, 'x') + ";", {}, kNoEnd, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// The surplus letters are dropped rather than carried into a third word, hence the check that the
// count is still 2 before word[2] is compared.
TEST(Tokenizer, LongWordIsCut) {
    ScratchDir dir;
    CapturedMessages messages;
    OpenCommandFile file(dir.write("case.vrc", "a " + std::string(300, 'y') + ";\n"));
    const words_type w = file.next();
    ASSERT_EQ(w.word_count, 2);
    EXPECT_EQ(w.word[2], std::string(WORD_LEN, 'y'));
}

TEST(Tokenizer, FiftyWordsKeptFiftyFirstReported) {
    ScratchDir dir;
    CapturedMessages messages;
    // The longer line has 196 characters (9 words of 3, 42 of 4 and the semicolon), well short of
    // the line length cut, so only the word limit can act.
    OpenCommandFile file(dir.write("case.vrc", numbered_words(50) + "\n" + numbered_words(51) + "\n"));
    words_type w = file.next();
    EXPECT_EQ(w.word_count, 50);
    EXPECT_EQ(w.word[50], "w50");
    EXPECT_TRUE(messages.lines.empty());

    w = file.next();
    EXPECT_EQ(w.word_count, 50);
    EXPECT_EQ(w.word[50], "w50");
    // The count is asserted first because the next two lines index into the messages. The second
    // message repeats the whole line, including the word that was ignored.
    ASSERT_EQ(messages.lines.size(), 2u);
    EXPECT_EQ(messages.lines[0], "*** ERROR *** More than 50 words in line. Exceeding words ignored");
    EXPECT_EQ(messages.lines[1], " Line content: " + numbered_words(51));
}

// Unlike the file reader, GETWORDS2 does not stop at a semicolon but returns it as a word, and it
// drops words beyond 50 silently. The one-character text "x" gives no words at all.
TEST(Tokenizer, GetWords2SplitsWholeTextWithoutMessages) {
    CapturedMessages messages;
    EXPECT_EQ(words_of(split2("  a\tb ; c")), (std::vector<std::string>{"a", "b", ";", "c"}));
    EXPECT_EQ(split2("x").word_count, 0);
    EXPECT_EQ(split2(numbered_words(60)).word_count, 50);
    EXPECT_TRUE(messages.lines.empty());
}

TEST(Tokenizer, EndOfFileSuppliesExitAndLineNumbersCount) {
    ScratchDir dir;
    CapturedMessages messages;
    const std::string name = dir.write("main.vrc", "a;\n\n; comment\nb;");  // last line without line end
    OpenCommandFile file(name);
    EXPECT_EQ(file.next().word[1], "a");
    // These two calls consume the blank line and the comment line. Both are returned as commands
    // without words instead of being skipped, which keeps one call per line.
    file.next();
    file.next();
    EXPECT_EQ(file.next().word[1], "b");
    EXPECT_EQ(file.root.line_number, 4);
    // Reading past the end supplies an exit command, so a caller looping until exit terminates
    // even if the file has none. The line number stays at 4 because no line was read.
    EXPECT_EQ(file.next().word[1], "exit");
    EXPECT_EQ(file.root.line_number, 4);
    EXPECT_TRUE(messages.has("*** INFO *** End of file reached. Line number 4 Masterfile name: " + name));
}

TEST(Tokenizer, ChainedFilesAreReadInPlaceOfTheirCommand) {
    ScratchDir dir;
    // The chained names are relative, so the scratch folder has to be the working folder while
    // they are opened.
    InDir here(dir.dir());
    dir.write("main.vrc", "first;\ncontinue_in_file Sub/Part.vrc;\nlast;\n");
    dir.write("Sub/Part.vrc", "inner1;\ncontinue_in_file sub/deeper.vrc ;\ninner2;\nexit;\nnever read;\n");
    dir.write("Sub/deeper.vrc", "deepest;\n");  // ends without exit; found whatever the case
    CapturedMessages messages;
    OpenCommandFile file("main.vrc");
    std::vector<std::string> seen;
    // Only the exit of the main file reaches this loop. The one in the chained part, like the end
    // of the deepest file, just returns reading to the line after the chaining command, so
    // "inner2" follows "deepest" and "last" follows "inner2".
    for (;;) {
        const words_type w = file.next();
        seen.push_back(w.word[1]);
        if (w.word[1] == "exit") break;
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"first", "inner1", "deepest", "inner2", "last", "exit"}));
    // After the returns the current file is the root record again with no child attached, so
    // nothing of the chain remains open behind it.
    EXPECT_EQ(file.mf, &file.root);
    EXPECT_EQ(file.root.CHILD, nullptr);
    EXPECT_EQ(messages.count("Main input file is continued in file :sub/part.vrc"), 1);
    EXPECT_EQ(messages.count("Main input file is continued in file :sub/deeper.vrc"), 1);
    EXPECT_EQ(messages.count("Main input file is returned to :sub/part.vrc"), 1);
    EXPECT_EQ(messages.count("Main input file is returned to :main.vrc"), 1);
    EXPECT_EQ(messages.count("*** INFO *** End of file reached. Line number 1 Masterfile name: sub/deeper.vrc"), 1);
}

TEST(Tokenizer, ChainErrorsStopTheRun) {
    struct Case {
        const char* sub;       // contents of the chained file
        const char* expected;  // text of the stop message
    };
    // The first row closes a loop back to the main file, the second makes the part continue in
    // itself, and the third names a file that does not exist. Either loop would otherwise read
    // without end.
    const Case cases[] = {
        {"continue_in_file main.vrc;\n", "is continued in a file that is already open"},
        {"continue_in_file part.vrc;\n", "is continued in a file that is already open"},
        {"continue_in_file missing.vrc;\n", "Error opening file: missing.vrc"},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        InDir here(dir.dir());
        dir.write("main.vrc", "continue_in_file part.vrc;\n");
        dir.write("part.vrc", c.sub);
        CapturedMessages messages;
        OpenCommandFile file("main.vrc");
        try {
            // A single call is enough: the first line of main.vrc and the first line of part.vrc
            // are both chaining commands, so they are followed before any words are returned.
            file.next();
            // ADD_FAILURE records the fault and lets the remaining cases run, where FAIL would
            // leave the test.
            ADD_FAILURE() << "no stop for " << c.sub;
        } catch (const StopRun& stop) {
            EXPECT_EQ(stop.code, 1);
            EXPECT_NE(stop.message.find(c.expected), std::string::npos) << stop.message;
        }
    }
}

TEST(Tokenizer, EndOfMainFileInsideBlockStopsNamingBlockAndFile) {
    ScratchDir dir;
    CapturedMessages messages;
    const std::string name = dir.write("main.vrc", "begin simulation;\ntime_stop 1;\n");
    OpenCommandFile file(name);
    std::string line;
    words_type w;
    int reset = 0;
    read_command(file.mf, line, w, reset, "simulation");  // begin
    read_command(file.mf, line, w, reset, "simulation");
    EXPECT_EQ(w.word[1], "time_stop");
    try {
        // Inside a block the end of the file is fatal, in contrast to the exit that is supplied
        // when reading outside one. The message must name both the block and the file so the user
        // can find the missing end.
        read_command(file.mf, line, w, reset, "simulation");
        FAIL() << "no stop at the end of the file";
    } catch (const StopRun& stop) {
        EXPECT_EQ(stop.code, 1);
        EXPECT_NE(stop.message.find("simulation"), std::string::npos) << stop.message;
        EXPECT_NE(stop.message.find(name), std::string::npos) << stop.message;
    }
}

TEST(Tokenizer, SkipBlockReadsPastNestedBlocksToItsOwnEnd) {
    ScratchDir dir;
    CapturedMessages messages;
    // The text starts inside "outer", since skip_block expects its begin line to have been read
    // already. The begin without a name has no end of its own and must not make the skip run past
    // "end outer".
    OpenCommandFile file(
        dir.write("main.vrc", "a 1;\nbegin inner;\nend inner;\nbegin ;\nb;\nend outer;\nnext;\n"));
    skip_block(file.mf, "outer");
    EXPECT_EQ(file.next().word[1], "next");
    EXPECT_TRUE(messages.lines.empty());
    // An unterminated block is an error, not an endless read.
    OpenCommandFile open_end(dir.write("open.vrc", "begin inner;\nend inner;\n"));
    // Here "end inner" closes only the inner block, so the search for "end outer" meets the end of
    // the file.
    EXPECT_THROW(skip_block(open_end.mf, "outer"), StopRun);
}

TEST(Tokenizer, GetParameters) {
    struct Case {
        const char* line;
        // first is the number of the word holding the first value, 2 when the values follow the
        // command name directly.
        int first, count;
        std::vector<double> values;  // expected values (NaN: left untouched)
        int status;
        int messages;
    };
    // NaN serves both as the fill value and as the mark for "not written". It compares unequal to
    // itself, so the loop below tests it with isnan.
    const double u = std::numeric_limits<double>::quiet_NaN();
    // Exponents may be written with d or D, so 1D+2 is 100. Too few words leave all values
    // untouched: "convergence_limits 10 1" has two where three are asked for. A bad word stops the
    // reading there, so "limits 1 zz 3" stores the 1 but not the 3. Incomplete, overflowing and
    // nan numbers count as bad words.
    const Case cases[] = {
        {"deltat 1.5d0", 2, 1, {1.5}, 0, 0},
        {"limits 10 -2.5E-1 +.5 3. 1D+2", 2, 5, {10, -0.25, 0.5, 3.0, 100.0}, 0, 0},
        {"convergence_limits 10 1", 2, 3, {u, u, u}, -1, 2},
        {"limits 1 zz 3", 2, 3, {1, u, u}, -1, 1},
        {"time_stop 1,5", 2, 1, {u}, -1, 1},
        {"time_stop 1e", 2, 1, {u}, -1, 1},
        {"time_stop 1e999", 2, 1, {u}, -1, 1},
        {"time_stop nan", 2, 1, {u}, -1, 1},
        {"time_stop 1.2.3", 2, 1, {u}, -1, 1},
        {"time_stop .", 2, 1, {u}, -1, 1},
    };
    for (const Case& c : cases) {
        CapturedMessages messages;
        std::vector<double> values(c.values.size(), u);
        // 7 is neither result, so the check shows that status is written on success (0) as well as
        // on failure (-1).
        int status = 7;
        GET_PARAMETERS(split2(c.line), c.first, c.count, values.data(), status);
        EXPECT_EQ(status, c.status) << c.line;
        for (std::size_t i = 0; i < values.size(); ++i) {
            if (std::isnan(c.values[i])) {
                EXPECT_TRUE(std::isnan(values[i])) << c.line << " value " << i;
            } else {
                EXPECT_DOUBLE_EQ(values[i], c.values[i]) << c.line << " value " << i;
            }
        }
        ASSERT_EQ(static_cast<int>(messages.lines.size()), c.messages) << c.line;
        if (c.messages == 2) {
            EXPECT_EQ(messages.lines[0], "*** ERROR *** Not correct number of parameters in command line");
        }
        if (c.messages > 0) {
            const words_type w = split2(c.line);
            // The message quotes the first two words whichever word was bad: for "limits 1 zz 3"
            // it ends in "limits 1".
            EXPECT_EQ(messages.lines.back(),
                      "*** ERROR *** Error reading parameters in command line: " + w.word[1] + " " + w.word[2]);
        }
    }
}

// The label is built from the words after the first #, each with a blank before it, which explains
// the leading blank. A later # is joined without one, giving " tower# top". Without a # the label
// is empty.
TEST(Tokenizer, GetLabel) {
    EXPECT_EQ(GET_LABEL(split2("mbdy state pos # blade 1 pitch")), " blade 1 pitch");
    EXPECT_EQ(GET_LABEL(split2("# tower # top")), " tower# top");
    EXPECT_EQ(GET_LABEL(split2("general constant 1.0")), "");
}

TEST(Tokenizer, GetOnlyExclude) {
    struct Case {
        const char* line;
        std::vector<int> expected;
        int status;
    };
    // "only 2" sets flag 2 to 0 and the others to -1; the number must lie in 1 to 3, the size of
    // flags. The word is honoured after a # too. On an error the flags keep their 5s and status
    // becomes -1, while success or a missing "only" leaves status at 7, so the caller has to
    // initialise it.
    const Case cases[] = {
        {"mbdy momentvec tower 1 1 global only 2 # tower base", {-1, 0, -1}, 7},
        {"only 1", {0, -1, -1}, 7},
        {"mbdy momentvec tower 1 1 global only 4", {5, 5, 5}, -1},
        {"mbdy momentvec tower 1 1 global only 0", {5, 5, 5}, -1},
        {"mbdy momentvec tower 1 1 global only x", {5, 5, 5}, -1},
        {"mbdy momentvec tower 1 1 global only", {5, 5, 5}, -1},
        {"mbdy momentvec tower 1 1 global # only 2", {-1, 0, -1}, 7},
        {"mbdy momentvec tower 1 1 global", {5, 5, 5}, 7},
    };
    for (const Case& c : cases) {
        CapturedMessages messages;
        std::vector<int> flags(3, 5);
        int status = 7;
        GET_ONLY_EXCLUDE(split2(c.line), flags, status);
        EXPECT_EQ(flags, c.expected) << c.line;
        EXPECT_EQ(status, c.status) << c.line;
        EXPECT_EQ(messages.count("*** ERROR *** Error reading \"only\" parameter in command line: "),
                  c.status == -1 ? 1 : 0)
            << c.line;
    }
}

TEST(Tokenizer, CaseHelpersAndOnOff) {
    EXPECT_EQ(STRUPCASE("gtsdf_Ver2"), "GTSDF_VER2");
    EXPECT_EQ(STRLOWCASE("GTSDF_VER2"), "gtsdf_ver2");
    std::string line = "Begin 'Keep Me' END";
    LOWERCASE(line);
    // Each quote is replaced by a blank instead of being removed, so the line keeps its length of
    // 19 characters, and the text between the quotes keeps its case.
    EXPECT_EQ(line, "begin  Keep Me  end");

    CapturedMessages messages;
    masterfile_type mf;
    mf.line_number = 12;
    EXPECT_EQ(ONOFF("off", mf), "off");
    EXPECT_TRUE(messages.lines.empty());
    // The argument is cut to three characters and returned even when it is neither on nor off; the
    // error is only reported, with the line number taken from the file record.
    EXPECT_EQ(ONOFF("maybe", mf), "may");
    EXPECT_EQ(messages.lines, (std::vector<std::string>{"*** ERROR *** Error in regarding on/off parameter in line 12"}));
}
