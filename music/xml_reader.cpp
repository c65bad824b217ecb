#include "music/xml_reader.h"

#include <algorithm>
#include <cstring>

namespace lyrovane::music {

namespace {

bool name_start(unsigned char c)
{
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

void put_utf8(std::string& out, uint32_t cp)
{
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

struct Parser {
    std::string_view in;
    size_t pos = 0;
    std::string error;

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
    // Character data up to the stop character, with references replaced.
    bool read_chars(char stop, std::string& out)
    {
        while (pos < in.size() && in[pos] != stop) {
            // Plain characters up to the next stop, '<' or '&' in one piece.
            size_t run = pos;
            while (run < in.size() && in[run] != stop && in[run] != '<' && in[run] != '&')
                ++run;
            out.append(in.substr(pos, run - pos));
            pos = run;
            if (pos >= in.size() || in[pos] == stop)
                break;
            if (in[pos] == '<')
                return fail("'<' inside an attribute value");
            const size_t semi = in.find(';', pos);
            if (semi == std::string_view::npos || semi - pos > 12)
                return fail("unfinished character reference");
            const std::string_view ref = in.substr(pos + 1, semi - pos - 1);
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
            else if (ref.size() >= 2 && ref[0] == '#') {
                const bool hex = ref[1] == 'x';
                uint32_t cp = 0;
                const size_t first = hex ? 2 : 1;
                if (ref.size() <= first)
                    return fail("bad character reference");
                for (size_t i = first; i < ref.size(); ++i) {
                    const char d = ref[i];
                    int v;
                    if (d >= '0' && d <= '9')
                        v = d - '0';
                    else if (hex && (d | 32) >= 'a' && (d | 32) <= 'f')
                        v = (d | 32) - 'a' + 10;
                    else
                        return fail("bad character reference");
                    cp = cp * (hex ? 16 : 10) + uint32_t(v);
                    if (cp > 0x10FFFF)
                        return fail("character reference out of range");
                }
                if (cp == 0 || (cp >= 0xD800 && cp <= 0xDFFF))
                    return fail("character reference out of range");
                put_utf8(out, cp);
            } else {
                return fail("unknown entity '&" + std::string(ref) + ";' (no DTD entities are read)");
            }
            pos = semi + 1;
        }
        return true;
    }
};

} // namespace

bool XmlDoc::parse(std::string_view input, std::string& error)
{
    nodes_.clear();
    if (input.size() > kMaxXmlInput) {
        error = "larger than " + std::to_string(kMaxXmlInput) + " bytes";
        return false;
    }
    if (input.size() >= 2
        && ((uint8_t(input[0]) == 0xFF && uint8_t(input[1]) == 0xFE)
            || (uint8_t(input[0]) == 0xFE && uint8_t(input[1]) == 0xFF))) {
        error = "UTF-16 XML is not read (save it as UTF-8)";
        return false;
    }
    Parser p;
    p.in = input;
    if (input.substr(0, 3) == "\xEF\xBB\xBF")
        p.pos = 3;
    std::vector<int32_t> open, last_child;
    bool had_root = false;
    auto done = [&](bool ok) {
        if (!ok)
            error = p.error;
        return ok;
    };
    while (p.pos < input.size()) {
        if (input[p.pos] != '<') {
            std::string text;
            if (!p.read_chars('<', text))
                return done(false);
            if (open.empty()) {
                for (char c : text)
                    if (!space((unsigned char)c))
                        return done(p.fail("text outside the root element"));
            } else if (text.find_first_not_of(" \t\r\n") != std::string::npos
                       || !nodes_[size_t(open.back())].text.empty()) {
                nodes_[size_t(open.back())].text += text; // layout between elements is not kept
            }
            continue;
        }
        if (p.starts("<?")) {
            if (!p.skip_past("?>"))
                return done(p.fail("unfinished processing instruction"));
        } else if (p.starts("<!--")) {
            if (!p.skip_past("-->"))
                return done(p.fail("unfinished comment"));
        } else if (p.starts("<![CDATA[")) {
            if (open.empty())
                return done(p.fail("CDATA outside the root element"));
            const size_t from = p.pos + 9;
            if (!p.skip_past("]]>"))
                return done(p.fail("unfinished CDATA section"));
            nodes_[size_t(open.back())].text.append(input.substr(from, p.pos - 3 - from));
        } else if (p.starts("<!DOCTYPE")) {
            if (had_root || !open.empty())
                return done(p.fail("DOCTYPE after the root element"));
            p.pos += 9;
            char quote = 0;
            for (;; ++p.pos) {
                if (p.pos >= input.size())
                    return done(p.fail("unfinished DOCTYPE"));
                const char c = input[p.pos];
                if (quote) {
                    if (c == quote)
                        quote = 0;
                } else if (c == '"' || c == '\'') {
                    quote = c;
                } else if (c == '[') {
                    return done(p.fail("a DTD internal subset is not read"));
                } else if (c == '>') {
                    ++p.pos;
                    break;
                }
            }
        } else if (p.starts("<!")) {
            return done(p.fail("unknown markup declaration"));
        } else if (p.starts("</")) {
            p.pos += 2;
            std::string name;
            if (!p.read_name(name))
                return done(false);
            p.skip_space();
            if (p.pos >= input.size() || input[p.pos] != '>')
                return done(p.fail("'>' expected"));
            ++p.pos;
            if (open.empty() || nodes_[size_t(open.back())].name != name)
                return done(p.fail("</" + name + "> does not close the open element"));
            open.pop_back();
            last_child.pop_back();
        } else {
            ++p.pos;
            if (had_root && open.empty())
                return done(p.fail("a second root element"));
            if (open.size() >= kMaxXmlDepth)
                return done(p.fail("elements nested deeper than " + std::to_string(kMaxXmlDepth)));
            if (nodes_.size() >= kMaxXmlNodes)
                return done(p.fail("more than " + std::to_string(kMaxXmlNodes) + " elements"));
            XmlNode n;
            if (!p.read_name(n.name))
                return done(false);
            bool empty = false;
            for (;;) {
                const size_t before = p.pos;
                p.skip_space();
                if (p.pos >= input.size())
                    return done(p.fail("unfinished tag"));
                if (input[p.pos] == '>') {
                    ++p.pos;
                    break;
                }
                if (p.starts("/>")) {
                    p.pos += 2;
                    empty = true;
                    break;
                }
                if (p.pos == before)
                    return done(p.fail("space expected between attributes"));
                std::string an, av;
                if (!p.read_name(an))
                    return done(false);
                p.skip_space();
                if (p.pos >= input.size() || input[p.pos] != '=')
                    return done(p.fail("'=' expected after " + an));
                ++p.pos;
                p.skip_space();
                if (p.pos >= input.size() || (input[p.pos] != '"' && input[p.pos] != '\''))
                    return done(p.fail("quoted value expected for " + an));
                const char q = input[p.pos++];
                if (!p.read_chars(q, av))
                    return done(false);
                if (p.pos >= input.size())
                    return done(p.fail("unfinished attribute value"));
                ++p.pos;
                for (const auto& [k, v] : n.attrs)
                    if (k == an)
                        return done(p.fail("attribute " + an + " given twice"));
                if (n.attrs.size() >= 256)
                    return done(p.fail("too many attributes"));
                n.attrs.emplace_back(std::move(an), std::move(av));
            }
            const int32_t id = int32_t(nodes_.size());
            if (!open.empty()) {
                n.parent = open.back();
                int32_t& last = last_child.back();
                if (last < 0)
                    nodes_[size_t(n.parent)].first_child = id;
                else
                    nodes_[size_t(last)].next_sibling = id;
                last = id;
            }
            nodes_.push_back(std::move(n));
            had_root = true;
            if (!empty) {
                open.push_back(id);
                last_child.push_back(-1);
            }
        }
    }
    if (!open.empty())
        return done(p.fail("<" + nodes_[size_t(open.back())].name + "> is not closed"));
    if (!had_root)
        return done(p.fail("no root element"));
    return true;
}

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
    static const std::string empty;
    const int32_t c = child(parent, name);
    return c >= 0 ? node(c).text : empty;
}

const std::string* XmlDoc::attr(int32_t i, const char* name) const
{
    for (const auto& [k, v] : node(i).attrs)
        if (k == name)
            return &v;
    return nullptr;
}

} // namespace lyrovane::music
