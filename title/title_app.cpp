#include "title/title_app.h"
#include "base/pc_keys.h"

namespace lyrovane::title {

namespace {

// Keys typed before the pictures show skip nothing.
void discard_keys(PcKeySource& keys)
{
    while (keys.key_waiting())
        keys.read_key(); // an extended key's second code goes the same way
}

// A quit signal: the song stopped if it plays, the screen given back.
int quit(TitlePlatform& p, int sig, bool graphics)
{
    if (p.lv_in_mem())
        p.lv_off();
    if (graphics)
        p.graphics().RESTORETEXT();
    return 128 + sig;
}

} // namespace

int run_title(TitlePlatform& p, TitleState& st)
{
    if (!p.display_available()) {
        p.write_line("Error: VGA not detected");
        return 1;
    }
    p.lv_setup(kSetupTitle, 0);
    // A signal while setup ran: nothing is started.
    if (const int sig = p.quit_signal())
        return 128 + sig;
    // A copy that plays already keeps its buffer, sized for its own song: one
    // too small for the title's refuses it and plays on. Then it is stopped
    // and the title's song started afresh.
    const bool before = p.lv_in_mem();
    if (p.lv_play(kTitleSong, 255, 0) != 0 && before && p.lv_in_mem()) {
        p.lv_off();
        p.lv_play(kTitleSong, 255, 0);
    }
    st.mplaying = 1;
    if (const int sig = p.quit_signal())
        return quit(p, sig, false);
    if (!p.lv_in_mem()) {
        p.clear_screen();
        p.write_line("Error: Sound Blaster not installed");
        p.write_line("       or Not Enough Memory");
        p.write_line("       or TITLE.SYP not found");
        return 1;
    }
    if (!p.open_display()) {
        p.lv_off();
        p.write_line("Error: VGA not detected");
        return 1;
    }

    gfx::Gfx& g = p.graphics();
    g.INITSVGA();
    g.SETLIMITS(1, 1, 320, 200);
    const gfx::Bytes pictures[3] = {p.picture(0), p.picture(1), p.picture(2)};
    INITSTARFIELD(st.stars, g);

    // The first picture on white, then over the stars, growing from the centre.
    g.BACKGROUND(255);
    g.BITMAPFS(pictures[0], 0);
    g.SHOWPAGE();
    g.BACKGROUND(0);
    MOVESTARFIELD(st.stars, g, 10, 0, 0, 0);
    g.BITMAPFS(pictures[0], 0);
    PANOUT(g, p.pacer());
    if (const int sig = p.quit_signal())
        return quit(p, sig, true);

    st.clockstart = p.clock();
    PcKeySource& keys = p.keys();
    discard_keys(keys);

    uint16_t key = 0;
    int i = 0;
    while (key != kKeyEsc) {
        g.BACKGROUND(0);
        MOVESTARFIELD(st.stars, g, 10, 0, 0, 0);
        st.shown_picture = i < 2 ? i : 2;
        g.BITMAPFS(pictures[st.shown_picture], 0);
        g.SHOWPAGE();
        ++st.frames;

        if (const int sig = p.quit_signal())
            return quit(p, sig, true);
        if (p.take_close_request()) {
            key = kKeyEsc;
        } else if (keys.key_waiting()) {
            key = keys.read_key();
            if (key == 0)
                key = keys.read_key();
            ++i;
            st.clockstart = p.clock();
        } else {
            st.clockend = p.clock();
            // Whole seconds, as the clock's 18.2 ticks a second count them.
            st.elapsedtime = uint32_t(double(st.clockend - st.clockstart) / 18.2);
            if (st.elapsedtime > 20.5) {
                ++i;
                st.clockstart = st.clockend;
            }
        }
        if (i > 2)
            key = kKeyEsc;
        else if (st.mplaying && !p.lv_in_mem())
            key = kKeyEsc;
    }

    p.lv_off();
    // lv_off waits up to seconds for the player: a signal in that time ends
    // the suite here rather than in the next program.
    if (const int sig = p.quit_signal())
        return quit(p, sig, true);
    p.replace_program(exitprogram, entrycode);
    // The platform refuses to hand over once a signal came (or the exec failed).
    if (const int sig = p.quit_signal())
        return quit(p, sig, true);
    g.RESTORETEXT();
    p.write_line("Error: Not Enough Memory");
    return 1;
}

} // namespace lyrovane::title
