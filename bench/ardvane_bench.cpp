// Benchmark: runs the benchmark models for a fixed simulated time and reports simulated
// seconds per wall-clock second, the share of real time, Newton iterations per time step,
// the peak memory of the run and, when asked, the share of the hot spots.
//
//   ardvane_bench [--baseline EXE] [--runs N] [--cpu C] [--profile] [--time T] [MODEL ...]
//
// Models (default: turbine blade series monopile):
//   turbine   examples/turbine: tower, shaft, three blades; dt 0.02 s, 60 s
//   blade     bench/models/blade: a 61.5 m blade in 10 bodies on a hub turned at 1 rad/s
//   nrel5mw   examples/nrel5mw: the rated steady case (40 s) and the operating gust (35 s) with
//             aerodynamics and the baseline controller, dt 0.01 s (not in the default list)
//             under gravity; dt 0.002 s, 30 s
//   nrel5mw_wakes  examples/nrel5mw/wakes_11.4.vrc: the rated case in the meandering wakes of two
//             upstream turbines, dt 0.01 s, 40 s (not in the default list)
//   series    the same blade in 6, 12, 24 and 48 bodies, 4 s each, and the cost ratio of
//             48 to 12 bodies
//   monopile  bench/models/monopile: a monopile 20 m deep in nonlinear soil springs with a
//             tower and a rotor-nacelle mass on top, under a thrust; dt 0.02 s, 60 s
//   monopile_waves  bench/models/monopile_waves: a monopile clamped at the sea bed in 20 m of
//             water under Airy waves and a current (40 Morison sections); dt 0.02 s, 60 s
//   wave_body bench/models/wave_body: a floating body of the wave-body library in Airy waves,
//             with memory in all 36 pairs of modes over 30 s and six modes of excitation;
//             dt 0.01 s, 120 s (not in the default list)
//   mooring   bench/models/mooring: a float surged 2 m at 0.1 Hz on three anchored mooring
//             lines of 40 bars (the mooring library); dt 0.01 s, 60 s (not in the default list)
//   iea15mw_waves  examples/iea15mw: the 15 MW turbine on its monopile at 15 m/s under its
//             controller in the irregular sea (JONSWAP, Hs 4.52 m, Tp 9.45 s); dt 0.02 s, 600 s
//             (not in the default list)
//   iea15mw_semi  examples/iea15mw_semi: the floating turbine in steady 15 m/s under its
//             controller, wave body and three bar lines; dt 0.02 s, 60 s (not in the default list)
//   iea15mw_semi_waves  examples/iea15mw_semi: the same in Mann turbulence of 15 m/s and the
//             irregular sea of the source's semi case (JONSWAP, Hs 1.10 m, Tp 8.52 s); dt 0.02 s,
//             600 s (not in the default list; the turbulence boxes are drawn in the run when the
//             folder has none)
// --time T overrides every model's simulated time. --baseline EXE runs a second program
// (an older build) on the same models, run for run in turn with this one, and reports the
// speed-up as the median of the pairs' ratios: a drift of the machine's speed during the call
// then moves both runs of a pair alike. --runs N times each program N times (median; default
// 1). --cpu C runs every model on processor C only, so that the scheduler does not move it
// between processors and caches. --profile records the program's hot spots with `perf` on
// each model (perf must be installed and allowed).
//
// Every run happens in a temporary copy of the model and its data; its wall-clock time and
// peak resident memory come from the child's resource usage, the iterations from the log
// file's "Iter = k" lines. Nothing in the source tree is written.
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Model {
    std::string label;      // name in the report
    fs::path source;        // folder of the command file
    fs::path data;          // section data folder (copied beside the model folder)
    std::string file;       // command file
    std::string log;        // log file, relative to the model folder
    double time;            // simulated seconds
    int nbodies = 0;        // > 0: the blade's body count is set to this
    double dt = 0.0;        // > 0: the Newmark time step is set to this
    std::vector<fs::path> libraries = {};  // copied into the model folder
    fs::path sibling = {};  // a folder the model reads beside its own (copied whole)
};

struct Result {
    double wall = 0.0;      // [s]
    double peak_mb = 0.0;   // resident
    double iterations = 0;  // mean Newton iterations per step
    int code = 0;
};

// A symbol with its template arguments collapsed: f<...>::run.
std::string short_symbol(const std::string& s) {
    std::string out;
    int depth = 0;
    for (char c : s) {
        if (c == '<' && depth++ == 0) out += "<...>";
        else if (c == '>' && depth > 0) --depth;
        else if (depth == 0) out += c;
    }
    return out;
}

std::string read_file(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Copies the model and its data to `work`, with its stop time and body count set.
fs::path prepare(const Model& m, const fs::path& work) {
    fs::remove_all(work);
    fs::create_directories(work);
    const fs::path dir = work / "model";
    if (m.data.empty()) {
        // A model folder that holds its own data, include files and libraries: copied whole,
        // without the results, logs and reports of earlier runs.
        fs::create_directories(dir);
        for (const auto& e : fs::directory_iterator(m.source)) {
            const std::string name = e.path().filename().string();
            if (name == "res" || name == "log" || name == "reports") continue;
            fs::copy(e.path(), dir / name, fs::copy_options::recursive);
        }
    } else {
        fs::copy(m.data, work / "data", fs::copy_options::recursive);
        fs::create_directories(dir);
    }
    std::string text = read_file(m.source / m.file);
    std::ostringstream stop;
    stop << "time_stop " << m.time << ";";
    text = std::regex_replace(text, std::regex("time_stop +[^;]*;"), stop.str());
    if (m.dt > 0.0) {
        std::ostringstream step;
        step << "deltat " << m.dt << ";";
        text = std::regex_replace(text, std::regex("deltat +[^;]*;"), step.str());
    }
    if (m.nbodies > 0)
        text = std::regex_replace(text, std::regex("nbodies 10;"),
                                  "nbodies " + std::to_string(m.nbodies) + ";");
    std::ofstream(dir / m.file) << text;
    for (const auto& lib : m.libraries) fs::copy_file(lib, dir / lib.filename());
    if (!m.sibling.empty()) fs::copy(m.sibling, work / m.sibling.filename(), fs::copy_options::recursive);
    return dir;
}

// Processor every model run is bound to (--cpu); negative: wherever the scheduler puts it.
int bound_cpu = -1;

// Runs `argv` in `dir` with its output in console.txt; wall time and peak memory.
Result run(const std::vector<std::string>& argv, const fs::path& dir) {
    Result r;
    std::fflush(stdout);  // the child must not repeat what is still buffered
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid < 0) {
        std::perror("fork");
        r.code = -1;
        return r;
    }
    if (pid == 0) {
        if (::chdir(dir.c_str()) != 0) _exit(127);
        if (bound_cpu >= 0) {
            cpu_set_t set;
            CPU_ZERO(&set);
            CPU_SET(bound_cpu, &set);
            if (::sched_setaffinity(0, sizeof set, &set) != 0) _exit(126);
        }
        if (!std::freopen("console.txt", "w", stdout)) _exit(127);
        if (!std::freopen("console.txt", "a", stderr)) _exit(127);
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execvp(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    struct rusage usage {};
    ::wait4(pid, &status, 0, &usage);
    r.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.peak_mb = usage.ru_maxrss / 1024.0;
    return r;
}

double mean_iterations(const fs::path& log) {
    std::ifstream in(log);
    std::string line;
    long steps = 0, iters = 0;
    const std::string key = "Iter = ";
    while (std::getline(in, line)) {
        const auto p = line.find(key);
        if (p == std::string::npos || line.find("Global time") == std::string::npos) continue;
        ++steps;
        iters += std::atol(line.c_str() + p + key.size());
    }
    return steps ? static_cast<double>(iters) / steps : 0.0;
}

// One run of a program on a fresh copy of the model.
Result run_model(const std::string& exe, const Model& m, const fs::path& work) {
    const fs::path dir = prepare(m, work);
    Result r = run({exe, m.file}, dir);
    r.iterations = mean_iterations(dir / m.log);
    if (r.code != 0)
        std::printf("  %s ended with exit code %d%s; see %s\n", exe.c_str(), r.code,
                    r.code == 126 && bound_cpu >= 0 ? " (processor not available)" : "",
                    (dir / m.log).c_str());
    return r;
}

Result median_run(std::vector<Result> all) {
    std::sort(all.begin(), all.end(), [](const Result& a, const Result& b) { return a.wall < b.wall; });
    return all[all.size() / 2];
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

// `runs` runs of the program, and as many of the baseline (if any) in turn with them:
// program, baseline, program, baseline ... Stops at the first failed run.
struct Comparison {
    std::vector<Result> program, baseline;
    bool failed = false;
};

Comparison measure(const std::string& exe, const std::string& baseline, const Model& m, int runs,
                   const fs::path& work) {
    Comparison c;
    for (int i = 0; i < runs && !c.failed; ++i) {
        c.program.push_back(run_model(exe, m, work));
        c.failed = c.program.back().code != 0;
        if (baseline.empty() || c.failed) continue;
        c.baseline.push_back(run_model(baseline, m, work));
        c.failed = c.baseline.back().code != 0;
    }
    return c;
}

void report(const char* who, const Model& m, const Result& r) {
    std::printf("  %-9s wall %8.3f s  %8.2f sim s/wall s  %6.2f %% of real time  %5.2f iter/step  "
                "peak %6.1f MB\n",
                who, r.wall, m.time / r.wall, 100.0 * r.wall / m.time, r.iterations, r.peak_mb);
}

// perf record / report of one run: the symbols above 1 % of the samples.
void profile(const std::string& exe, const Model& m, const fs::path& work) {
    const fs::path dir = prepare(m, work);
    const Result rec = run({"perf", "record", "-q", "-o", "perf.data", exe, m.file}, dir);
    if (rec.code != 0) {
        std::printf("  hot spots: perf is not available here (exit %d); "
                    "valgrind --tool=callgrind %s %s gives instruction counts instead\n",
                    rec.code, exe.c_str(), m.file.c_str());
        return;
    }
    const Result rep = run({"sh", "-c",
                            "perf report -i perf.data --no-children --sort symbol --percent-limit 1 "
                            "--stdio 2>/dev/null | grep '%' > hotspots.txt"},
                           dir);
    std::printf("  hot spots (share of the samples):\n");
    std::ifstream in(dir / "hotspots.txt");
    std::string line;
    int n = 0;
    while (rep.code == 0 && std::getline(in, line) && n < 15) {
        line = short_symbol(std::regex_replace(line, std::regex("\\s+|\\[\\.\\]|- -"), " "));
        line = std::regex_replace(line, std::regex(" +"), " ");
        line = std::regex_replace(line, std::regex("( -)+ *$"), "");
        std::printf("   %s\n", line.c_str());
        ++n;
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::string baseline;
    int runs = 1;
    bool want_profile = false;
    std::optional<double> time;
    std::vector<std::string> names;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--baseline" && i + 1 < argc) {
            baseline = fs::absolute(argv[++i]).string();
        } else if (a == "--runs" && i + 1 < argc) {
            runs = std::max(1, std::atoi(argv[++i]));
        } else if (a == "--time" && i + 1 < argc) {
            time = std::atof(argv[++i]);
            if (!(*time > 0.0)) {
                std::cerr << "--time needs a positive number of simulated seconds\n";
                return 1;
            }
        } else if (a == "--cpu" && i + 1 < argc) {
            bound_cpu = std::atoi(argv[++i]);
            if (bound_cpu < 0 || bound_cpu >= CPU_SETSIZE) {
                std::cerr << "--cpu needs the number of a processor\n";
                return 1;
            }
        } else if (a == "--profile") {
            want_profile = true;
        } else if (a == "turbine" || a == "blade" || a == "series" || a == "nrel5mw" || a == "nrel5mw_wakes" ||
                   a == "monopile" || a == "monopile_waves" || a == "wave_body" || a == "mooring" ||
                   a == "iea15mw_waves" || a == "iea15mw_semi" ||
                   a == "iea15mw_semi_waves") {
            names.push_back(a);
        } else {
            std::cerr << "Usage: ardvane_bench [--baseline EXE] [--runs N] [--cpu C] [--profile] [--time T] "
                         "[turbine] [blade] [series] [nrel5mw] [nrel5mw_wakes] [monopile] [monopile_waves] "
                         "[wave_body] [mooring] [iea15mw_waves] [iea15mw_semi] [iea15mw_semi_waves]\n";
            return 1;
        }
    }
    if (names.empty()) names = {"turbine", "blade", "series", "monopile", "monopile_waves"};

    const fs::path root(ARDVANE_SOURCE_DIR);
    const fs::path examples = root / "examples", models = root / "bench" / "models";
    std::vector<Model> list;
    for (const auto& n : names) {
        if (n == "turbine")
            list.push_back({"turbine (examples/turbine, dt 0.02 s)", examples / "turbine",
                            examples / "data", "turbine.vrc", "log/turbine.log", 60.0});
        if (n == "blade")
            list.push_back({"blade in 10 bodies (bench/models/blade, dt 0.002 s)",
                            models / "blade", models / "data", "blade.vrc", "log/blade.log", 30.0});
        if (n == "nrel5mw") {
            const fs::path nrel = examples / "nrel5mw";
            list.push_back({"5 MW reference turbine, rated wind, aerodynamics and controller (dt 0.01 s)", nrel, {},
                            "steady_11.4.vrc", "log/steady_11.4.log", 40.0, 0, 0.01});
            list.push_back({"5 MW reference turbine, operating gust with shear and tower shadow (dt 0.01 s)", nrel, {},
                            "gust_eog.vrc", "log/gust_eog.log", 35.0, 0, 0.01});
        }
        if (n == "nrel5mw_wakes")
            list.push_back({"5 MW reference turbine, rated wind in the wakes of two upstream turbines (dt 0.01 s)",
                            examples / "nrel5mw", {}, "wakes_11.4.vrc", "log/wakes_11.4.log", 40.0, 0, 0.01});
        if (n == "series")
            for (int nb : {6, 12, 24, 48})
                list.push_back({"blade in " + std::to_string(nb) + " bodies (series)",
                                models / "blade", models / "data", "blade.vrc", "log/blade.log",
                                4.0, nb});
        if (n == "monopile")
            list.push_back({"monopile in soil springs with a tower (bench/models/monopile, dt 0.02 s)",
                            models / "monopile", {}, "monopile.vrc", "log/monopile.log", 60.0});
        if (n == "monopile_waves")
            list.push_back({"monopile in waves and current (bench/models/monopile_waves, dt 0.02 s)",
                            models / "monopile_waves", models / "monopile", "monopile_waves.vrc",
                            "log/monopile_waves.log", 60.0, 0, 0.0, {WKINPLUG_LIBRARY}});
        if (n == "wave_body")
            list.push_back({"wave body with 36 memory kernels over 30 s in waves (bench/models/wave_body, dt 0.01 s)",
                            models / "wave_body", {}, "wave_body.vrc", "log/wave_body.log", 120.0, 0, 0.0,
                            {WKINPLUG_LIBRARY}});
        if (n == "mooring")
            list.push_back({"float on three mooring lines (bench/models/mooring, dt 0.01 s)", models / "mooring", {},
                            "mooring.vrc", "log/mooring.log", 60.0});
        if (n == "iea15mw_waves")
            list.push_back({"IEA 15 MW turbine on its monopile, 15 m/s and irregular waves (examples/iea15mw, dt 0.02 s)",
                            examples / "iea15mw", {}, "irregular_15.vrc", "log/irregular_15.log", 600.0});
        if (n == "iea15mw_semi")
            list.push_back({"IEA 15 MW on the semi-submersible, 15 m/s, controller and bar mooring (dt 0.02 s)",
                            examples / "iea15mw_semi", {}, "steady_15.vrc", "log/steady_15.log", 60.0, 0, 0.0, {},
                            examples / "iea15mw"});
        if (n == "iea15mw_semi_waves")
            list.push_back({"IEA 15 MW on the semi-submersible, 15 m/s turbulence and irregular waves (dt 0.02 s)",
                            examples / "iea15mw_semi", {}, "irregular_15.vrc", "log/irregular_15.log", 600.0, 0, 0.0,
                            {}, examples / "iea15mw"});
    }
    if (time)
        for (auto& m : list) m.time = *time;

    const fs::path work = fs::temp_directory_path() / ("ardvane_bench_" + std::to_string(::getpid()));
    const std::string exe = ARDVANE_EXE;
    std::printf("Program  : %s\n", exe.c_str());
    if (!baseline.empty()) std::printf("Baseline : %s\n", baseline.c_str());
    std::printf("Runs     : %d per program and model (median)%s\n", runs,
                baseline.empty() ? "" : ", program and baseline in turn");
    if (bound_cpu >= 0) std::printf("Processor: %d for every run\n", bound_cpu);

    bool failed = false;
    double series12 = 0.0, series48 = 0.0, base12 = 0.0, base48 = 0.0;
    for (const auto& m : list) {
        std::printf("\n%s, %.3g simulated s\n", m.label.c_str(), m.time);
        const Comparison c = measure(exe, baseline, m, runs, work);
        failed |= c.failed;
        if (c.failed) continue;
        const Result r = median_run(c.program);
        report("program", m, r);
        if (!baseline.empty()) {
            const Result b = median_run(c.baseline);
            report("baseline", m, b);
            std::vector<double> ratios;
            for (std::size_t i = 0; i < c.program.size(); ++i)
                ratios.push_back(c.baseline[i].wall / c.program[i].wall);
            const auto [lo, hi] = std::minmax_element(ratios.begin(), ratios.end());
            std::printf("  speed-up  %.2fx (median of the %zu pairs' ratios; lowest %.2fx, highest %.2fx)\n",
                        median(ratios), ratios.size(), *lo, *hi);
            if (m.nbodies == 12) base12 = b.wall;
            if (m.nbodies == 48) base48 = b.wall;
        }
        if (m.nbodies == 12) series12 = r.wall;
        if (m.nbodies == 48) series48 = r.wall;
        if (want_profile) profile(exe, m, work);
    }
    if (series12 > 0.0 && series48 > 0.0) {
        std::printf("\nCost of the blade in 48 bodies / in 12 bodies: %.2f", series48 / series12);
        if (base12 > 0.0 && base48 > 0.0) std::printf(" (baseline %.2f)", base48 / base12);
        std::printf("\n");
    }
    if (!failed) fs::remove_all(work);
    return failed ? 1 : 0;
}
