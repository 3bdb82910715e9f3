#pragma once

#include <map>
#include <memory>

#include <QList>
#include <QString>
#include <QVariant>

// The one process-wide table of edit-parameter declarations. The product filter
// fills it on the main thread when the filter facade is built; afterwards it is
// only read, from any thread. It has no lock: no read ever inserts an entry.
struct ParameterDefinition
{
    int valueType = 0; // QVariant type id; ParameterRegistry::kListValueType for the list-valued keys
    QVariant defaultValue;
    QString name; // English display name
};

class ParameterRegistry
{
public:
    // The type that the list-valued keys ('BRst' masks, 'SptF' spot lists) are declared with:
    // QVariant's user type in its original numbering.
    static constexpr int kListValueType = 127;
    // Whether a declared type stands for a value of the program's own types; that is 127 or,
    // as Qt numbers them, any user type id. Readers then recognise the value by its key.
    static bool isListValueType(int valueType) { return valueType == kListValueType || valueType >= QMetaType::User; }

    // Declares (or re-declares, field by field) one parameter.
    static void define(int key, int valueType, const QVariant& defaultValue, const QString& name, int filterCode,
                       int group, bool partOfSetting, bool describedByValue);

    static int valueType(int key);
    static QString name(int key);
    static QVariant defaultValue(int key);
    // Pointer into the table for inner loops that must not copy; null for an undeclared key.
    static const ParameterDefinition* definition(int key);
    static bool isDefined(int key);

    static QList<int> groupMembers(int group);
    static QList<int> definedKeys();
    // The whole table, ascending by key, for walks that must not look keys up one by one.
    static const std::map<int, ParameterDefinition>& definitions();
    // Grows with every definition, so that caches derived from the table can tell it changed.
    static quint64 revision();
    static bool isSettingParameter(int key);
    static bool isSettingParameterOf(int key, int filterCode);
    static bool isDescribedByValue(int key);
    // Whether the key was declared under the filter code.
    static bool isDeclaredUnder(int key, int filterCode);

    // For tests: keeps the table as it stands and puts it back at the end of the scope, so
    // that keys one test declares never reach another. Not for use while other threads read.
    class ScopedOverride
    {
    public:
        ScopedOverride();
        ~ScopedOverride();
        ScopedOverride(const ScopedOverride&) = delete;
        ScopedOverride& operator=(const ScopedOverride&) = delete;

    private:
        struct Saved;
        std::unique_ptr<Saved> saved_;
    };
};
