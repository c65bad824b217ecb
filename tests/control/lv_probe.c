/* Calls one lv_ function from the command line and prints its result: the
 * end-to-end tests drive the player control library with it. Written in C,
 * so it also shows that the header serves C programs. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "lvlibx/lvlibx.h"

int main(int argc, char** argv)
{
    const char* op = argc > 1 ? argv[1] : "";
    if (!strcmp(op, "setup") && argc == 4)
        printf("%d\n", lv_setup(argv[2], (int16_t)atoi(argv[3])));
    else if (!strcmp(op, "play") && argc == 5)
        printf("%d\n", lv_play(argv[2], (int16_t)atoi(argv[3]), (int16_t)atoi(argv[4])));
    else if (!strcmp(op, "in_mem") && argc == 2) {
        const unsigned char* cb = lv_in_mem();
        if (cb)
            printf("%.10s size=%u\n", (const char*)cb, (unsigned)(cb[16] | cb[17] << 8));
        else
            printf("none\n");
    } else if (!strcmp(op, "off") && argc == 2)
        printf("%d\n", lv_off());
    else if (!strcmp(op, "finish") && argc == 2)
        printf("%d\n", lv_finish());
    else if (!strcmp(op, "repeat") && argc == 2)
        printf("%d\n", lv_repeat());
    else if (!strcmp(op, "volume") && argc == 3)
        printf("%d\n", lv_volume((int16_t)atoi(argv[2])));
    else {
        fprintf(stderr,
                "usage: lv_probe setup TEXT FORCE | play FILE VOLUME REPEAT | in_mem | off | finish | "
                "repeat | volume N\n");
        return 2;
    }
    return 0;
}
