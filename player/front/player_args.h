// The player's command line: switches, the song file name, the buffer size.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace lyrovane {

inline constexpr size_t kSetupTextMax = 32;

struct PlayerArgs {
    bool help = false; // /?
    bool repeat = false; // /R
    bool quit = false; // /Q
    bool finish = false; // /F
    bool volume_given = false;
    int16_t volume = 255; // /V:n
    bool quiet = false; // /M
    bool buffer_given = false;
    uint16_t buffer = 0; // /B:n
    bool application = false; // /A
    bool setup_given = false;
    std::string setup_text; // /S:TEXT, at most 32 characters
    bool name_given = false;
    std::string name; // the name argument as given
};

PlayerArgs parse_player_args(const std::vector<std::string>& args);

// A decimal integer with an optional sign, as the 16 bits it is stored in;
// digits end at the first other character.
uint16_t parse_word(const std::string& text);

// The name up to its first '.', upper case, then ".SYP".
std::string song_file_name(const std::string& name);

// The song buffer's size for a body, by the rules the user sees: without /B,
// or with a /B below the body, the body and half of it again; any size kept
// within 100..60000. A size below the body means the body does not fit.
uint16_t song_buffer_size(uint16_t body_length, bool buffer_given, uint16_t buffer);

// What /A adds to the /B value: the free memory of the DOS player's 64 KB
// data segment between its heap and its stack, less 544 bytes, in whole
// paragraphs. The segment is modelled with the figures of kDataSegmentModel.
uint16_t application_free_memory();

struct DataSegmentModel {
    uint32_t segment_size = 65536; // data, heap and stack share one segment
    uint32_t heap_top = 4096; // static data and the heap in use
    uint32_t stack_position = 65536 - 1024;
};
inline constexpr DataSegmentModel kDataSegmentModel{};

} // namespace lyrovane
