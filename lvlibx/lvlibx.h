/* The player control library: lets an application use the background player
 * `lyrovane` as its music source without any sound code of its own. It makes
 * sure a sound configuration exists, starts the player with a song or hands
 * a new song to the copy that plays, and sends it finish, stop, repeat and
 * volume commands. It prints nothing.
 *
 * Results are 0 for done and a small positive code otherwise (see each call).
 * Every call finds the playing copy anew; only lv_off waits (and a call whose
 * copy is locked by another writer, at most 2 s: it then gives 1 and changes
 * nothing). The calls are meant for one thread of the application: they share
 * one mapping of the copy's control block.
 *
 * The first call that maps the copy's segment installs a SIGBUS handler, so
 * that a segment shrunk by another process cannot crash the application; a
 * SIGBUS anywhere else goes to the handler installed before it.
 *
 * C and C++ callable; link with -llvlibx. */
#ifndef LYROVANE_LVLIBX_H
#define LYROVANE_LVLIBX_H

#include <stdint.h>

#if defined(__GNUC__)
#define LVLIBX_API __attribute__((visibility("default")))
#else
#define LVLIBX_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* 0 a configuration is present; 1 the setup program cannot be started or
 * could not run (no terminal, no display: it ended with a status other
 * than 0), or SOUND.CFG is still missing after it; 2 SOUND.CFG says that no card is
 * configured. forceflag nonzero runs setup even when SOUND.CFG exists;
 * setupstring is its title text. */
LVLIBX_API int16_t lv_setup(const char* setupstring, int16_t forceflag);

/* 0: the song was handed to the playing copy. 1: otherwise: the player was
 * started with it instead (whether or not that worked; ask lv_in_mem), or
 * the file is missing, is no song file or does not fit the copy's buffer (the
 * playing song then plays on). The file name is cut to its part before the
 * first '.' (at most 8 characters) and ".SYP" appended; it is looked for as
 * the player looks for it, in the current directory and then in the data
 * directory of the lyrovane that would be started, whether a copy plays or
 * not. */
LVLIBX_API int16_t lv_play(const char* sypfile, int16_t volume, int16_t repeat);

/* The playing copy's 25-byte control block, or NULL when none plays. The
 * address stays valid until the next lv_ call. */
LVLIBX_API void* lv_in_mem(void);

/* Stops the playing copy and waits, at most 5 seconds, until it has gone.
 * 0 gone; 1 there was none, or it did not go in time. */
LVLIBX_API int16_t lv_off(void);

/* 0 command sent; 1 no copy plays. */
LVLIBX_API int16_t lv_finish(void);
LVLIBX_API int16_t lv_repeat(void);
/* volume 0..255, or -1 to keep the current one. */
LVLIBX_API int16_t lv_volume(int16_t volume);

/* Called about every 10 ms while lv_off waits, e.g. to throw away the keys
 * that arrive meanwhile. NULL for none. */
LVLIBX_API void lv_set_wait_hook(void (*hook)(void* ctx), void* ctx);

#ifdef __cplusplus
}
#endif

#endif
