#include "control/shared_commands.h"

#include <atomic>
#include <cstring>

namespace lyrovane {

uint8_t SharedCommands::command()
{
    seen_ = cb_load_command(seg_.block());
    return seen_;
}

void SharedCommands::clear_command() { cb_clear_command(seg_.block(), seen_); }

int16_t SharedCommands::volume_word() { return seg_.block().cb_volume; }
int16_t SharedCommands::repeat_word() { return seg_.block().cb_repeat; }

bool SharedCommands::load_song()
{
    std::atomic_ref<uint32_t> gen(seg_.header().load_gen);
    const uint32_t before = gen.load(std::memory_order_acquire);
    if (before & 1)
        return false;
    std::memcpy(song_, seg_.own_buffer(), size_);
    std::atomic_thread_fence(std::memory_order_acquire);
    return gen.load(std::memory_order_relaxed) == before;
}

} // namespace lyrovane
