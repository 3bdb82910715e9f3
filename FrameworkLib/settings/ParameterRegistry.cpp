#include "FrameworkLib/settings/ParameterRegistry.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <vector>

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

// The table's entries by key in an open-addressed hash: readers of documents look a key up for
// every value they read, and a tree walk over thousands of keys cost more than the reading.
// It points into the table's nodes, which stay put while the table grows.
class DefinitionIndex
{
public:
    const ParameterDefinition* find(int key) const
    {
        if (slots_.empty())
            return nullptr;
        for (size_t i = slot(key);; i = (i + 1) & mask_) {
            const Slot& s = slots_[i];
            if (!s.def || s.key == key)
                return s.def;
        }
    }

    // The key must be new to the index.
    void add(int key, const ParameterDefinition* def)
    {
        if ((count_ + 1) * 2 > slots_.size())
            resize(std::max<size_t>(64, slots_.size() * 2));
        place(key, def);
        ++count_;
    }

    void rebuild(const std::map<int, ParameterDefinition>& definitions)
    {
        slots_.clear();
        count_ = 0;
        for (const auto& entry : definitions)
            add(entry.first, &entry.second);
    }

private:
    struct Slot
    {
        int key = 0;
        const ParameterDefinition* def = nullptr;
    };

    // Fibonacci hashing: keys are four characters, close together in their low bytes.
    size_t slot(int key) const { return size_t((quint32(key) * 2654435761u) >> shift_) & mask_; }

    void place(int key, const ParameterDefinition* def)
    {
        size_t i = slot(key);
        while (slots_[i].def)
            i = (i + 1) & mask_;
        slots_[i] = Slot{key, def};
    }

    void resize(size_t size)
    {
        std::vector<Slot> old;
        old.swap(slots_);
        slots_.assign(size, Slot());
        mask_ = size - 1;
        int bits = 0;
        while ((size_t(1) << bits) < size)
            ++bits;
        shift_ = 32 - bits;
        for (const Slot& s : old) {
            if (s.def)
                place(s.key, s.def);
        }
    }

    std::vector<Slot> slots_;
    size_t count_ = 0;
    size_t mask_ = 0;
    int shift_ = 32;
};

struct RegistryTable : RegistryContent
{
    std::atomic<quint64> revision{0};
    DefinitionIndex index;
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
    const auto placed = registry.definitions.try_emplace(key);
    ParameterDefinition& def = placed.first->second;
    if (placed.second)
        registry.index.add(key, &def);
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
    registry.index.rebuild(registry.definitions);
    ++registry.revision; // caches built from the test's table are stale
}

quint64 ParameterRegistry::revision()
{
    return registry.revision.load();
}

const ParameterDefinition* ParameterRegistry::definition(int key)
{
    return registry.index.find(key);
}

bool ParameterRegistry::isDefined(int key)
{
    return registry.index.find(key) != nullptr;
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
