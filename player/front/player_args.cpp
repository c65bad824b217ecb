/*
 * Turns the command line into a PlayerArgs record and works out the values that follow from it:
 * the song's file name, the size of its buffer and the memory figure for /A. The functions keep no
 * state and report no errors; unknown switches and surplus names are passed over, and numbers wrap
 * to 16 bits.
 */
#include "player/front/player_args.h"

#include <algorithm>
#include <cctype>

#include "engine/song_body.h"

namespace lyrovane {

uint16_t parse_word(const std::string& text)
{
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    uint16_t v = 0;
    // Each step wraps at 16 bits, so 70000 gives 4464, and -1 gives 65535, which /V stores as -1.
    // Text without leading digits gives 0.
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        v = uint16_t(v * 10 + (text[i] - '0'));
    return negative ? uint16_t(-v) : v;
}

PlayerArgs parse_player_args(const std::vector<std::string>& args)
{
    PlayerArgs a;
    bool collecting = false;
    for (const std::string& arg : args) {
        if (!arg.empty() && arg[0] == '/') {
            collecting = false;
            const char letter = arg.size() > 1 ? char(std::toupper(static_cast<unsigned char>(arg[1]))) : 0;
            // Skips the slash, the letter and the separator: /V:128 leaves 128. A bare /V leaves
            // an empty value, which parse_word reads as 0.
            const std::string value = arg.size() > 3 ? arg.substr(3) : std::string();
            switch (letter) {
            case '?': a.help = true; break;
            case 'R': a.repeat = true; break;
            case 'Q': a.quit = true; break;
            case 'F': a.finish = true; break;
            case 'M': a.quiet = true; break;
            case 'A': a.application = true; break;
            case 'V':
                a.volume_given = true;
                a.volume = int16_t(parse_word(value));
                break;
            case 'B':
                a.buffer_given = true;
                a.buffer = parse_word(value);
                break;
            case 'S':
                if (!a.setup_given) {
                    a.setup_given = true;
                    a.setup_text = value.substr(0, kSetupTextMax);
                    // The shell splits the text at spaces, so /S:MY SONG arrives as two arguments.
                    // Following words are joined with spaces until a switch comes or the limit is
                    // passed; a later /S does not replace the text.
                    collecting = value.size() <= kSetupTextMax;
                }
                break;
            default: break;
            }
            continue;
        }
        if (collecting) {
            a.setup_text += ' ';
            a.setup_text += arg;
            if (a.setup_text.size() > kSetupTextMax) {
                a.setup_text.resize(kSetupTextMax);
                collecting = false;
            }
            continue;
        }
        if (!a.name_given) {
            a.name_given = true;
            a.name = arg;
        }
    }
    return a;
}

std::string song_file_name(const std::string& name)
{
    // Everything from the first dot is dropped: tune.v2.mid becomes TUNE.SYP.
    std::string out = name.substr(0, name.find('.'));
    for (char& c : out)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return out + ".SYP";
}

uint16_t song_buffer_size(uint16_t body_length, bool buffer_given, uint16_t buffer)
{
    uint32_t size = buffer;
    // 32 bits are needed, since half as much again can pass 65535. A body of 20000 with /B:10000
    // gets 30000.
    if (!buffer_given || buffer < body_length)
        size = uint32_t(body_length) + body_length / 2;
    size = std::clamp<uint32_t>(size, 100, kMaxSongBuffer);
    return uint16_t(size);
}

uint16_t application_free_memory()
{
    const DataSegmentModel& m = kDataSegmentModel;
    const uint32_t free = m.stack_position > m.heap_top ? m.stack_position - m.heap_top : 0;
    // With the model's figures, 64512 - 4096 leaves 60416, and less 544 that is 59872, already a
    // multiple of 16. The test for less than 544 keeps the unsigned subtraction from wrapping.
    return free < 544 ? 0 : uint16_t(((free - 544) / 16) * 16);
}

} // namespace lyrovane
