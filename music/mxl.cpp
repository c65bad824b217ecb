// Compressed MusicXML: a zip archive read through zlib, with every offset and
// size checked against the data and the inflated size capped.
#include <cstring>
#include <string>
#include <zlib.h>

#include "music/musicxml.h"

namespace lyrovane::music {

namespace {

// Finds the score in a zip archive and hands back its XML text. The end record gives the place of
// the central directory, whose entries are all read into a list before one is unpacked.
// META-INF/container.xml, when present, names the score; failing that, the first entry with a
// score's extension is taken. Both go through the same extraction, which trusts the directory for
// sizes and method but the local header for where the bytes start.
constexpr uint32_t kMaxEntries = 10000;

uint16_t le16(const uint8_t* p)
{
    return uint16_t(p[0] | p[1] << 8);
}
uint32_t le32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

struct Entry {
    std::string name;
    uint16_t method;
    uint32_t compressed, size, local;
};

bool extract(const uint8_t* data, size_t n, const Entry& e, std::string& out, std::string& error)
{
    // The order matters: the offset is tested before the subtraction, which is unsigned and would
    // wrap, and 30 bytes must remain before the header is read.
    if (e.local > n || n - e.local < 30 || le32(data + e.local) != 0x04034b50) {
        error = "damaged zip entry " + e.name;
        return false;
    }
    // The name and extra lengths come from the local header, as its extra field may differ from
    // the directory's. With local 100, a 9-byte name and no extra field, the data starts at 139.
    const size_t start = size_t(e.local) + 30 + le16(data + e.local + 26) + le16(data + e.local + 28);
    if (start > n || n - start < e.compressed) {
        error = "zip entry " + e.name + " runs past the file";
        return false;
    }
    // Tested before the output is allocated, since the size is only the archive's claim.
    if (e.size > kMaxXmlInput) {
        error = "zip entry " + e.name + " is larger than " + std::to_string(kMaxXmlInput) + " bytes";
        return false;
    }
    const uint8_t* src = data + start;
    if (e.method == 0) {
        out.assign(reinterpret_cast<const char*>(src), e.compressed);
        return true;
    }
    if (e.method != 8) {
        error = "zip entry " + e.name + " uses a compression other than deflate";
        return false;
    }
    out.assign(e.size, '\0');
    z_stream z{};
    // Negative window bits select raw deflate, because zip data has no zlib header or checksum
    // trailer.
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK) {
        error = "zlib failed";
        return false;
    }
    z.next_in = const_cast<Bytef*>(src);
    z.avail_in = e.compressed;
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = e.size;
    const int rc = inflate(&z, Z_FINISH);
    const size_t got = z.total_out;
    inflateEnd(&z);
    // One call must finish the stream: data longer than the claimed size leaves it unfinished, and
    // shorter data fails the count.
    if (rc != Z_STREAM_END || got != e.size) {
        error = "zip entry " + e.name + " does not inflate to its size";
        return false;
    }
    return true;
}

} // namespace

bool read_mxl(const uint8_t* data, size_t n, std::string& xml, std::string& error)
{
    // The end of central directory record: in the last 64 KB + 22 bytes.
    size_t eocd = SIZE_MAX;
    // Searches backwards from the last place a 22-byte record fits; with n = 22 only offset 0 is
    // tried, below that none.
    for (size_t i = n >= 22 ? n - 22 + 1 : 0; i-- > 0 && n - i <= 65535 + 22;)
        if (le32(data + i) == 0x06054b50) {
            eocd = i;
            break;
        }
    if (eocd == SIZE_MAX) {
        error = "not a compressed MusicXML file (no zip directory)";
        return false;
    }
    const uint32_t count = le16(data + eocd + 10);
    const uint32_t dir = le32(data + eocd + 16);
    if (count > kMaxEntries || dir > eocd) {
        error = "damaged zip directory";
        return false;
    }
    std::vector<Entry> entries;
    size_t p = dir;
    for (uint32_t i = 0; i < count; ++i) {
        if (eocd - p < 46 || le32(data + p) != 0x02014b50) {
            error = "damaged zip directory";
            return false;
        }
        const size_t name_len = le16(data + p + 28), extra = le16(data + p + 30), comment = le16(data + p + 32);
        if (eocd - p - 46 < name_len) {
            error = "damaged zip directory";
            return false;
        }
        entries.push_back({std::string(reinterpret_cast<const char*>(data + p + 46), name_len), le16(data + p + 10),
                           le32(data + p + 20), le32(data + p + 24), le32(data + p + 42)});
        p += 46 + name_len + extra + comment;
        // Keeps p at or below eocd, so the unsigned eocd - p of the next round cannot wrap.
        if (p > eocd) {
            error = "damaged zip directory";
            return false;
        }
    }
    // The pointers returned stay valid because entries no longer grows; of duplicate names the
    // first wins.
    auto find = [&](const std::string& name) -> const Entry* {
        for (const Entry& e : entries)
            if (e.name == name)
                return &e;
        return nullptr;
    };
    std::string root;
    if (const Entry* c = find("META-INF/container.xml")) {
        std::string text;
        if (!extract(data, n, *c, text, error))
            return false;
        XmlDoc doc;
        std::string why;
        // A container that does not parse, or names no path, leaves root empty and is no error;
        // one that fails to extract is.
        if (doc.parse(text, why)) {
            const int32_t rfs = doc.child(doc.root(), "rootfiles");
            const int32_t rf = doc.child(rfs, "rootfile");
            if (rf >= 0)
                if (const std::string* path = doc.attr(rf, "full-path"))
                    root = *path;
        }
    }
    const Entry* score = root.empty() ? nullptr : find(root);
    if (!score)
        for (const Entry& e : entries) {
            const bool xmlname = (e.name.size() > 4 && e.name.compare(e.name.size() - 4, 4, ".xml") == 0)
                || (e.name.size() > 9 && e.name.compare(e.name.size() - 9, 9, ".musicxml") == 0);
            // Without the prefix test container.xml itself could be taken for the score.
            if (xmlname && e.name.rfind("META-INF/", 0) != 0) {
                score = &e;
                break;
            }
        }
    if (!score) {
        error = "no score inside the compressed MusicXML file";
        return false;
    }
    return extract(data, n, *score, xml, error);
}

} // namespace lyrovane::music
