#include "FrameworkLib/settings/ParameterRegistry.h"

#include <atomic>
#include <map>

#include <QHash>
#include <QSet>

#include "FrameworkLib/settings/ParameterKeys.h"

namespace {

struct RegistryContent
{
    std::map<int, ParameterDefinition> definitions; // ascending by key: defaults and hashing walk it in order
    QHash<int, QSet<int>> keysByFilter;
    QHash<int, QSet<int>> nonSettingKeysByFilter;
    QHash<int, QList<int>> groups;
    QSet<int> valueDescribedKeys;
};

struct RegistryTable : RegistryContent
{
    std::atomic<quint64> revision{0};
};

// Static storage duration, built before main: users reach it directly.
RegistryTable registry;

bool setHolds(const QHash<int, QSet<int>>& sets, int filterCode, int key, bool* exists = nullptr)
{
    const auto it = sets.constFind(filterCode);
    if (exists)
        *exists = it != sets.constEnd();
    return it != sets.constEnd() && it->contains(key);
}

} // namespace

void ParameterRegistry::define(int key, int valueType, const QVariant& defaultValue, const QString& name,
                               int filterCode, int group, bool partOfSetting, bool describedByValue)
{
    ParameterDefinition& def = registry.definitions[key];
    def.valueType = valueType;
    def.defaultValue = defaultValue;
    def.name = name;
    registry.keysByFilter[filterCode].insert(key);
    QList<int>& members = registry.groups[group];
    if (!members.contains(key))
        members.append(key);
    if (!partOfSetting)
        registry.nonSettingKeysByFilter[filterCode].insert(key);
    if (describedByValue)
        registry.valueDescribedKeys.insert(key);
    ++registry.revision;
}

struct ParameterRegistry::ScopedOverride::Saved
{
    RegistryContent content;
};

ParameterRegistry::ScopedOverride::ScopedOverride() : saved_(new Saved{registry}) {}

ParameterRegistry::ScopedOverride::~ScopedOverride()
{
    static_cast<RegistryContent&>(registry) = std::move(saved_->content);
    ++registry.revision; // caches built from the test's table are stale
}

quint64 ParameterRegistry::revision()
{
    return registry.revision.load();
}

const ParameterDefinition* ParameterRegistry::definition(int key)
{
    const auto it = registry.definitions.find(key);
    return it == registry.definitions.end() ? nullptr : &it->second;
}

bool ParameterRegistry::isDefined(int key)
{
    return registry.definitions.find(key) != registry.definitions.end();
}

int ParameterRegistry::valueType(int key)
{
    const ParameterDefinition* def = definition(key);
    return def ? def->valueType : 0;
}

QString ParameterRegistry::name(int key)
{
    const ParameterDefinition* def = definition(key);
    return def ? def->name : QString();
}

QVariant ParameterRegistry::defaultValue(int key)
{
    const ParameterDefinition* def = definition(key);
    return def ? def->defaultValue : QVariant();
}

QList<int> ParameterRegistry::groupMembers(int group)
{
    return registry.groups.value(group);
}

const std::map<int, ParameterDefinition>& ParameterRegistry::definitions()
{
    return registry.definitions;
}

QList<int> ParameterRegistry::definedKeys()
{
    QList<int> keys;
    keys.reserve(int(registry.definitions.size()));
    for (const auto& entry : registry.definitions)
        keys.append(entry.first);
    return keys;
}

bool ParameterRegistry::isSettingParameter(int key)
{
    for (auto it = registry.nonSettingKeysByFilter.cbegin(); it != registry.nonSettingKeysByFilter.cend(); ++it) {
        if (it->contains(key))
            return false;
    }
    return true;
}

bool ParameterRegistry::isSettingParameterOf(int key, int filterCode)
{
    if (setHolds(registry.nonSettingKeysByFilter, filterCode, key))
        return false;
    if (setHolds(registry.nonSettingKeysByFilter, ParamKeys::FMAF, key))
        return false;
    if (setHolds(registry.keysByFilter, ParamKeys::FMAF, key))
        return true;
    if (setHolds(registry.nonSettingKeysByFilter, 0, key))
        return false;
    if (setHolds(registry.keysByFilter, 0, key))
        return true;
    bool exists = false;
    const bool holds = setHolds(registry.keysByFilter, filterCode, key, &exists);
    return exists ? holds : true;
}

bool ParameterRegistry::isDescribedByValue(int key)
{
    return registry.valueDescribedKeys.contains(key);
}

bool ParameterRegistry::isDeclaredUnder(int key, int filterCode)
{
    return setHolds(registry.keysByFilter, filterCode, key);
}
