/*
 * Divides a plug-in's text into 256-character lines, finds where a free-format read of a line has
 * to end, and words the errors of failed reads. A read first passes its line through the slash
 * search, and just the part in front of a lone slash reaches the list reader.
 */
#include "plugins/common/data_lines.hpp"

#include <algorithm>

namespace ardvane::plugins {

namespace {

bool separator(char c) { return c == ' ' || c == ',' || c == '\t' || c == '\r'; }

std::string trimmed(std::string_view s) {
    const auto end = s.find_last_not_of(' ');
    return end == std::string_view::npos ? std::string() : std::string(s.substr(0, end + 1));
}

}  // namespace

read_extent values_extent(std::string_view line) {
    char quote = 0;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        // Inside quotes just the same quote character closes, so an apostrophe within double
        // quotes is plain text and a slash there does not end the read.
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == '/' && (i == 0 || separator(line[i - 1])) &&
                   (i + 1 == line.size() || separator(line[i + 1]))) {
            return {line.substr(0, i), true};
        }
    }
    return {line, false};
}

std::string read_failure(const line_read& r) {
    if (r.status == platform::list_status::end_of_file) return "a value is missing";
    return "cannot read '" + r.item + "' as the value asked for";
}

// The count rounds up: 300 characters give (300 + 255) / 256 = 2 lines, the second 44 long. The
// text is viewed, not copied, so it must outlive this object.
data_lines::data_lines(const char* text, std::int32_t len, std::string system)
    : text_(text ? std::string_view(text, static_cast<std::size_t>(std::max(len, 0))) : std::string_view()),
      count_(static_cast<int>((text_.size() + LINE_LEN - 1) / LINE_LEN)),
      system_(std::move(system)) {}

std::string_view data_lines::line(int k) const {
    if (k < 1 || k > count_) return {};
    return text_.substr(static_cast<std::size_t>(k - 1) * LINE_LEN, LINE_LEN);
}

void data_lines::require(int n) const {
    if (count_ < n)
        fail("*** ERROR *** " + system_ + ": " + std::to_string(n) + " data lines are needed (ndata " +
             std::to_string(n) + "), " + std::to_string(count_) + " given");
}

std::string data_lines::error_text(int k, const line_read& r) const {
    return "*** ERROR *** " + system_ + ": data line " + std::to_string(k) + " ('" + trimmed(line(k)) +
           "'): " + read_failure(r);
}

}  // namespace ardvane::plugins
