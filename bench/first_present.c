/* Preloaded into a window program by window_start.sh: the CLOCK_MONOTONIC
 * time, in nanoseconds, at which its first SDL_RenderPresent returned (the
 * picture handed to the display), written to the file $FIRST_PRESENT_FILE.
 * Nothing in the program changes for it. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

void SDL_RenderPresent(void* renderer)
{
    static void (*real)(void*);
    static int done;
    if (!real)
        real = (void (*)(void*))dlsym(RTLD_NEXT, "SDL_RenderPresent");
    real(renderer);
    if (done)
        return;
    done = 1;
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    const char* path = getenv("FIRST_PRESENT_FILE");
    FILE* f = path ? fopen(path, "w") : NULL;
    if (f) {
        fprintf(f, "%lld\n", (long long)t.tv_sec * 1000000000LL + t.tv_nsec);
        fclose(f);
    }
}
