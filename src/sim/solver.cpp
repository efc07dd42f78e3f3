#include "sim/solver.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/messages.hpp"
#include "core/stop.hpp"
#include "body/newmark.hpp"
#include "extsys/esys.hpp"
#include "numlib/linear_solvers.hpp"
#include "numlib/numlib_state.hpp"

namespace ardvane::core {

namespace {

using CMap6 = Eigen::Map<const Vec6>;

SolverState g_state;

// Smallest squared Cholesky pivot, relative to the equation's own diagonal entry, that is
// taken as an independent equation.
constexpr double singular_pivot_ratio = 1.0e-13;

// Rows of the gradient block of participant `pos` of constraint c.
int participant_ndof(const constraint::constraint_type& c, int pos) {
    return pos < c.nbodies ? c.B[pos]->NDOF : c.E[pos - c.nbodies]->NTOT;
}

// The records a constraint refers to must be set and its blocks shaped by its participants:
// a fault here would otherwise read or write outside the blocks in every iteration.
void check_constraint(constraint::constraint_type& c, int number) {
    const auto bad = [number](const std::string& what) {
        throw StopRun{1, cat("*** ERROR *** Constraint ", number, ": ", what)};
    };
    if (c.neq < 0 || c.nbodies < 0 || c.nesys < 0) bad("negative equation or participant count");
    if (static_cast<int>(c.B.size()) < c.nbodies) bad("fewer bodies than its body count");
    if (static_cast<int>(c.E.size()) < c.nesys) bad("fewer external systems than its count");
    const int np = c.nbodies + c.nesys;
    if (static_cast<int>(c.G.size()) < np) bad("fewer gradient blocks than participants");
    if (c.GEQ.size() < c.neq) bad("fewer equation values than equations");
    if (c.WRK.size() < c.G.size()) c.WRK.resize(c.G.size());
    for (int j = 0; j < np; ++j) {
        if (j < c.nbodies ? c.B[j] == nullptr : c.E[j - c.nbodies] == nullptr)
            bad(cat("participant ", j + 1, " is not set"));
        const int n = participant_ndof(c, j);
        if (c.G[j].V.rows() != n || c.G[j].V.cols() != c.neq)
            bad(cat("gradient block ", j + 1, " is not ", n, " x ", c.neq));
        if (c.WRK[j].V.rows() != n || c.WRK[j].V.cols() != c.neq) c.WRK[j].V.setZero(n, c.neq);
    }
    if (static_cast<int>(c.LAMBDA.size()) != c.neq) bad("multipliers not attached");
}

bool same_participant(const constraint::constraint_type& a, int ja,
                      const constraint::constraint_type& b, int jb) {
    if (ja < a.nbodies && jb < b.nbodies) return a.B[ja] != nullptr && a.B[ja] == b.B[jb];
    if (ja >= a.nbodies && jb >= b.nbodies)
        return a.E[ja - a.nbodies] != nullptr && a.E[ja - a.nbodies] == b.E[jb - b.nbodies];
    return false;
}

// Which constraint blocks of GMG share a participant, found once. A constraint that names
// one participant at two positions couples those positions in its own diagonal block.
void build_books(structure_type& s) {
    auto& st = g_state;
    st.GMG_BODY_BOOK.clear();
    st.GMG_ESYS_BOOK.clear();
    const int N = static_cast<int>(s.CSTR.size());
    for (int i = 0; i < N; ++i) check_constraint(s.CSTR[i], i + 1);
    int ri = 0;
    for (int i = 0; i < N; ++i) {
        const auto& ci = s.CSTR[i];
        const int np_i = ci.nbodies + ci.nesys;
        int rk = ri;
        for (int k = i; k < N; ++k) {
            const auto& ck = s.CSTR[k];
            const int np_k = ck.nbodies + ck.nesys;
            for (int j1 = 0; j1 < np_i; ++j1) {
                for (int j2 = 0; j2 < np_k; ++j2) {
                    const bool pair = (k == i && j1 == j2) || same_participant(ci, j1, ck, j2);
                    if (!pair) continue;
                    auto& book = j1 < ci.nbodies ? st.GMG_BODY_BOOK : st.GMG_ESYS_BOOK;
                    book.push_back({i, k, j1, j2, ri, rk});
                    if (j1 >= ci.nbodies) book.back().unsymmetric_esys = ci.E[j1 - ci.nbodies]->SYMSYS != 1;
                }
            }
            rk += ck.neq;
        }
        ri += ci.neq;
    }
}

// Constraint owning global equation row `row`, and the constraints coupled with it.
std::string describe_singular(const structure_type& s, int row) {
    int c = 0, r = 0;
    while (c < static_cast<int>(s.CSTR.size()) && r + s.CSTR[c].neq <= row) r += s.CSTR[c++].neq;
    std::vector<bool> shares(s.CSTR.size(), false);
    for (const auto* book : {&g_state.GMG_BODY_BOOK, &g_state.GMG_ESYS_BOOK})
        for (const auto& e : *book) {
            if (e.crow == c && e.ccol != c) shares[e.ccol] = true;
            if (e.ccol == c && e.crow != c) shares[e.crow] = true;
        }
    std::string coupled;
    for (std::size_t k = 0; k < shares.size(); ++k)
        if (shares[k]) {
            coupled += ' ';
            coupled += std::to_string(k + 1);
        }
    return cat("*** ERROR *** Constraint equations are not independent (singular constraint "
               "system) at equation ", row - r + 1, " of constraint ", c + 1,
               "; constraints sharing its participants:", coupled.empty() ? " none" : coupled);
}

// Work of factorising GMG in its envelope for an order of the constraints (multiply-adds of
// the factor, plus the envelope's entries for the solves and the per-entry work), and the
// first rows of the envelope's columns.
double envelope_cost(const structure_type& s, const std::vector<std::vector<int>>& adj,
                     const std::vector<int>& order, std::vector<int>& pos,
                     std::vector<int>& first) {
    const int N = static_cast<int>(order.size());
    std::vector<int> rank(N);
    int r = 0;
    for (int k = 0; k < N; ++k) {
        rank[order[k]] = k;
        pos[order[k]] = r;
        r += std::max(s.CSTR[order[k]].neq, 0);
    }
    first.assign(r, 0);
    for (int c = 0; c < N; ++c) {
        int lowest = pos[c];
        for (int k : adj[c])
            if (rank[k] < rank[c]) lowest = std::min(lowest, pos[k]);
        for (int a = 0; a < std::max(s.CSTR[c].neq, 0); ++a) first[pos[c] + a] = lowest;
    }
    // Entry (i, j) of the factor takes the dot product of columns i and j over the rows both
    // hold.
    double cost = 0.0;
    for (int j = 0; j < r; ++j)
        for (int i = first[j]; i <= j; ++i) cost += i - std::max(first[i], first[j]) + 3;
    return cost;
}

// Orders the constraints for a small envelope of GMG and shapes it: the input order, or the
// reverse Cuthill-McKee order of the graph of constraints sharing a participant when its
// factor is clearly cheaper (chains of welds given out of order, trees of bodies).
void shape_multiplier_matrix(const structure_type& s) {
    auto& st = g_state;
    const int N = static_cast<int>(s.CSTR.size());
    std::vector<std::vector<int>> adj(N);
    for (const auto* book : {&st.GMG_BODY_BOOK, &st.GMG_ESYS_BOOK})
        for (const auto& e : *book)
            if (e.crow != e.ccol) {
                adj[e.crow].push_back(e.ccol);
                adj[e.ccol].push_back(e.crow);
            }
    for (auto& a : adj) {
        std::sort(a.begin(), a.end());
        a.erase(std::unique(a.begin(), a.end()), a.end());
    }
    std::vector<int> natural(N), pos(N), first;
    for (int c = 0; c < N; ++c) natural[c] = c;
    const double natural_cost = envelope_cost(s, adj, natural, pos, first);

    // Reverse Cuthill-McKee: breadth first from a constraint of least coupling, neighbours
    // by increasing coupling, per connected group; then reversed.
    std::vector<int> rcm;
    std::vector<bool> seen(N, false);
    const auto degree = [&](int c) { return adj[c].size(); };
    for (;;) {
        int root = -1;
        for (int c = 0; c < N; ++c)
            if (!seen[c] && (root < 0 || degree(c) < degree(root))) root = c;
        if (root < 0) break;
        std::size_t head = rcm.size();
        rcm.push_back(root);
        seen[root] = true;
        while (head < rcm.size()) {
            const int c = rcm[head++];
            std::vector<int> next;
            for (int k : adj[c])
                if (!seen[k]) {
                    seen[k] = true;
                    next.push_back(k);
                }
            std::stable_sort(next.begin(), next.end(),
                             [&](int a, int b) { return degree(a) < degree(b); });
            rcm.insert(rcm.end(), next.begin(), next.end());
        }
    }
    std::reverse(rcm.begin(), rcm.end());
    std::vector<int> rcm_pos(N), rcm_first;
    const double rcm_cost = envelope_cost(s, adj, rcm, rcm_pos, rcm_first);
    if (rcm_cost < 0.9 * natural_cost) {
        pos = rcm_pos;
        first = rcm_first;
    }
    st.CSTR_POS = pos;
    numlib::envelope_shape(st.GMG, first);

    // Blocks for the block factor: runs of constraints (in the matrix's order) coupled with
    // each other and with the same others (the equations of one weld) form one block.
    std::vector<int> in_order;
    for (int c = 0; c < N; ++c)
        if (s.CSTR[c].neq > 0) in_order.push_back(c);
    std::sort(in_order.begin(), in_order.end(), [&](int a, int b) { return pos[a] < pos[b]; });
    const auto closed = [&](int c) {
        std::vector<int> n = adj[c];
        n.insert(std::lower_bound(n.begin(), n.end(), c), c);
        return n;
    };
    std::vector<int> block_of(N, -1), block_row;
    for (std::size_t i = 0; i < in_order.size(); ++i) {
        const int c = in_order[i];
        if (i == 0 || closed(c) != closed(in_order[i - 1])) block_row.push_back(pos[c]);
        block_of[c] = static_cast<int>(block_row.size()) - 1;
    }
    block_row.push_back(st.GMG.n);
    std::vector<std::vector<int>> coupled(block_row.size() - 1);
    for (int c : in_order)
        for (int k : adj[c])
            if (block_of[k] >= 0 && block_of[k] < block_of[c]) coupled[block_of[c]].push_back(block_of[k]);
    numlib::envelope_block_tree(st.GMG, block_row, coupled);
    const int nc = static_cast<int>(first.size());
    st.ORIGINAL_ROW.assign(nc, 0);
    st.LG_ORDERED.setZero(nc);
    st.GMG_DIAG.setZero(nc);
    int r = 0;
    for (int c = 0; c < N; ++c)
        for (int a = 0; a < std::max(s.CSTR[c].neq, 0); ++a) st.ORIGINAL_ROW[pos[c] + a] = r++;
    int most = 1;
    for (const auto& c : s.CSTR) most = std::max(most, c.neq);
    st.BLOCK.setZero(most, most);
    for (auto* book : {&st.GMG_BODY_BOOK, &st.GMG_ESYS_BOOK})
        for (auto& e : *book) {
            e.row_cstr = &s.CSTR[e.crow];
            e.col_cstr = &s.CSTR[e.ccol];
            e.gmg_row = pos[e.crow];
            e.gmg_col = pos[e.ccol];
        }
    st.GMG_COLUMN.resize(nc);
    for (int j = 0; j < nc; ++j)
        st.GMG_COLUMN[j] = st.GMG.value.data() + st.GMG.start[j] - st.GMG.first[j];
}

// The bodies that can be solved through their interface compliance: only sparse gradient
// blocks of body participants. Those of the symmetric solve also split their residual and
// increment solves (BODY_FIRST_ROW).
void find_interfaces(structure_type& s) {
    auto& st = g_state;
    st.INTERFACES.clear();
    st.CSTR_INTERFACE.assign(s.CSTR.size(), {});
    st.BODY_FIRST_ROW.assign(s.BODY.size(), -1);  // every body solved in full unless found below
    std::vector<body::body_type*> bodies;
    std::vector<bool> usable;
    const auto index_of = [&](body::body_type* b) {
        for (std::size_t i = 0; i < bodies.size(); ++i)
            if (bodies[i] == b) return static_cast<int>(i);
        bodies.push_back(b);
        usable.push_back(true);
        return static_cast<int>(bodies.size() - 1);
    };
    for (auto& c : s.CSTR)
        for (int j = 0; j < c.nbodies; ++j) {
            const int i = index_of(c.B[j]);
            if (!c.G[j].SPARSE || c.B[j]->NR != 6) usable[i] = false;
        }
    std::vector<int> slot(bodies.size(), -1);
    for (std::size_t i = 0; i < bodies.size(); ++i) {
        if (!usable[i]) continue;
        slot[i] = static_cast<int>(st.INTERFACES.size());
        st.INTERFACES.emplace_back();
        st.INTERFACES.back().body = bodies[i];
        st.INTERFACES.back().general = !body::symmetric_solve(*bodies[i]);
    }
    for (std::size_t ci = 0; ci < s.CSTR.size(); ++ci) {
        auto& c = s.CSTR[ci];
        auto& map = st.CSTR_INTERFACE[ci];
        map.assign(c.nbodies, -1);
        for (int j = 0; j < c.nbodies; ++j) {
            const int k = slot[index_of(c.B[j])];
            map[j] = k;
            if (k >= 0 && c.G[j].NODE_ROW >= 0) st.INTERFACES[k].node_rows.push_back(c.G[j].NODE_ROW);
        }
    }
    for (auto& f : st.INTERFACES) {
        auto& rows = f.node_rows;
        std::sort(rows.begin(), rows.end());
        rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
        const int nr = f.body->NR, m = 6 * static_cast<int>(rows.size());
        f.CQQ.setZero(m, m);
        f.UNIT.setZero(f.body->NQ, m);
        f.S.setZero(nr + m, nr + m);
        f.WI.setZero(m, nr);
        f.WQR.setZero(f.body->NQ, nr);
        f.SQR.setZero(m, nr);
        f.VI.setZero(nr, f.general ? m : 0);
        for (std::size_t i = 0; i < s.BODY.size() && !f.general; ++i)
            if (&s.BODY[i] == f.body) st.BODY_FIRST_ROW[i] = rows.empty() ? f.body->NQ : rows.front() - nr;
    }
}

// Position in the interface rows of QALL row `row` of a held node's block.
int interface_row(const solver_interface& f, int node_row) {
    int k = 0;
    while (f.node_rows[k] != node_row) ++k;
    return f.body->NR + 6 * k;
}

// Interface bodies whose constraints each hold them at one position get their share of GMG
// from one Gram product GI^T S GI over all their constraints' columns; the book entries of
// the blocks they share are then not assembled one by one.
void prepare_gram(structure_type& s) {
    auto& st = g_state;
    const int N = static_cast<int>(s.CSTR.size());
    for (auto& f : st.INTERFACES) {
        f.gram = true;
        f.GRAM_COLS.clear();
        f.GRAM_TARGET.clear();
        std::vector<int> equation;  // GMG equation of each column of GI
        for (int ci = 0; ci < N && f.gram; ++ci) {
            const auto& c = s.CSTR[ci];
            if (c.neq <= 0) continue;
            int seen = 0;
            for (int j = 0; j < c.nbodies; ++j) {
                if (c.B[j] != f.body) continue;
                if (++seen > 1) f.gram = false;
                const int node = c.G[j].NODE_ROW;
                f.GRAM_COLS.push_back({&c, j, static_cast<int>(equation.size()),
                                       node >= 0 ? interface_row(f, node) : -1});
                for (int a = 0; a < c.neq; ++a) equation.push_back(st.CSTR_POS[ci] + a);
            }
        }
        const int m = static_cast<int>(equation.size());
        for (int b = 0; b < m && f.gram; ++b)
            for (int a = 0; a <= b; ++a) {
                const int lo = std::min(equation[a], equation[b]);
                const int hi = std::max(equation[a], equation[b]);
                if (!st.GMG.holds(lo, hi)) {
                    f.gram = false;
                    break;
                }
                f.GRAM_TARGET.push_back(st.GMG.start[hi] + lo - st.GMG.first[hi]);
            }
        if (!f.gram) {
            f.GRAM_COLS.clear();
            f.GRAM_TARGET.clear();
            continue;
        }
        f.FRAME_COLS = 0;
        for (const auto& gc : f.GRAM_COLS) {
            if (gc.row >= 0) break;
            f.FRAME_COLS += gc.c->neq;
        }
        const int ni = static_cast<int>(f.S.rows());
        f.GI.setZero(ni, m);
        f.SGI.setZero(ni, m);
    }
    st.GMG_ASSEMBLY_BOOK.clear();
    for (const auto& e : st.GMG_BODY_BOOK) {
        const body::body_type* b = e.row_cstr->B[e.pos_row];
        bool formed = false;
        for (const auto& f : st.INTERFACES) formed = formed || (f.gram && f.body == b);
        if (formed) continue;
        st.GMG_ASSEMBLY_BOOK.push_back(e);
        const auto& map = st.CSTR_INTERFACE[e.crow];
        const bool interface = !map.empty() && map[e.pos_row] >= 0;
        st.GMG_ASSEMBLY_BOOK.back().full_body = interface ? nullptr : b;
    }
}

// Adds the body's share G_I^T S G_I of GMG (upper triangle) for its active constraints:
// SG = S G_I, then the entries as dot products of G_I's and SG's columns, straight into GMG.
// MF > 0: the first MF columns of G_I hold frame rows only (the joint to the body before in
// a chain holds its frame): their products take the frame rows alone.
template <int NI, int M, int MF = 0>
void gram_products(solver_interface& f, double* value) {
    using MatS = Eigen::Matrix<double, NI, NI>;
    using MatG = Eigen::Matrix<double, NI, M>;
    const int m = M > 0 ? M : static_cast<int>(f.GI.cols());
    const int ni = NI > 0 ? NI : static_cast<int>(f.GI.rows());
    const double* sg = f.SGI.data();
    if constexpr (NI > 0) {
        // Coefficient-wise (vectorised) products: the blocked kernel costs more at this size.
        const Eigen::Map<const MatS> S(f.S.data());
        const Eigen::Map<const MatG> G(f.GI.data());
        Eigen::Map<MatG> SG(f.SGI.data());
        if constexpr (MF > 0) {
            SG.template leftCols<MF>().noalias() =
                S.template leftCols<6>().lazyProduct(G.template topLeftCorner<6, MF>());
            SG.template rightCols<M - MF>().noalias() = S.lazyProduct(G.template rightCols<M - MF>());
        } else {
            SG.noalias() = S.lazyProduct(G);
        }
    } else {
        f.SGI.noalias() = f.S * f.GI;
    }
    using Col = Eigen::Map<const Eigen::Matrix<double, NI, 1>>;
    using Col6 = Eigen::Map<const Eigen::Matrix<double, 6, 1>>;
    const double* g = f.GI.data();
    const int* target = f.GRAM_TARGET.data();
    for (int b = 0; b < m; ++b) {
        const double* sgb = sg + static_cast<long>(b) * ni;
        int a = 0;
        for (; a < std::min(b + 1, MF); ++a)
            value[*target++] += Col6(g + static_cast<long>(a) * ni).dot(Col6(sgb));
        for (; a <= b; ++a)
            value[*target++] += Col(g + static_cast<long>(a) * ni, ni).dot(Col(sgb, ni));
    }
}

void add_gram_block(solver_interface& f, numlib::envelope_matrix& gmg) {
    const int ni = static_cast<int>(f.GI.rows()), m = static_cast<int>(f.GI.cols());
    for (const auto& gc : f.GRAM_COLS) {
        const auto& c = *gc.c;
        auto cols = f.GI.middleCols(gc.col, c.neq);
        if (!c.active) {
            cols.setZero();
            continue;
        }
        const MatX& V = c.G[gc.pos].V;
        cols.topRows<6>() = V.topRows<6>();
        if (ni > 6) cols.bottomRows(ni - 6).setZero();
        if (gc.row >= 0) cols.middleRows<6>(gc.row) = V.middleRows<6>(c.G[gc.pos].NODE_ROW);
    }
    if (ni == 12 && m == 12 && f.FRAME_COLS == 6)  // a body of a chain: held at its frame by
        gram_products<12, 12, 6>(f, gmg.value.data());  // one weld, at a node by the next
    else if (ni == 12 && m == 12)
        gram_products<12, 12>(f, gmg.value.data());
    else if (ni == 6 && m == 6)  // the end of a chain
        gram_products<6, 6>(f, gmg.value.data());
    else
        gram_products<Eigen::Dynamic, Eigen::Dynamic>(f, gmg.value.data());
}

// S := (S + S^T)/2 for a square S.
void symmetric_part(MatX& S) {
    const int n = static_cast<int>(S.rows());
    for (int j = 0; j < n; ++j)
        for (int i = j + 1; i < n; ++i) S(i, j) = S(j, i) = 0.5 * (S(i, j) + S(j, i));
}

// The compliance S = K^-1(I, I) of an interface body for the current matrices.
void update_compliance(solver_interface& f) {
    body::body_type& b = *f.body;
    const int nr = b.NR, nq = b.NQ, m = static_cast<int>(f.CQQ.rows());
    body::BODY_SOLVE(b, 0, nullptr, b.NDOF, nullptr, b.NDOF);  // condensation only
    if (m > 0 && f.factor_count != b.FACTOR_COUNT) {
        f.UNIT.setZero();
        for (std::size_t k = 0; k < f.node_rows.size(); ++k)
            for (int t = 0; t < 6; ++t) f.UNIT(f.node_rows[k] - nr + t, 6 * k + t) = 1.0;
        if (f.general)
            body::BODY_ELASTIC_SOLVE(b, m, f.UNIT.data(), nq);
        else
            numlib::band_cholesky_solve_many(nq, b.BFACKEFFQQ.data(), b.BANDWIDTH, b.BANDWIDTH - 1,
                                             m, f.UNIT.data(), nq);
        for (std::size_t k = 0; k < f.node_rows.size(); ++k)
            f.CQQ.middleRows(6 * k, 6) = f.UNIT.middleRows(f.node_rows[k] - nr, 6);
        f.factor_count = b.FACTOR_COUNT;
    }
    body::BODY_CONDENSED_INVERSE(b, f.S.data(), static_cast<int>(f.S.rows()));
    if (m == 0) {
        if (f.general) symmetric_part(f.S);
        return;
    }
    // W = KEFFQQ^-1 KEFFQR at the held nodes: the general solve's condensation holds all of it
    // (WORKQR); for the symmetric one the back solve runs from the last row up to the first
    // held node (node_rows ascend). The general solve's V_I = KEFFRQ KEFFQQ^-1(:, I) comes
    // from the kept solutions of the unit columns.
    if (f.general)
        f.VI.noalias() = b.KEFFRQ * f.UNIT;
    else
        body::BODY_COUPLING_SOLUTION(b, f.node_rows.front() - nr, f.WQR);
    const MatX& W = f.general ? b.WORKQR : f.WQR;
    // Six frame rows (interface bodies have six) and six rows a node: fixed-size blocks.
    const Mat6 Sc = f.S.topLeftCorner<6, 6>();
    const int nk = static_cast<int>(f.node_rows.size());
    for (int k = 0; k < nk; ++k) {
        const Mat6 wi = W.middleRows<6>(f.node_rows[k] - nr);
        const Mat6 sqr = -wi * Sc;
        f.WI.middleRows<6>(6 * k) = wi;
        f.SQR.middleRows<6>(6 * k) = sqr;
        f.S.block<6, 6>(6 + 6 * k, 0) = sqr;
        if (f.general)
            f.S.block<6, 6>(0, 6 + 6 * k) = -Sc * f.VI.middleCols<6>(6 * k);
        else
            f.S.block<6, 6>(0, 6 + 6 * k) = sqr.transpose();
    }
    for (int l = 0; l < nk; ++l) {
        const Mat6 wl = f.WI.middleRows<6>(6 * l);
        for (int k = 0; k < nk; ++k) {
            const Mat6 sqr = f.SQR.middleRows<6>(6 * k);
            auto skl = f.S.block<6, 6>(6 + 6 * k, 6 + 6 * l);
            if (f.general)
                skl = f.CQQ.block<6, 6>(6 * k, 6 * l) - sqr * f.VI.middleCols<6>(6 * l);
            else
                skl = f.CQQ.block<6, 6>(6 * k, 6 * l) - sqr * wl.transpose();
        }
    }
    // GMG takes the symmetric part of an unsymmetric participant's compliance (see header).
    if (f.general) symmetric_part(f.S);
}

// WRK = S G on the interface rows of a sparse gradient block.
void interface_gradient_solve(const solver_interface& f, const constraint::constraint_block& G,
                              constraint::constraint_block& W, int neq) {
    // Six-row blocks throughout (the frame, one node): fixed-size products, column by column.
    const int p = G.NODE_ROW >= 0 ? interface_row(f, G.NODE_ROW) : -1;
    for (int e = 0; e < neq; ++e) {
        const Vec6 gr = G.V.col(e).head<6>();
        Vec6 gn = Vec6::Zero();
        if (p >= 0) gn = G.V.col(e).segment<6>(G.NODE_ROW);
        Vec6 w = f.S.topLeftCorner<6, 6>() * gr;
        if (p >= 0) w.noalias() += f.S.block<6, 6>(0, p) * gn;
        W.V.col(e).head<6>() = w;
        for (std::size_t k = 0; k < f.node_rows.size(); ++k) {
            const int row = 6 + 6 * static_cast<int>(k);
            Vec6 wk = f.S.block<6, 6>(row, 0) * gr;
            if (p >= 0) wk.noalias() += f.S.block<6, 6>(row, p) * gn;
            W.V.col(e).segment<6>(f.node_rows[k]) = wk;
        }
    }
}

// G^T x over the rows a gradient block can hold, into out (neq entries).
template <class X, class Out>
void gradient_transpose_product(const constraint::constraint_block& G, const X& x, Out&& out) {
    if (G.SPARSE) {
        const Vec6 xr = x.template head<6>();
        for (int e = 0; e < out.size(); ++e) {
            double v = G.V.col(e).template head<6>().dot(xr);
            if (G.NODE_ROW >= 0)
                v += G.V.col(e).template segment<6>(G.NODE_ROW).dot(x.template segment<6>(G.NODE_ROW));
            out(e) -= v;
        }
    } else {
        out.noalias() -= G.V.transpose() * x;
    }
}

// BODY_FIRST_ROW of each body of the rate projection.
void rate_first_rows(const structure_type& s) {
    auto& st = g_state;
    st.RATE_FIRST_ROW.clear();
    for (const auto* b : st.RATE_BODIES) {
        int q0 = -1;
        for (std::size_t i = 0; i < s.BODY.size(); ++i)
            if (&s.BODY[i] == b && i < st.BODY_FIRST_ROW.size()) q0 = st.BODY_FIRST_ROW[i];
        st.RATE_FIRST_ROW.push_back(q0);
    }
}

}  // namespace

SolverState& solver_state() { return g_state; }
void reset_solver_state() { g_state = SolverState{}; }

void SOLVER_INITIALISE() {
    const int n = std::max(structure_state().NLAMBDA, 0);
    g_state.LG.setZero(n);
    g_state.GMG_DIAG.setZero(n);
}

void SOLVER_SOLVE(structure_type& s) {
    auto& st = g_state;
    auto& ss = structure_state();
    auto& esyss = extsys::esys_state().ESYSS;

    if (st.first_call) {
        for (auto& c : s.CSTR)
            for (int j = 0; j < c.nbodies; ++j)
                if (c.B[j]) c.B[j]->TURN_BY_ROTATION = true;
        build_books(s);
        shape_multiplier_matrix(s);
        find_interfaces(s);
        prepare_gram(s);
        st.first_call = false;
    } else {
        // A body that has left the symmetric solve (an added matrix allocated after the start
        // of a general run) goes through the general solve's compliance from then on, and
        // solves its residual and increment in full.
        bool left = false;
        for (const auto& f : st.INTERFACES) left = left || (!f.general && !body::symmetric_solve(*f.body));
        if (left) {
            find_interfaces(s);
            prepare_gram(s);
            if (st.rate_participants_found) rate_first_rows(s);
        }
    }
    const int nc = static_cast<int>(st.LG.size());
    const int N = static_cast<int>(s.CSTR.size());

    if (!s.CSTR.empty()) {
        // Gradient solves: WRK = K^-1 G for every active constraint and participant, through
        // the compliance of interface bodies (on their interface rows) or in full.
        for (auto& f : st.INTERFACES) update_compliance(f);
        for (int ci = 0; ci < N; ++ci) {
            auto& c = s.CSTR[ci];
            if (!c.active || c.neq <= 0) continue;
            for (int j = 0; j < c.nbodies; ++j) {
                const int k = st.CSTR_INTERFACE[ci].empty() ? -1 : st.CSTR_INTERFACE[ci][j];
                if (k >= 0) {
                    // A body of a Gram product needs no K^-1 G of its own.
                    if (!st.INTERFACES[k].gram)
                        interface_gradient_solve(st.INTERFACES[k], c.G[j], c.WRK[j], c.neq);
                } else {
                    auto& b = *c.B[j];
                    body::BODY_SOLVE(b, c.neq, c.G[j].V.data(), b.NDOF, c.WRK[j].V.data(), b.NDOF);
                }
            }
            for (int j = 0; j < c.nesys; ++j) {
                auto& e = *c.E[j];
                const int p = c.nbodies + j;
                extsys::ESYS_SOLVE(e, c.neq, c.G[p].V.data(), e.NTOT, c.WRK[p].V.data(), e.NTOT);
            }
        }

        // Assembly of GMG's envelope (upper triangle, in its equation order) from the blocks
        // of active constraints sharing a participant; a released constraint is decoupled.
        std::fill(st.GMG.value.begin(), st.GMG.value.end(), 0.0);
        for (auto& f : st.INTERFACES)
            if (f.gram) add_gram_block(f, st.GMG);
        double* const* column = st.GMG_COLUMN.data();
        for (const auto* book : {&st.GMG_ASSEMBLY_BOOK, &st.GMG_ESYS_BOOK}) {
            for (const auto& e : *book) {
                const auto& ci = *e.row_cstr;
                const auto& ck = *e.col_cstr;
                if (ci.neq <= 0 || ck.neq <= 0 || !ci.active || !ck.active) continue;
                const auto& G = ci.G[e.pos_row];
                const auto& W = ck.WRK[e.pos_col].V;
                const int p0 = e.gmg_row, q0 = e.gmg_col;
                const bool diagonal = e.crow == e.ccol;  // its upper triangle only
                // Adds B(a, b) at GMG row p0 + a, column q0 + b (mirrored into the upper
                // triangle when the row lies below the column).
                const auto add = [&](int a, int b, double v) {
                    const int p = p0 + a, q = q0 + b;
                    if (p <= q)
                        column[q][p] += v;
                    else
                        column[p][q] += v;
                };
                if (e.unsymmetric_esys || (e.full_body && !body::symmetric_solve(*e.full_body))) {
                    // The symmetric part of the pair, G_c^T W_k and (G_k^T W_c)^T (see header):
                    // of a constraint's own block its upper and lower triangles; otherwise the
                    // second product over the rows G_k holds (a few for the end of a line).
                    auto B = st.BLOCK.topLeftCorner(ci.neq, ck.neq);
                    B.noalias() = G.V.transpose() * W;
                    if (diagonal && e.pos_row == e.pos_col) {
                        for (int b = 0; b < ck.neq; ++b)
                            for (int a = 0; a <= b; ++a) add(a, b, 0.5 * (B(a, b) + B(b, a)));
                        continue;
                    }
                    const MatX& Gk = ck.G[e.pos_col].V;
                    const MatX& Wc = ci.WRK[e.pos_row].V;
                    for (int b = 0; b < ck.neq; ++b)
                        for (int i = 0; i < Gk.rows(); ++i)
                            if (const double g = Gk(i, b); g != 0.0) B.col(b).noalias() += g * Wc.row(i).transpose();
                    for (int b = 0; b < ck.neq; ++b)
                        for (int a = 0; a < (diagonal ? b + 1 : ci.neq); ++a) add(a, b, 0.5 * B(a, b));
                } else if (G.SPARSE) {
                    // Six rows each (the frame, then the node): fixed-size dot products.
                    const int node = G.NODE_ROW;
                    const long ldg = G.V.rows(), ldw = W.rows();
                    const int nrow = ci.neq;
                    for (int b = 0; b < ck.neq; ++b) {
                        const double* w = W.data() + b * ldw;
                        const CMap6 wr(w);
                        const int na = diagonal ? b + 1 : nrow;
                        if (node >= 0) {
                            const CMap6 wn(w + node);
                            for (int a = 0; a < na; ++a) {
                                const double* g = G.V.data() + a * ldg;
                                add(a, b, CMap6(g).dot(wr) + CMap6(g + node).dot(wn));
                            }
                        } else {
                            for (int a = 0; a < na; ++a)
                                add(a, b, CMap6(G.V.data() + a * ldg).dot(wr));
                        }
                    }
                } else {
                    auto B = st.BLOCK.topLeftCorner(ci.neq, ck.neq);
                    B.noalias() = G.V.transpose() * W;
                    for (int b = 0; b < ck.neq; ++b)
                        for (int a = 0; a < (diagonal ? b + 1 : ci.neq); ++a) add(a, b, B(a, b));
                }
            }
        }

        // Residual solves: WRKNDOF = K^-1 TOTRES (of interface bodies on the rows the
        // gradients touch, keeping the forward half for the increment).
        for (std::size_t i = 0; i < s.BODY.size(); ++i) {
            auto& b = s.BODY[i];
            if (st.BODY_FIRST_ROW[i] >= 0)
                body::BODY_SOLVE_KEEP_FORWARD(b, b.TOTRES.data(), b.WRKNDOF.data(), st.BODY_FIRST_ROW[i]);
            else
                body::BODY_SOLVE(b, 1, b.TOTRES.data(), b.NDOF, b.WRKNDOF.data(), b.NDOF);
        }
        for (auto& e : esyss)
            extsys::ESYS_SOLVE(e, 1, e.TOTRES.data(), e.NTOT, e.WRKNDOF.data(), e.NTOT);

        // Right-hand side; a released constraint is decoupled with dlambda = -lambda.
        for (int ci = 0; ci < N; ++ci) {
            auto& c = s.CSTR[ci];
            const int m = c.neq;
            if (m <= 0) continue;
            auto lg = st.LG_ORDERED.segment(st.CSTR_POS[ci], m);
            if (c.active) {
                lg = c.GEQ.head(m);
                for (int j = 0; j < c.nbodies; ++j)
                    gradient_transpose_product(c.G[j], c.B[j]->WRKNDOF, lg);
                for (int j = 0; j < c.nesys; ++j)
                    gradient_transpose_product(c.G[c.nbodies + j], c.E[j]->WRKNDOF, lg);
            } else {
                for (int t = 0; t < m; ++t) {
                    lg(t) = -c.LAMBDA[t];
                    st.GMG.at(st.CSTR_POS[ci] + t, st.CSTR_POS[ci] + t) = 1.0;
                }
            }
        }

        // Multiplier solve.
        if (nc > 0) {
            if (!Eigen::Map<const VecX>(st.GMG.value.data(), st.GMG.value.size()).allFinite())
                throw StopRun{1, "*** ERROR *** The constraint system is not finite: a body or "
                                 "constraint update gave non-finite values"};
            for (int i = 0; i < nc; ++i) st.GMG_DIAG(i) = st.GMG.at(i, i);
            const int info = numlib::envelope_cholesky_factor(st.GMG);
            if (info != 0) throw StopRun{1, describe_singular(s, st.ORIGINAL_ROW[info - 1])};
            // An equation whose pivot has lost all but rounding of its own diagonal depends
            // on the equations before it: the constraints are redundant.
            for (int i = 0; i < nc; ++i) {
                const double u = st.GMG.at(i, i);
                if (!(u * u > singular_pivot_ratio * st.GMG_DIAG(i)))
                    throw StopRun{1, describe_singular(s, st.ORIGINAL_ROW[i])};
            }
            st.factor_ready = true;
            for (int i = 0; i < nc; ++i) st.LG(st.ORIGINAL_ROW[i]) = st.LG_ORDERED(i);
            numlib::envelope_cholesky_solve(st.GMG, st.LG_ORDERED.data());
            for (int i = 0; i < nc; ++i) ss.DLAMBDA(st.ORIGINAL_ROW[i]) = st.LG_ORDERED(i);
        }
    }

    // Increment right-hand sides -TOTRES - sum G dlambda over the active constraints; of an
    // interface body only -sum G dlambda, its residual's part was kept by the residual solve.
    const bool split = !s.CSTR.empty() && st.BODY_FIRST_ROW.size() == s.BODY.size();
    for (std::size_t i = 0; i < s.BODY.size(); ++i) {
        auto& b = s.BODY[i];
        if (split && st.BODY_FIRST_ROW[i] >= 0)
            b.WRKNDOF.setZero(b.TOTRES.size());
        else
            b.WRKNDOF = -b.TOTRES;
    }
    for (auto& e : esyss) e.WRKNDOF = -e.TOTRES;
    int r = 0;
    for (auto& c : s.CSTR) {
        const int m = c.neq;
        if (m > 0 && c.active) {
            const auto dl = ss.DLAMBDA.segment(r, m);
            for (int j = 0; j < c.nbodies + c.nesys; ++j)
                constraint::gradient_product_add(
                    c.G[j], dl, -1.0, j < c.nbodies ? c.B[j]->WRKNDOF : c.E[j - c.nbodies]->WRKNDOF);
        }
        r += std::max(m, 0);
    }

    // Increments.
    for (std::size_t i = 0; i < s.BODY.size(); ++i) {
        auto& b = s.BODY[i];
        if (split && st.BODY_FIRST_ROW[i] >= 0)
            body::BODY_SOLVE_FROM_ROW(b, -1.0, b.WRKNDOF.data(), b.INC.data(), st.BODY_FIRST_ROW[i]);
        else
            body::BODY_SOLVE(b, 1, b.WRKNDOF.data(), b.NDOF, b.INC.data(), b.NDOF);
    }
    for (auto& e : esyss)
        extsys::ESYS_SOLVE(e, 1, e.WRKNDOF.data(), e.NTOT, e.INC.data(), e.NTOT);
}

void SOLVER_PROJECT_RATES(structure_type& s, double time, bool at_update) {
    auto& st = g_state;
    if (!st.factor_ready || st.LG_ORDERED.size() == 0) return;
    if (!st.rate_participants_found) {
        int most = 1;
        for (auto& c : s.CSTR) {
            most = std::max(most, c.neq);
            for (int j = 0; j < c.nbodies; ++j)
                if (std::find(st.RATE_BODIES.begin(), st.RATE_BODIES.end(), c.B[j]) == st.RATE_BODIES.end())
                    st.RATE_BODIES.push_back(c.B[j]);
            for (int j = 0; j < c.nesys; ++j)
                if (std::find(st.RATE_ESYS.begin(), st.RATE_ESYS.end(), c.E[j]) == st.RATE_ESYS.end())
                    st.RATE_ESYS.push_back(c.E[j]);
        }
        rate_first_rows(s);
        for (auto* e : st.RATE_ESYS) st.RATE_ESYS_WORK.push_back(VecX::Zero(e->NTOT));
        for (auto& d : st.RATE_DEFECT) d.setZero(st.LG_ORDERED.size());
        st.RATE_WORK.setZero(most);
        st.rate_participants_found = true;
    }
    const int N = static_cast<int>(s.CSTR.size());
    for (int level = 0; level < 2; ++level) {
        // Right-hand side: the rates of the equations at this level, in GMG's order.
        bool any = false;
        double* const rate = st.RATE_WORK.data();
        for (int ci = 0; ci < N; ++ci) {
            const auto& c = s.CSTR[ci];
            const int m = c.neq;
            if (m <= 0) continue;
            double* const rhs = st.LG_ORDERED.data() + st.CSTR_POS[ci];
            double* const kept = st.RATE_DEFECT[level].data() + st.CSTR_POS[ci];
            if (constraint::CONSTRAINT_EQUATION_RATE(c, time, level, rate, at_update)) {
                // Correct half the change of the defect since the last step: the part that
                // changes sign from step to step goes, the smooth part stays (see header).
                for (int t = 0; t < m; ++t) {
                    rhs[t] = 0.5 * (rate[t] - kept[t]);
                    kept[t] = 0.5 * (rate[t] + kept[t]);
                }
                any = true;
            } else {
                for (int t = 0; t < m; ++t) rhs[t] = kept[t] = 0.0;
            }
        }
        if (!any) return;
        numlib::envelope_cholesky_solve(st.GMG, st.LG_ORDERED.data());

        // Corrections -K^-1 G mu of every participant.
        for (auto* b : st.RATE_BODIES) b->WRKNDOF.setZero();
        for (auto* e : st.RATE_ESYS) e->WRKNDOF.setZero();
        for (int ci = 0; ci < N; ++ci) {
            auto& c = s.CSTR[ci];
            if (c.neq <= 0 || !c.active) continue;
            const auto mu = st.LG_ORDERED.segment(st.CSTR_POS[ci], c.neq);
            for (int j = 0; j < c.nbodies + c.nesys; ++j)
                constraint::gradient_product_add(
                    c.G[j], mu, -1.0, j < c.nbodies ? c.B[j]->WRKNDOF : c.E[j - c.nbodies]->WRKNDOF);
        }
        for (std::size_t i = 0; i < st.RATE_BODIES.size(); ++i) {
            body::body_type* b = st.RATE_BODIES[i];
            double* x = b->WRKNDOF.data();
            // The gradients of an interface body touch its rows from RATE_FIRST_ROW on only.
            if (st.RATE_FIRST_ROW[i] >= 0)
                body::BODY_SOLVE_FROM_ROW_KEPT(*b, x, x, st.RATE_FIRST_ROW[i]);
            else
                body::BODY_SOLVE_KEPT(*b, 1, x, b->NDOF, x, b->NDOF);
            body::BODY_CORRECT_RATES(*b, level == 0 ? x : nullptr, level == 1 ? x : nullptr);
        }
        for (std::size_t i = 0; i < st.RATE_ESYS.size(); ++i) {
            auto& e = *st.RATE_ESYS[i];
            VecX& x = st.RATE_ESYS_WORK[i];
            extsys::ESYS_SOLVE(e, 1, e.WRKNDOF.data(), e.NTOT, x.data(), e.NTOT);
            (level == 0 ? e.QALLDOT : e.QALLDOT2) += x;
        }
    }
}

void CHECK_JACOBIAN_SOLUTION(structure_type& s) {
    const VecX& dlambda = structure_state().DLAMBDA;
    for (auto& b : s.BODY) {
        const int nr = b.NR, nq = b.NQ;
        MatX& K = b.WRKNDOFNDOF;
        K.topLeftCorner(nr, nr) = b.KEFFRR;
        if (nq > 0) {
            K.block(nr, 0, nq, nr) = b.KEFFQR;
            K.block(0, nr, nr, nq) = b.KEFFQR.transpose();
            K.block(nr, nr, nq, nq) = b.KEFFQQ;
        }
        b.WRKNDOF = K * b.INC;
    }
    int r = 0;
    for (auto& c : s.CSTR) {
        if (c.neq > 0)
            for (int j = 0; j < c.nbodies; ++j)
                c.B[j]->WRKNDOF += c.G[j].V * dlambda.segment(r, c.neq);
        r += std::max(c.neq, 0);
    }
}

}  // namespace ardvane::core
