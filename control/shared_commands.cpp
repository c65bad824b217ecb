/*
 * Hands the tick its commands, words and songs from the shared block, copying each song into
 * private memory. command() remembers the byte that clear_command() passes on, so it must come
 * first.
 */
#include "control/shared_commands.h"

#include <atomic>
#include <cstring>

namespace lyrovane {

uint8_t SharedCommands::command()
{
    seen_ = cb_load_command(seg_.block());
    return seen_;
}

void SharedCommands::clear_command()
{
    cb_clear_command(seg_.block(), seen_);
}

int16_t SharedCommands::volume_word()
{
    return seg_.block().cb_volume;
}
int16_t SharedCommands::repeat_word()
{
    return seg_.block().cb_repeat;
}

uint32_t SharedCommands::body_length() const
{
    const uint32_t n = std::atomic_ref<uint32_t>(seg_.header().body_length).load(std::memory_order_relaxed);
    return n < size_ ? n : size_;
}

bool SharedCommands::load_song(uint32_t& body_size)
{
    std::atomic_ref<uint32_t> gen(seg_.header().load_gen);
    const uint32_t before = gen.load(std::memory_order_acquire);
    if (before & 1)
        return false;
    const uint32_t n = body_length();
    std::memcpy(song_, seg_.own_buffer(), n);
    char name[kSongNameSize];
    std::memcpy(name, seg_.tail().load_name, sizeof name);
    std::atomic_thread_fence(std::memory_order_acquire);
    // A writer at work during the copy has moved the counter, say from 6 to 7 or 8; name_ and
    // loads_ then stay unchanged.
    if (gen.load(std::memory_order_relaxed) != before)
        return false;
    body_size = n;
    name[sizeof name - 1] = 0;
    std::memcpy(name_, name, sizeof name);
    ++loads_;
    // A count of 100 gives 99; no counter or 0 gives 0.
    load_tick_ = ticks_ && *ticks_ > 0 ? *ticks_ - 1 : 0;
    return true;
}

} // namespace lyrovane
