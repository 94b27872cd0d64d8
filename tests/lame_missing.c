// Preloaded into chorlet-render by a test: libsndfile as a system built
// without LAME has it, unable to write MP3. Every other format gets the
// library's own answer.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <sndfile.h>

int sf_format_check(const SF_INFO* info)
{
    if ((info->format & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG)
        return 0;
    int (*real)(const SF_INFO*) = (int (*)(const SF_INFO*))dlsym(RTLD_NEXT, "sf_format_check");
    return real ? real(info) : 0;
}
