#include "FrameworkLib/util/VirtualFileId.h"

#include <QDateTime>
#include <QDebug>
#include <QStringList>

#include <algorithm>

QString VirtualFileId::toString() const
{
    if (components_.size() <= 1)
        return QString();
    QString text;
    for (int i = 0; i < components_.size(); ++i) {
        if (i > 0)
            text += QLatin1Char('/');
        text += QString::number(components_[i]);
    }
    return text;
}

VirtualFileId VirtualFileId::fromString(const QString& text)
{
    VirtualFileId id;
    if (text.isEmpty())
        return id;
    const QStringList parts = text.split(QLatin1Char('/'));
    id.components_.clear();
    id.components_.reserve(parts.size());
    for (const QString& p : parts) {
        bool ok = false;
        const qint64 v = p.toLongLong(&ok, 10);
        id.components_.append(ok ? v : 0);
    }
    return id;
}

VirtualFileId VirtualFileId::createChild(VirtualFileId& parent)
{
    return createChild(parent, QDateTime::currentMSecsSinceEpoch());
}

VirtualFileId VirtualFileId::createChild(VirtualFileId& parent, qint64 nowMs)
{
    VirtualFileId child;
    child.components_ = parent.components_;
    child.components_.append(nowMs + parent.childCounter_);
    ++parent.childCounter_;
    return child;
}

int VirtualFileId::compare(const VirtualFileId& lhs, const VirtualFileId& rhs)
{
    const int nl = lhs.components_.size();
    const int nr = rhs.components_.size();
    if (nl > 1) {
        const int n = std::min(nl, nr);
        for (int i = 1; i < n; ++i) {
            const qint64 l = lhs.components_[i];
            const qint64 r = rhs.components_[i];
            // Compared, not subtracted: stamps from a text may be any 64-bit values.
            if (l != r)
                return r > l ? 1 : -1;
        }
    }
    return nl == nr ? 0 : (nl > nr ? 1 : -1);
}

QDebug operator<<(QDebug d, const VirtualFileId& id)
{
    QDebugStateSaver saver(d);
    d << "(" << id.childCounter() << "," << id.toString() << ")";
    return d;
}

namespace {
const int registeredVirtualFileId = qRegisterMetaType<VirtualFileId>("VirtualFileId");
}
