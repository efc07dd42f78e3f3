// Every input file of tests/models and examples/ runs through the program (shortened to a
// few steps) without a message that a block, sub-block or sensor was passed over as not
// supported, and reads through to the start of the initialisation. The libraries the models
// name are put beside them, as their own tests do.
#include <regex>

#include "validation/validation_support.hpp"

using namespace ardvane::validation;

namespace {

const fs::path kRoot = fs::path(ARDVANE_TEST_MODELS) / ".." / "..";

// Texts of the program's messages about input it does not read or act on.
const char* const kSkipped[] = {"not yet supported", "not supported yet", "not available in this build",
                                "block skipped", "is skipped"};

// Input files that do not read through by design: a file that only holds blocks included by
// other files, a main file that ends inside a block, and the superelement reader's faults.
const char* const kNotReadThrough[] = {"models/dll_control/structure.vrc", "models/fatal_after_log/model.vrc",
                                       "models/superelement/input.vrc"};

// Libraries the models name, as their tests place them beside the models: the test
// libraries by name, and every plug-in built with the program (all of them in one folder)
// under its own name.
const std::pair<const char*, const char*> kTestLibraries[] = {
    {FORCESPRING_LIBRARY, "forcespring.so"}, {ESYSPLUG_LIBRARY, "esysplug.so"}, {MSDPLUG_LIBRARY, "msdplug.so"},
    {TIEPLUG_LIBRARY, "tieplug.so"},         {CTRLPLUG_LIBRARY, "ctrlplug.so"}, {ARDPLUG_LIBRARY, "ardplug.so"},
    {WKINPLUG_LIBRARY, "wkinplug.so"},       {BEAMLIB_LIBRARY, "beamlib.so"},   {BLADELIB_LIBRARY, "bladelib.so"},
    {NANPLUG_LIBRARY, "nanplug.so"},
};

void place_libraries(const fs::path& dir) {
    for (const auto& [library, name] : kTestLibraries)
        if (!fs::exists(dir / name)) fs::copy_file(library, dir / name);
    for (const auto& e : fs::directory_iterator(fs::path(PLUGIN_LIBRARY).parent_path()))
        if (e.path().extension() == ".so" && !fs::exists(dir / e.path().filename()))
            fs::copy_file(e.path(), dir / e.path().filename());
}

// Every .vrc file of tests/models and examples/, relative to the repository ("models/..." or
// "examples/...").
std::vector<std::string> input_files() {
    std::vector<std::string> files;
    for (const char* top : {"tests/models", "examples"})
        for (const auto& e : fs::recursive_directory_iterator(kRoot / top))
            if (e.is_regular_file() && e.path().extension() == ".vrc") {
                const std::string rel = fs::relative(e.path(), kRoot / top).generic_string();
                files.push_back((std::string(top) == "examples" ? "examples/" : "models/") + rel);
            }
    std::sort(files.begin(), files.end());
    return files;
}

// time_stop of every command file of the copy cut to `stop`.
void shorten(const fs::path& dir, double stop) {
    const std::regex line(R"((^|\n)([ \t]*time_stop[ \t]+)[^;\s]+)");
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        const std::string ext = e.path().extension().string();
        if (!e.is_regular_file() || (ext != ".vrc" && ext != ".inc")) continue;
        std::ifstream in(e.path());
        std::stringstream s;
        s << in.rdbuf();
        in.close();
        std::ofstream(e.path()) << std::regex_replace(s.str(), line, "$1$2 " + std::to_string(stop));
    }
}

// Everything the run wrote as messages: the console and every log file in the copy.
std::string messages_of(const ModelRun& run) {
    std::string all = run.output();
    for (const auto& e : fs::recursive_directory_iterator(run.dir()))
        if (e.is_regular_file() && e.path().extension() == ".log")
            all.append("\n").append(run.text(fs::relative(e.path(), run.dir()).string()));
    return all;
}

class EveryInput : public ::testing::TestWithParam<std::string> {};

}  // namespace

TEST_P(EveryInput, RunsWithoutSkippingAnyInput) {
    const std::string& input = GetParam();
    const bool example = input.rfind("examples/", 0) == 0;
    const fs::path file = fs::path(input).lexically_relative(example ? "examples" : "models");
    // An example may reach into examples/data: the whole folder is copied. A test model is
    // copied with its own folder, and the libraries go beside it.
    const fs::path source = example ? kRoot / "examples" : kRoot / "tests" / "models" / *file.begin();
    ModelRun run(source, "input_coverage");
    const fs::path rel = example ? file : file.lexically_relative(*file.begin());
    const fs::path model_dir = run.dir() / rel.parent_path();
    if (!example) {
        place_libraries(model_dir);
        // The hot-path wave body reads the WAMIT files of the wave-body models.
        if (!fs::exists(model_dir / "wamit"))
            fs::copy(kRoot / "tests/models/wave_body/wamit", model_dir / "wamit", fs::copy_options::recursive);
    }
    shorten(run.dir(), 0.05);
    run.run(rel.string());
    const std::string all = messages_of(run);
    for (const char* skipped : kSkipped) EXPECT_EQ(all.find(skipped), std::string::npos) << skipped << "\n" << all;
    const bool read_through =
        std::find(std::begin(kNotReadThrough), std::end(kNotReadThrough), input) == std::end(kNotReadThrough);
    if (read_through) {
        EXPECT_NE(all.find("Initialization of structure"), std::string::npos) << all;
    }
}

INSTANTIATE_TEST_SUITE_P(InputCoverage, EveryInput, ::testing::ValuesIn(input_files()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             std::string name = info.param.substr(0, info.param.size() - 4);
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return name;
                         });
