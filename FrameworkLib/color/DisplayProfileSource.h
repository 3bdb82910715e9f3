#pragma once

#include <cstdint>
#include <memory>
#include <vector>

// Where the screens' ICC profiles come from. The colour manager asks the source installed
// as Service<DisplayProfileSource> and, when none is, the X11 source below; tests install
// their own.
class DisplayProfileSource
{
public:
    using Bytes = std::shared_ptr<const std::vector<unsigned char>>;
    virtual ~DisplayProfileSource() = default;
    // The profile bytes of the screen that shows the native view (QWindow::winId); empty
    // when the view, its window or the screen's profile cannot be had.
    virtual Bytes screenProfile(uintptr_t view) = 0;
    // The profile bytes of the main display; empty when it has none.
    virtual Bytes mainDisplayProfile() = 0;
};

// Reads the root window's _ICC_PROFILE (first screen) or _ICC_PROFILE_<n> atom when the
// application runs on xcb; on any other platform every answer is empty.
std::shared_ptr<DisplayProfileSource> makeX11DisplayProfileSource();
