// Whole runs of the program on a clamped cantilever (tests/models/mbdy_cantilever): the main-body
// sensors against beam statics, and the structure reports the run writes.
#include <algorithm>
#include <cmath>

#include "validation/validation_support.hpp"

using namespace ardvane::validation;

namespace {

// The section of beam.st and the 5 m cantilever of the models.
constexpr double kL = 5.0, kM = 50.0, kE = 2.1e11, kG = 8.1e10, kI = 1e-4, kK = 0.5, kA = 1e-2;

// The settled value of a series: the mean of its last 25 values (0.05 s). Section forces read
// the accelerations, which carry the small step-to-step noise of the Newton tolerance.
double settled(const std::vector<double>& v) {
    const std::size_t n = std::min<std::size_t>(25, v.size());
    double sum = 0.0;
    for (std::size_t k = v.size() - n; k < v.size(); ++k) sum += v[k];
    return n == 0 ? std::nan("") : sum / static_cast<double>(n);
}

}  // namespace

// Self-weight, q = m g = 490.5 N/m along +z with g = 9.81 m/s^2. The root section carries the
// weight m g L = 2.4525 kN and the moment m g L^2 / 2 = 6.1313 kNm (about -y: the beam lies
// along +x); the tip sags by q L^4 / (8 E I) + q L^2 / (2 k G A) = 1.8248 + 0.0151 mm.
TEST(MbdyRun, CantileverUnderItsOwnWeight) {
    const double g = 9.81, q = kM * g;
    const double tip = q * std::pow(kL, 4) / (8 * kE * kI) + q * kL * kL / (2 * kK * kG * kA);
    ASSERT_NEAR(tip, 1.8399e-3, 1e-7);

    ModelRun run("mbdy_cantilever");
    const ResultFile r = run.run_and_read("selfweight.vrc", "res/selfweight");
    ASSERT_EQ(r.nchannels, 14);  // time, four lines of three channels, one "only" channel
    EXPECT_NEAR(settled(r.series("Force  Fz Mbdy:beam nodenr:   1 coo: global  root")), q * kL / 1000, 1e-3 * q * kL / 1000);
    EXPECT_NEAR(settled(r.series("MomentMy Mbdy:beam nodenr:   1")), -q * kL * kL / 2 / 1000, 1e-3 * q * kL * kL / 2 / 1000);
    EXPECT_NEAR(settled(r.series("State acg z  Mbdy:beam E-nr:   5")), -g, 1e-4 * g);
    EXPECT_NEAR(settled(r.series("State pos z  Mbdy:beam E-nr:  10 Z-rel:1.00 coo: global  tip")), tip, 0.005 * tip);
    EXPECT_NEAR(settled(r.series("State pos x  Mbdy:beam E-nr:  10")), kL, 1e-5);
    const int only = r.find("root fy");
    ASSERT_NE(only, 0);
    EXPECT_EQ(r.channels[static_cast<std::size_t>(only - 1)].name, "Fy coo: global");
    EXPECT_NE(run.text("log/selfweight.log").find("visualization_profile read with succes"), std::string::npos);

    // The reports, in the folder the input names. Inertia: mass m L, centre of gravity L / 2
    // along global x.
    for (const char* report : {"beam", "body", "eigen", "constraint"})
        EXPECT_FALSE(run.text(std::string("reports/") + report + ".txt").empty()) << report;
    const std::string inertia = run.text("reports/inertia.txt");
    const auto cog_at = inertia.find("COG: ( ");
    ASSERT_NE(cog_at, std::string::npos);
    std::istringstream cog(inertia.substr(cog_at + 7));
    double x = 0, y = 0, z = 0;
    cog >> x >> y >> z;
    EXPECT_NEAR(x, kL / 2, 1e-3);
    EXPECT_NEAR(y, 0.0, 1e-6);
    EXPECT_NEAR(z, 0.0, 1e-6);
    const auto body_at = inertia.find("\nbeam ");
    ASSERT_NE(body_at, std::string::npos);
    std::istringstream mass(inertia.substr(body_at + 16));
    double m = 0;
    mass >> m;
    EXPECT_NEAR(m, kM * kL, 1e-3 * kM * kL);

    // The undamped structure eigenanalysis: the lowest pair is the first bending mode in the
    // two planes, 1.8751^2 sqrt(E I / (m L^4)) / (2 pi) = 14.51 Hz by Euler-Bernoulli, less about
    // half a percent for shear and rotary inertia.
    const double f1 = 1.875104 * 1.875104 * std::sqrt(kE * kI / (kM * std::pow(kL, 4))) / (2 * M_PI);
    const std::string eigen = run.text("reports/structure_eigen.txt");
    for (const char* mode : {"Mode nr:  1:", "Mode nr:  2:"}) {
        const auto at = eigen.find(mode);
        ASSERT_NE(at, std::string::npos) << mode;
        std::istringstream line(eigen.substr(at + 12));
        double fd = 0, fn = 0, decrement = 1;
        line >> fd >> fn >> decrement;
        EXPECT_NEAR(fn, f1, 0.01 * f1) << mode;
        EXPECT_NEAR(fd, fn, 1e-9 * fn) << mode;
        EXPECT_EQ(decrement, 0.0) << mode;
    }
}

// The same cantilever under its own weight with its centre line and beam-section table from a
// blade-data library (tests/topology/beamlib.c) instead of a c2_def block and a section file,
// divided into two bodies: root shear m g L, root moment m g L^2 / 2, tip sag
// q L^4 / (8 E I) + q L^2 / (2 k G A).
TEST(MbdyRun, CantileverFromABladeDataLibrary) {
    const double g = 9.81, q = kM * g;
    const double tip = q * std::pow(kL, 4) / (8 * kE * kI) + q * kL * kL / (2 * kK * kG * kA);
    ModelRun run("mbdy_cantilever");
    fs::copy_file(BEAMLIB, run.dir() / "beamlib.so");
    const ResultFile r = run.run_and_read("bladedata.vrc", "res/bladedata");
    EXPECT_NEAR(settled(r.series("Force  Fz Mbdy:beam nodenr:   1")), q * kL / 1000, 1e-3 * q * kL / 1000);
    EXPECT_NEAR(settled(r.series("MomentMy Mbdy:beam nodenr:   1")), -q * kL * kL / 2 / 1000, 1e-3 * q * kL * kL / 2 / 1000);
    EXPECT_NEAR(settled(r.series("State pos z  Mbdy:beam E-nr:  10")), tip, 0.005 * tip);
    EXPECT_NEAR(settled(r.series("State pos x  Mbdy:beam E-nr:  10")), kL, 1e-5);
    EXPECT_NE(run.text("log/bladedata.log").find("Succes opening external DLL ./beamlib.so"), std::string::npos);
}

// A tip force F = 10 kN along +z on the cantilever divided into two bodies: root shear F, root
// moment F L = 50 kNm, the moment F L / 2 at the first node of element 6 (on the second body),
// tip deflection F L^3 / (3 E I) + F L / (k G A) = 19.841 + 0.123 mm.
TEST(MbdyRun, CantileverUnderATipForce) {
    const double F = 1e4;
    const double tip = F * std::pow(kL, 3) / (3 * kE * kI) + F * kL / (kK * kG * kA);
    ASSERT_NEAR(tip, 1.99643e-2, 1e-6);

    ModelRun run("mbdy_cantilever");
    const ResultFile r = run.run_and_read("tipforce.vrc", "res/tipforce");
    EXPECT_NEAR(settled(r.series("Force  Fz Mbdy:beam nodenr:   1")), F / 1000, 1e-3 * F / 1000);
    EXPECT_NEAR(settled(r.series("MomentMy Mbdy:beam nodenr:   1")), -F * kL / 1000, 1e-3 * F * kL / 1000);
    EXPECT_NEAR(settled(r.series("MomentMy Mbdy:beam nodenr:   6")), -F * kL / 2 / 1000, 1e-3 * F * kL / 1000);
    EXPECT_NEAR(settled(r.series("State pos z  Mbdy:beam E-nr:  10")), tip, 0.005 * tip);

    // In element axes the root force lies along local x, which points along global -z.
    EXPECT_NEAR(settled(r.series("Force  Fx Mbdy:beam nodenr:   1 coo: local")), -F / 1000, 1e-3 * F / 1000);
    EXPECT_NEAR(settled(r.series("Force  Fz Mbdy:beam nodenr:   1 coo: local")), 0.0, 1e-6);
    // The tip section turns by phi = F L^2 / (2 E I) about -y (its tangent rises): a point 1 m
    // along its x axis (global -z at the start) lies at (L + sin phi, 0, tip - cos phi), the
    // same whether the offset is given in element axes or in the centre line's frame, which
    // agree on a straight untwisted beam; the tip section's angle about y is 90 deg - phi.
    const double phi = F * kL * kL / (2 * kE * kI);
    for (const char* at : {"off the tip", "off the tip on the centre line"}) {
        EXPECT_NEAR(settled(r.series(std::string("State pos x  Mbdy:beam E-nr:  10 Z-rel:1.00 coo: global  ") + at)),
                    kL + std::sin(phi), 0.01 * phi) << at;
        EXPECT_NEAR(settled(r.series(std::string("State pos z  Mbdy:beam E-nr:  10 Z-rel:1.00 coo: global  ") + at)),
                    tip - std::cos(phi), 0.005 * tip) << at;
    }
    EXPECT_NEAR(settled(r.series("State_rot eulerang_yxz ty")), 90.0 - phi * 180 / M_PI, 1e-3);
    EXPECT_NEAR(settled(r.series("State_rot eulerang_yxz tx")), 0.0, 1e-6);
}

// Every kind of body and mbdy action, driven by an echoing controller (tests/extsys/ctrlplug.c)
// whose outputs are the constants of its output block (actions.vrc): each kind bends its own
// clamped cantilevers, which settle on their static lines. With F = 10 kN and M = 10 kNm at the
// tip: deflection d_F = F L^3 / (3 E I) + F L / (k G A) = 19.964 mm, d_M = M L^2 / (2 E I) =
// 5.952 mm, tip rotation M L / (E I). The beams lie along global x; their main-body x axis points
// along global -z (e, turned 90 deg about its own axis by its relative orientation: global +y), y
// along global +y. A moment about +y turns the tip down (-z).
TEST(MbdyRun, ControllerActionsLoadTheCantilevers) {
    const double F = 1e4, M = 1e4;
    const double dF = F * std::pow(kL, 3) / (3 * kE * kI) + F * kL / (kK * kG * kA);
    const double dM = M * kL * kL / (2 * kE * kI);

    ModelRun run("mbdy_cantilever");
    fs::copy_file(CTRLPLUG, run.dir() / "ctrlplug.so");
    const ResultFile r = run.run_and_read("actions.vrc", "res/actions");
    ASSERT_EQ(r.rows.size(), 250u);
    const auto tip = [&](const char* beam, char axis) {
        return settled(r.series(std::string("State pos ") + axis + "  Mbdy:" + beam + " "));
    };
    struct Case {
        const char* beam;
        char axis;
        double position;  // settled tip coordinate [m]
    } cases[] = {
        {"a", 'z', -dF},      // body force_ext along body x
        {"b", 'z', -dM},      // body moment_ext about body y
        {"c", 'z', -dF},      // body force_int: the pair on c and d
        {"d", 'z', dF},
        {"e", 'y', 4 + dF},   // body force_ext along the turned body x
        {"f", 'z', -dM},      // body moment_int: the pair on f and g
        {"g", 'z', dM},
        {"h", 'y', 7 - dF},   // mbdy force_ext, direction -2 in global axes
        {"i", 'z', -dF},      // mbdy force_ext along the element's local x
        {"j", 'z', -dM},      // mbdy moment_ext about the x axis of main body e (global +y)
        {"k", 'z', dF},       // mbdy force_int along global z, the pair on k and l
        {"l", 'z', -dF},
        {"m", 'z', -dM},      // mbdy moment_int of 5 kNm with the factor 2, on m and n
        {"n", 'z', dM},
    };
    for (const Case& c : cases) EXPECT_NEAR(tip(c.beam, c.axis), c.position, 1e-3 * dF) << c.beam;
    for (const char* beam : {"a", "b", "c", "h", "n"}) EXPECT_NEAR(tip(beam, 'x'), kL, 1e-4) << beam;
    EXPECT_NEAR(settled(r.series("Node rotationty Global  B    2 E    2 N    2")), M * kL / (kE * kI),
                1e-4 * M * kL / (kE * kI));
    // The root of a carries F L about its body y axis, in kNm, and nothing about the others.
    EXPECT_NEAR(settled(r.series("Section MomentMy Body    B    1 E    1 N    1")), F * kL / 1000, 1e-3 * F * kL / 1000);
    for (const char* c : {"Mx", "Mz"})
        EXPECT_NEAR(settled(r.series(std::string("Section Moment") + c + " Body    B    1 E    1 N    1")), 0.0, 1e-6 * F * kL) << c;

    // bearing_angle drives the bearing2 spitch1 along the ramp 0.2 rad/s t, one step late: the
    // body pitch sensors read its angle in degrees and its speed in rad/s.
    const auto angle = r.series("Pitch angle 1"), speed = r.series("Pitch speed 1");
    EXPECT_NEAR(angle.back(), 0.2 * (0.5 - 0.002) * 180 / M_PI, 1e-4);
    EXPECT_NEAR(speed[124], 0.2, 1e-3);

    // printvar writes the value on the console in every iteration that applies the outputs.
    EXPECT_NE(run.output().find("local_test_var = 7"), std::string::npos);
    EXPECT_NE(run.output().find("local_test_var = 8"), std::string::npos);
}

// A tip force F = 10 kN switched on at t = 0 sets the cantilever swinging about its static line.
// Each damping command of the main body, given as constants or as a table along the beam, here
// damps in proportion to the stiffness with the factor b = 1e-3 s and no mass term: every mode
// then decays with the damping ratio zeta = b omega / 2. The first bending mode dominates after
// a cycle (the second decays six times faster). Its circular frequency is 1.8751^2 sqrt(E I /
// (m L^4)) = 91.14 rad/s, less 0.3 % for shear and rotary inertia. The five variants also place
// the beam with every base rotation keyword and divide it into three bodies both ways, so their
// swings coincide; none of their lines is refused.
TEST(MbdyRun, EveryDampingCommandDecaysAsStiffnessProportionalDamping) {
    const double F = 1e4, b = 1e-3;
    const double stat = F * std::pow(kL, 3) / (3 * kE * kI) + F * kL / (kK * kG * kA);
    const double omega_eb = 1.8751 * 1.8751 * std::sqrt(kE * kI / (kM * std::pow(kL, 4)));

    ModelRun run("mbdy_cantilever");
    std::vector<double> reference;
    for (const char* variant :
         {"damping_ray", "damping_ray_table", "damping_posdef", "damping_posdef_table", "damping_aniso"}) {
        SCOPED_TRACE(variant);
        const ResultFile r = run.run_and_read(std::string(variant) + ".vrc", std::string("res/") + variant);
        const std::vector<double> t = r.series("Time"), z = r.series("State pos z  Mbdy:beam E-nr:  10");
        ASSERT_EQ(z.size(), 500u);
        EXPECT_NEAR(r.series("State pos x  Mbdy:beam E-nr:  10").back(), kL, 1e-3);
        EXPECT_EQ(run.text(std::string("log/") + variant + ".log").find("*** ERROR"), std::string::npos);

        // Damped period from the rising crossings of the static line, decrement from the peaks
        // of the cycles between them (from the second cycle on).
        const std::vector<double> up = crossings(t, z, stat, true);
        ASSERT_GE(up.size(), 6u);
        std::vector<double> peaks;
        for (std::size_t c = 1; c + 1 < up.size(); ++c) {
            double top = 0.0;
            for (std::size_t i = index_at(t, up[c]); i < index_at(t, up[c + 1]); ++i) top = std::max(top, z[i] - stat);
            peaks.push_back(top);
        }
        const double Td = (up.back() - up[1]) / static_cast<double>(up.size() - 2);
        const double delta = std::log(peaks.front() / peaks.back()) / static_cast<double>(peaks.size() - 1);
        const double zeta = delta / std::sqrt(4 * M_PI * M_PI + delta * delta);
        const double omega = 2 * M_PI / Td / std::sqrt(1 - zeta * zeta);
        EXPECT_NEAR(omega, 0.997 * omega_eb, 0.005 * omega_eb);
        EXPECT_NEAR(zeta, b * omega / 2, 0.03 * b * omega / 2);

        // Alike within 1e-4 of the static deflection: the divisions into bodies differ.
        if (reference.empty()) reference = z;
        double apart = 0.0;
        for (std::size_t i = 0; i < z.size(); ++i) apart = std::max(apart, std::abs(z[i] - reference[i]));
        EXPECT_LT(apart, 1e-4 * stat);
    }
    EXPECT_NE(run.text("log/damping_aniso.log").find("visualization_profile read with succes"), std::string::npos);
}
