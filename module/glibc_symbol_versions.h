/* The versions of glibc's symbols the module file binds to, on glibc for x86-64.
 *
 * A plain link binds every call to the newest version the build machine's glibc has, and
 * glibc 2.29 gave pow and log new versions, so a module built on a newer system would not load
 * where render nodes run an older one. Each call is bound instead to the version every x86-64
 * glibc has had since 2.2.5, which computes the same results. cmake/ShaderModule.cmake puts
 * this header in front of every source of the module file. */
#ifndef KORVANTHISEL_GLIBC_SYMBOL_VERSIONS_H
#define KORVANTHISEL_GLIBC_SYMBOL_VERSIONS_H

#if defined(__x86_64__) && defined(__linux__)
#include <features.h>
#if defined(__GLIBC__)
__asm__(".symver pow,pow@GLIBC_2.2.5");
__asm__(".symver log,log@GLIBC_2.2.5");
#endif
#endif

#endif
