/* Calling convention, export and layout-check macros shared by every host declaration.
 *
 * The headers in this folder are plain C, so that a host written in C and the module written in
 * C++ read the same declarations. They declare records and function types only; no function
 * is declared here, so no linkage block is needed.
 *
 * Ownership, in every header of this folder: the host owns what it hands to the module (its
 * tables, its sample records, its services) and the module owns what it hands to the host
 * (its descriptor, its texts, its instances). Nothing is freed by the side that did not
 * allocate it. */
#ifndef KORVANTHISEL_HOST_ABI_H
#define KORVANTHISEL_HOST_ABI_H

/* The host's calling convention for plug-in functions. On 32-bit x86 the arguments go on the
 * stack and the caller removes them (cdecl). Every function the host calls in the module, and
 * every host function the module calls, is declared with it. On other targets the platform's
 * own C convention applies and the macro expands to nothing. */
#if defined(__i386__) || defined(_M_IX86)
#if defined(_MSC_VER)
#define HOST_CALL __cdecl
#else
#define HOST_CALL __attribute__((cdecl))
#endif
#else
#define HOST_CALL
#endif

/* Marks the one data symbol the module exports, the module descriptor. */
#if defined(_WIN32)
#define HOST_EXPORT __declspec(dllexport)
#else
#define HOST_EXPORT __attribute__((visibility("default")))
#endif

/* Pins a layout at compile time, in C and in C++ alike. */
#ifdef __cplusplus
#define HOST_STATIC_ASSERT(cond, msg) static_assert(cond, msg)
#else
#define HOST_STATIC_ASSERT(cond, msg) _Static_assert(cond, msg)
#endif

/* 1 when building for the 32-bit x86 host, whose record layouts bind; 0
 * otherwise. */
#if defined(__i386__) || defined(_M_IX86)
#define HOST_TARGET_X86_32 1
#else
#define HOST_TARGET_X86_32 0
#endif

#endif
