/*
 * Locates SOUND.CFG and loads its start into a SoundCfg that is cleared before each attempt. The
 * per-user file is read only when the current directory's cannot be.
 */
#include "sound/cfg/sound_cfg.h"

#include "base/bytes.h"
#include "files/checked_file.h"
#include "files/dos_names.h"
#include "files/user_dirs.h"

namespace lyrovane {

uint16_t SoundCfg::word(size_t i) const
{
    // i must be below 4: word 3 takes bytes 6 and 7, the last ones.
    return le16(bytes + 2 * i);
}

std::string sound_cfg_name()
{
    return resolve_dos_path("SOUND.CFG");
}

std::string user_sound_cfg_name()
{
    const std::string dir = user_config_dir();
    return dir.empty() ? std::string() : resolve_dos_path(dir + "/SOUND.CFG");
}

bool read_sound_cfg(const std::string& path, SoundCfg& cfg)
{
    cfg = SoundCfg{};
    bool more = false;
    if (!path.empty() && read_file_start(path, cfg.bytes, sizeof cfg.bytes, cfg.got, more) == ReadStatus::ok)
        return true;
    // A read that failed part way leaves nothing behind for the next one.
    cfg = SoundCfg{};
    return false;
}

bool read_sound_cfg(SoundCfg& cfg)
{
    return read_sound_cfg(sound_cfg_name(), cfg) || read_sound_cfg(user_sound_cfg_name(), cfg);
}

} // namespace lyrovane
