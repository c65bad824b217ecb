// libFuzzer target: a writer (the player's remote control, the control
// library) against a resident segment of any content and size, as another
// process may have left it: found or not, stale or not, it is steered with
// a command, a volume and a song change from a song file of the same input.
// Nothing another process wrote may move a write outside the segment or
// change its size; a change reported done has the body in the buffer the
// block names.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/song_body.h"
#include "fuzz/fuzz_dir.h"
#include "control/remote.h"
#include "control/song_file.h"

using namespace lyrovane;

namespace {

std::string g_song;

uint32_t word32(const uint8_t* p)
{
    return uint32_t(p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    g_song = fuzz::make_scratch_dir("segment_fuzz") + "/B.SYP";
    setenv("LYROVANE_INSTANCE", ("fuzz-seg-" + std::to_string(getpid())).c_str(), 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 7)
        return 0;
    // flags: 1 a true header (magic, version, this process as its owner),
    // 2 the signature set, 4 the header's buffer size fitting; then the
    // segment's size, the bytes of its start (the rest is zero), and the
    // song file.
    const uint8_t flags = data[0];
    const size_t seg_size = std::min<size_t>(word32(data + 1) & 0x1FFFF, 0x10000 + 64 + sizeof(SegmentTail));
    const size_t given = std::min<size_t>(data[5] | data[6] << 8, size - 7);
    const uint8_t* seg_bytes = data + 7;
    const uint8_t* song = seg_bytes + given;
    const size_t song_n = size - 7 - given;

    std::FILE* f = std::fopen(g_song.c_str(), "wb");
    if (!f)
        std::abort();
    std::fwrite(song, 1, song_n, f);
    std::fclose(f);

    const std::string name = resident_segment_path();
    unlink(name.c_str());
    const int fd = open(name.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    if (fd < 0 || ftruncate(fd, off_t(seg_size)) != 0)
        std::abort();
    if (seg_size) {
        auto* p = static_cast<uint8_t*>(mmap(nullptr, seg_size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0));
        if (p == MAP_FAILED)
            std::abort();
        std::memcpy(p, seg_bytes, std::min(given, seg_size));
        if (seg_size >= kSongBufferOffset) {
            auto& h = *reinterpret_cast<SegmentHeader*>(p);
            if (flags & 1) {
                h.magic = kSegmentMagic;
                h.version = kSegmentVersion;
                h.owner_pid = int32_t(getpid());
                h.owner_start = process_start_time(getpid());
            }
            // Fitting leaves room for the tail behind the buffer.
            if (flags & 4)
                h.buffer_size %= uint32_t(seg_size - kSongBufferOffset
                                          - std::min(seg_size - kSongBufferOffset, sizeof(SegmentTail)) + 1);
            auto& cb = *reinterpret_cast<ControlBlock*>(p + kControlBlockOffset);
            if (flags & 2)
                std::memcpy(cb.signature, kResidentSignature, sizeof kResidentSignature);
            // A song load that nobody takes would make every writer wait
            // for it (bounded, but slow for a fuzzer).
            if (cb.cb_command == CB_LOADED)
                cb.cb_command = 0;
        }
        munmap(p, seg_size);
    }

    bool changed = false;
    {
        RemoteCopy remote;
        if (remote.attach() == Attach::ok) {
            remote.send(CB_REPEAT);
            remote.send_volume(int16_t(flags << 4));
            changed = remote.change_song(g_song, -1, flags & 8 ? 1 : -1) == SongChange::changed;
        }
    }

    struct stat st {};
    if (fstat(fd, &st) == 0 && st.st_size != 0 && size_t(st.st_size) != seg_size)
        __builtin_trap(); // a writer resized the segment
    if (changed) {
        // The body sits where the block says, inside the segment.
        auto* p = static_cast<uint8_t*>(mmap(nullptr, seg_size, PROT_READ, MAP_SHARED, fd, 0));
        if (p == MAP_FAILED)
            std::abort();
        const auto& cb = *reinterpret_cast<const ControlBlock*>(p + kControlBlockOffset);
        const size_t off = size_t(cb.cb_buf_segment) * 16 + cb.cb_buf_offset;
        const size_t body = song_n - kSongHeaderSize;
        if (song_n < kSongHeaderSize || off < kSongBufferOffset || off + body > seg_size || body > cb.cb_buf_size
            || std::memcmp(p + off, song + kSongHeaderSize, body) != 0 || cb.cb_command != CB_LOADED)
            __builtin_trap();
        munmap(p, seg_size);
    }
    ::close(fd);
    unlink(name.c_str());
    return 0;
}
