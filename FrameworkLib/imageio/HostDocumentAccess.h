#pragma once

#include <memory>

#include "kslib/KSRect.h"

class KSImageBuffer;

// What the host-document reader needs of the plug-in session: the document's pixels and
// selection mask, fetched once and kept for the whole session, and the way back for the
// edited result. The application shell installs it (Service<HostDocumentAccess>) only in
// plug-in mode; without it the program runs on its own and there is no host document.
// Implementations guard their lazily fetched buffers themselves: readers call from any thread.
class HostDocumentAccess
{
public:
    virtual ~HostDocumentAccess() = default;

    // The document image, the same shared buffer on every call; treat it as read-only.
    virtual std::shared_ptr<KSImageBuffer> sourceImage() = 0;
    // The selection mask, one grey channel over the filter rectangle; null without a selection.
    virtual std::shared_ptr<KSImageBuffer> sourceMask() = 0;
    // The filter rectangle in host pixels; empty without a document.
    virtual IntRect sourceRect() const = 0;
    virtual bool hasSourceMask() const = 0;
    // Sends the edited image back; 0 on success.
    virtual int putResultImage(const std::shared_ptr<KSImageBuffer>& image) = 0;
};
