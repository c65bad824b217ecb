/*
 * Parses XML text into a flat vector of nodes linked by index, then answers lookups on it.
 * XmlDoc::parse runs a Parser over the input, which goes to read_markup when the next character is
 * '<' and to read_text otherwise; add_node appends each element as its start tag ends. The nodes
 * are therefore in document order, with the root at 0, and growing the vector breaks no link. The
 * first error stops the parse, and its message passes from Parser::error to the caller. Nodes own
 * their strings, so the input need not outlive parse.
 */
#include "music/xml_reader.h"
#include "base/utf8.h"

#include <algorithm>
#include <cstring>

namespace lyrovane::music {

namespace {

bool name_start(unsigned char c)
{
    // Setting bit 32 folds A-Z onto a-z. Bytes from 0x80 up are let in undecoded, so UTF-8 names
    // pass whole.
    return (c | 32) >= 'a' && (c | 32) <= 'z' ? true : c == '_' || c == ':' || c >= 0x80;
}
bool name_char(unsigned char c)
{
    return name_start(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}
bool space(unsigned char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The document's state while it is read, one function per kind of token.
struct Parser {
    Parser(std::string_view input, std::vector<XmlNode>& doc) : in(input), nodes(doc) {}

    std::string_view in;
    std::vector<XmlNode>& nodes;
    size_t pos = 0;
    std::string error;
    std::vector<int32_t> open, last_child; // the open elements and their last children
    bool had_root = false;

    // Returns false so that a caller can return it directly. The line is counted from the start of
    // the input up to pos, a cost paid just on failure.
    bool fail(const std::string& why)
    {
        size_t line = 1;
        for (size_t i = 0; i < pos && i < in.size(); ++i)
            line += in[i] == '\n';
        error = "line " + std::to_string(line) + ": " + why;
        return false;
    }
    bool starts(const char* s) const { return in.substr(pos, std::strlen(s)) == s; }
    // Moves past the next occurrence of s; false when there is none.
    bool skip_past(const char* s)
    {
        // When s is not found pos stays put, so the error names the line where the comment or
        // section opened.
        const size_t at = in.find(s, pos);
        if (at == std::string_view::npos)
            return false;
        pos = at + std::strlen(s);
        return true;
    }
    bool read_name(std::string& out)
    {
        const size_t from = pos;
        if (pos >= in.size() || !name_start((unsigned char)in[pos]))
            return fail("a name was expected");
        while (pos < in.size() && name_char((unsigned char)in[pos]))
            ++pos;
        if (pos - from > 256)
            return fail("name too long");
        out.assign(in.substr(from, pos - from));
        return true;
    }
    void skip_space()
    {
        while (pos < in.size() && space((unsigned char)in[pos]))
            ++pos;
    }
    bool read_chars(char stop, std::string& out);
    bool read_text();
    bool read_markup();
    bool read_cdata();
    bool read_doctype();
    bool read_end_tag();
    bool read_start_tag();
    bool read_attribute(XmlNode& n);
    void add_node(XmlNode&& n, bool empty);
    bool finish();
};

// Character data up to the stop character, with references replaced.
bool Parser::read_chars(char stop, std::string& out)
{
    // Leaves the stop character unread. The end of input also counts as success: read_attribute
    // tests for that itself, and finish reports an element left open.
    while (pos < in.size() && in[pos] != stop) {
        // Plain characters up to the next stop, '<' or '&' in one piece.
        size_t run = pos;
        while (run < in.size() && in[run] != stop && in[run] != '<' && in[run] != '&')
            ++run;
        out.append(in.substr(pos, run - pos));
        pos = run;
        if (pos >= in.size() || in[pos] == stop)
            break;
        // Reached for attribute values alone, since in text '<' is the stop.
        if (in[pos] == '<')
            return fail("'<' inside an attribute value");
        // The limit on distance keeps a stray '&' from pairing with a ';' far away; "&#x10FFFF;"
        // has a distance of 9.
        const size_t semi = in.find(';', pos);
        if (semi == std::string_view::npos || semi - pos > 12)
            return fail("unfinished character reference");
        std::string why;
        if (!xml_reference(in.substr(pos + 1, semi - pos - 1), out, why))
            return fail(why);
        pos = semi + 1;
    }
    return true;
}

bool Parser::read_text()
{
    std::string text;
    if (!read_chars('<', text))
        return false;
    if (open.empty()) {
        for (char c : text)
            if (!space((unsigned char)c))
                return fail("text outside the root element");
    } else if (text.find_first_not_of(" \t\r\n") != std::string::npos || !nodes[size_t(open.back())].text.empty()) {
        // White space is kept once the element has text, so words around child elements do not run
        // together.
        nodes[size_t(open.back())].text += text; // layout between elements is not kept
    }
    return true;
}

bool Parser::read_markup()
{
    if (starts("<?"))
        return skip_past("?>") || fail("unfinished processing instruction");
    if (starts("<!--"))
        return skip_past("-->") || fail("unfinished comment");
    if (starts("<![CDATA["))
        return read_cdata();
    if (starts("<!DOCTYPE"))
        return read_doctype();
    if (starts("<!"))
        return fail("unknown markup declaration");
    if (starts("</"))
        return read_end_tag();
    return read_start_tag();
}

bool Parser::read_cdata()
{
    if (open.empty())
        return fail("CDATA outside the root element");
    // 9 is the length of the opening mark; the closing one is 3 long, hence pos - 3 below. The
    // text is taken as it stands, with no references replaced.
    const size_t from = pos + 9;
    if (!skip_past("]]>"))
        return fail("unfinished CDATA section");
    nodes[size_t(open.back())].text.append(in.substr(from, pos - 3 - from));
    return true;
}

// Stepped over when it has no internal subset.
bool Parser::read_doctype()
{
    if (had_root || !open.empty())
        return fail("DOCTYPE after the root element");
    pos += 9;
    char quote = 0;
    for (;; ++pos) {
        if (pos >= in.size())
            return fail("unfinished DOCTYPE");
        const char c = in[pos];
        // Inside quotes '>' and '[' are plain characters, and just the same quote ends them.
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '[') {
            return fail("a DTD internal subset is not read");
        } else if (c == '>') {
            ++pos;
            return true;
        }
    }
}

bool Parser::read_end_tag()
{
    pos += 2;
    std::string name;
    if (!read_name(name))
        return false;
    skip_space();
    if (pos >= in.size() || in[pos] != '>')
        return fail("'>' expected");
    ++pos;
    if (open.empty() || nodes[size_t(open.back())].name != name)
        return fail("</" + name + "> does not close the open element");
    // open and last_child are pushed and popped together, so their tops belong to the same
    // element.
    open.pop_back();
    last_child.pop_back();
    return true;
}

bool Parser::read_start_tag()
{
    ++pos;
    if (had_root && open.empty())
        return fail("a second root element");
    // Counts the open ancestors: with 128 open, one more is refused, even an empty one.
    if (open.size() >= kMaxXmlDepth)
        return fail("elements nested deeper than " + std::to_string(kMaxXmlDepth));
    // The limit also keeps each index within int32_t.
    if (nodes.size() >= kMaxXmlNodes)
        return fail("more than " + std::to_string(kMaxXmlNodes) + " elements");
    XmlNode n;
    if (!read_name(n.name))
        return false;
    for (;;) {
        // Remembered to see whether space was skipped: an attribute right after a closing quote is
        // refused, while the end of the tag needs no space and is tested first.
        const size_t before = pos;
        skip_space();
        if (pos >= in.size())
            return fail("unfinished tag");
        if (in[pos] == '>') {
            ++pos;
            add_node(std::move(n), false);
            return true;
        }
        if (starts("/>")) {
            pos += 2;
            add_node(std::move(n), true);
            return true;
        }
        if (pos == before)
            return fail("space expected between attributes");
        if (!read_attribute(n))
            return false;
    }
}

bool Parser::read_attribute(XmlNode& n)
{
    std::string an, av;
    if (!read_name(an))
        return false;
    skip_space();
    if (pos >= in.size() || in[pos] != '=')
        return fail("'=' expected after " + an);
    ++pos;
    skip_space();
    if (pos >= in.size() || (in[pos] != '"' && in[pos] != '\''))
        return fail("quoted value expected for " + an);
    const char q = in[pos++];
    if (!read_chars(q, av))
        return false;
    if (pos >= in.size())
        return fail("unfinished attribute value");
    ++pos;
    for (const auto& [k, v] : n.attrs)
        if (k == an)
            return fail("attribute " + an + " given twice");
    if (n.attrs.size() >= 256)
        return fail("too many attributes");
    n.attrs.emplace_back(std::move(an), std::move(av));
    return true;
}

void Parser::add_node(XmlNode&& n, bool empty)
{
    // The index the node will have once pushed, so the links to it can be set first.
    const int32_t id = int32_t(nodes.size());
    if (!open.empty()) {
        n.parent = open.back();
        // A reference into last_child, to be finished with before the push_back below, which may
        // move the vector's memory.
        int32_t& last = last_child.back();
        if (last < 0)
            nodes[size_t(n.parent)].first_child = id;
        else
            nodes[size_t(last)].next_sibling = id;
        last = id;
    }
    nodes.push_back(std::move(n));
    had_root = true;
    if (!empty) {
        open.push_back(id);
        last_child.push_back(-1);
    }
}

bool Parser::finish()
{
    if (!open.empty())
        return fail("<" + nodes[size_t(open.back())].name + "> is not closed");
    if (!had_root)
        return fail("no root element");
    return true;
}

} // namespace

// out grows on success alone, and why is set on failure alone.
bool xml_reference(std::string_view ref, std::string& out, std::string& why)
{
    if (ref == "lt")
        out += '<';
    else if (ref == "gt")
        out += '>';
    else if (ref == "amp")
        out += '&';
    else if (ref == "quot")
        out += '"';
    else if (ref == "apos")
        out += '\'';
    else if (ref.size() < 2 || ref[0] != '#') {
        why = "unknown entity '&" + std::string(ref) + ";' (no DTD entities are read)";
        return false;
    } else {
        const bool hex = ref[1] == 'x';
        uint32_t cp = 0;
        const size_t first = hex ? 2 : 1;
        if (ref.size() <= first) {
            why = "bad character reference";
            return false;
        }
        for (size_t i = first; i < ref.size(); ++i) {
            const char d = ref[i];
            int v;
            if (d >= '0' && d <= '9')
                v = d - '0';
            else if (hex && (d | 32) >= 'a' && (d | 32) <= 'f')
                v = (d | 32) - 'a' + 10;
            else {
                why = "bad character reference";
                return false;
            }
            // Tested after each digit, so cp cannot overflow: the largest value carried on,
            // 0x10FFFF, times 16 still fits 32 bits. "#x41" goes 4, then 4 * 16 + 1 = 65, 'A'.
            cp = cp * (hex ? 16 : 10) + uint32_t(v);
            if (cp > 0x10FFFF) {
                why = "character reference out of range";
                return false;
            }
        }
        // Zero and the surrogate range are not characters XML allows, even when written as
        // references.
        if (cp == 0 || (cp >= 0xD800 && cp <= 0xDFFF)) {
            why = "character reference out of range";
            return false;
        }
        put_utf8(out, cp);
    }
    return true;
}

bool XmlDoc::parse(std::string_view input, std::string& error)
{
    // A reused document starts afresh. After a syntax error the nodes read so far stay, so go by
    // the return value and not by root().
    nodes_.clear();
    if (input.size() > kMaxXmlInput) {
        error = "larger than " + std::to_string(kMaxXmlInput) + " bytes";
        return false;
    }
    // The casts matter where char is signed: a plain 0xFF byte would then compare as -1.
    if (input.size() >= 2
        && ((uint8_t(input[0]) == 0xFF && uint8_t(input[1]) == 0xFE)
            || (uint8_t(input[0]) == 0xFE && uint8_t(input[1]) == 0xFF))) {
        error = "UTF-16 XML is not read (save it as UTF-8)";
        return false;
    }
    Parser p(input, nodes_);
    // A UTF-8 byte order mark is stepped over, or it would count as text outside the root.
    if (input.substr(0, 3) == "\xEF\xBB\xBF")
        p.pos = 3;
    while (p.pos < input.size()) {
        if (!(input[p.pos] != '<' ? p.read_text() : p.read_markup())) {
            error = p.error;
            return false;
        }
    }
    if (!p.finish()) {
        error = p.error;
        return false;
    }
    return true;
}

// Takes a parent of -1, so lookups can be chained without a test between them; next_named and attr
// need a valid index.
int32_t XmlDoc::child(int32_t parent, const char* name) const
{
    if (parent < 0)
        return -1;
    for (int32_t c = node(parent).first_child; c >= 0; c = node(c).next_sibling)
        if (!name || node(c).name == name)
            return c;
    return -1;
}

int32_t XmlDoc::next_named(int32_t i) const
{
    for (int32_t c = node(i).next_sibling; c >= 0; c = node(c).next_sibling)
        if (node(c).name == node(i).name)
            return c;
    return -1;
}

const std::string& XmlDoc::child_text(int32_t parent, const char* name) const
{
    // Shared, so that a reference can be returned for a missing child too.
    static const std::string empty;
    const int32_t c = child(parent, name);
    return c >= 0 ? node(c).text : empty;
}

// The pointer looks into the node and is good until the document is parsed again or destroyed.
const std::string* XmlDoc::attr(int32_t i, const char* name) const
{
    for (const auto& [k, v] : node(i).attrs)
        if (k == name)
            return &v;
    return nullptr;
}

} // namespace lyrovane::music
