#pragma once

#include <memory>

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

#include "FrameworkLib/virtualpaths/VirtualPaths.h"

// One condition on one property of a catalogued image. The kind numbers, and the letters
// of the text form, are stored in smart collections and catalogue searches: never renumber.
enum class SearchValueType : qint32
{
    Undefined = 0,
    Simple = 1,
    String = 2,
    Array = 3,
    Range = 4,
    StringSet = 5,
    IntSet = 6,
    VirtualPaths = 7,
    Paths = 8,
    FullText = 9,
    Bool = 10,
};

enum class StringMatchMode : qint32
{
    Equal = 0,
    NotEqual = 1,
    Contains = 2,
    NotContains = 3,
    StartsWith = 4,
    EndsWith = 5,
};

enum class SetMatchMode : qint32
{
    All = 0,
    Any = 1,
    None = 2,
};

enum class BoolMatchMode : qint32
{
    Value = 0, // the candidate is a bool
    Empty = 1, // the candidate is a keyword set, tested for emptiness
};

// The polymorphic data of a search value. A plain SearchValueData is the Undefined kind,
// which matches nothing. fromText and toText read and write the payload that follows the
// kind letter and "@" in the stored form; fromText never fails, a malformed payload
// leaves the kind's defaults.
class SearchValueData
{
public:
    SearchValueData() : type(SearchValueType::Undefined) {}
    virtual ~SearchValueData() = default;

    virtual bool isEmpty() const { return true; }
    virtual bool matches(const QVariant& candidate) const;
    virtual bool includes(const SearchValueData& other) const;
    virtual bool isNegated() const { return false; }
    virtual void fromText(const QString& text);
    virtual QString toText() const { return QString(); }
    virtual std::unique_ptr<SearchValueData> clone() const;
    // Same kind (checked by the caller) and the same contents.
    virtual bool equals(const SearchValueData& other) const;

    // A new value of that kind with its defaults; nothing for a number outside 0 to 10.
    static std::unique_ptr<SearchValueData> create(int kind);

    const SearchValueType type;

protected:
    explicit SearchValueData(SearchValueType t) : type(t) {}
    SearchValueData(const SearchValueData&) = default;
    SearchValueData& operator=(const SearchValueData&) = delete;
};

class SVDSimple : public SearchValueData
{
public:
    SVDSimple() : SearchValueData(SearchValueType::Simple) {}
    bool isEmpty() const override;
    bool matches(const QVariant& candidate) const override;
    bool includes(const SearchValueData& other) const override;
    bool isNegated() const override { return negated; }
    void fromText(const QString& text) override;
    QString toText() const override;
    std::unique_ptr<SearchValueData> clone() const override
    {
        return std::unique_ptr<SearchValueData>(new SVDSimple(*this));
    }
    bool equals(const SearchValueData& other) const override;

    QVariant value;
    bool negated = false;
};

class SVDString : public SearchValueData
{
public:
    SVDString() : SearchValueData(SearchValueType::String) {}
    bool isEmpty() const override { return text.isEmpty(); }
    bool matches(const QVariant& candidate) const override;
    bool includes(const SearchValueData& other) const override;
    bool isNegated() const override;
    void fromText(const QString& text) override;
    QString toText() const override;
    std::unique_ptr<SearchValueData> clone() const override
    {
        return std::unique_ptr<SearchValueData>(new SVDString(*this));
    }
    bool equals(const SearchValueData& other) const override;

    QString text;
    StringMatchMode mode = StringMatchMode::Equal;
    qint32 caseSensitivity = Qt::CaseInsensitive;
};

class SVDArray : public SearchValueData
{
public:
    SVDArray() : SearchValueData(SearchValueType::Array) {}
    bool isEmpty() const override { return values.isEmpty(); }
    bool matches(const QVariant& candidate) const override;
    bool includes(const SearchValueData& other) const override;
    void fromText(const QString& text) override;
    QString toText() const override;
    std::unique_ptr<SearchValueData> clone() const override
    {
        return std::unique_ptr<SearchValueData>(new SVDArray(*this));
    }
    bool equals(const SearchValueData& other) const override;

    QList<QVariant> values;
};

class SVDRange : public SearchValueData
{
public:
    SVDRange() : SearchValueData(SearchValueType::Range) {}
    bool isEmpty() const override { return !hasMin && !hasMax; }
    bool matches(const QVariant& candidate) const override;
    bool includes(const SearchValueData& other) const override;
    void fromText(const QString& text) override;
    QString toText() const override;
    std::unique_ptr<SearchValueData> clone() const override
    {
        return std::unique_ptr<SearchValueData>(new SVDRange(*this));
    }
    bool equals(const SearchValueData& other) const override;

    QVariant min;
    bool hasMin = false;
    bool includeMin = false;
    QVariant max;
    bool hasMax = false;
    bool includeMax = false;
};

class SVDStringSet : public SearchValueData
{
public:
    SVDStringSet() : SearchValueData(SearchValueType::StringSet) {}
    // The strings sorted ascending; case ignored.
    SVDStringSet(const QSet<QString>& strings, StringMatchMode mode);
    bool isEmpty() const override { return strings.isEmpty(); }
    bool matches(const QVariant& candidate) const override;
    bool includes(const SearchValueData& other) const override;
    bool isNegated() const override;
    void fromText(const QString& text) override;
    QString toText() const override;
    std::unique_ptr<SearchValueData> clone() const override
    {
        return std::unique_ptr<SearchValueData>(new SVDStringSet(*this));
    }
    bool equals(const SearchValueData& other) const override;

    QStringList strings;
    StringMatchMode mode = StringMatchMode::Equal;
    qint32 caseSensitivity = Qt::CaseInsensitive;
};

class SVDIntSet : public SearchValueData
{
public:
    SVDIntSet() : SearchValueData(SearchValueType::IntSet) {}
    bool isEmpty() const override { return values.isEmpty(); }
    bool matches(const QVariant& candidate) const override;
    bool includes(const SearchValueData& other) const override;
    bool isNegated() const override { return negated; }
    void fromText(const QString& text) override;
    QString toText() const override;
    std::unique_ptr<SearchValueData> clone() const override
    {
        return std::unique_ptr<SearchValueData>(new SVDIntSet(*this));
    }
    bool equals(const SearchValueData& other) const override;

    QSet<qint32> values;
    bool negated = false;
};

class SVDVirtualPaths : public SearchValueData
{
public:
    SVDVirtualPaths() : SearchValueData(SearchValueType::VirtualPaths) {}
    SVDVirtualPaths(const VirtualPaths& paths, SetMatchMode mode);
    bool isEmpty() const override { return paths.isEmpty(); }
    bool matches(const QVariant& candidate) const override;
    bool includes(const SearchValueData& other) const override;
    void fromText(const QString& text) override;
    QString toText() const override;
    std::unique_ptr<SearchValueData> clone() const override
    {
        return std::unique_ptr<SearchValueData>(new SVDVirtualPaths(*this));
    }
    bool equals(const SearchValueData& other) const override;

    QList<VirtualPath> pathList; // the text form's order
    VirtualPaths paths; // what matching and equality use
    SetMatchMode setMode = SetMatchMode::All;
};

class SVDPaths : public SearchValueData
{
public:
    SVDPaths() : SearchValueData(SearchValueType::Paths) {}
    SVDPaths(const QStringList& paths, SetMatchMode setMode, StringMatchMode stringMode);
    bool isEmpty() const override { return pathList.isEmpty(); }
    bool matches(const QVariant& candidate) const override;
    bool includes(const SearchValueData& other) const override;
    void fromText(const QString& text) override;
    QString toText() const override;
    std::unique_ptr<SearchValueData> clone() const override
    {
        return std::unique_ptr<SearchValueData>(new SVDPaths(*this));
    }
    bool equals(const SearchValueData& other) const override;

    static bool matchPath(const QString& candidate, const QString& path, StringMatchMode mode);

    QStringList pathList; // as passed, for the text form
    QSet<QString> pathSet; // withTrailingSlash of every entry: equality and inclusion
    SetMatchMode setMode = SetMatchMode::All;
    StringMatchMode stringMode = StringMatchMode::StartsWith;
};

class SVDFullText : public SearchValueData
{
public:
    SVDFullText() : SearchValueData(SearchValueType::FullText) {}
    explicit SVDFullText(const QString& text);
    bool isEmpty() const override { return text.isEmpty(); }
    bool matches(const QVariant& candidate) const override;
    bool includes(const SearchValueData& other) const override;
    void fromText(const QString& text) override;
    QString toText() const override;
    std::unique_ptr<SearchValueData> clone() const override
    {
        return std::unique_ptr<SearchValueData>(new SVDFullText(*this));
    }
    bool equals(const SearchValueData& other) const override;

    QString text;
    QStringList tokens;
};

class SVDBool : public SearchValueData
{
public:
    SVDBool() : SearchValueData(SearchValueType::Bool) {}
    bool isEmpty() const override { return false; }
    bool matches(const QVariant& candidate) const override;
    bool includes(const SearchValueData& other) const override;
    void fromText(const QString& text) override;
    QString toText() const override;
    std::unique_ptr<SearchValueData> clone() const override
    {
        return std::unique_ptr<SearchValueData>(new SVDBool(*this));
    }
    bool equals(const SearchValueData& other) const override;

    bool value = true;
    BoolMatchMode mode = BoolMatchMode::Value;
};

// A value that owns at most one SearchValueData; copies clone it, so every holder (a
// query, a request, another thread) has its own data.
class SearchValue
{
public:
    SearchValue() = default;
    explicit SearchValue(SearchValueType type);
    explicit SearchValue(std::unique_ptr<SearchValueData> data) : _d(std::move(data)) {}
    SearchValue(const SearchValue& other);
    SearchValue(SearchValue&& other) noexcept = default;
    SearchValue& operator=(const SearchValue& other);
    SearchValue& operator=(SearchValue&& other) noexcept = default;
    ~SearchValue() = default;

    // Equal to the number, kept in its own type.
    template <typename N> static SearchValue number(N n) { return simple(QVariant::fromValue(n)); }
    static SearchValue simple(const QVariant& value, bool negated = false);
    // Equal to the text, case ignored.
    static SearchValue string(const QString& text);
    static SearchValue range(const QVariant& min, const QVariant& max, bool hasMin, bool includeMin, bool hasMax,
                             bool includeMax);

    bool isNull() const { return !_d; }
    // Undefined when nothing is held.
    SearchValueType type() const { return _d ? _d->type : SearchValueType::Undefined; }
    SearchValueData* data() const { return _d.get(); }
    template <class T> T* as() const { return dynamic_cast<T*>(_d.get()); }

    bool matches(const QVariant& candidate) const { return _d && _d->matches(candidate); }
    bool isEmpty() const { return !_d || _d->isEmpty(); }
    bool isNegated() const { return _d && _d->isNegated(); }

    bool operator==(const SearchValue& o) const;
    bool operator!=(const SearchValue& o) const { return !(*this == o); }

    // The stored form: kind letter, "@", payload. Nothing held writes an empty text.
    QString toString() const;
    // A text of at most one character gives a value that holds nothing.
    static SearchValue fromString(const QString& text);

private:
    std::unique_ptr<SearchValueData> _d;
};

// One typed value as "type name:text". Reading accepts only the plain value types a query
// uses (int, uint, qlonglong, qulonglong, double, float, bool, QString, QDate, QTime,
// QDateTime): any other name, a missing colon or a non-finite number gives an invalid value.
QString valueToText(const QVariant& value);
QVariant valueFromText(const QString& text);

// The stored letters of the kinds and modes.
QChar searchValueKindLetter(int kind);
int searchValueKindFromLetter(QChar letter);
