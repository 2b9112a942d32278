// velmora-room-check: keeps the rooms' README.md files true.
//
// A room is a folder under core/ or gui/ that holds a README.md; a source file
// belongs to the room of its nearest such folder. Each README has exactly one
// line "Uses: <room>, <room>" (or "Uses: nothing"). A file may include files of
// its own room, of the rooms nested inside it, and of the rooms its Uses line
// names (with the rooms nested inside those). Every #include "..." of a .h or
// .cpp is resolved the way the build resolves it (the file's own folder, core/,
// gui/, the repository root); an include that names no file of the repository
// (Qt, the system, generated headers) is not the rooms' business.
//
//   velmora-room-check <repository root> <top folder>...
//
// checks the READMEs and the files under the given top folders (core, gui),
// prints each include that crosses the Uses lines with its file and line, and
// exits 1 when there is any.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Every folder that may hold rooms, and the include roots the build uses
// besides the including file's own folder ("" is the repository root).
const std::vector<std::string> kRoomTops = {"core", "gui"};
const std::vector<std::string> kIncludeRoots = {"core", "gui", ""};

struct Room {
  std::vector<std::string> uses;
  bool usesRead = false;
};

using Rooms = std::map<std::string, Room>;

struct Report {
  std::vector<std::string> problems;
  void add(const std::string& where, const std::string& what) { problems.push_back(where + ": " + what); }
};

std::string relativeTo(const fs::path& root, const fs::path& path) {
  return path.lexically_normal().lexically_relative(root).generic_string();
}

bool isWithin(const std::string& room, const std::string& path) {
  return path == room || (path.size() > room.size() && path.compare(0, room.size(), room) == 0 &&
                          path[room.size()] == '/');
}

std::string trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

template <typename Visit>
void forEachEntry(const fs::path& root, const std::string& top, Visit visit) {
  const fs::path folder = root / top;
  if (!fs::is_directory(folder)) return;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) visit(entry);
}

Rooms findRooms(const fs::path& root) {
  Rooms rooms;
  for (const auto& top : kRoomTops)
    forEachEntry(root, top, [&](const fs::directory_entry& entry) {
      if (entry.is_directory() && fs::is_regular_file(entry.path() / "README.md"))
        rooms[relativeTo(root, entry.path())] = Room{};
    });
  return rooms;
}

// The list after "Uses:", each name a room; "nothing" alone for none.
void readUsesList(const std::string& list, const std::string& where, const Rooms& rooms, Room& room,
                  Report& report) {
  std::vector<std::string> names;
  std::size_t start = 0;
  while (start <= list.size()) {
    const auto comma = std::min(list.find(',', start), list.size());
    names.push_back(trimmed(list.substr(start, comma - start)));
    start = comma + 1;
  }
  if (names.size() == 1 && names.front() == "nothing") return;
  for (const auto& name : names) {
    if (rooms.count(name) == 0)
      report.add(where, "\"" + name + "\" in the Uses line is no room (a folder under core/ or gui/ with a README.md)");
    else
      room.uses.push_back(name);
  }
}

void readUsesLine(const fs::path& root, const std::string& roomPath, const Rooms& rooms, Room& room,
                  Report& report) {
  const std::string readme = roomPath + "/README.md";
  std::ifstream in(root / readme);
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (line.rfind("Uses:", 0) != 0) continue;
    const std::string where = readme + ":" + std::to_string(number);
    if (room.usesRead) report.add(where, "a second Uses line");
    room.usesRead = true;
    readUsesList(line.substr(5), where, rooms, room, report);
  }
  if (!room.usesRead) report.add(readme, "no line \"Uses: <room>, <room>\" (or \"Uses: nothing\")");
}

std::optional<std::string> roomOf(const std::string& path, const Rooms& rooms) {
  for (fs::path folder = fs::path(path).parent_path(); !folder.empty(); folder = folder.parent_path())
    if (rooms.count(folder.generic_string()) != 0) return folder.generic_string();
  return std::nullopt;
}

// The repository file an #include "name" of a file in `folder` reaches, if any.
std::optional<std::string> resolveInclude(const fs::path& root, const fs::path& folder, const std::string& name) {
  std::vector<fs::path> candidates = {folder / name};
  for (const auto& includeRoot : kIncludeRoots) candidates.push_back(root / includeRoot / name);
  for (const auto& candidate : candidates) {
    const std::string relative = relativeTo(root, candidate);
    if (relative.rfind("..", 0) != 0 && fs::is_regular_file(candidate)) return relative;
  }
  return std::nullopt;
}

bool mayInclude(const std::string& fromRoom, const Room& room, const std::string& target) {
  if (isWithin(fromRoom, target)) return true;
  return std::any_of(room.uses.begin(), room.uses.end(),
                     [&](const std::string& used) { return isWithin(used, target); });
}

void checkFile(const fs::path& root, const std::string& file, const Rooms& rooms, Report& report) {
  const auto fromRoom = roomOf(file, rooms);
  if (!fromRoom) {
    report.add(file, "lies in no room (no README.md in its folder or above it under core/ or gui/)");
    return;
  }
  static const std::regex include(R"(^\s*#\s*include\s*"([^"]+)\")");
  std::ifstream in(root / file);
  std::string line;
  std::smatch match;
  for (int number = 1; std::getline(in, line); ++number) {
    if (!std::regex_search(line, match, include)) continue;
    const auto target = resolveInclude(root, (root / file).parent_path(), match[1].str());
    if (!target || mayInclude(*fromRoom, rooms.at(*fromRoom), *target)) continue;
    const auto targetRoom = roomOf(*target, rooms);
    report.add(file + ":" + std::to_string(number),
               "includes " + *target + " (" + (targetRoom ? "room " + *targetRoom : "in no room") +
                   "), which the Uses line of " + *fromRoom + "/README.md does not name");
  }
}

std::vector<std::string> sourceFiles(const fs::path& root, const std::string& top) {
  std::vector<std::string> files;
  forEachEntry(root, top, [&](const fs::directory_entry& entry) {
    const auto extension = entry.path().extension();
    if (entry.is_regular_file() && (extension == ".h" || extension == ".cpp"))
      files.push_back(relativeTo(root, entry.path()));
  });
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: velmora-room-check <repository root> <top folder>...\n";
    return 2;
  }
  const fs::path root = fs::absolute(argv[1]).lexically_normal();
  Rooms rooms = findRooms(root);
  Report report;
  std::size_t fileCount = 0;
  for (int i = 2; i < argc; ++i) {
    const std::string top = argv[i];
    if (std::find(kRoomTops.begin(), kRoomTops.end(), top) == kRoomTops.end()) {
      std::cerr << "velmora-room-check: \"" << top << "\" is not one of core, gui\n";
      return 2;
    }
    for (auto& [path, room] : rooms)
      if (isWithin(top, path)) readUsesLine(root, path, rooms, room, report);
    const auto files = sourceFiles(root, top);
    for (const auto& file : files) checkFile(root, file, rooms, report);
    fileCount += files.size();
  }
  for (const auto& problem : report.problems) std::cout << problem << '\n';
  std::cout << fileCount << " files checked, " << report.problems.size()
            << " problems with the rooms' Uses lines\n";
  return report.problems.empty() ? 0 : 1;
}
