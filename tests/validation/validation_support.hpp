#pragma once
// Support of the end-to-end validation tests: run the program on a model of tests/models in
// a folder of its own, read the ASCII result files it writes (.sel description and .dat
// data), and take frequencies, crossings and means out of the time series.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/types.hpp"
#include "numlib/eigen_solvers.hpp"
#include "numlib/linear_solvers.hpp"

namespace ardvane::validation {

namespace fs = std::filesystem;

// ---- Result files ---------------------------------------------------------------------------

struct Channel {
    int number = 0;           // 1-based channel number of the .sel file
    std::string name;         // 30 characters in the file, trailing blanks removed here
    std::string unit;         // 10 characters in the file, trailing blanks removed here
    std::string description;  // rest of the line
};

struct ResultFile {
    int scans = 0;          // as announced by the .sel header
    int nchannels = 0;      // as announced by the .sel header
    double duration = 0.0;  // as announced by the .sel header [s]
    std::string format;
    std::vector<Channel> channels;
    std::vector<std::vector<double>> rows;  // rows[scan][channel - 1]

    // The time series of channel `number` (1-based).
    std::vector<double> column(int number) const {
        if (number < 1 || number > nchannels) throw std::out_of_range("channel number");
        std::vector<double> c;
        c.reserve(rows.size());
        for (const auto& r : rows) c.push_back(r.at(static_cast<std::size_t>(number - 1)));
        return c;
    }
    // The number of the first channel whose description contains `part`; 0 when none does.
    int find(std::string_view part) const {
        for (const auto& c : channels)
            if (c.description.find(part) != std::string::npos) return c.number;
        return 0;
    }
    // The series of the first channel whose description contains `part`; fails the test
    // (and returns an empty series) when there is none.
    std::vector<double> series(std::string_view part) const {
        const int n = find(part);
        EXPECT_NE(n, 0) << "no channel with \"" << part << "\" in its description";
        return n == 0 ? std::vector<double>{} : column(n);
    }
};

inline std::string rtrim(std::string s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\r')) s.pop_back();
    return s;
}

// One field of a fixed-width number: blanks around it are allowed; a field of asterisks
// (a number too wide for its field) reads as NaN.
inline double read_field(std::string_view field) {
    const std::string f(field);
    char* end = nullptr;
    const double v = std::strtod(f.c_str(), &end);
    if (end == f.c_str()) return std::nan("");
    return v;
}

// Reads `base`.sel and `base`.dat, written by the ASCII result writer.
inline ResultFile read_result(const fs::path& base) {
    ResultFile r;
    std::ifstream sel(fs::path(base.string() + ".sel"));
    if (!sel) throw std::runtime_error("cannot open " + base.string() + ".sel");
    std::string line;
    bool in_channels = false;
    while (std::getline(sel, line)) {
        if (line.find("Scans    Channels") != std::string::npos) {
            std::getline(sel, line);
            std::istringstream in(line);
            in >> r.scans >> r.nchannels >> r.duration >> r.format;
        } else if (line.rfind("  Channel   Variable Description", 0) == 0) {
            in_channels = true;
        } else if (in_channels && line.rfind("____", 0) == 0) {
            break;
        } else if (in_channels && line.size() >= 13) {
            // (2X,I5,6X,A30,1X,A10,1X,A): number, name, unit, description
            Channel c;
            c.number = std::atoi(line.substr(2, 5).c_str());
            c.name = rtrim(line.substr(13, 30));
            c.unit = line.size() > 44 ? rtrim(line.substr(44, 10)) : "";
            c.description = line.size() > 55 ? rtrim(line.substr(55)) : "";
            r.channels.push_back(c);
        }
    }
    std::ifstream dat(fs::path(base.string() + ".dat"));
    if (!dat) throw std::runtime_error("cannot open " + base.string() + ".dat");
    while (std::getline(dat, line)) {
        line = rtrim(line);
        if (line.empty()) continue;
        std::vector<double> row;
        for (std::size_t p = 0; p < line.size(); p += 13) row.push_back(read_field(std::string_view(line).substr(p, 13)));
        r.rows.push_back(std::move(row));
    }
    return r;
}

// A spanwise table of an output_at_time block: its comment lines, the labels of its columns
// (the 11 characters behind each "# ", trailing blanks removed) and one row per section.
struct SpanTable {
    std::vector<std::string> head;    // the lines before the label line
    std::vector<std::string> labels;  // labels[0] is the span position
    std::vector<std::vector<double>> rows;
    // Column of the n-th label equal to `label` (1-based n); empty and a failure when none.
    std::vector<double> column(std::string_view label, int n = 1) const {
        for (std::size_t j = 0; j < labels.size(); ++j) {
            if (labels[j] == label && --n == 0) {
                std::vector<double> c;
                for (const auto& r : rows) c.push_back(r.at(j));
                return c;
            }
        }
        ADD_FAILURE() << "no column " << label << " in the table";
        return {};
    }
};

inline SpanTable read_span_table(const fs::path& file) {
    SpanTable t;
    std::ifstream in(file);
    if (!in) throw std::runtime_error("cannot open " + file.string());
    std::string line;
    while (std::getline(in, line)) {
        if (t.labels.empty() && line.rfind("# ", 0) != 0) {
            t.head.push_back(line);
            continue;
        }
        if (t.labels.empty()) {
            for (std::size_t p = 0; p < line.size(); p += 13) t.labels.push_back(rtrim(line.substr(p + 2, 11)));
            continue;
        }
        std::vector<double> row;
        for (std::size_t p = 0; p < line.size(); p += 13) row.push_back(read_field(std::string_view(line).substr(p, 13)));
        t.rows.push_back(std::move(row));
    }
    return t;
}

// ---- Running the program ----------------------------------------------------------------------

// A copy of one model folder of tests/models in a fresh temporary folder, removed afterwards
// (kept when the environment variable ARDVANE_KEEP_VALIDATION is set, for a look at the
// files), so that tests running at the same time never share files.
class ModelRun {
public:
    explicit ModelRun(const std::string& model) : ModelRun(fs::path(ARDVANE_TEST_MODELS) / model, model) {}
    // A copy of any folder, without the result, log and turbulence-box folders that earlier runs
    // left there.
    ModelRun(const fs::path& source, const std::string& label) {
        static int counter = 0;
        dir_ = fs::temp_directory_path() /
               ("ardvane_validation_" + label + "_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        for (auto it = fs::recursive_directory_iterator(source); it != fs::recursive_directory_iterator(); ++it) {
            const fs::path relative = fs::relative(it->path(), source);
            if (it->is_directory() && (it->path().filename() == "res" || it->path().filename() == "log" ||
                                       it->path().filename() == "turb")) {
                it.disable_recursion_pending();
            } else if (it->is_directory()) {
                fs::create_directories(dir_ / relative);
            } else {
                fs::copy_file(it->path(), dir_ / relative);
            }
        }
    }
    ~ModelRun() {
        std::error_code ec;
        if (!std::getenv("ARDVANE_KEEP_VALIDATION")) fs::remove_all(dir_, ec);
    }
    ModelRun(const ModelRun&) = delete;
    ModelRun& operator=(const ModelRun&) = delete;

    // Runs the program on `vrc` in the folder (`vrc` may name a subfolder: the program starts
    // in the folder of the file); returns its exit code, keeps its console output.
    int run(const std::string& vrc) {
        const fs::path file(vrc);
        const std::string command = "cd '" + (dir_ / file.parent_path()).string() + "' && '" ARDVANE_EXE "' '" +
                                    file.filename().string() + "' 2>&1";
        output_.clear();
        std::FILE* pipe = ::popen(command.c_str(), "r");
        if (!pipe) return -1;
        char buffer[4096];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output_.append(buffer, n);
        const int status = ::pclose(pipe);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // Runs `vrc` and reads the result file `result` (path without extension, relative to the
    // folder); a failed run fails the test with the console output and the log.
    ResultFile run_and_read(const std::string& vrc, const std::string& result) {
        const int code = run(vrc);
        EXPECT_EQ(code, 0) << output_
                           << text((fs::path(vrc).parent_path() / "log" / (fs::path(vrc).stem().string() + ".log")).string());
        return read_result(dir_ / result);
    }
    std::string text(const std::string& name) const {
        std::ifstream in(dir_ / name);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Replaces the one occurrence of `from` in the file `name` of the folder (fails the test when
    // there is none) and writes the result to `to_name` (by default the same file).
    void replace(const std::string& name, const std::string& from, const std::string& to, std::string to_name = "") {
        std::string s = text(name);
        const std::size_t at = s.find(from);
        ASSERT_NE(at, std::string::npos) << "\"" << from << "\" not in " << name;
        s.replace(at, from.size(), to);
        std::ofstream(dir_ / (to_name.empty() ? name : to_name)) << s;
    }
    // Multiplies the numbers in the columns first..last (0-based) of every station line of the
    // section file `name` (the lines of `columns` numbers) by `factor`.
    void scale_columns(const std::string& name, std::size_t columns, std::size_t first, std::size_t last, double factor) {
        std::istringstream in(text(name));
        std::ostringstream out;
        std::string line;
        while (std::getline(in, line)) {
            std::istringstream words(line);
            std::vector<double> v;
            double x;
            while (words >> x) v.push_back(x);
            if (v.size() == columns && words.eof()) {
                for (std::size_t c = first; c <= last; ++c) v[c] *= factor;
                std::ostringstream scaled;
                scaled.precision(17);
                for (double y : v) scaled << y << ' ';
                line = scaled.str();
            }
            out << line << "\n";
        }
        std::ofstream(dir_ / name) << out.str();
    }
    const std::string& output() const { return output_; }
    const fs::path& dir() const { return dir_; }

private:
    fs::path dir_;
    std::string output_;
};

// ---- Reports ----------------------------------------------------------------------------------

// Body masses [kg] by body name, from the body table of a structure inertia report.
inline std::map<std::string, double> body_masses(const std::string& report) {
    std::map<std::string, double> masses;
    const std::regex row(R"(^(\S+)\s+([0-9.]+E[+-][0-9]+)\s+\S+\s+\S+\s+\S+)");
    std::istringstream in(report);
    std::string line;
    while (std::getline(in, line)) {
        std::smatch m;
        if (line.rfind("MASS MATRIX", 0) == 0) break;
        if (std::regex_search(line, m, row)) masses[m[1]] = std::stod(m[2]);
    }
    return masses;
}

// Natural frequencies [Hz] of the first body of a body eigen report, by mode number.
inline std::vector<double> body_frequencies(const std::string& report) {
    std::vector<double> fn;
    const std::regex mode(R"(^Mode nr:\s*\d+:\s+(\S+)\s+(\S+))");
    std::istringstream in(report);
    std::string line;
    while (std::getline(in, line)) {
        std::smatch m;
        if (line.find("Eigenvectors") != std::string::npos) break;
        if (std::regex_search(line, m, mode)) fn.push_back(std::stod(m[2]));
    }
    return fn;
}

// The total of the masses whose body names start with `prefix`.
inline double sum_of(const std::map<std::string, double>& masses, const std::string& prefix) {
    double total = 0.0;
    for (const auto& [name, mass] : masses)
        if (name.rfind(prefix, 0) == 0) total += mass;
    return total;
}

// ---- Signal tools -----------------------------------------------------------------------------

// Times at which the series x(t) crosses `level`, found by linear interpolation between
// samples; `rising` picks upward crossings, otherwise downward ones.
inline std::vector<double> crossings(const std::vector<double>& t, const std::vector<double>& x, double level,
                                     bool rising) {
    std::vector<double> out;
    for (std::size_t i = 1; i < x.size(); ++i) {
        const double a = x[i - 1] - level, b = x[i] - level;
        const bool hit = rising ? (a < 0.0 && b >= 0.0) : (a > 0.0 && b <= 0.0);
        if (hit) out.push_back(t[i - 1] + (t[i] - t[i - 1]) * a / (a - b));
    }
    return out;
}

// The index of the first sample at or after `time` in the ascending times t.
inline std::size_t index_at(const std::vector<double>& t, double time) {
    return static_cast<std::size_t>(std::lower_bound(t.begin(), t.end(), time) - t.begin());
}

// Every value of every channel is finite.
inline void expect_finite(const ResultFile& r) {
    for (const auto& row : r.rows)
        for (double v : row) ASSERT_TRUE(std::isfinite(v));
}

inline double mean(const std::vector<double>& x, std::size_t from = 0) {
    double s = 0.0;
    for (std::size_t i = from; i < x.size(); ++i) s += x[i];
    return s / static_cast<double>(x.size() - from);
}

// One damped harmonic component a e^(decay t) cos(2 pi f t + phase) of a sampled signal.
struct Component {
    double frequency = 0.0;  // [Hz]; 0 for a non-oscillating component
    double decay = 0.0;      // [1/s]; negative when the component decays
    double amplitude = 0.0;  // at the first sample
};

// The damped harmonic components of a uniformly sampled signal y (step dt), by the matrix
// pencil method: the signal is modelled as a sum of terms c z^n; the poles z come from the
// dominant singular subspace of its Hankel matrix (at most `max_order` singular values, and
// only those above rel_tol times the largest), their amplitudes from a least-squares fit; the
// pencil parameter (the Hankel matrix's width less one) is a third of the samples, at most
// `max_pencil`. Components are returned by increasing frequency.
inline std::vector<Component> components(const std::vector<double>& y, double dt, int max_order = 20,
                                         double rel_tol = 1e-7, int max_pencil = 80) {
    const int N = static_cast<int>(y.size());
    const int L = std::min(N / 3, max_pencil);  // pencil parameter
    const int m = N - L, n = L + 1;
    MatX H(m, n);
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < m; ++i) H(i, j) = y[static_cast<std::size_t>(i + j)];
    VecX s(std::min(m, n));
    MatX U(m, m), V(n, n);
    int rank = 0;
    numlib::NUMLIB_SVD_RANK(m, n, H.data(), m, 0, rel_tol, rank, s.data(), U.data(), m, V.data(), n);
    const int M = std::min(rank, max_order);

    // Shift-invariance of the right singular vectors: V2 = V1 A, least squares.
    const MatX V1 = V.block(0, 0, L, M), V2 = V.block(1, 0, L, M);
    const MatX N1 = V1.transpose() * V1, R = V1.transpose() * V2;
    MatX A(M, M);
    for (int j = 0; j < M; ++j) numlib::NUMLIB_SOLVE(M, N1.data(), M, R.col(j).data(), A.col(j).data());
    std::vector<std::complex<double>> z(static_cast<std::size_t>(M)), vec(static_cast<std::size_t>(M * M));
    numlib::NUMLIB_EIGEN_GENERAL(M, A.data(), M, z.data(), vec.data(), M);

    // Real basis: r^k for a real pole, r^k cos(k th) and r^k sin(k th) for a pole pair.
    std::vector<std::complex<double>> poles;
    for (const auto& p : z)
        if (p.imag() >= -1e-12) poles.push_back(p);
    std::vector<int> first_column;
    int ncol = 0;
    for (const auto& p : poles) {
        first_column.push_back(ncol);
        ncol += std::abs(p.imag()) > 1e-12 ? 2 : 1;
    }
    MatX B(N, ncol);
    for (std::size_t q = 0; q < poles.size(); ++q) {
        const double r = std::abs(poles[q]), th = std::arg(poles[q]);
        for (int k = 0; k < N; ++k) {
            const double rk = std::pow(r, k);
            if (std::abs(poles[q].imag()) > 1e-12) {
                B(k, first_column[q]) = rk * std::cos(k * th);
                B(k, first_column[q] + 1) = rk * std::sin(k * th);
            } else {
                B(k, first_column[q]) = std::pow(poles[q].real(), k);
            }
        }
    }
    const Eigen::Map<const VecX> yv(y.data(), N);
    const MatX BtB = B.transpose() * B;
    const VecX Bty = B.transpose() * yv;
    VecX c = VecX::Zero(ncol);
    numlib::NUMLIB_SOLVE(ncol, BtB.data(), ncol, Bty.data(), c.data());

    std::vector<Component> out;
    for (std::size_t q = 0; q < poles.size(); ++q) {
        Component comp;
        comp.decay = std::log(std::abs(poles[q])) / dt;
        if (std::abs(poles[q].imag()) > 1e-12) {
            comp.frequency = std::arg(poles[q]) / (2.0 * M_PI * dt);
            comp.amplitude = std::hypot(c(first_column[q]), c(first_column[q] + 1));
        } else {
            comp.frequency = poles[q].real() < 0.0 ? 0.5 / dt : 0.0;
            comp.amplitude = std::abs(c(first_column[q]));
        }
        out.push_back(comp);
    }
    std::sort(out.begin(), out.end(), [](const Component& a, const Component& b) { return a.frequency < b.frequency; });
    return out;
}

// The oscillating components whose amplitude is at least `share` of the largest oscillating
// amplitude, by increasing frequency.
inline std::vector<Component> main_oscillations(const std::vector<Component>& all, double share) {
    double largest = 0.0;
    for (const auto& c : all)
        if (c.frequency > 0.0) largest = std::max(largest, c.amplitude);
    std::vector<Component> out;
    for (const auto& c : all)
        if (c.frequency > 0.0 && c.amplitude >= share * largest) out.push_back(c);
    return out;
}

// The components as text, for failure messages.
inline std::string describe(const std::vector<Component>& all) {
    std::ostringstream s;
    for (const auto& c : all)
        s << "\n  " << c.frequency << " Hz, decay " << c.decay << " 1/s, amplitude " << c.amplitude;
    return s.str();
}

}  // namespace ardvane::validation
