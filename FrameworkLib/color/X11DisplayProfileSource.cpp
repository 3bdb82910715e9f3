#include "FrameworkLib/color/DisplayProfileSource.h"

#include <cstdlib>

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include <xcb/xcb.h>

#include "FrameworkLib/color/ColorManager.h"

namespace {

// The X11 convention of colour-managed desktops: the root window of the default screen
// carries the first output's profile in _ICC_PROFILE and the n-th output's in _ICC_PROFILE_<n>.
DisplayProfileSource::Bytes readIccAtom(int outputIndex)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    int preferred = 0;
    xcb_connection_t* connection = xcb_connect(nullptr, &preferred);
    if (!connection)
        return nullptr;
    DisplayProfileSource::Bytes result;
    if (!xcb_connection_has_error(connection)) {
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection));
        for (int i = 0; i < preferred && it.rem; ++i)
            xcb_screen_next(&it);
        const QByteArray name
            = outputIndex == 0 ? QByteArrayLiteral("_ICC_PROFILE") : "_ICC_PROFILE_" + QByteArray::number(outputIndex);
        xcb_intern_atom_reply_t* atom = it.rem
            ? xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 1, uint16_t(name.size()), name.constData()),
                                    nullptr)
            : nullptr;
        if (atom && atom->atom != XCB_ATOM_NONE) {
            // The property length is counted in 32-bit units; ask for no more than a profile may hold.
            const uint32_t units = uint32_t(ColorManager::kMaxIccBytes / 4);
            xcb_get_property_reply_t* reply = xcb_get_property_reply(
                connection,
                xcb_get_property(connection, 0, it.data->root, atom->atom, XCB_GET_PROPERTY_TYPE_ANY, 0, units),
                nullptr);
            if (reply) {
                const int length = xcb_get_property_value_length(reply);
                // A profile cut short by the cap would not open anyway; refuse it here.
                if (reply->format == 8 && length > 0 && reply->bytes_after == 0) {
                    const auto* p = static_cast<const unsigned char*>(xcb_get_property_value(reply));
                    result = std::make_shared<const std::vector<unsigned char>>(p, p + length);
                }
                std::free(reply);
            }
        }
        std::free(atom);
    }
    xcb_disconnect(connection);
    return result;
}

class X11DisplayProfileSource : public DisplayProfileSource
{
public:
    Bytes screenProfile(uintptr_t view) override
    {
        if (!view)
            return nullptr;
        for (QWindow* window : QGuiApplication::allWindows()) {
            // winId() would create a native window for one that has none yet.
            if (!window->handle() || uintptr_t(window->winId()) != view)
                continue;
            QScreen* screen = window->screen();
            const int index = screen ? QGuiApplication::screens().indexOf(screen) : -1;
            return index < 0 ? nullptr : readIccAtom(index);
        }
        return nullptr;
    }

    Bytes mainDisplayProfile() override { return readIccAtom(0); }
};

} // namespace

std::shared_ptr<DisplayProfileSource> makeX11DisplayProfileSource()
{
    return std::make_shared<X11DisplayProfileSource>();
}
