// The files of a superelement.
//
// Superelement file: a binary stream of 32-bit integers and 64-bit reals, little-endian,
// without record marks, matrices by columns:
//   N (shapes); MR, CR, KR (N x N each); NOUT (6 per output node); OUTPUT_T (NOUT x N);
//   in a basic superelement file only: NR (member coordinates); RMATR (NR x N);
//   then the reduced loads FR (N values) of the build step and of every step after it.
// Listing ("test.dat", "test_<n>.dat" for superelement n >= 2): the counts, MR, KR, CR,
// OUTPUT_T row by row (30 values a line) and the reduced loads of every step.
// Shape file: per shape its header and one line per node of the member bodies.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "body/body.hpp"
#include "constraint/structure.hpp"
#include "core/messages.hpp"
#include "core/rotations.hpp"
#include "extsys/esys.hpp"
#include "platform/files.hpp"
#include "platform/fortran_format.hpp"
#include "superelement/superelement_build.hpp"

namespace ardvane::superelement {

static_assert(std::endian::native == std::endian::little, "the superelement files are written as little-endian");

namespace {

void close_output(output_file_type& file) {
    if (!file.f) return;
    if (!platform::close_file(file.f)) core::file_write_failed(file.name);
    file.f = nullptr;
}

// A file opened for the rest of the run (closed at its end); one that is not named or cannot
// be opened stops the build naming `what`.
std::shared_ptr<output_file_type> open_output(const superelement_type& se, const std::string& name, const char* mode,
                                              const char* what) {
    if (name.empty()) build_error(se, core::cat("no ", what, " is named"));
    auto file = std::make_shared<output_file_type>();
    file->name = name;
    file->resolved = platform::resolve_path(name);
    file->f = platform::open_file(name, mode);
    if (!file->f) build_error(se, core::cat("cannot open the ", what, " ", name));
    core::at_shutdown([file] { close_output(*file); });
    return file;
}

void put_int(std::FILE* f, int v) {
    const std::int32_t x = v;
    std::fwrite(&x, sizeof x, 1, f);
}

void put_matrix(std::FILE* f, const MatX& m) { std::fwrite(m.data(), sizeof(double), static_cast<std::size_t>(m.size()), f); }

// Records 1-6 of the superelement file, and 7-8 for a basic superelement.
void write_head(std::FILE* f, const superelement_type& se, bool basic) {
    put_int(f, se.nshapes);
    for (const MatX* m : {&se.MR, &se.CR, &se.KR}) put_matrix(f, *m);
    put_int(f, static_cast<int>(se.OUTPUT_T.rows()));
    put_matrix(f, se.OUTPUT_T);
    if (basic) {
        put_int(f, static_cast<int>(se.RMATR.rows()));
        put_matrix(f, se.RMATR);
    }
}

// The rows of the listing: 30 values a line.
const platform::fortran_format& listing_rows() {
    static const platform::fortran_format rows("(30E15.6)");
    return rows;
}

void write_listing(superelement_type& se) {
    const std::string name = se.number == 1 ? std::string("test.dat") : core::cat("test_", se.number, ".dat");
    se.LISTING = open_output(se, name, "w", "listing");
    std::string text;
    auto line = [&](const std::string& l) {
        text += l;
        text += '\n';
    };
    auto rows = [&](const MatX& m) {
        std::string row;
        for (Eigen::Index i = 0; i < m.rows(); ++i) {
            listing_rows().write(row, m.row(i));
            line(row);
        }
    };
    static const platform::fortran_format count("(A,I5.2)");
    line(count("Number of Mode Shapes:", se.nshapes));
    line(count("Number of Output Channels:", static_cast<int>(se.OUTPUT_T.rows())));
    line("Generalized Mass Matrix M");
    rows(se.MR);
    line("Generalized Stiffness Matrix K");
    rows(se.KR);
    line("Generalized Damping Matrix C");
    rows(se.CR);
    line("Generalized Transformation Matrix T");
    rows(se.OUTPUT_T);
    line("Generalized Force F");
    std::fputs(text.c_str(), se.LISTING->f);
    // A row of loads: 15 characters a value and a line end every 30 values.
    se.LISTING_LINE.reserve(static_cast<std::size_t>(16 * se.nshapes + 2));
}

// Number of member coordinates of the model: the bodies' and the external systems'.
int member_coordinates(const superelement_type& se) {
    const core::structure_type& s = core::structure_state().structure;
    const auto& esyss = extsys::esys_state().ESYSS;
    int n = 0;
    for (int number : se.member_system.IBODY_SUBSET) n += s.BODY[static_cast<std::size_t>(number - 1)].NDOF;
    for (int number : se.member_system.IESYS_SUBSET) n += esyss[static_cast<std::size_t>(number - 1)].NTOT;
    return n;
}

}  // namespace

void write_build_files(superelement_type& se) {
    const bool basic = !se.basic_se.empty();
    se.SE_FILE = open_output(se, basic ? se.basic_se : se.name, "wb",
                             basic ? "basic superelement file" : "superelement file");
    write_head(se.SE_FILE->f, se, basic);
    write_listing(se);
}

void read_basic_superelement(superelement_type& se) {
    // The file may be one that a superelement of this run is writing: what it wrote so far
    // goes to the file first.
    const std::string resolved = platform::resolve_path(se.basic_se);
    for (const superelement_type& other : superelement_state().SUPERELEMENTS)
        if (other.SE_FILE && other.SE_FILE->f && other.SE_FILE->resolved == resolved) std::fflush(other.SE_FILE->f);
    std::ifstream in(resolved, std::ios::binary);
    if (!in) build_error(se, "cannot open the basic superelement file " + se.basic_se);
    auto fault = [&] {
        build_error(se, "the basic superelement file " + se.basic_se + " ends before its reduction basis is complete");
    };
    auto get_int = [&] {
        std::int32_t v = 0;
        if (!in.read(reinterpret_cast<char*>(&v), sizeof v)) fault();
        return static_cast<int>(v);
    };
    // A negative count gives an empty matrix.
    auto get_matrix = [&](MatX& m, int rows, int cols) {
        m.resize(std::max(rows, 0), std::max(cols, 0));
        if (!in.read(reinterpret_cast<char*>(m.data()), static_cast<std::streamsize>(sizeof(double) * m.size())))
            fault();
    };
    const int n = get_int();
    for (MatX* m : {&se.MR, &se.CR, &se.KR}) get_matrix(*m, n, n);
    get_matrix(se.OUTPUT_T, get_int(), n);
    const int nr = get_int();
    get_matrix(se.RMATR, nr, n);
    const int ndof = member_coordinates(se);
    if (nr != ndof)
        build_error(se, core::cat("the basic superelement file ", se.basic_se, " holds a basis of ", nr,
                                  " member degrees of freedom, but the model has ", ndof));
    se.nshapes = std::max(n, 0);
    se.member_system.NDOF = nr;
    // Writing the superelement file over the basic file would lose the stored basis.
    std::error_code same_error;
    if (!se.name.empty() && std::filesystem::equivalent(platform::resolve_path(se.name), resolved, same_error))
        build_error(se, "the superelement file " + se.name + " is the basic superelement file " + se.basic_se +
                            " that it is built from");
    se.SE_FILE = open_output(se, se.name, "wb", "superelement file");
    write_head(se.SE_FILE->f, se, false);
}

void SUPERELEMENT_UPDATE(superelement_type& se) {
    member_loads(se, 1.0, se.FEXT);
    se.FR.noalias() = se.RMATR.transpose() * se.FEXT;
    std::fwrite(se.FR.data(), sizeof(double), static_cast<std::size_t>(se.FR.size()), se.SE_FILE->f);
    if (!se.LISTING) return;
    listing_rows().write(se.LISTING_LINE, se.FR);
    se.LISTING_LINE += '\n';
    std::fwrite(se.LISTING_LINE.data(), 1, se.LISTING_LINE.size(), se.LISTING->f);
}

void write_shape_file(superelement_type& se) {
    if (se.write_shapes.empty()) return;
    se.SHAPE_FILE = open_output(se, se.write_shapes, "w", "shape file");
    std::FILE* f = se.SHAPE_FILE->f;
    const core::structure_type& s = core::structure_state().structure;
    const eigen::modalsys_type& ms = se.member_system;
    static const platform::fortran_format header("('mode ',I12)");
    static const platform::fortran_format node_line("(9E15.6,2X,A)");
    std::string line;
    auto put = [&](const Vec3& p, const Vec3& t, const Vec3& r, const std::string& name) {
        node_line.write(line, p, t, r, name);
        line += '\n';
        std::fputs(line.c_str(), f);
    };
    for (int j = 0; j < se.nshapes; ++j) {
        header.write(line, j + 1);
        line += '\n';
        std::fputs(line.c_str(), f);
        for (const eigen::modal_member_type& m : ms.MODAL_BODIES) {
            const body::body_type& b = s.BODY[static_cast<std::size_t>(m.NUMBER - 1)];
            const auto shape = se.RMATR.col(j).segment(m.NINDEX.first, m.NINDEX.count);
            const std::string name = b.NAME + std::string(b.NAME.size() < 256 ? 256 - b.NAME.size() : 0, ' ');
            const Mat3& A = b.AMAT;
            const Vec3 o = b.R();
            // The frame's small translation (global axes) and rotation (body axes).
            const Vec3 t_ref = shape.segment<3>(0);
            const Vec3 theta = shape.segment<3>(3);
            // Node 1 is the frame origin: it moves with the frame's translation alone.
            const Vec3 x1 = b.NELEM > 0 ? Vec3(b.ELEM[0].POS1) : Vec3::Zero();
            put(A * x1 + o, t_ref, A * theta, name);
            for (int k = 2; k <= b.NDOF / 6; ++k) {
                const beam::beam_element_type& e = b.ELEM[static_cast<std::size_t>(k - 2)];
                const Vec3 x = e.POS1 + e.CHORD;
                const Vec3 u = shape.segment<3>(6 * (k - 1));
                const Vec3 phi = shape.segment<3>(6 * (k - 1) + 3);
                put(A * x + o, t_ref + A * (core::CROSSPROD(theta, x) + u), A * (theta + phi), name);
            }
        }
    }
}

}  // namespace ardvane::superelement
