#pragma once

#include <atomic>

// Whether the application shows the unedited original instead of the edited picture. The
// application object installs one through Service<OriginalViewState> and keeps it current;
// the in-preview region tools hit nothing while it is set. Without one, the edited picture
// is shown. Written on the interface thread, read anywhere.
struct OriginalViewState
{
    std::atomic<bool> showsOriginal{false};
};
