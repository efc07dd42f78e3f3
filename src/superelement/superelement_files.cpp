// The files of a superelement.
//
// Superelement file: a binary stream of 32-bit integers and 64-bit reals, little-endian,
// without record marks, matrices by columns:
//   N (shapes); MR, CR, KR (N x N each); NOUT (6 per output node); OUTPUT_T (NOUT x N);
//   in a basic superelement file only: NR (member coordinates); RMATR (NR x N);
//   then the reduced loads FR (N values) of the build step and of every step after it.
// A basic superelement file read back is checked record by record before its values are
// used: each count against what the file still holds, each value of the matrices finite.
// Listing ("test.dat", "test_<n>.dat" for superelement n >= 2): the counts, MR, KR, CR,
// OUTPUT_T row by row (30 values a line) and the reduced loads of every step.
// Shape file: per shape its header and one line per node of the member bodies.
#include <algorithm>
#include <bit>
#include <cmath>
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

// n doubles; nothing for none (an empty matrix or vector has no storage to point at).
void put_values(std::FILE* f, const double* values, Eigen::Index n) {
    if (n > 0) std::fwrite(values, sizeof(double), static_cast<std::size_t>(n), f);
}

void put_matrix(std::FILE* f, const MatX& m) { put_values(f, m.data(), m.size()); }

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

// The records of a basic superelement file, read in order. A count must be 0 or more, and the
// values it announces must fit in what the file holds after it, before any storage is taken
// for them; every value of a matrix must be finite. A fault stops the build naming the file,
// the item and the byte at which it stands.
class basis_reader {
public:
    basis_reader(const superelement_type& se, const std::string& resolved) : se_(se), in_(resolved, std::ios::binary) {
        std::error_code error;
        const auto size = std::filesystem::file_size(resolved, error);
        if (!in_ || error) build_error(se, "cannot open the basic superelement file " + se.basic_se);
        size_ = size;
    }

    int count(const char* item) {
        if (size_ - offset_ < sizeof(std::int32_t)) ends_before(item, "4 bytes");
        std::int32_t v = 0;
        read(&v, sizeof v, item);
        if (v < 0) fault(core::cat(item, " at byte ", offset_ - sizeof v, " is ", v, "; a count is 0 or more"));
        return v;
    }

    // The `rows` x `cols` doubles of the next record into `m`.
    void matrix(MatX& m, int rows, int cols, const char* item) {
        const std::uint64_t values = std::uint64_t(rows) * std::uint64_t(cols);  // below 2^62
        const std::uint64_t start = offset_;
        if ((size_ - offset_) / sizeof(double) < values)
            ends_before(core::cat(item, " (", rows, " x ", cols, ")"), core::cat(values, " doubles of 8 bytes"));
        m.resize(rows, cols);
        read(m.data(), static_cast<std::size_t>(values * sizeof(double)), item);
        if (m.allFinite()) return;
        Eigen::Index k = 0;
        while (std::isfinite(m.data()[k])) ++k;
        fault(core::cat("entry (", k % rows + 1, ", ", k / rows + 1, ") of ", item, " at byte ",
                        start + sizeof(double) * static_cast<std::uint64_t>(k), " is not finite (", m.data()[k], ")"));
    }

    [[noreturn]] void fault(const std::string& text) const {
        build_error(se_, "the basic superelement file " + se_.basic_se + ": " + text);
    }
    std::uint64_t offset() const { return offset_; }

private:
    [[noreturn]] void ends_before(const std::string& item, const std::string& takes) const {
        build_error(se_, core::cat("the basic superelement file ", se_.basic_se,
                                   " ends before its reduction basis is complete: ", item, " from byte ", offset_,
                                   " takes ", takes, ", the file holds ", size_ - offset_, " bytes from there"));
    }
    void read(void* to, std::size_t bytes, const std::string& item) {
        if (bytes > 0 && !in_.read(static_cast<char*>(to), static_cast<std::streamsize>(bytes)))
            ends_before(item, core::cat(bytes, " bytes"));
        offset_ += bytes;
    }

    const superelement_type& se_;
    std::ifstream in_;
    std::uint64_t size_ = 0;
    std::uint64_t offset_ = 0;
};

// The stored basic superelement of `se` (its file `resolved`) into `se`'s N, MR, CR, KR,
// OUTPUT_T and RMATR; a basis of another number of member coordinates than the model's stops.
void read_stored_basis(superelement_type& se, const std::string& resolved) {
    basis_reader r(se, resolved);
    const int n = r.count("the number of shapes N");
    r.matrix(se.MR, n, n, "the reduced mass matrix MR");
    r.matrix(se.CR, n, n, "the reduced damping matrix CR");
    r.matrix(se.KR, n, n, "the reduced stiffness matrix KR");
    const int nout = r.count("the number of output load rows NOUT");
    if (nout % 6 != 0)
        r.fault(core::cat("the number of output load rows NOUT at byte ", r.offset() - 4, " is ", nout,
                          ", not a multiple of six (six load rows per output node)"));
    r.matrix(se.OUTPUT_T, nout, n, "the output-node load transformation OUTPUT_T");
    const int nr = r.count("the number of member degrees of freedom NR");
    r.matrix(se.RMATR, nr, n, "the reduction basis RMATR");
    const int ndof = member_coordinates(se);
    if (nr != ndof)
        build_error(se, core::cat("the basic superelement file ", se.basic_se, " holds a basis of ", nr,
                                  " member degrees of freedom, but the model has ", ndof));
    se.nshapes = n;
    se.member_system.NDOF = nr;
}

// The superelement file that the reuse of the basic file writes: it must be named, and writing
// it over the basic file would lose the stored basis.
void check_reuse_output(const superelement_type& se, const std::string& resolved) {
    if (se.name.empty()) build_error(se, "no superelement file is named");
    std::error_code same_error;
    if (std::filesystem::equivalent(platform::resolve_path(se.name), resolved, same_error))
        build_error(se, "the superelement file " + se.name + " is the basic superelement file " + se.basic_se +
                            " that it is built from");
}

bool same_file(const std::string& name, const std::string& resolved) {
    const std::string file = platform::resolve_path(name);
    std::error_code error;
    return file == resolved || std::filesystem::equivalent(file, resolved, error);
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
    read_stored_basis(se, resolved);
    check_reuse_output(se, resolved);
    se.SE_FILE = open_output(se, se.name, "wb", "superelement file");
    write_head(se.SE_FILE->f, se, false);
}

void check_stored_bases(double time_stop) {
    auto& list = superelement_state().SUPERELEMENTS;
    for (superelement_type& se : list) {
        if (se.basic_se.empty() || se.init_at > time_stop || !platform::FILE_EXISTS(se.basic_se)) continue;
        // A file that another superelement of the run writes as its superelement file is read
        // as that one leaves it, at the build.
        const std::string resolved = platform::resolve_path(se.basic_se);
        bool written = false;
        for (const superelement_type& other : list)
            written = written || (&other != &se && !other.name.empty() && same_file(other.name, resolved));
        if (written) continue;
        // The build reads the basis again: the record keeps nothing of this reading.
        superelement_type scratch;
        scratch.number = se.number;
        scratch.basic_se = se.basic_se;
        scratch.name = se.name;
        eigen::select_whole_model(scratch.member_system);
        read_stored_basis(scratch, resolved);
        check_reuse_output(scratch, resolved);
    }
}

void SUPERELEMENT_UPDATE(superelement_type& se) {
    member_loads(se, 1.0, se.FEXT);
    se.FR.noalias() = se.RMATR.transpose() * se.FEXT;
    put_values(se.SE_FILE->f, se.FR.data(), se.FR.size());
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
