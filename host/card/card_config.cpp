/*
 * Turns two environment variables into a card configuration and a core choice, falling back to
 * defaults when the text does not parse. The parser works on plain text and reports success; the
 * functions reading the environment decide what a failure means and whether it is printed. An
 * empty variable counts as unset, without a warning.
 */
#include "host/card/card_config.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <strings.h>

namespace lyrovane {

namespace {

// Three hex digits 2x0 with x in 1..6: the six ports a Sound Blaster jumper offers.
bool parse_port(const char* p, size_t len, uint16_t& port)
{
    if (len != 3 || p[0] != '2' || p[2] != '0' || p[1] < '1' || p[1] > '6')
        return false;
    // The middle digit becomes the second hex digit of the port: '4' gives 200h + 40h = 240h.
    port = static_cast<uint16_t>(0x200 + ((p[1] - '0') << 4));
    return true;
}

} // namespace

bool parse_card_config(const char* text, CardConfig& out)
{
    if (!text)
        return false;
    if (strcasecmp(text, "none") == 0) {
        out = CardConfig{};
        out.present = false;
        out.fm = false;
        out.dsp = false;
        return true;
    }
    size_t len = 0;
    while (text[len] && text[len] != ':')
        ++len;
    // Filled locally and copied out at the end, so a failed parse leaves out untouched.
    CardConfig c;
    if (!parse_port(text, len, c.port))
        return false;
    if (text[len] == ':') {
        // A bare colon, as in "220:", leaves an empty part that matches neither word and is
        // refused.
        const char* part = text + len + 1;
        if (strcasecmp(part, "fm") == 0)
            c.dsp = false;
        else if (strcasecmp(part, "dsp") == 0)
            c.fm = false;
        else
            return false;
    }
    out = c;
    return true;
}

CardConfig card_config_from_env(std::string& warning)
{
    CardConfig c;
    warning.clear();
    const char* v = std::getenv("LYROVANE_CARD");
    if (v && *v && !parse_card_config(v, c)) {
        warning = std::string("LYROVANE_CARD=\"") + v
            + "\" not understood (use 210..260, PORT:fm, PORT:dsp or none); using 220";
        c = CardConfig{};
    }
    return c;
}

CardConfig card_config_from_env(bool quiet)
{
    std::string warning;
    const CardConfig c = card_config_from_env(warning);
    if (!warning.empty() && !quiet)
        std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, warning.c_str());
    return c;
}

OplCoreKind opl_core_from_env(bool quiet)
{
    OplCoreKind k = OplCoreKind::nuked;
    const char* v = std::getenv("LYROVANE_OPL");
    if (v && *v && !parse_opl_core(v, k)) {
        if (!quiet)
            std::fprintf(stderr,
                         "%s: LYROVANE_OPL=\"%s\" not understood (use nuked, woody, satoh or ken); using nuked\n",
                         program_invocation_short_name, v);
        k = OplCoreKind::nuked;
    }
    return k;
}

} // namespace lyrovane
