#pragma once

// The two compiled shadow and highlight filters as the render stage sees them: the parallel
// build for ordinary renders and the serial one for the diagnostic modes. Each entry holds the
// dispatching call (which picks the body for this processor at its first call and keeps that
// choice for the life of the process), its argument-array form, its self-description and its
// three bodies, most capable first. Both builds share one Halide runtime, set up once before the
// table is first handed out.

#include <array>
#include <cstddef>
#include <cstdint>

struct halide_buffer_t;
struct halide_filter_metadata_t;

namespace shadowhighlight {

using FilterCall = int (*)(halide_buffer_t* inputImage, int32_t, int32_t, float, float, float, float, float, float,
                           float, float, float, float, bool, halide_buffer_t* output);
using FilterArgvCall = int (*)(void** args);
using FilterMetadataCall = const halide_filter_metadata_t* (*)();

// The processor levels the filters are compiled for, in the order the bodies are listed.
enum class ProcessorLevel
{
    Avx2,
    Avx,
    Plain // x86-64 with SSE2
};

struct CompiledFilterBody
{
    ProcessorLevel level;
    FilterCall call;
    FilterArgvCall argv;
    FilterMetadataCall metadata;
};

struct CompiledFilter
{
    const char* name;
    FilterCall call; // dispatches to one of the bodies
    FilterArgvCall argv;
    FilterMetadataCall metadata;
    std::array<CompiledFilterBody, 3> bodies; // AVX2, AVX, plain

    const CompiledFilterBody& body(ProcessorLevel level) const { return bodies[static_cast<std::size_t>(level)]; }
};

struct ShadowHighlightFilters
{
    CompiledFilter parallel;
    CompiledFilter serial;
};

// The filters' table. The first call sets the shared runtime up: errors are written to the
// application log, the runtime's thread pool is sized to the program's thread budget and shut
// down at exit. Later calls, from any thread, only return the table.
const ShadowHighlightFilters& shadowHighlightFilters();

} // namespace shadowhighlight
