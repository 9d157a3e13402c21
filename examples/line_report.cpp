// line_report: the C++ layer on a text file. Prints every line that holds a
// word (trimmed of blanks), then the size of the text in UTF-16 units and
// its hash.
//
//   line_report FILE WORD
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "zorch.hpp"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: " << argv[0] << " FILE WORD\n";
        return 2;
    }
    std::ifstream file(argv[1], std::ios::binary);
    if (!file) {
        std::cerr << argv[0] << ": cannot read " << argv[1] << '\n';
        return 1;
    }
    std::ostringstream read;
    read << file.rdbuf();
    const std::string text = read.str();
    const std::string_view word = argv[2];

    try {
        // The lines as views into the text; value() throws zorch::error on a
        // failure (here only a text over 2 GiB).
        const std::vector<std::string_view> lines = zorch::split(text, '\n').value();
        int hits = 0;
        for (std::size_t line = 0; line < lines.size(); ++line) {
            if (zorch::find(lines[line], word).value()) {
                ++hits;
                std::cout << "line " << line + 1 << ": " << zorch::trim(lines[line], " \t\r").value() << '\n';
            }
        }
        const std::u16string wide = zorch::utf8_to_utf16(text).value();
        char hash[16];
        std::snprintf(hash, sizeof hash, "%08x", unsigned(zorch::hash_sj2(text).value()));
        std::cout << hits << " of " << lines.size() << " lines hold \"" << word << "\"; " << text.size() << " bytes are "
                  << wide.size() << " UTF-16 units; hash " << hash << '\n';
    } catch (const zorch::error& e) {
        std::cerr << argv[0] << ": " << e.what() << '\n';
        return 1;
    }
    return 0;
}
