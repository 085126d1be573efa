// The include directions between the project's parts (include_rules.txt):
// the checker itself on small fixtures, then the whole source tree.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

// One quoted include found in the tree. `file` is the generic relative path, so separators are '/'
// as the rules and PartOf expect, and `line` counts from 1.
struct Include {
  std::string file;  // the including file, relative to the source root
  int line = 0;
  std::string target;  // the included path as written
};

// The parsed form of include_rules.txt. `layer` numbers the parts in the order of their layer
// lines; because emplace keeps the first entry, a repeated layer line keeps its first place.
// `problems` holds the unreadable lines, which CheckIncludes reports along with its own findings.
struct Rules {
  std::map<std::string, int> layer;             // part -> its place, bottom first
  std::map<std::string, std::string> filePart;  // a file that sits in another part than its folder's
  std::map<std::pair<std::string, std::string>, int> allowed;  // named edge -> its line
  std::vector<std::string> problems;
};

// Splits each line into words and skips blank lines and lines whose first word starts with '#'.
// Any words after those a form needs are ignored.
Rules ParseRules(const std::string& text) {
  Rules rules;
  std::istringstream in(text);
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    std::istringstream words(line);
    std::string word, a, arrow, b;
    if (!(words >> word) || word[0] == '#') continue;
    if (word == "layer" && words >> a) {
      // Each new part takes the current count: engine/base 0, engine/core 1, engine/render 2,
      // editor 3.
      rules.layer.emplace(a, (int)rules.layer.size());
    } else if (word == "file" && words >> a >> b) {
      rules.filePart[a] = b;
    } else if (word == "allow" && words >> a >> arrow >> b && arrow == "->") {
      rules.allowed[{a, b}] = number;
    } else {
      rules.problems.push_back("include_rules.txt:" + std::to_string(number) + ": cannot read \"" + line + "\"");
    }
  }
  return rules;
}

// The part a file belongs to: its engine folder, else its top-level folder.
std::string PartOf(const Rules& rules, const std::string& path) {
  // Worked examples: "engine/core/low.h" gives engine/base through the fixture's file line,
  // "editor/shell/x.h" gives "editor", and "engine/x.h" gives "engine". A path without a slash is
  // returned whole.
  if (auto it = rules.filePart.find(path); it != rules.filePart.end()) return it->second;
  size_t slash = path.find('/');
  std::string top = path.substr(0, slash);
  if (top != "engine" || slash == std::string::npos) return top;
  size_t next = path.find('/', slash + 1);
  return next == std::string::npos ? top : path.substr(0, next);
}

std::string FolderOf(const std::string& path) { return fs::path(path).parent_path().string(); }

// Every edge the rules do not permit, every part on no layer line and every
// `allow` line that names an edge no longer there.
std::vector<std::string> CheckIncludes(const Rules& rules, const std::vector<Include>& includes) {
  // Parse problems come first, so an unreadable rule line shows up in the same report as the
  // include findings.
  std::vector<std::string> problems = rules.problems;
  std::set<std::pair<std::string, std::string>> used;
  std::set<std::string> unplaced;
  for (const Include& inc : includes) {
    const std::string from = PartOf(rules, inc.file), to = PartOf(rules, inc.target);
    const std::string where = inc.file + ":" + std::to_string(inc.line) + ": includes " + inc.target + ": ";
    // This runs before the same-part skip. An internal header therefore cannot be included from
    // another folder even inside one part.
    if (inc.target.ends_with("_internal.h") && FolderOf(inc.target) != FolderOf(inc.file)) {
      problems.push_back(where + "an internal header of another folder");
    }
    if (from == to) continue;
    auto a = rules.layer.find(from), b = rules.layer.find(to);
    // Both ends are checked. The `unplaced` set makes sure a part missing from the layers is
    // reported once, however many includes touch it.
    for (auto [part, found] : {std::pair{from, a}, std::pair{to, b}}) {
      if (found == rules.layer.end() && unplaced.insert(part).second) {
        problems.push_back(part + " is on no layer line of include_rules.txt");
      }
    }
    // Distinct parts always get distinct layer numbers, so past this line only includes from a
    // lower layer into a higher one remain. Edges with an unplaced end are not judged further.
    if (a == rules.layer.end() || b == rules.layer.end() || b->second < a->second) continue;
    // Only upward edges are marked as used. An allow line for a downward edge is therefore
    // reported below as stale.
    if (rules.allowed.count({from, to})) {
      used.insert({from, to});
      continue;
    }
    problems.push_back(where + from + " may not include " + to);
  }
  // The map is ordered by edge, so stale lines come out sorted by part names, not by line number.
  for (const auto& [edge, line] : rules.allowed) {
    if (!used.count(edge)) {
      problems.push_back("include_rules.txt:" + std::to_string(line) + ": nothing in " + edge.first +
                         " includes " + edge.second + " against the layers any more: remove the line");
    }
  }
  return problems;
}

std::vector<Include> ReadIncludes(const fs::path& root) {
  // Only quoted includes whose path begins with one of these five folders are caught; player is
  // scanned for includes but never matched as a target.
  static const std::regex INCLUDE(R"(^\s*#\s*include\s+"((engine|editor|ui|text_editor|lib)/[^"]+)\")");
  static const std::set<std::string> SOURCES = {".h", ".hpp", ".inl", ".c", ".cpp"};
  std::vector<Include> includes;
  for (const char* top : {"engine", "editor", "ui", "text_editor", "lib", "player"}) {
    if (!fs::is_directory(root / top)) continue;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root / top)) {
      if (!entry.is_regular_file() || !SOURCES.count(entry.path().extension().string())) continue;
      std::ifstream in(entry.path());
      std::string line, file = fs::relative(entry.path(), root).generic_string();
      std::smatch match;
      for (int number = 1; std::getline(in, line); ++number) {
        if (std::regex_search(line, match, INCLUDE)) includes.push_back({file, number, match[1].str()});
      }
    }
  }
  return includes;
}

// Ends every line with a newline, so an empty list gives "" and a failed comparison prints one
// finding per line.
std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

const char* const FIXTURE_RULES = R"(
# bottom first
layer engine/base
layer engine/core
layer engine/render
layer editor
file engine/core/low.h engine/base
allow engine/core -> engine/render
)";

}  // namespace

// Apart from the last case, each case includes the core-to-render edge so the allow line counts as
// used and only the finding under test is reported.
TEST(IncludeDirection, TheCheckerNamesEachForbiddenEdge) {
  const Rules rules = ParseRules(FIXTURE_RULES);
  const struct {
    const char* name;
    std::vector<Include> includes;
    std::vector<std::string> want;
  } cases[] = {
      {"downward and named edges pass",
       {{"engine/render/a.cpp", 1, "engine/core/node.h"},
        {"engine/core/b.cpp", 2, "engine/render/c.h"},
        {"editor/x.cpp", 3, "engine/render/c.h"}},
       {}},
      {"an upward edge fails",
       {{"engine/core/b.cpp", 2, "engine/render/c.h"}, {"engine/base/j.cpp", 7, "engine/core/node.h"}},
       {"engine/base/j.cpp:7: includes engine/core/node.h: engine/base may not include engine/core"}},
      {"a file placed lower than its folder is judged by its own part",
       {{"engine/core/b.cpp", 2, "engine/render/c.h"}, {"engine/core/low.h", 4, "engine/core/node.h"}},
       {"engine/core/low.h:4: includes engine/core/node.h: engine/base may not include engine/core"}},
      {"the engine never includes the editor",
       {{"engine/core/b.cpp", 2, "engine/render/c.h"}, {"engine/render/r.cpp", 5, "editor/shell/x.h"}},
       {"engine/render/r.cpp:5: includes editor/shell/x.h: engine/render may not include editor"}},
      {"internal headers stay in their folder",
       {{"engine/core/b.cpp", 2, "engine/render/c.h"},
        {"engine/render/d.cpp", 3, "engine/render/render_internal.h"},
        {"editor/e.cpp", 9, "engine/render/render_internal.h"}},
       {"editor/e.cpp:9: includes engine/render/render_internal.h: an internal header of another folder"}},
      {"a part on no layer line",
       {{"engine/core/b.cpp", 2, "engine/render/c.h"}, {"ui/k.cpp", 1, "engine/base/log.h"}},
       {"ui is on no layer line of include_rules.txt"}},
      {"an exception whose edge is gone",
       {},
       {"include_rules.txt:8: nothing in engine/core includes engine/render against the layers any more: remove "
        "the line"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Joined(CheckIncludes(rules, c.includes)), Joined(c.want)) << c.name;
  }
}

TEST(IncludeDirection, UnreadableRuleLinesAreReported) {
  const Rules rules = ParseRules("layer a\nallow a b\n");
  // The line lacks the "->" word.
  EXPECT_EQ(Joined(rules.problems), "include_rules.txt:2: cannot read \"allow a b\"\n");
}

TEST(IncludeDirection, EveryIncludeOfTheTreeFollowsTheRules) {
  const fs::path root = TOVEK_SOURCE_DIR;
  std::ifstream in(root / "tests/layout/include_rules.txt");
  ASSERT_TRUE(in) << "tests/layout/include_rules.txt is missing";
  std::stringstream text;
  text << in.rdbuf();
  const std::vector<Include> includes = ReadIncludes(root);
  // With no includes read, for example from a wrong root, the check below would pass with nothing
  // checked.
  ASSERT_FALSE(includes.empty());
  EXPECT_EQ(Joined(CheckIncludes(ParseRules(text.str()), includes)), "");
}
