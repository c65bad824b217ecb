// The XML reader token by token: text and its references, markup, tags and
// attributes, each read or refused with its line.
#include <gtest/gtest.h>

#include <string>

#include "music/xml_reader.h"

using namespace lyrovane::music;

TEST(XmlReader, EachKindOfTokenIsReadOrRefusedWithItsLine)
{
    struct Case {
        const char* xml;
        const char* error; // nullptr: read
        const char* root_text = "";
    };
    // An element's text is only its own, joined across its children: x<b/>y<c> </c> gives xy.
    // White space alone counts as no text. CDATA is taken as it stands, so &amp; in it stays five
    // characters. A > inside the quoted DOCTYPE name does not end the DOCTYPE.
    const Case cases[] = {
        {"<a>x &amp; y &lt;&#65;&#x42;&gt;&quot;&apos;</a>", nullptr, "x & y <AB>\"'"},
        {"<a>caf&#xE9; &#x1F3B5;</a>", nullptr, "caf\xC3\xA9 \xF0\x9F\x8E\xB5"},
        {"<a>\n&nbsp;</a>", "line 2: unknown entity '&nbsp;' (no DTD entities are read)"},
        {"<a>&#xD800;</a>", "line 1: character reference out of range"},
        {"<a>&#x110000;</a>", "line 1: character reference out of range"},
        {"<a>&#0;</a>", "line 1: character reference out of range"},
        {"<a>&#x;</a>", "line 1: bad character reference"},
        {"<a>&#12a;</a>", "line 1: bad character reference"},
        {"<a>&#;</a>", "line 1: unknown entity '&#;' (no DTD entities are read)"},
        {"<a>&amp</a>", "line 1: unfinished character reference"},
        {"<a>x<b/>y<c> </c></a>", nullptr, "xy"},
        {"<a> <b/>\n </a>", nullptr, ""},
        {"<a><![CDATA[<b>&amp;]]></a>", nullptr, "<b>&amp;"},
        {"<![CDATA[x]]><a/>", "line 1: CDATA outside the root element"},
        {"<a><![CDATA[x</a>", "line 1: unfinished CDATA section"},
        {"<?xml version=\"1.0\"?>\n<!-- a comment -->\n<a/>\n", nullptr},
        {"<?xml version=\"1.0\"", "line 1: unfinished processing instruction"},
        {"<a><!-- c </a>", "line 1: unfinished comment"},
        {"<!DOCTYPE a SYSTEM \"a>b.dtd\"><a/>", nullptr},
        {"<!DOCTYPE a [<!ENTITY x \"y\">]><a/>", "line 1: a DTD internal subset is not read"},
        {"<!DOCTYPE a", "line 1: unfinished DOCTYPE"},
        {"<a/>\n<!DOCTYPE a>", "line 2: DOCTYPE after the root element"},
        {"<a><!ELEMENT x></a>", "line 1: unknown markup declaration"},
        {"<a>\n<b>\n</a>", "line 3: </a> does not close the open element"},
        {"<a></a >", nullptr},
        {"<a></a x>", "line 1: '>' expected"},
        {"<a/><b/>", "line 1: a second root element"},
        {"x<a/>", "line 1: text outside the root element"},
        {"<a>", "line 1: <a> is not closed"},
        {" \n", "line 2: no root element"},
        {"<1a/>", "line 1: a name was expected"},
        {"<a b=\"1\" b=\"2\"/>", "line 1: attribute b given twice"},
        {"<a b=\"x<y\"/>", "line 1: '<' inside an attribute value"},
        {"<a b='1'c=\"2\"/>", "line 1: space expected between attributes"},
        {"<a b=1/>", "line 1: quoted value expected for b"},
        {"<a b/>", "line 1: '=' expected after b"},
        {"<a b=\"1", "line 1: unfinished attribute value"},
        {"<a\n", "line 2: unfinished tag"},
    };
    for (const Case& c : cases) {
        XmlDoc doc;
        std::string error;
        const bool ok = doc.parse(c.xml, error);
        EXPECT_EQ(ok, c.error == nullptr) << c.xml << ": " << error;
        if (c.error) {
            EXPECT_EQ(error, c.error) << c.xml;
        } else if (ok) {
            // Reached only after a successful parse, since a refused document may have no root to
            // look up.
            EXPECT_EQ(doc.node(doc.root()).text, c.root_text) << c.xml;
        }
    }
}

// Nodes are handled by index, with -1 for none, while a missing attribute is a null pointer.
// References in attribute values are resolved as in text.
TEST(XmlReader, AttributesAndChildrenKeepTheirOrder)
{
    XmlDoc doc;
    std::string error;
    ASSERT_TRUE(doc.parse("<a x='1 &amp; 2' y=\"&#x33;\"><b/>t<c><d/></c><b/></a>", error)) << error;
    const int32_t a = doc.root();
    ASSERT_NE(doc.attr(a, "x"), nullptr);
    EXPECT_EQ(*doc.attr(a, "x"), "1 & 2");
    EXPECT_EQ(*doc.attr(a, "y"), "3");
    EXPECT_EQ(doc.attr(a, "z"), nullptr);
    const int32_t b = doc.child(a, "b");
    const int32_t c = doc.child(a, "c");
    // The t between them makes no node of its own, so the first b is followed directly by c.
    EXPECT_EQ(doc.node(b).next_sibling, c);
    // A null name matches any element, so this is the first child of c.
    EXPECT_EQ(doc.node(doc.child(c, nullptr)).name, "d");
    EXPECT_EQ(doc.node(doc.next_named(b)).parent, a);
    // next_named steps over siblings of other names: from the first b it passes c to the second b,
    // and from there it finds nothing.
    EXPECT_EQ(doc.next_named(doc.next_named(b)), -1);
}

// The reference is given without its & and ;. A number becomes UTF-8 of two to four bytes as it
// grows: E9 gives C3 A9, 20AC gives three bytes and 10FFFF, the highest allowed, four. Surrogates
// such as DFFF are out of range, just like numbers above 10FFFF.
TEST(XmlReference, EachReferenceStandsForItsText)
{
    struct Case {
        const char* ref;
        const char* text; // nullptr: refused
        const char* why = "";
    };
    const Case cases[] = {
        {"lt", "<"},
        {"gt", ">"},
        {"amp", "&"},
        {"quot", "\""},
        {"apos", "'"},
        {"#65", "A"},
        {"#x41", "A"},
        {"#xe9", "\xC3\xA9"},
        {"#x20AC", "\xE2\x82\xAC"},
        {"#x10FFFF", "\xF4\x8F\xBF\xBF"},
        {"#X41", nullptr, "bad character reference"}, // the x is lower case
        {"#x", nullptr, "bad character reference"},
        {"#1-", nullptr, "bad character reference"},
        {"#xDFFF", nullptr, "character reference out of range"},
        {"#99999999", nullptr, "character reference out of range"},
        {"nbsp", nullptr, "unknown entity '&nbsp;' (no DTD entities are read)"},
        {"", nullptr, "unknown entity '&;' (no DTD entities are read)"},
    };
    for (const Case& c : cases) {
        // The ~ stands for text already read: the reference has to be appended to it, not put in
        // its place.
        std::string out = "~", why;
        const bool ok = xml_reference(c.ref, out, why);
        EXPECT_EQ(ok, c.text != nullptr) << c.ref << ": " << why;
        if (c.text) {
            EXPECT_EQ(out, std::string("~") + c.text) << c.ref;
        } else {
            // Here the reason has no line number; the messages from a whole document carry one in
            // front.
            EXPECT_EQ(why, c.why) << c.ref;
        }
    }
}
