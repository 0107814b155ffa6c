/* Calling convention, export and layout-check macros shared by every host declaration.
 *
 * The host calls plug-in functions with the C calling convention: on 32-bit x86 the arguments
 * go on the stack and the caller removes them (cdecl). Every function the host calls in the
 * module, and every host function the module calls, is declared with HOST_CALL. On other
 * targets the platform's own C convention applies and HOST_CALL expands to nothing. */
#ifndef KORVANTHISEL_HOST_ABI_H
#define KORVANTHISEL_HOST_ABI_H

#if defined(__i386__) || defined(_M_IX86)
#if defined(_MSC_VER)
#define HOST_CALL __cdecl
#else
#define HOST_CALL __attribute__((cdecl))
#endif
#else
#define HOST_CALL
#endif

/* Marks the one data symbol the module exports. */
#if defined(_WIN32)
#define HOST_EXPORT __declspec(dllexport)
#else
#define HOST_EXPORT __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
#define HOST_EXTERN_C extern "C"
#define HOST_EXTERN_C_BEGIN extern "C" {
#define HOST_EXTERN_C_END }
#define HOST_STATIC_ASSERT(cond, msg) static_assert(cond, msg)
#else
#define HOST_EXTERN_C
#define HOST_EXTERN_C_BEGIN
#define HOST_EXTERN_C_END
#define HOST_STATIC_ASSERT(cond, msg) _Static_assert(cond, msg)
#endif

/* True when building for the 32-bit x86 host whose record layouts are the reference. */
#if defined(__i386__) || defined(_M_IX86)
#define HOST_TARGET_X86_32 1
#else
#define HOST_TARGET_X86_32 0
#endif

#endif
