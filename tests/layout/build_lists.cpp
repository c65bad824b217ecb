/*
 * Checks a source tree against what its build names, and gives each result as sorted text that a
 * test can compare whole. One search walks the tree for globbing CMakeLists.txt files. Another
 * derives the folders to search from the listed files themselves, so read_listed must put names
 * into the same root-relative form that find_unlisted builds. The last groups library targets by
 * folder.
 */
#include "build_lists.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>

namespace fs = std::filesystem;

namespace layout {

namespace {

// Asked only about directories below the root, so a root that is itself hidden or holds a
// CMakeCache.txt is still walked.
bool skipped_dir(const fs::path& dir)
{
    const std::string name = dir.filename().string();
    return (!name.empty() && name[0] == '.') || fs::exists(dir / "CMakeCache.txt");
}

std::string lower(std::string s)
{
    // Taking unsigned char matters: std::tolower is undefined for a negative char.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

// "file" then "(" then "GLOB", with blanks allowed between (CMake is not
// particular about the command's case or spacing).
bool is_glob(const std::string& line)
{
    const std::string l = lower(line);
    // A refused "file" does not end the search, as a real call may follow it on the same line.
    for (size_t at = l.find("file"); at != std::string::npos; at = l.find("file", at + 1)) {
        if (at > 0 && (std::isalnum((unsigned char)l[at - 1]) || l[at - 1] == '_'))
            continue;
        size_t i = l.find_first_not_of(" \t", at + 4);
        if (i == std::string::npos || l[i] != '(')
            continue;
        i = l.find_first_not_of(" \t", i + 1);
        // Comparing four characters lets "glob_recurse" match as well.
        if (i != std::string::npos && l.compare(i, 4, "glob") == 0)
            return true;
    }
    return false;
}

std::vector<fs::path> sorted_walk(const fs::path& root)
{
    std::vector<fs::path> files;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        if (it->is_directory() && skipped_dir(it->path()))
            it.disable_recursion_pending();
        else if (it->is_regular_file())
            files.push_back(it->path());
    }
    // Directory iteration has no set order; sorting keeps the results the same from run to run.
    std::sort(files.begin(), files.end());
    return files;
}

} // namespace

std::vector<std::string> find_globs(const fs::path& root)
{
    std::vector<std::string> out;
    for (const fs::path& path : sorted_walk(root)) {
        if (path.filename() != "CMakeLists.txt")
            continue;
        std::ifstream in(path);
        std::string text;
        for (int line = 1; std::getline(in, text); ++line) {
            // With no '#', find gives npos and substr keeps the whole line.
            const std::string code = text.substr(0, text.find('#'));
            if (is_glob(code))
                out.push_back(fs::relative(path, root).generic_string() + ":" + std::to_string(line));
        }
    }
    return out;
}

std::set<std::string> read_listed(std::istream& in)
{
    std::set<std::string> listed;
    std::string line;
    // Normalizing turns "./engine/a.cpp" into "engine/a.cpp", the form find_unlisted looks up.
    while (std::getline(in, line))
        if (!line.empty())
            listed.insert(fs::path(line).lexically_normal().generic_string());
    return listed;
}

std::vector<std::string> find_unlisted(const fs::path& root, const std::set<std::string>& listed)
{
    // Seeded so that the scripts are searched for even when none is listed.
    std::set<std::string> folders = {"tests/e2e"};
    for (const std::string& f : listed)
        folders.insert(fs::path(f).parent_path().generic_string());
    std::vector<std::string> out;
    for (const std::string& folder : folders) {
        const fs::path dir = root / folder;
        // directory_iterator would throw on a listed folder that is absent under root.
        if (!fs::is_directory(dir))
            continue;
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir)) {
            const std::string ext = e.path().extension().string();
            const bool wanted = folder == "tests/e2e" ? ext == ".sh" : ext == ".c" || ext == ".cpp";
            if (e.is_regular_file() && wanted)
                names.push_back((fs::path(folder) / e.path().filename()).generic_string());
        }
        std::sort(names.begin(), names.end());
        for (const std::string& n : names)
            if (!listed.count(n))
                out.push_back(n);
    }
    return out;
}

std::vector<std::string> find_shared_folders(std::istream& libraries)
{
    std::map<std::string, std::vector<std::string>> by_folder;
    std::string line;
    while (std::getline(libraries, line)) {
        std::istringstream words(line);
        std::string target, folder;
        if (words >> target >> folder)
            by_folder[folder].push_back(target);
    }
    std::vector<std::string> out;
    // The map orders the folders, while targets keep their input order: "a x" then "c x" gives "x:
    // a c".
    for (const auto& [folder, targets] : by_folder) {
        if (targets.size() < 2)
            continue;
        std::string text = folder + ":";
        for (const std::string& t : targets)
            text += " " + t;
        out.push_back(text);
    }
    return out;
}

} // namespace layout
