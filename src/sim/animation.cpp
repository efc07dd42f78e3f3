/*
 * Writes a binary animation stream: a header with the time step, counts and undeformed geometry,
 * followed by frames of unmarked doubles. STRUCTURE_ANIMATION_HEADER has to come first, since it
 * gathers the model into a static holder, opens the file and writes the first frame. Each
 * STRUCTURE_ANIMATION_WRITE then copies the current body motion into that model and appends one
 * more frame. The file handle and its open flag sit in the shared AnimationState until shutdown or
 * a reset closes the file.
 */
#include "sim/animation.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>

#include "beam/mbe_timoshenko.hpp"
#include "body/body.hpp"
#include "constraint/structure.hpp"
#include "core/global_vars.hpp"
#include "core/messages.hpp"
#include "extsys/esys.hpp"
#include "platform/files.hpp"

namespace ardvane::core {

static_assert(std::endian::native == std::endian::little, "the animation file is written little-endian");

namespace {

struct AnimationModelHolder {
    animation_model_type model;
};
AnimationModelHolder& model_holder() {
    static AnimationModelHolder h;
    return h;
}

// The conversion to int32_t fixes the field at four bytes whatever the width of int.
void put_int(std::FILE* f, int v) {
    const std::int32_t x = v;
    std::fwrite(&x, sizeof x, 1, f);
}
void put_real(std::FILE* f, double v) { std::fwrite(&v, sizeof v, 1, f); }
void put_vec(std::FILE* f, const Vec3& v) { std::fwrite(v.data(), sizeof(double), 3, f); }

// The model of the run: the bodies of the structure container, in their order, and the
// external systems with visual output (none until their library binding offers visual
// procedures). Built when the header is written; refreshed before every frame.
void gather_animation_model(structure_type& structure, animation_model_type& model) {
    // Starting from an empty model keeps a repeated call from appending the bodies and systems
    // twice.
    model = animation_model_type{};
    for (int i = 0; i < structure.NBODY; ++i) {
        model.bodies.push_back(animation_body_of(structure.BODY[static_cast<std::size_t>(i)]));
    }
    // External systems with visual values: their header now (mode 2), their values at every
    // frame (mode 1, into the record's WRKVIS).
    for (extsys::esys_type& sys : extsys::esys_state().ESYSS) {
        if (sys.NVIS == 0 || !sys.VISUAL_PROC) continue;
        animation_esys_type& e = model.esys.emplace_back();
        e.visual_name = sys.VISUAL_NAME;
        e.header.assign(static_cast<std::size_t>(std::max(sys.NVIS_HEADER, 0)), 0.0);
        // At least one element is allocated, so the procedure gets a real buffer even when the
        // header length is zero; only the header's own length is copied back.
        std::vector<double> area(std::max<std::size_t>(e.header.size(), 1), 0.0);
        int32_t mode = 2;
        sys.VISUAL_PROC(&sys.INSTANCE, &mode, area.data());
        std::copy_n(area.begin(), e.header.size(), e.header.begin());
        e.values.assign(static_cast<std::size_t>(sys.WRKVIS.size()), 0.0);
        // The update closure keeps this address, so the entry in ESYSS must neither move nor be
        // destroyed while the model is in use.
        extsys::esys_type* p = &sys;
        e.update = [p](std::vector<double>& values) {
            int32_t one = 1;
            p->VISUAL_PROC(&p->INSTANCE, &one, p->WRKVIS.data());
            // The count comes from the size WRKVIS had when the model was gathered, so WRKVIS must
            // not shrink afterwards.
            std::copy_n(p->WRKVIS.data(), values.size(), values.begin());
        };
    }
}

void refresh_animation_model(structure_type& structure, animation_model_type& model) {
    // Views and bodies are paired by index, so the structure must keep its bodies and their order
    // after the gathering.
    for (std::size_t i = 0; i < model.bodies.size(); ++i) refresh_animation_body(model.bodies[i], structure.BODY[i]);
}

}  // namespace

AnimationState& animation_state() {
    static AnimationState state;
    return state;
}

void reset_animation_state() {
    AnimationState& s = animation_state();
    // The file is closed before the state is overwritten, because the assignment below drops the
    // only stored handle.
    if (s.file) std::fclose(s.file);
    s = AnimationState{};
    model_holder().model = animation_model_type{};
}

animation_body_type animation_body_of(body::body_type& body) {
    animation_body_type view;
    view.elements.reserve(body.ELEM.size());
    for (const beam::beam_element_type& e : body.ELEM) {
        animation_element_type a;
        a.L = e.LENGTH;
        a.P1 = e.POS1;
        a.D = e.CHORD;
        a.T = e.AXES;
        view.elements.push_back(a);
    }
    // Shape functions of the element's own family (fully populated section or classic).
    body::body_type* b = &body;
    // The closure holds a pointer to the body and reads its elements at call time, so the body
    // must outlive the view at the same address. Element number j counts from 1.
    view.shape = [b](int j, double s, ShapeMatrix& N) {
        beam::element_shape_function(s, b->ELEM[static_cast<std::size_t>(j - 1)], N);
    };
    refresh_animation_body(view, body);
    return view;
}

// Copies only the quantities that change with the motion; the element geometry stays as
// animation_body_of took it.
void refresh_animation_body(animation_body_type& view, const body::body_type& body) {
    view.r0 = body.R();
    view.AMAT = body.AMAT;
    view.EULER = body.EULER;
    view.Q = body.Q();
}

// Interpolates the elastic displacement at point k of element j (from 1) and returns it in body
// axes. The nodal values are turned into element axes, weighted with the shape functions and
// turned back.
Vec3 animation_displacement(const animation_body_type& body, int j, int k) {
    const animation_element_type& e = body.elements[static_cast<std::size_t>(j - 1)];
    // Nodal coordinates of nodes j and j+1; node 1 is the frame origin and has none.
    Vec12 q = Vec12::Zero();
    for (int node = 0; node < 2; ++node) {
        const int m = j + node;  // node number
        if (m < 2) continue;
        // Q holds six values per node, starting with node 2. Element 3 joins nodes 3 and 4, which
        // start at 6 and 12; element 1 reads only node 2, at 0.
        const Eigen::Index at = 6 * (m - 2);
        // A node beyond the end of Q keeps its zero displacement.
        if (at + 6 > body.Q.size()) continue;
        q.segment<3>(6 * node) = e.T.transpose() * body.Q.segment<3>(at);
        q.segment<3>(6 * node + 3) = e.T.transpose() * body.Q.segment<3>(at + 3);
    }
    ShapeMatrix N = ShapeMatrix::Zero();
    // k = 0 is the element's start and k = 3 its far end. Without a shape function N stays zero,
    // and so does the displacement.
    if (body.shape) body.shape(j, k * e.L / 3.0, N);
    const Vec3 ue = N.topRows<3>() * q;
    return e.T * ue;
}

// Each body contributes four Euler parameters, its origin and three doubles per element point.
// Nothing in a frame states its length, so a reader relies on the header's counts, and these must
// not change between frames.
void animation_frame(animation_model_type& model) {
    AnimationState& s = animation_state();
    if (!s.open) return;
    std::FILE* f = s.file;
    for (const animation_body_type& b : model.bodies) {
        std::fwrite(b.EULER.data(), sizeof(double), 4, f);
        put_vec(f, b.r0);
        for (int j = 1; j <= static_cast<int>(b.elements.size()); ++j) {
            for (int k = 0; k < ANIMATION_POINTS; ++k) put_vec(f, animation_displacement(b, j, k));
        }
    }
    for (animation_esys_type& e : model.esys) {
        if (e.update) e.update(e.values);
        std::fwrite(e.values.data(), sizeof(double), e.values.size(), f);
    }
}

void animation_header(const std::string& name, double deltat, animation_model_type& model) {
    AnimationState& s = animation_state();
    s.total_elements = 0;
    for (const animation_body_type& b : model.bodies) s.total_elements += static_cast<int>(b.elements.size());
    platform::CREATE_DIRS(name);
    std::FILE* f = platform::open_file(name, "wb");
    // On failure the open flag is not set here, so the run continues after the message.
    if (!f) {
        msg("*** ERROR *** opening animation file ", name);
        return;
    }
    s.file = f;
    s.open = true;
    s.name = name;
    // The callback looks the handle up in the state when it runs instead of capturing it, and
    // reports a failed close under the stored name.
    at_shutdown([] {
        AnimationState& st = animation_state();
        if (st.file && !platform::close_file(st.file)) file_write_failed(st.name);
        st.file = nullptr;
        st.open = false;
    });

    put_real(f, deltat);
    put_int(f, s.total_elements);
    put_int(f, ANIMATION_POINTS);
    put_int(f, static_cast<int>(model.bodies.size()));
    for (const animation_body_type& b : model.bodies) {
        put_vec(f, b.r0);
        put_int(f, static_cast<int>(b.elements.size()));
        for (const animation_element_type& e : b.elements) {
            for (int k = 0; k < ANIMATION_POINTS; ++k) {
                // P is in body axes; the next two writes give it first as such, then moved by the
                // body's origin and orientation.
                const Vec3 P = e.P1 + (k / 3.0) * e.D;  // s_k / L = k / 3
                put_vec(f, P);
                put_vec(f, b.r0 + b.AMAT * P);
            }
        }
    }
    std::fwrite("ESYS", 1, 5, f);  // the text and its zero byte
    put_int(f, static_cast<int>(model.esys.size()));
    for (const animation_esys_type& e : model.esys) {
        // The name has no length field; its zero byte marks the end.
        std::fwrite(e.visual_name.data(), 1, e.visual_name.size(), f);
        std::fputc('\0', f);
        std::fputc('\n', f);
        put_int(f, static_cast<int>(e.header.size()));
        std::fwrite(e.header.data(), sizeof(double), e.header.size(), f);
        put_int(f, static_cast<int>(e.values.size()));
    }
    // The first frame shows the same state as the header and runs the external systems' first
    // update.
    animation_frame(model);
}

void STRUCTURE_ANIMATION_HEADER(structure_type& structure, const std::string& name) {
    animation_state().structure = &structure;
    animation_model_type& model = model_holder().model;
    gather_animation_model(structure, model);
    animation_header(name, global_vars().GLOBAL_DELTAT, model);
}

void STRUCTURE_ANIMATION_WRITE(structure_type& structure) {
    // Without an open file the refresh is skipped as well.
    if (!animation_state().open) return;
    animation_model_type& model = model_holder().model;
    refresh_animation_model(structure, model);
    animation_frame(model);
}

}  // namespace ardvane::core
