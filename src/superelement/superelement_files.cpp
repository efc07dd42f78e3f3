// The files a superelement writes: the shape file of its basis.
#include <memory>
#include <string>

#include "body/body.hpp"
#include "constraint/structure.hpp"
#include "core/messages.hpp"
#include "core/rotations.hpp"
#include "platform/files.hpp"
#include "platform/fortran_format.hpp"
#include "superelement/superelement_build.hpp"

namespace ardvane::superelement {

namespace {

void close_output(output_file_type& file) {
    if (!file.f) return;
    if (!platform::close_file(file.f)) core::file_write_failed(file.name);
    file.f = nullptr;
}

// A file opened for the rest of the run (closed at its end); one that cannot be opened stops
// the build naming `what`.
std::shared_ptr<output_file_type> open_output(const superelement_type& se, const std::string& name, const char* mode,
                                              const char* what) {
    auto file = std::make_shared<output_file_type>();
    file->name = name;
    file->f = platform::open_file(name, mode);
    if (!file->f) build_error(se, core::cat("cannot open the ", what, " ", name));
    core::at_shutdown([file] { close_output(*file); });
    return file;
}

}  // namespace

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
