// The stack of src/README.md holds: no area includes a header of an area
// its row does not list.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/scratch_dir.h"

namespace fs = std::filesystem;

namespace {

using StackTable = std::map<std::string, std::set<std::string>>;

// Binary mode returns the bytes exactly as stored, with no newline translation, so the line
// splitting done by callers sees the raw text.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Backticks are stripped as well as blanks, so a Markdown code span such as " `sync` " becomes
// "sync". A cell made only of those characters becomes empty.
std::string trimmed(std::string text) {
    const auto first = text.find_first_not_of(" \t`");
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(" \t`");
    return text.substr(first, last - first + 1);
}

// The rows "| area | what it holds | may use |" of the README's table.
StackTable read_stack_table(const fs::path& readme) {
    StackTable table;
    std::istringstream lines(read_file(readme));
    std::string line;
    while (std::getline(lines, line)) {
        // Only lines that begin with a bar can be table rows; all other README text is skipped.
        if (line.rfind("|", 0) != 0) continue;
        std::vector<std::string> cells;
        // Starting after the leading bar and stopping at the last bar gives "| sync | x | core,
        // jobs |" the cells "sync", "x" and "core, jobs". Any text after the final bar is dropped.
        std::size_t pos = 1;
        while (pos < line.size()) {
            const auto bar = line.find('|', pos);
            if (bar == std::string::npos) break;
            cells.push_back(trimmed(line.substr(pos, bar - pos)));
            pos = bar + 1;
        }
        // This skips rows without exactly three cells, the header row, and the separator row,
        // whose first cell is only dashes (an empty first cell is skipped too).
        if (cells.size() != 3 || cells[0] == "area" || cells[0].find_first_not_of("-") == std::string::npos) continue;
        std::set<std::string> allowed;
        std::istringstream names(cells[2]);
        std::string name;
        while (std::getline(names, name, ',')) {
            name = trimmed(name);
            if (!name.empty()) allowed.insert(name);
        }
        // If an area appears twice, the later row replaces the earlier one.
        table[cells[0]] = allowed;
    }
    return table;
}

// "file: includes area/header" for every include the table does not allow,
// and for every source folder the table does not know.
std::vector<std::string> stack_violations(const fs::path& src) {
    const StackTable table = read_stack_table(src / "README.md");
    std::vector<std::string> found;
    // A README without a table yields one report, instead of flagging every file as belonging to
    // an unknown area.
    if (table.empty()) return {"README.md: no stack table"};
    // Only quoted includes whose path begins with a lowercase folder name and a slash are matched.
    // Blanks may surround the '#', and angle-bracket includes never match.
    static const std::regex include_line(R"(^\s*#\s*include\s*"([a-z_0-9]+)/[^"]+")");
    for (const auto& entry : fs::recursive_directory_iterator(src)) {
        if (!entry.is_regular_file()) continue;
        const fs::path rel = entry.path().lexically_relative(src);
        const std::string ext = entry.path().extension().string();
        if (ext != ".h" && ext != ".cpp" && ext != ".c" && ext != ".hpp") continue;
        // A path with a single component is a file lying directly in src, outside every area
        // folder.
        if (rel.begin() == rel.end() || std::next(rel.begin()) == rel.end()) {
            found.push_back(rel.string() + ": outside every area");
            continue;
        }
        // The area is the first folder below src; deeper subfolders belong to the same area.
        const std::string area = rel.begin()->string();
        const auto row = table.find(area);
        if (row == table.end()) {
            found.push_back(rel.string() + ": area " + area + " is not in the stack table");
            continue;
        }
        std::istringstream lines(read_file(entry.path()));
        std::string line;
        while (std::getline(lines, line)) {
            std::smatch m;
            if (!std::regex_search(line, m, include_line)) continue;
            const std::string used = m[1];
            // An include of the file's own area, or of an area its row lists, is allowed.
            if (used == area || row->second.count(used) != 0) continue;
            // Folders that are not areas (a system header in quotes) are left alone.
            if (table.count(used) == 0) continue;
            found.push_back(rel.string() + ": includes " + used + "/ which " + area + " may not use");
        }
    }
    return found;
}

// The temporary stream is destroyed at the end of the statement, so the text is flushed before any
// later read.
void write_file(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

}  // namespace

TEST(IncludeStack, SourcesFollowTheStackTable) {
    // Every violation is collected and printed at once rather than stopping at the first.
    const std::vector<std::string> violations = stack_violations(fs::path(ORVANE_SOURCE_DIR) / "src");
    std::string listed;
    for (const auto& v : violations) listed += "  " + v + "\n";
    EXPECT_TRUE(violations.empty()) << "includes against the stack of src/README.md:\n" << listed;
}

// Beyond naming the eleven areas, this requires core to depend on nothing, and every allowed name
// to be an area with a row of its own.
TEST(IncludeStack, TableListsEveryAreaWithARow) {
    const StackTable table = read_stack_table(fs::path(ORVANE_SOURCE_DIR) / "src" / "README.md");
    for (const char* area : {"app", "shell", "commands", "jobs", "sync", "providers", "epg", "catalogue",
                             "profiles", "settings", "core"})
        EXPECT_EQ(table.count(area), 1u) << area;
    EXPECT_TRUE(table.at("core").empty());
    for (const auto& [area, allowed] : table)
        for (const auto& used : allowed) EXPECT_EQ(table.count(used), 1u) << area << " lists unknown " << used;
}

// A copy of the real table over a small tree: a downward include passes, an
// upward one, an unknown area and a file outside the areas are reported.
TEST(IncludeStack, WrongIncludesAreCaught) {
    orvane::test::ScratchDir scratch("stack");
    const fs::path src = scratch.path() / "src";
    fs::create_directories(src);
    fs::copy_file(fs::path(ORVANE_SOURCE_DIR) / "src" / "README.md", src / "README.md");
    // This file must pass: core is allowed for sync, sync is its own area, and the angle-bracket
    // include is ignored.
    write_file(src / "sync" / "good.cpp", "#include \"core/db.h\"\n#include \"sync/sync.h\"\n#include <vector>\n");
    // The spaces around '#' check that the regex still catches an indented include.
    write_file(src / "core" / "upward.cpp", "#include \"core/db.h\"\n  #  include \"sync/playlist_actions.h\"\n");
    write_file(src / "providers" / "sideways.h", "#include \"jobs/import_run.h\"\n");
    write_file(src / "gadgets" / "x.cpp", "#include \"core/db.h\"\n");
    write_file(src / "loose.cpp", "\n");

    std::vector<std::string> violations = stack_violations(src);
    // Sorting is needed because recursive_directory_iterator gives no fixed order.
    std::sort(violations.begin(), violations.end());
    EXPECT_EQ(violations, (std::vector<std::string>{
                              "core/upward.cpp: includes sync/ which core may not use",
                              "gadgets/x.cpp: area gadgets is not in the stack table",
                              "loose.cpp: outside every area",
                              "providers/sideways.h: includes jobs/ which providers may not use",
                          }));
}
