// The constraint-library frame: counts rounded half away from zero, the header of a new
// record, dispatch by index to the kind's current record, and the reading of the user text.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "plugins/common/cstr_frame.hpp"

using namespace ardvane::plugins;

namespace {

struct record_type {
    cstr_lib_header header;
    int body_node = 0, esys_node = 0, body_ndof = 0, esys_ndof = 0;
    void* instance = nullptr;
};

// The program's side of one constraint: its slot, equation array and the text field.
struct Constraint {
    void* slot = nullptr;
    double GEQ[4] = {};
    double scratch = 0.0;
    std::string text;
    explicit Constraint(const std::string& user) : text(user + std::string(CSTR_TEXT_LEN - user.size(), ' ')) {}
    cstr_init_args header(double neq, double nbodies, double nesys) {
        a3 = neq;
        a4 = nbodies;
        a5 = nesys;
        return {&slot, 0, &a3, &a4, &a5, GEQ, &scratch, text.data(), CSTR_TEXT_LEN};
    }
    double a3 = 0, a4 = 0, a5 = 0;
};

void dispatch(cstr_kind_state<record_type>& kind, const cstr_init_args& a) {
    CSTR_INIT_DISPATCH(
        kind, "testkind", a, [](record_type& r) { CSTR_REQUIRE_NEQ(r.header, 3, "testkind"); },
        [](record_type& r, const cstr_body_call& b) {
            r.body_node = b.node;
            r.body_ndof = b.ndof;
        },
        [](record_type& r, const cstr_esys_call& e) {
            r.esys_node = e.node;
            r.esys_ndof = e.ndof;
            r.instance = e.instance;
        });
}

}  // namespace

TEST(CstrFrame, CountsRoundHalfAwayFromZero) {
    const struct {
        double x;
        int n;
    } cases[] = {{1.5, 2}, {-1.5, -2}, {2.4999, 2}, {-2.5, -3}, {3.0, 3}, {0.49, 0}, {-0.0, 0}};
    for (const auto& c : cases) EXPECT_EQ(CSTR_ROUND(c.x), c.n) << c.x;
    for (double bad : {std::nan(""), 1e12, -std::numeric_limits<double>::infinity()})
        EXPECT_THROW(CSTR_ROUND(bad), plugin_error) << bad;
}

// Index 0 creates a record of its own for every constraint and writes it into the slot; the
// participant calls complete the latest one; a count the kind does not write is refused.
TEST(CstrFrame, DispatchByIndexToTheCurrentRecord) {
    cstr_kind_state<record_type> kind;
    Constraint first("  7.5 "), second("x");
    double body_ndof = 12, Q[12] = {}, A[9] = {}, body_node = 2.5, G[36] = {};
    void* instance = &kind;  // any address: the system's record, as its init left it
    double esys_ndof = 9, state[9] = {}, esys_node = 1.2, E[27] = {};

    EXPECT_THROW(dispatch(kind, {&first.slot, 1, &body_ndof, Q, A, &body_node, G, first.text.data(), 256}),
                 plugin_error);  // no record yet
    dispatch(kind, first.header(2.6, 1, 1));
    dispatch(kind, {&first.slot, 1, &body_ndof, Q, A, &body_node, G, first.text.data(), 256});
    dispatch(kind, {&instance, -1, &esys_ndof, state, &esys_node, E, &first.scratch, first.text.data(), 256});
    dispatch(kind, second.header(3, 0, 0));

    ASSERT_EQ(kind.records.size(), 2u);
    record_type& r1 = CSTR_RECORD<record_type>(&first.slot);
    record_type& r2 = CSTR_RECORD<record_type>(&second.slot);
    EXPECT_EQ(&r1, &kind.records[0]);
    EXPECT_EQ(&r2, &kind.records[1]);
    EXPECT_EQ(kind.current, &r2);
    EXPECT_EQ(r1.header.neq, 3);
    EXPECT_EQ(r1.header.GEQ, first.GEQ);
    EXPECT_EQ(r1.header.user_text(), "  7.5");
    EXPECT_EQ(r1.body_node, 3);
    EXPECT_EQ(r1.body_ndof, 12);
    EXPECT_EQ(r1.esys_node, 1);
    EXPECT_EQ(r1.instance, instance);
    EXPECT_EQ(r2.body_node, 0);

    Constraint wrong("");
    try {
        dispatch(kind, wrong.header(6, 0, 1));
        ADD_FAILURE() << "neq 6 accepted";
    } catch (const plugin_error& e) {
        EXPECT_EQ(std::string(e.what()), "*** ERROR *** testkind: neq 6 given, the constraint has 3 equations");
    }
}

// The user text through the plug-ins' reader: a file name keeps its slashes and loses its
// double quotes, a text longer than 256 characters is cut, too few items or a word where a
// number is asked for are refused with the kind and the text.
TEST(CstrFrame, UserText) {
    cstr_lib_header h;
    Constraint c("0.5 ./data/pos.dat");
    CSTR_READ_HEADER(h, c.header(3, 0, 1));
    double scale = 0.0;
    std::string name;
    CSTR_READ_TEXT(h, "kind", scale, name);
    EXPECT_EQ(scale, 0.5);
    EXPECT_EQ(name, "./data/pos.dat");

    Constraint quoted("1, \"my file.dat\" 9");
    CSTR_READ_HEADER(h, quoted.header(3, 0, 1));
    CSTR_READ_TEXT(h, "kind", scale, name);
    EXPECT_EQ(name, "my file.dat");

    std::string longer(300, 'x');
    cstr_init_args a = c.header(3, 0, 1);
    a.text = longer.data();
    a.len = 300;
    CSTR_READ_HEADER(h, a);
    EXPECT_EQ(h.user_text(), std::string(256, 'x'));

    Constraint few("1 2");
    CSTR_READ_HEADER(h, few.header(3, 0, 1));
    double v[3];
    try {
        CSTR_READ_TEXT(h, "kind", v[0], v[1], v[2]);
        ADD_FAILURE();
    } catch (const plugin_error& e) {
        EXPECT_EQ(std::string(e.what()), "*** ERROR *** kind: user text '1 2': a value is missing");
    }
    Constraint word("1 two 3");
    CSTR_READ_HEADER(h, word.header(3, 0, 1));
    try {
        CSTR_READ_TEXT(h, "kind", v[0], v[1], v[2]);
        ADD_FAILURE();
    } catch (const plugin_error& e) {
        EXPECT_EQ(std::string(e.what()), "*** ERROR *** kind: user text '1 two 3': cannot read 'two' as the value asked for");
    }
}

TEST(CstrFrame, ZeroGradient) {
    double g[7] = {1, 1, 1, 1, 1, 1, 5};
    CSTR_ZERO_GRADIENT(g, 2, 3);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(g[i], 0.0);
    EXPECT_EQ(g[6], 5.0);
    CSTR_ZERO_GRADIENT(g, -1, 3);  // nothing
}
