// The directions the product's #include lines may take: one table of rules and
// a checker that reads a source tree against it.
#pragma once
#include <filesystem>
#include <istream>
#include <string>
#include <utility>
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

// A target of the build's link graph (tests/layout/exports.cmake writes it):
// the folder of its sources and the folders of the targets it links.
struct LinkedTarget {
    std::string name;
    std::string folder;
    std::vector<std::pair<std::string, std::string>> links; // target, folder
};

struct LinkBreach {
    std::string target;
    std::string linked;
    const IncludeRule* rule;
};

// The graph as written: "target folder linked:folder ..." a line.
std::vector<LinkedTarget> read_link_graph(std::istream& in);

// Every link from a target to one whose folder a rule forbids its folder to
// include: the table and the build then disagree.
std::vector<LinkBreach> find_link_breaches(const std::vector<LinkedTarget>& graph,
                                           const std::vector<IncludeRule>& rules = include_rules());

std::string describe(const LinkBreach& b);

} // namespace layout
