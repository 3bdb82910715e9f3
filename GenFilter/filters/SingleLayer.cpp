#include "GenFilter/filters/SingleLayer.h"

#include <QStringList>

namespace {
const QString& separator()
{
    static const QString s = QStringLiteral("*^*");
    return s;
}
} // namespace

SingleLayer::SingleLayer() : fields(kFieldCount, 0.0)
{
    fields[kQuarterTurnField] = 1.0;
}

void SingleLayer::fromString(const QString& text)
{
    const QStringList items = text.split(separator());
    fileName = items.value(0);
    for (int i = 1; i < items.size() && i <= kFieldCount; ++i) {
        bool ok = false;
        const double v = items.at(i).toDouble(&ok);
        fields[i - 1] = ok ? v : 0.0;
    }
}

QString SingleLayer::toString() const
{
    QStringList items{fileName};
    for (double v : fields)
        items.append(QString::number(v));
    return items.join(separator());
}
