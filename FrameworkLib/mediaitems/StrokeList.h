#pragma once

#include <QByteArray>
#include <QMetaType>
#include <QString>

// The mask definition of a layer ('BRst'). This is the value's least form: it
// keeps the mask's text as written and round-trips it through its text and byte
// forms; the mask items themselves are parsed by the local-adjustment code.
class StrokeList
{
public:
    StrokeList() = default;

    bool isUntouched() const { return untouched_; }
    void setUntouched(bool untouched) { untouched_ = untouched; }
    bool isEmpty() const { return text_.isEmpty(); }

    QString toString() const { return text_; }
    void fromString(const QString& text) { text_ = text; }

    // Qt data stream: never-edited flag, then the string part.
    static QByteArray toBytes(const StrokeList& list);

    bool operator==(const StrokeList& o) const { return untouched_ == o.untouched_ && text_ == o.text_; }
    bool operator!=(const StrokeList& o) const { return !(*this == o); }

private:
    QString text_;
    bool untouched_ = true; // a new layer's mask has never been edited
};

Q_DECLARE_METATYPE(StrokeList)
