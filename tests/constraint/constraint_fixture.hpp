#pragma once
// Small bodies for the constraint tests: frames and elastic coordinates set by hand, so the
// equations can be checked without building a whole structure.
#include <gtest/gtest.h>

#include <deque>
#include <random>

#include "body/body.hpp"
#include "constraint/constraint.hpp"
#include "core/global_vars.hpp"
#include "core/handles.hpp"
#include "core/messages.hpp"
#include "core/rotations.hpp"

namespace constraint_test {

using namespace ardvane;
using ardvane::body::body_type;
using ardvane::constraint::constraint_type;

// Bodies with straight chains of elements and a frame at a given orientation.
class HandBodies {
public:
    // A body of `nelem` elements of length `len` along body axis `dir`, frame at `origin`.
    body_type& make(int nelem, const Vec3& dir = Vec3::UnitZ(), double len = 1.0,
                    const Vec3& origin = Vec3::Zero(), const Vec4& euler = Vec4(1, 0, 0, 0)) {
        body_type& b = list_.emplace_back();
        b.NAME = "b" + std::to_string(list_.size());
        b.NELEM = nelem;
        b.NR = 6;
        b.NQ = 6 * nelem;
        b.NDOF = 6 + 6 * nelem;
        b.ELEM.resize(static_cast<std::size_t>(nelem));
        for (int e = 0; e < nelem; ++e) {
            b.ELEM[e].LENGTH = len;
            b.ELEM[e].POS1 = dir.normalized() * (len * e);
            b.ELEM[e].CHORD = dir.normalized() * len;
        }
        b.QALL = VecX::Zero(b.NDOF);
        b.QALL.head<3>() = origin;
        set_frame(b, euler);
        return b;
    }

    // Frame orientation from Euler parameters (normalised) and AMAT with it.
    static void set_frame(body_type& b, Vec4 euler) {
        b.EULER = euler.normalized();
        b.AMAT = core::CAMAT(b.EULER);
    }

    // Random frame origin, orientation and elastic coordinates of size `amp`.
    void shake(body_type& b, double amp) {
        std::uniform_real_distribution<double> u(-1.0, 1.0);
        for (int m = 0; m < b.NDOF; ++m)
            if (m < 3 || m >= 6) b.QALL(m) += amp * u(rng_);
        set_frame(b, core::SUMROTREL(b.EULER, Vec4(1.0, amp * u(rng_), amp * u(rng_), amp * u(rng_))));
    }

private:
    std::deque<body_type> list_;
    std::mt19937 rng_{12345};
};

// A clean constraint module and global variables for every test.
class ConstraintTest : public ::testing::Test {
protected:
    void SetUp() override {
        reset();
        core::message_state().capture = &lines;
    }
    void TearDown() override { reset(); }
    static void reset() {
        core::reset_message_state();
        core::reset_global_vars();
        core::GLOBAL_VARS_INIT();
        core::reset_handle_state();
        constraint::reset_constraint_module_state();
    }
    bool has_line(const std::string& l) const {
        for (const auto& x : lines)
            if (x == l) return true;
        return false;
    }
    std::vector<std::string> lines;
    HandBodies bodies;
};

}  // namespace constraint_test
