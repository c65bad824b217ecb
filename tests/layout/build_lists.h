// The build names its files: no CMakeLists globs, and every C or C++ source
// beside a listed one, and every end-to-end script, is in some list. A file
// added but not listed would otherwise never be built or run.
#pragma once
#include <filesystem>
#include <istream>
#include <set>
#include <string>
#include <vector>

namespace layout {

// Every "file(GLOB" or "file(GLOB_RECURSE" of a CMakeLists.txt under root, as
// "path:line" (build directories, those holding a CMakeCache.txt, and hidden
// ones are not looked into).
std::vector<std::string> find_globs(const std::filesystem::path& root);

// The files the build lists, relative to the root, one a line (as
// tests/layout/exports.cmake writes them).
std::set<std::string> read_listed(std::istream& in);

// Each .c and .cpp of a folder where the build lists one, and each
// tests/e2e/*.sh, that no list names.
std::vector<std::string> find_unlisted(const std::filesystem::path& root, const std::set<std::string>& listed);

// The folders whose CMakeLists declare two libraries or more, from lines of
// "target folder" (one per library): each folder holds at most one.
std::vector<std::string> find_shared_folders(std::istream& libraries);

} // namespace layout
