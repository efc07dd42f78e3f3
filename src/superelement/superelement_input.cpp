// The superelement block: interface, excluded bodies, output nodes, shape selections, files.
// The reader only stores what the block says; names and numbers are checked at the build.
#include <algorithm>
#include <climits>
#include <string>
#include <string_view>
#include <vector>

#include "core/messages.hpp"
#include "core/output_records.hpp"
#include "core/tokenizer.hpp"
#include "platform/files.hpp"
#include "superelement/superelement.hpp"

namespace ardvane::superelement {

namespace {

constexpr std::size_t NAME_LEN = 50;  // body and system names of the sub-blocks

// A name of a sub-block line: the word up to its first comma or slash, at most 50 characters.
std::string entry_name(const std::string& word) {
    return word.substr(0, std::min(word.find_first_of(",/"), NAME_LEN));
}

bool read_int(const std::string& word, int& value) {
    long v = 0;
    if (!core::parse_integer(word, v) || v < INT_MIN || v > INT_MAX) return false;
    value = static_cast<int>(v);
    return true;
}

// The integers of words 2 .. word_count; false when one does not read as an integer.
bool read_int_list(const core::words_type& w, std::vector<int>& list) {
    std::vector<int> values(static_cast<std::size_t>(std::max(w.word_count - 1, 0)));
    for (std::size_t k = 0; k < values.size(); ++k)
        if (!read_int(w.word[k + 2], values[k])) return false;
    list = std::move(values);
    return true;
}

// One of the four sub-blocks: its count command, its entry command, the texts of its
// messages and the lists it fills.
struct sub_block {
    std::string_view count_word;
    std::string_view entry_word;
    std::string_view too_many;  // message of an entry beyond the count
    std::string_view items;     // what the too-few warning counts
    bool has_number;            // entries carry a node or coordinate number (word 3)
    int& count;
    std::vector<std::string>& names;
    std::vector<int>* numbers;
};

void resize(sub_block& sb, int n) {
    sb.names.resize(static_cast<std::size_t>(n));
    if (sb.numbers) sb.numbers->resize(static_cast<std::size_t>(n));
}

void read_sub_block(core::masterfile_type*& mf, const std::string& word, sub_block sb) {
    std::string line;
    core::words_type w;
    int reset = 0;
    int read = 0;  // entries filled
    bool counted = false;
    for (;;) {
        core::read_command(mf, line, w, reset, word);
        const std::string& key = w.word[1];
        if (key.empty()) continue;
        if (key == "end") break;
        if (key == sb.count_word) {
            int n = 0;
            if (read > 0 || !read_int(w.word[2], n)) {
                // A count after entries would leave the entries read so far out of step with it.
                core::error_in_command_line(*mf);
                continue;
            }
            sb.count = std::max(n, 0);
            resize(sb, sb.count);
            counted = true;
        } else if (key == sb.entry_word) {
            if (read + 1 > sb.count) {
                core::msg(sb.too_many, mf->line_number, " Masterfile name: ", mf->filename);
                continue;
            }
            int number = 0;
            if (w.word[2].empty() || (sb.has_number && !read_int(w.word[3], number))) {
                core::error_in_command_line(*mf);
                continue;
            }
            sb.names[static_cast<std::size_t>(read)] = entry_name(w.word[2]);
            if (sb.numbers) (*sb.numbers)[static_cast<std::size_t>(read)] = number;
            ++read;
        } else {
            core::error_in_command_line(*mf);
        }
    }
    // Every declared entry is used by the build: a count above the entries read is lowered.
    if (counted && read < sb.count) {
        core::msg("WARNING: Too few ", sb.items, " read compared to specified number, line", mf->line_number,
                  " Masterfile name: ", mf->filename);
        sb.count = read;
        resize(sb, read);
    }
}

// The file name of word 2, its folders created so that the build can write there.
bool read_file_name(const core::words_type& w, std::string& name) {
    if (w.word[2].empty()) return false;
    name = w.word[2];
    platform::CREATE_DIRS(name);
    return true;
}

}  // namespace

void SUPERELEMENT_INPUT(core::masterfile_type*& mf) {
    auto& list = superelement_state().SUPERELEMENTS;
    superelement_type& se = list.emplace_back();
    se.number = static_cast<int>(list.size());

    std::string line;
    core::words_type w;
    int reset = 0;
    for (;;) {
        core::read_command(mf, line, w, reset, "superelement");
        const std::string& key = w.word[1];
        if (key.empty()) continue;
        bool ok = true;
        if (key == "begin") {
            const std::string& word = w.word[2];
            if (word == "output") {
                read_sub_block(mf, word, {"nout", "body_node", "*** ERROR *** Too many sensors ", "sensors", true,
                                          se.nout, se.OUTPUT_BODY, &se.OUTPUT_NODE});
            } else if (word == "body_iface_nodes") {
                read_sub_block(mf, word,
                               {"nnodes", "body_node", "*** ERROR *** Too many body interface nodes specified ",
                                "body interface nodes", true, se.n_body_iface_nodes, se.BODY_IFACE_BODY,
                                &se.BODY_IFACE_NODE});
            } else if (word == "exclude_bodies") {
                read_sub_block(mf, word, {"nbodies", "body", "*** ERROR *** Too many bodies excluded, line",
                                          "exclude bodies", false, se.n_exclude_bodies, se.EXCLUDE_BODY, nullptr});
            } else if (word == "esys_iface_nodes") {
                read_sub_block(mf, word,
                               {"nnodes", "esys_node", "*** ERROR *** Too many esys interface nodes specified ",
                                "esys interface nodes", true, se.n_esys_iface_nodes, se.ESYS_IFACE_BODY,
                                &se.ESYS_IFACE_NODE});
            }
            // Any other word: the lines that follow are read as lines of this block.
        } else if (key == "static_shapes") {
            ok = read_int_list(w, se.SSHAPE_INDEX);
        } else if (key == "rigid_shapes") {
            std::vector<int> rigid;
            ok = read_int_list(w, rigid);
            if (ok && !rigid.empty())
                core::msg("*** WARNING *** Rigid shapes are not computed; the rigid_shapes list is ignored. Line number: ",
                          mf->line_number, " Masterfile name: ", mf->filename);
        } else if (key == "eigen_shapes") {
            ok = read_int_list(w, se.DSHAPE_INDEX);
        } else if (key == "internal_shapes" || key == "CB_shapes") {
            ok = read_int_list(w, se.CSHAPE_INDEX);
        } else if (key == "gravity_shapes") {
            ok = read_int_list(w, se.GSHAPE_INDEX);
            if (ok && se.GSHAPE_INDEX.size() > 1) {
                core::msg("*** WARNING *** One gravity shape is computed; the further numbers of gravity_shapes are"
                          " ignored. Line number: ",
                          mf->line_number, " Masterfile name: ", mf->filename);
                se.GSHAPE_INDEX.resize(1);
            }
        } else if (key == "init_at") {
            double t = 0.0;
            ok = core::parse_number(w.word[2], t);
            if (ok) se.init_at = t;
        } else if (key == "basic_se") {
            ok = read_file_name(w, se.basic_se);
        } else if (key == "name") {
            ok = read_file_name(w, se.name);
        } else if (key == "write_shapes") {
            ok = read_file_name(w, se.write_shapes);
        } else if (key == "exclude_mhyd") {
            se.exclude_mhyd = true;
        } else if (key == "end") {
            return;
        } else {
            ok = false;
        }
        if (!ok) core::error_in_command_line(*mf);
    }
}

}  // namespace ardvane::superelement
