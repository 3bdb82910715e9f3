#pragma once

// The compiled shadow and highlight filters under C names: the dispatching entries of both
// builds (from their generated headers) and the three bodies of each, one per processor level,
// with their argument-array and self-description forms. Halide names a body after its target
// ("shadowHighlightFilterParallel-x86-64-linux-avx2-no_runtime"), which no C identifier can
// spell, so asm labels bind these declarations to those symbols. g++ hands the label to the
// assembler, which would read each '-' as a minus unless it is quoted; clang's own assembler
// takes the label as the symbol's name, quotes included. Nothing is exported: the filters are
// linked into the program statically.

#include <cstdint>

#include <HalideRuntime.h>

#include "shadowHighlightFilterParallel.h"
#include "shadowHighlightFilterSerial.h"

#if defined(__clang__)
#define SHADOW_HIGHLIGHT_SYMBOL(name) name
#else
#define SHADOW_HIGHLIGHT_SYMBOL(name) "\"" name "\""
#endif

extern "C" {

// The fifteen arguments of both builds, in call order (the serial build names its scalars p14 to
// p27, without p18).
typedef int ShadowHighlightFilterCall(halide_buffer_t* inputImage, int32_t p0, int32_t p1, float p2, float p3, float p5,
                                      float p9, float p6, float p7, float p8, float p10, float p11, float p12, bool p13,
                                      halide_buffer_t* output);
typedef int ShadowHighlightFilterArgvCall(void** args);
typedef const halide_filter_metadata_t* ShadowHighlightFilterMetadataCall();

ShadowHighlightFilterCall shadowHighlightFilterParallel_x86_64_linux_avx2 __asm__(
    SHADOW_HIGHLIGHT_SYMBOL("shadowHighlightFilterParallel-x86-64-linux-avx2-no_runtime"));
ShadowHighlightFilterArgvCall shadowHighlightFilterParallel_x86_64_linux_avx2_argv __asm__(
    SHADOW_HIGHLIGHT_SYMBOL("shadowHighlightFilterParallel-x86-64-linux-avx2-no_runtime_argv"));
ShadowHighlightFilterMetadataCall shadowHighlightFilterParallel_x86_64_linux_avx2_metadata __asm__(
    SHADOW_HIGHLIGHT_SYMBOL("shadowHighlightFilterParallel-x86-64-linux-avx2-no_runtime_metadata"));

ShadowHighlightFilterCall shadowHighlightFilterParallel_x86_64_linux_avx __asm__(
    SHADOW_HIGHLIGHT_SYMBOL("shadowHighlightFilterParallel-x86-64-linux-avx-no_runtime"));
ShadowHighlightFilterArgvCall shadowHighlightFilterParallel_x86_64_linux_avx_argv __asm__(
    SHADOW_HIGHLIGHT_SYMBOL("shadowHighlightFilterParallel-x86-64-linux-avx-no_runtime_argv"));
ShadowHighlightFilterMetadataCall shadowHighlightFilterParallel_x86_64_linux_avx_metadata __asm__(
    SHADOW_HIGHLIGHT_SYMBOL("shadowHighlightFilterParallel-x86-64-linux-avx-no_runtime_metadata"));

ShadowHighlightFilterCall shadowHighlightFilterParallel_x86_64_linux __asm__(
    SHADOW_HIGHLIGHT_SYMBOL("shadowHighlightFilterParallel-x86-64-linux-no_runtime"));
ShadowHighlightFilterArgvCall shadowHighlightFilterParallel_x86_64_linux_argv __asm__(
    SHADOW_HIGHLIGHT_SYMBOL("shadowHighlightFilterParallel-x86-64-linux-no_runtime_argv"));
ShadowHighlightFilterMetadataCall shadowHighlightFilterParallel_x86_64_linux_metadata __asm__(
    SHADOW_HIGHLIGHT_SYMBOL("shadowHighlightFilterParallel-x86-64-linux-no_runtime_metadata"));

ShadowHighlightFilterCall shadowHighlightFilterSerial_x86_64_linux_avx2 __asm__(
    SHADOW_HIGHLIGHT_SYMBOL("shadowHighlightFilterSerial-x86-64-linux-avx2-no_runtime"));
ShadowHighlightFilterArgvCall shadowHighlightFilterSerial_x86_64_linux_avx2_argv __asm__(
    SHADOW_HIGHLIGHT_SYMBOL("shadowHighlightFilterSerial-x86-64-linux-avx2-no_runtime_argv"));
ShadowHighlightFilterMetadataCall shadowHighlightFilterSerial_x86_64_linux_avx2_metadata __asm__(
    SHADOW_HIGHLIGHT_SYMBOL("shadowHighlightFilterSerial-x86-64-linux-avx2-no_runtime_metadata"));

ShadowHighlightFilterCall shadowHighlightFilterSerial_x86_64_linux_avx __asm__(
    SHADOW_HIGHLIGHT_SYMBOL("shadowHighlightFilterSerial-x86-64-linux-avx-no_runtime"));
ShadowHighlightFilterArgvCall shadowHighlightFilterSerial_x86_64_linux_avx_argv __asm__(
    SHADOW_HIGHLIGHT_SYMBOL("shadowHighlightFilterSerial-x86-64-linux-avx-no_runtime_argv"));
ShadowHighlightFilterMetadataCall shadowHighlightFilterSerial_x86_64_linux_avx_metadata __asm__(
    SHADOW_HIGHLIGHT_SYMBOL("shadowHighlightFilterSerial-x86-64-linux-avx-no_runtime_metadata"));

ShadowHighlightFilterCall shadowHighlightFilterSerial_x86_64_linux __asm__(
    SHADOW_HIGHLIGHT_SYMBOL("shadowHighlightFilterSerial-x86-64-linux-no_runtime"));
ShadowHighlightFilterArgvCall shadowHighlightFilterSerial_x86_64_linux_argv __asm__(
    SHADOW_HIGHLIGHT_SYMBOL("shadowHighlightFilterSerial-x86-64-linux-no_runtime_argv"));
ShadowHighlightFilterMetadataCall shadowHighlightFilterSerial_x86_64_linux_metadata __asm__(
    SHADOW_HIGHLIGHT_SYMBOL("shadowHighlightFilterSerial-x86-64-linux-no_runtime_metadata"));

} // extern "C"

#undef SHADOW_HIGHLIGHT_SYMBOL
