#pragma once

#include <QMetaType>
#include <QString>
#include <QVector>

class QDebug;

// Tells a master item from its virtual copies among the items that share one file: the
// master has one component, each copy its parent's components plus a stamp.
class VirtualFileId
{
public:
    VirtualFileId() : components_(1, 0) {}

    // "" for a single component, otherwise the components joined by '/'.
    QString toString() const;
    static VirtualFileId fromString(const QString& text);

    // A new child of the parent: its components plus now (ms since the epoch) + the
    // parent's child counter, which is then incremented.
    static VirtualFileId createChild(VirtualFileId& parent);
    static VirtualFileId createChild(VirtualFileId& parent, qint64 nowMs);

    // -1, 0 or +1. A master before its copies, an identifier before its descendants, a
    // later sibling (greater stamp) before an earlier one. The first component and the
    // child counter take no part.
    static int compare(const VirtualFileId& lhs, const VirtualFileId& rhs);

    bool operator==(const VirtualFileId& o) const { return compare(*this, o) == 0; }
    bool operator!=(const VirtualFileId& o) const { return compare(*this, o) != 0; }
    bool operator<(const VirtualFileId& o) const { return compare(*this, o) < 0; }
    bool operator<=(const VirtualFileId& o) const { return compare(*this, o) <= 0; }

    const QVector<qint64>& components() const { return components_; }
    int childCounter() const { return childCounter_; }

private:
    QVector<qint64> components_;
    int childCounter_ = 0;
};

QDebug operator<<(QDebug d, const VirtualFileId& id);

Q_DECLARE_METATYPE(VirtualFileId)
