/*
 * Asks a running game for its active screen's layout or its texts. Each asks by writing a console
 * command and then an echo of a numbered marker, waiting for the marker's line, and taking the
 * output between the command and the marker. Test_LayoutFaults then checks the parsed boxes
 * against the window's size and against each other.
 */
#include "tests/support/ScreenLayout.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

const SLayoutBox* SScreenLayout::Find(const std::string& name) const& {
    for (const SLayoutBox& b : boxes)
        if (b.name == name) return &b;
    return nullptr;
}

SScreenLayout Test_ScreenLayout(CTestProcess& game, double seconds) {
    // The serial makes each marker unique, so a marker from an earlier call, still in the output,
    // is not taken for this call's.
    static int s_serial = 0;
    const std::string end = "layout-end " + std::to_string(++s_serial);
    const size_t from = game.Output().size();
    game.Write("dbg_ScreenLayout(); echo(\"" + end + "\");\n");
    SScreenLayout out;
    // No offset is given here, so the search starts at the output's beginning; only the unique
    // marker keeps it from older answers.
    if (!game.WaitForLine(end, seconds)) return out;
    const std::string said = game.Output().substr(from);
    std::istringstream lines(said.substr(0, said.find(end)));
    for (std::string line; std::getline(lines, line);) {
        // A "Screen layout <screen> <width> <height>" line fills the layout's header.
        if (std::sscanf(line.c_str(), "Screen layout %d %d %d", &out.screen, &out.width, &out.height) == 3)
            continue;
        SLayoutBox b;
        const bool text = line.rfind("Layout text \"", 0) == 0;
        if (!text && line.rfind("Layout picture \"", 0) != 0) continue;
        // The name lies between the first two quotes; a line without a closing quote is skipped.
        const size_t a = line.find('"') + 1, z = line.find('"', a);
        if (z == std::string::npos) continue;
        b.text = text;
        b.name = line.substr(a, z - a);
        // Four numbers must follow the name's closing quote, or the box is dropped.
        if (std::sscanf(line.c_str() + z + 1, " %d %d %d %d", &b.x, &b.y, &b.width, &b.height) != 4) continue;
        if (text) {
            const size_t q = line.find('"', z + 1);
            // The shown text runs from the quote after the numbers to the line's next-to-last
            // character: `Layout text "A" 1 2 3 4 "hi"` gives hi.
            if (q != std::string::npos && line.size() > q + 1)
                b.shown = line.substr(q + 1, line.size() - q - 2);
        }
        out.boxes.push_back(b);
    }
    return out;
}

std::string Test_ScreenTexts(CTestProcess& game, double seconds) {
    static int s_serial = 0;
    const std::string end = "texts-end " + std::to_string(++s_serial);
    // Here the offset is passed on, so only output after the command can hold the marker.
    const size_t from = game.OutputSize();
    game.Write("dbg_ScreenTexts(); echo(\"" + end + "\");\n");
    if (!game.WaitForLine(end, seconds, false, from)) return std::string();
    const std::string said = game.OutputFrom(from);
    return said.substr(0, said.find(end));
}

std::vector<std::string> Test_LayoutFaults(const SScreenLayout& layout,
                                           const std::vector<std::string>& outside) {
    std::vector<std::string> faults;
    auto describe = [](const SLayoutBox& b) {
        return "\"" + b.name + "\" (" + (b.text ? "\"" + b.shown + "\" " : std::string()) +
               std::to_string(b.x) + ", " + std::to_string(b.y) + ", " + std::to_string(b.width) + " x " +
               std::to_string(b.height) + ")";
    };
    for (size_t i = 0; i < layout.boxes.size(); ++i) {
        const SLayoutBox& a = layout.boxes[i];
        // Only pictures named in `outside` are exempt; texts are always checked against the
        // window.
        const bool mayReach = !a.text && std::find(outside.begin(), outside.end(), a.name) != outside.end();
        if (!mayReach &&
            (a.x < 0 || a.y < 0 || a.x + a.width > layout.width || a.y + a.height > layout.height))
            faults.push_back("outside the window: " + describe(a));
        // Overlaps are sought only from a text to the boxes after it, so two pictures never make a
        // fault.
        if (!a.text) continue;
        for (size_t j = i + 1; j < layout.boxes.size(); ++j) {
            const SLayoutBox& b = layout.boxes[j];
            // `across` and `down` are the overlap's width and height; a at x 0 width 10 and b at x
            // 9 give across 1, which is ignored.
            const int across = std::min(a.x + a.width, b.x + b.width) - std::max(a.x, b.x);
            const int down = std::min(a.y + a.height, b.y + b.height) - std::max(a.y, b.y);
            if (across <= 1 || down <= 1) continue;
            // A picture drawn after a text covers what of it lies under it.
            if (b.text)
                faults.push_back("over each other: " + describe(a) + " and " + describe(b));
            else
                faults.push_back("cut by a picture drawn over it: " + describe(a) + " under " + describe(b));
        }
    }
    return faults;
}
