#pragma once

#include <cstddef>
#include <cstdint>

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// Turns a fuzzer's bytes into the inputs the program's readers take: the bytes themselves,
// text, a list of texts split at NUL bytes, or a file holding the bytes.
class FuzzInput
{
public:
    FuzzInput(const uint8_t* data, size_t size)
        : bytes_(QByteArray::fromRawData(reinterpret_cast<const char*>(data), int(qMin<size_t>(size, 1 << 24))))
    {}

    const QByteArray& bytes() const { return bytes_; }
    QString text() const { return QString::fromUtf8(bytes_); }
    // The texts between NUL bytes; an empty input gives no texts.
    QStringList texts() const
    {
        QStringList list;
        if (bytes_.isEmpty())
            return list;
        for (const QByteArray& part : bytes_.split('\0'))
            list << QString::fromUtf8(part);
        return list;
    }
    // The first byte as a small choice and the rest as the input proper.
    int choice(int count) const { return bytes_.isEmpty() || count <= 0 ? 0 : int(uint8_t(bytes_[0])) % count; }
    QByteArray afterChoice() const { return bytes_.isEmpty() ? QByteArray() : bytes_.mid(1); }

    // Writes bytes to a file of the given name in a folder kept for the whole run.
    static QString writeFile(const QString& name, const QByteArray& bytes)
    {
        static QTemporaryDir dir;
        const QString path = dir.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return QString();
        file.write(bytes);
        return path;
    }

    // Readers that use Qt's event objects need an application object; one for the run.
    static void ensureApplication()
    {
        if (QCoreApplication::instance())
            return;
        static int argc = 1;
        static char name[] = "fuzz";
        static char* argv[] = {name, nullptr};
        static QCoreApplication app(argc, argv);
    }

private:
    QByteArray bytes_;
};
