#pragma once

#include <QStringList>
#include <QStringRef>

class QXmlStreamAttributes;

// Collects, instead of throwing, every text a hand-written XML reader could not convert
// and every structural surprise, so that the reader can finish the file and decide after.
class XmlParseErrors
{
public:
    XmlParseErrors() = default;

    // Records the name of every attribute that is not in the allowed list.
    void checkAttributes(const QXmlStreamAttributes& attributes, const QStringList& allowed);
    bool toBool(const QStringRef& text);
    int toInt(const QStringRef& text, int minimum, int maximum);
    double toDouble(const QStringRef& text);
    // Records a text that converted but whose value the reader cannot use.
    void invalidValue(const QString& text) { messages_.append(text); }

    void unexpectedToken(const QString& text);
    void unexpectedElement(const QString& name);
    void prematureEnd();

    bool hasErrors() const { return !messages_.isEmpty(); }
    const QStringList& messages() const { return messages_; }
    void clear() { messages_.clear(); }

private:
    QStringList messages_;
};
