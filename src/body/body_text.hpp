#pragma once
// Text helpers shared by the body modules.
#include <string>
#include <string_view>

namespace ardvane::body {

// The text without its trailing blanks.
inline std::string trimmed(std::string_view s) {
    const auto end = s.find_last_not_of(' ');
    return end == std::string_view::npos ? std::string() : std::string(s.substr(0, end + 1));
}

// The entry of a keyword table (entries with a `word` member) whose word equals `word`,
// trailing blanks ignored; nullptr when there is none.
template <class Entry, size_t N>
const Entry* find_keyword(const Entry (&table)[N], std::string_view word) {
    const std::string w = trimmed(word);
    for (const Entry& e : table)
        if (e.word == w) return &e;
    return nullptr;
}

}  // namespace ardvane::body
