// SPDX-License-Identifier: Apache-2.0
// A command's --help text and usage lines, wrapped at 79 columns.
#include "cli/options.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "cli/option_parts.h"

namespace cli {

namespace {

// "-o, --output=FILE" or "    --json".
std::string Label(const Option& o) {
    // Four spaces stand in for "-o, " so that the long names line up whether or not there is a
    // letter.
    std::string label = o.letter ? std::string("-") + o.letter + ", " : "    ";
    label += std::string("--") + o.name;
    if (o.value) label += std::string("=") + o.value;
    return label;
}

// The usage alternatives, one a line, each prefixed by first (then by other).
std::string Alternatives(const Command& c, const char* first, const char* other) {
    std::string out;
    const char* line = c.usage;
    bool isFirst = true;
    for (;;) {
        const char* end = std::strchr(line, '\n');
        const std::string text = end ? std::string(line, end) : std::string(line);
        out += std::string(isFirst ? first : other) + "quorvane " + c.name + (text.empty() ? "" : " ") + text + "\n";
        isFirst = false;
        // The test comes after the line is written, so an empty usage still yields one line,
        // "quorvane NAME" with no trailing space.
        if (!end) break;
        line = end + 1;
    }
    return out;
}

// text wrapped at kWidth columns, the first line indented by first spaces and
// the others by rest; a '\n' in text starts a new line.
constexpr size_t kWidth = 79;

std::string Wrapped(const char* text, size_t first, size_t rest) {
    std::string out;
    size_t indent = first;
    const char* line = text;
    for (;;) {
        const char* end = std::strchr(line, '\n');
        const std::string s = end ? std::string(line, end) : std::string(line);
        std::string current(indent, ' ');
        // current starts out holding the indent, so its size cannot tell whether a word is on the
        // line yet; this flag does.
        bool empty = true;
        // Words are taken between runs of spaces and joined again by one, so leading and repeated
        // spaces in the text do not survive.
        for (size_t i = 0; i < s.size();) {
            while (i < s.size() && s[i] == ' ') ++i;
            size_t j = s.find(' ', i);
            if (j == std::string::npos) j = s.size();
            // Only trailing spaces were left: i and j both stand at the end of s.
            if (j == i) break;
            const std::string word = s.substr(i, j - i);
            // With 70 columns used, a word of 8 just fits (70 + 1 + 8 = 79) and one of 9 moves to
            // the next line. A word too long for any line is kept whole on its own line, because a
            // line without a word is not broken.
            if (!empty && current.size() + 1 + word.size() > kWidth) {
                out += current + "\n";
                current.assign(rest, ' ');
                empty = true;
            }
            if (!empty) current += ' ';
            current += word;
            empty = false;
            i = j;
        }
        // A blank line in the text is written without its indent, so paragraphs are parted by a
        // truly empty line.
        out += (empty ? std::string() : current) + "\n";
        indent = rest;
        if (!end) break;
        line = end + 1;
    }
    return out;
}


}  // namespace

std::string UsageLines(const Command& command) { return Alternatives(command, "usage: ", "       "); }

std::string HelpText(const Command& c) {
    std::string out = Alternatives(c, "Usage: ", "  or:  ");
    std::string summary = c.summary;
    if (!summary.empty() && summary[0] >= 'a' && summary[0] <= 'z') summary[0] = static_cast<char>(summary[0] - 32);
    out += summary + ".\n";
    if (c.description && *c.description) {
        out += "\n";
        out += Wrapped(c.description, 0, 0);
    }
    out += "\nOptions:\n";
    std::vector<const Option*> all;
    for (const Option& o : c.options) all.push_back(&o);
    all.push_back(&kHelpOption);
    size_t width = 0;
    for (const Option* o : all) width = std::max(width, Label(*o).size());
    // The cap keeps one long label from pushing every help text to the right.
    width = std::min<size_t>(width, 24);
    // Two columns for the indent before the label and two for the gap after it: a widest label of
    // 17, such as "-o, --output=FILE", puts the help at column 21.
    const size_t column = width + 4;
    for (const Option* o : all) {
        const std::string label = "  " + Label(*o);
        // Reached only by labels longer than the cap: one of 25 gives 27 + 2 > 28, and its help
        // starts on the next line.
        if (label.size() + 2 > column) {
            out += label + "\n" + Wrapped(o->help, column, column);
        } else {
            // The help is wrapped as if alone, then as many leading spaces as the label is long
            // are cut off to make room for it. This needs a word on the help's first line, since
            // Wrapped gives an empty line no indent to cut.
            std::string text = Wrapped(o->help, column, column);
            out += label + text.substr(label.size());
        }
    }
    if (c.examples && *c.examples) {
        out += "\nExamples:\n";
        out += Wrapped(c.examples, 2, 2);
    }
    return out;
}

}  // namespace cli
