// Benchmark: runs the turbine example for a fixed simulated time and reports simulated
// seconds per wall-clock second and the peak memory of the run.
//
//   ardvane_bench [simulated seconds]      (default 60)
//
// The example folder is copied to a temporary folder, its time_stop is set to the requested
// time, and the program runs there as a child process; its wall-clock time and peak
// resident memory (from the child's resource usage) are reported. Nothing in the source tree
// is written.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <regex>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

int main(int argc, char** argv) {
    const double simulated = argc > 1 ? std::atof(argv[1]) : 60.0;
    if (!(simulated > 0.0)) {
        std::cerr << "Usage: ardvane_bench [simulated seconds > 0]\n";
        return 1;
    }
    const fs::path source = fs::path(ARDVANE_SOURCE_DIR) / "examples";
    const fs::path work = fs::temp_directory_path() / ("ardvane_bench_" + std::to_string(::getpid()));
    fs::remove_all(work);
    fs::create_directories(work);
    fs::copy(source / "data", work / "data", fs::copy_options::recursive);
    fs::create_directories(work / "turbine");
    {
        std::ifstream in(source / "turbine" / "turbine.vrc");
        std::stringstream text;
        text << in.rdbuf();
        std::ostringstream stop;
        stop << "time_stop " << simulated << ";";
        std::ofstream(work / "turbine" / "turbine.vrc")
            << std::regex_replace(text.str(), std::regex("time_stop +[^;]*;"), stop.str());
    }

    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid < 0) {
        std::perror("fork");
        return 1;
    }
    if (pid == 0) {
        if (::chdir((work / "turbine").c_str()) != 0) _exit(127);
        if (!std::freopen("console.txt", "w", stdout)) _exit(127);
        ::execl(ARDVANE_EXE, ARDVANE_EXE, "turbine.vrc", static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    struct rusage usage {};
    ::wait4(pid, &status, 0, &usage);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;

    std::printf("Model            : examples/turbine/turbine.vrc (run in %s)\n", (work / "turbine").c_str());
    std::printf("Simulated time   : %.3f s\n", simulated);
    std::printf("Wall-clock time  : %.3f s\n", wall);
    std::printf("Speed            : %.2f simulated s per wall-clock s\n", simulated / wall);
    std::printf("Peak memory      : %.1f MB (resident)\n", usage.ru_maxrss / 1024.0);
    if (code != 0) {
        std::printf("The run ended with exit code %d; see %s\n", code, (work / "turbine" / "log").c_str());
        return 1;
    }
    fs::remove_all(work);
    return 0;
}
