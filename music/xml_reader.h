// A small strict XML reader for MusicXML: elements, attributes, text, the
// five predefined entities and character references. Comments, processing
// instructions and CDATA are read; a DOCTYPE is stepped over only when it has
// no internal subset, and no entity is ever declared or fetched. Bounded:
// input size, depth (no recursion at all), node and attribute counts.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace lyrovane::music {

inline constexpr size_t kMaxXmlInput = 32u << 20;
inline constexpr size_t kMaxXmlDepth = 128;
inline constexpr size_t kMaxXmlNodes = 2u << 20;

struct XmlNode {
    std::string name;
    std::string text; // the character data directly inside, concatenated
    std::vector<std::pair<std::string, std::string>> attrs;
    int32_t parent = -1, first_child = -1, next_sibling = -1;
};

class XmlDoc {
public:
    // False with "line N: reason" in error.
    bool parse(std::string_view input, std::string& error);

    const XmlNode& node(int32_t i) const { return nodes_[size_t(i)]; }
    int32_t root() const { return nodes_.empty() ? -1 : 0; }
    // First child named name (or any with nullptr), -1 when none.
    int32_t child(int32_t parent, const char* name) const;
    // Next sibling after i with the same name.
    int32_t next_named(int32_t i) const;
    // Text of the first child named name, or "" when there is none.
    const std::string& child_text(int32_t parent, const char* name) const;
    // Attribute value, or nullptr.
    const std::string* attr(int32_t i, const char* name) const;

private:
    std::vector<XmlNode> nodes_;
};

// The text a reference between '&' and ';' stands for ("amp", "#x41"),
// appended to out as UTF-8; false with the reason in why.
bool xml_reference(std::string_view ref, std::string& out, std::string& why);

} // namespace lyrovane::music
