#pragma once

// The benchmark sheet, read once: the mixed 1,000-line sheet of the kinds of lines people type.

#include "support/Text.h"

#include <cstdio>
#include <string>
#include <unordered_set>
#include <vector>

namespace devev::bench {

// The whole sheet as one text, or empty when the fixture cannot be read.
inline const std::string &sheetText()
{
    static const std::string content = [] {
        std::string text;
        std::FILE *file = std::fopen(DEVEV_BENCH_FIXTURES "/mixed-1000.txt", "rb");
        if (!file)
            return text;
        char buffer[4096];
        for (std::size_t read; (read = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
            text.append(buffer, read);
        std::fclose(file);
        return text;
    }();
    return content;
}

// The distinct non-blank lines of the sheet, in order of first appearance.
inline const std::vector<std::u16string> &distinctLines()
{
    static const std::vector<std::u16string> lines = [] {
        std::vector<std::u16string> result;
        const std::string &content = sheetText();
        std::unordered_set<std::string> seen;
        std::size_t start = 0;
        while (start < content.size()) {
            std::size_t end = content.find('\n', start);
            if (end == std::string::npos)
                end = content.size();
            std::string line = content.substr(start, end - start);
            if (!line.empty() && seen.insert(line).second)
                result.push_back(text::toUtf16(line));
            start = end + 1;
        }
        return result;
    }();
    return lines;
}

} // namespace devev::bench
