// lyrovane-render: plays a song through the same engine, driver and emulated
// card as the player, into a WAV file (and optionally a VGM register log);
// with --out-dir, many songs, each in a process of its own.
#include <cstdio>
#include <string>

#include "base/shown_name.h"
#include "base/version.h"
#include "sound/fm/bank_config.h"
#include "tools/common/cli.h"
#include "tools/render/batch.h"
#include "tools/render/options.h"
#include "tools/render/single_render.h"

using namespace lyrovane;

int main(int argc, char** argv)
{
    if (asked_for_version(argc, argv, "lyrovane-render"))
        return 0;
    render::Options o;
    if (const int rc = render::parse_args(argc, argv, o))
        return rc;
    // The bank's warnings name its files and quote its lines.
    const LoadedBank bank = load_program_bank(o.bank_given ? o.bank.c_str() : nullptr);
    for (const std::string& m : bank.messages)
        std::fprintf(stderr, "lyrovane-render: %s\n", shown_name(m).c_str());
    if (o.bank_given && bank.failed)
        return cli::kExitBadInput;
    return o.batch ? render::render_batch(o, bank) : render::render_song(o, bank);
}
