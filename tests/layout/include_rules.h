// The directions the product's #include lines may take: one table of rules and
// a checker that reads a source tree against it.
#pragma once
#include <filesystem>
#include <string>
#include <vector>

namespace layout {

// Code under `folder` ("" for every product folder but `except`) may not
// include `forbidden`: a folder of the tree ("host/"); with a leading '<', a
// third-party header ("<SDL"); with a leading '/', a path part ("/private/")
// that only the folder in front of it may include; '"' alone, any header of
// the tree outside the folder.
struct IncludeRule {
    const char* folder;
    const char* forbidden;
    const char* why;
    const char* except = "";
};

struct Breach {
    std::string file; // relative to the root
    int line;
    std::string include;
    const IncludeRule* rule;
};

// The folders that hold product code (tests, benchmarks and fuzz targets may
// reach anything they test).
const std::vector<std::string>& product_folders();

const std::vector<IncludeRule>& include_rules();

// Every #include in the product folders of root that a rule forbids.
std::vector<Breach> find_breaches(const std::filesystem::path& root,
                                  const std::vector<IncludeRule>& rules = include_rules());

std::string describe(const Breach& b);

} // namespace layout
