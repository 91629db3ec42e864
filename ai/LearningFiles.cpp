/*
 * Reads a learning file's bytes through the file table, splits them into words at bytes of value
 * 32 or below, and answers key lookups by scanning those words from the start. A "//" word skips
 * the rest of its line. Parse also lists the entries in file order, each a key followed by one or
 * two numbers. Numbers come from strtoll or strtod, are clamped by Sane, and count as malformed
 * when the word holds more than the number; FindNumbers reports each malformed key once through
 * the opener's callback.
 */
#include "core/Determinism.h"
// The lockstep guard comes first in every simulation source.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "ai/LearningFiles.h"
#include "core/VFSFile.h"

namespace {
// A number cut to the limits (0 for one that is not a number at all).
float Sane(double v) {
    // NaN is the only value unequal to itself; without this it would pass through both comparisons
    // unchanged.
    if (!(v == v)) return 0.0f;
    const double limit = CAIFile::kLimit;
    return static_cast<float>(v > limit ? limit : v < -limit ? -limit : v);
}
}  // namespace

CAIFile::EResult CAIFile::Open(const char* path, int numbers) {
    m_text.clear();
    m_words.clear();
    m_entries.clear();
    m_told.clear();
    CVFSFile file;
    if (!path || !file.Open(path, CVFSFile::kModeRead)) return kMissing;
    if (file.GetSize() > kLargest) return kMissing;
    std::string text(file.GetSize(), '\0');
    // Keeps only the bytes Read returned, so a short read leaves no trailing zero bytes; an empty
    // file is not read at all.
    text.resize(text.empty() ? 0 : file.Read(&text[0], static_cast<uint32_t>(text.size())));
    file.Close();
    // A file that opens returns kRead even when Parse finds no entry in it.
    Parse(text, numbers);
    return kRead;
}

bool CAIFile::Parse(const std::string& text, int numbers) {
    m_text = text;
    // SEntry holds two numbers, so the count is clamped to 1..2.
    m_numbers = numbers < 1 ? 1 : numbers > 2 ? 2 : numbers;
    m_words.clear();
    m_entries.clear();
    m_told.clear();
    for (size_t pos = 0; pos < m_text.size();) {
        while (pos < m_text.size() && static_cast<unsigned char>(m_text[pos]) <= 32) ++pos;
        if (pos >= m_text.size()) break;
        const size_t start = pos;
        while (pos < m_text.size() && static_cast<unsigned char>(m_text[pos]) > 32) ++pos;
        m_words.push_back({start, pos});
    }
    // The entries from the start: comments skipped where a key belongs.
    for (size_t i = 0; i < m_words.size();) {
        const SWord& w = m_words[i];
        if (m_text.compare(w.start, w.end - w.start, "//") == 0) {
            i = AfterLine(i);
            continue;
        }
        SEntry e;
        e.key = m_text.substr(w.start, w.end - w.start);
        // The line number is one more than the line feeds before the key: a key on the third line
        // has two before it.
        e.line = 1 + static_cast<int>(
                         std::count(m_text.begin(), m_text.begin() + static_cast<long>(w.start), '\n'));
        // Entry numbers are read as fractions; one missing at the file's end stays 0.
        for (int n = 0; n < m_numbers; ++n) Number(i + 1 + static_cast<size_t>(n), false, &e.numbers[n]);
        m_entries.push_back(e);
        // The key and its numbers are stepped over without checking them, so a "//" in a number's
        // place reads as 0 and is not skipped.
        i += 1 + static_cast<size_t>(m_numbers);
    }
    return !m_entries.empty();
}

size_t CAIFile::AfterLine(size_t i) const {
    const size_t feed = m_text.find('\n', m_words[i].end);
    if (feed == std::string::npos) return m_words.size();
    while (i < m_words.size() && m_words[i].start <= feed) ++i;
    return i;
}

bool CAIFile::Number(size_t word, bool whole, float* value) const {
    *value = 0.0f;
    if (word >= m_words.size()) return false;
    const SWord& w = m_words[word];
    const std::string text = m_text.substr(w.start, w.end - w.start);
    const char* s = text.c_str();
    char* end = nullptr;
    // A whole read of "12.5" gives 12 with end at ".5", which counts as malformed below.
    const double v = whole ? static_cast<double>(std::strtoll(s, &end, 10)) : std::strtod(s, &end);
    if (end == s) return false;
    *value = Sane(v);
    // The clamped value stays in *value even when the word is malformed.
    return *end == '\0' && std::isfinite(v) && v <= CAIFile::kLimit && v >= -CAIFile::kLimit;
}

bool CAIFile::AIFile_FindKey(const char* key, size_t* behind) const {
    if (!key) return false;
    const size_t length = std::strlen(key);
    for (size_t i = 0; i < m_words.size();) {
        const SWord& w = m_words[i];
        const std::string_view word(m_text.data() + w.start, w.end - w.start);
        if (word == "//") {
            i = AfterLine(i);
            continue;
        }
        if (word.size() != length || word != std::string_view(key, length)) {
            ++i;
            continue;
        }
        *behind = i + 1;
        return true;
    }
    return false;
}

bool CAIFile::FindNumbers(const char* key, float* first, float* second, bool whole) const {
    size_t at = 0;
    if (!AIFile_FindKey(key, &at)) return false;
    // The numbers behind the key, read as they stand.
    float* out[2] = {first, second};
    bool wellFormed = true;
    for (int n = 0; n < 2; ++n)
        if (out[n]) wellFormed = Number(at + static_cast<size_t>(n), whole, out[n]) && wellFormed;
    // m_told keeps the report to once per key across lookups; a malformed key is still found, so
    // the result is true.
    if (!wellFormed && m_tell && m_told.insert(key).second) m_tell(key);
    return true;
}

std::string AIFile_Line(const std::string& key, const float* numbers, int count) {
    std::string line = key;
    // "Tank" (4 characters) gets three tabs, and a 16-character key gets one.
    line += key.size() >= 16 ? "\t" : key.size() >= 8 ? "\t\t" : "\t\t\t";
    for (int i = 0; i < count; ++i) {
        char text[48];
        const float v = numbers[i];
        // A value equal to its int32 cast is written as an integer (5.0 gives "5"); 0.5 goes
        // through %.6g.
        if (v == static_cast<float>(static_cast<int32_t>(v)))
            std::snprintf(text, sizeof text, "%d", static_cast<int>(v));
        else
            std::snprintf(text, sizeof text, "%.6g", static_cast<double>(v));
        // A decimal point whatever the locale.
        for (char* c = text; *c; ++c)
            if (*c == ',') *c = '.';
        if (i) line += "  ";
        line += text;
    }
    return line + "\n";
}

std::string AIFile_Name(const char* stem, int index) {
    return std::string(stem) + std::to_string(index) + ".ai";
}
