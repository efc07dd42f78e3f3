#pragma once
// Bodies and load points for the load-link tests.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "body/body_fixture.hpp"
#include "core/messages.hpp"
#include "loadlink/loadlink.hpp"

namespace link_test {

using namespace ardvane;
using ardvane::body::body_type;
using body_test::Section;

// A section that hardly shears (shear parameter 12 E I / (k G A L^2) ~ 1e-9), so that the
// element's consistent loads are those of Euler-Bernoulli beams.
inline Section shear_stiff() {
    Section s;
    s.A = 1e3;
    return s;
}

// A straight body of n elements along body z from the frame origin, initialised, at rest,
// no gravity.
inline body_type& make_beam(std::deque<body_type>& store, int n, double L,
                            const Section& s = Section(), const std::string& name = "pile") {
    body_type& b = store.emplace_back();
    body_test::fill_beam(b, n, L, Vec3::UnitZ(), s, name);
    b.GRAVITY = 0.0;
    body::BODY_INITIALISE(b);
    return b;
}

// Load points on the centre line of a main body along z at the given curve positions,
// section axes = main-body axes.
inline std::vector<loadlink::seclink_type> points_at(const std::vector<double>& z) {
    std::vector<loadlink::seclink_type> p(z.size());
    for (std::size_t i = 0; i < z.size(); ++i) {
        p[i].R0 = Vec3(0, 0, z[i]);
        p[i].ZSEC = z[i];
    }
    return p;
}

// Clears the loads of the bodies as the residual pass does.
inline void clear_loads(std::deque<body_type>& bodies) {
    for (auto& b : bodies) {
        b.QEXTALL.setZero();
        for (auto& e : b.ELEM) e.ELOAD.setZero();
    }
}

struct LinkTest : ::testing::Test {
    void SetUp() override {
        body_test::reset_all();
        core::reset_message_state();
        core::message_state().capture = &lines;
    }
    void TearDown() override { core::reset_message_state(); }
    bool has(const std::string& text) const {
        for (const auto& l : lines)
            if (l.find(text) != std::string::npos) return true;
        return false;
    }
    std::vector<std::string> lines;
    std::deque<body_type> bodies;
};

}  // namespace link_test
