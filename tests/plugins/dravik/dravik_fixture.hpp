#pragma once
// Input files of the wake-deficit library in the layout the program's wake meandering writes
// them: the parameter file (a value, then a comment, on each line) and the initial-deficit file
// (row number, r/R, u/U).
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "plugin_test_support.hpp"

namespace dravik_test {

struct Parameters {
    std::string deficit_file = "deficit.dat";
    double k2 = 0.008, k1 = 0.1, ti = 0.12, xmax = 10.0;
    int radius_column = 2, deficit_column = 3;
    double dx = 0.005, dr = 0.01;
    std::vector<double> positions = {10.0};
    std::vector<int> channels = {7, 1, 4};
};

inline std::string parameter_text(const Parameters& p) {
    auto line = [](const std::string& value, const char* comment) {
        std::string l = value;
        l.resize(std::max<std::size_t>(l.size(), 35), ' ');
        return l + comment + "\n";
    };
    auto real = [](double v) {
        char text[32];
        std::snprintf(text, sizeof text, "%12.5E", v);
        return std::string(text);
    };
    std::string s = p.deficit_file + "             !! input file with initial velocity deficit \n";
    s += line(real(p.k2), "!! k2 in computation of eddy viscosity");
    s += line(real(p.k1), "!! k1");
    s += line(real(p.ti), "!! ti turbulence intensity eps=k1*ti");
    s += line(real(p.xmax), "!! max downstream distance downwind - non-dim with radius");
    s += line(std::to_string(p.radius_column), "!! radius channel number");
    s += line(std::to_string(p.deficit_column), "!! deficit channel number");
    s += line(real(p.dx), "!! dx");
    s += line(real(p.dr), "!! dr");
    s += line(std::to_string(p.positions.size()), "!! number of downstream positions for output");
    for (double x : p.positions) s += line(real(x), "!! Downstream position for output");
    s += line(std::to_string(p.channels.size()), "!! Number of output channels");
    for (int c : p.channels) s += line(std::to_string(c), "!! channel");
    return s;
}

// Rows (number, r, u) of a profile u(r).
template <class F>
std::string deficit_text(const std::vector<double>& radii, F u) {
    std::string s;
    int n = 0;
    for (double r : radii) {
        char row[96];
        std::snprintf(row, sizeof row, "%3d %.17g %.17g\n", ++n, r, u(r));
        s += row;
    }
    return s;
}

// The Gaussian deficit u = 1 - 0.3 exp(-(r/0.9)^2) at r = 0, 0.1 ... 4.0, then 1 at r = 6.
inline std::vector<double> gaussian_radii() {
    std::vector<double> r;
    for (int i = 0; i <= 40; ++i) r.push_back(0.1 * i);
    r.push_back(6.0);
    return r;
}
inline double gaussian(double r) { return r > 5.0 ? 1.0 : 1.0 - 0.3 * std::exp(-(r / 0.9) * (r / 0.9)); }

// The numbers of a result file, line by line.
inline std::vector<std::vector<double>> numbers(const std::string& text) {
    std::vector<std::vector<double>> rows;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::vector<double> row;
        for (double v; words >> v;) row.push_back(v);
        rows.push_back(row);
    }
    return rows;
}

}  // namespace dravik_test
