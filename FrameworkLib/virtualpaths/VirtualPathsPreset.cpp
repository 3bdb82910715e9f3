#include "FrameworkLib/virtualpaths/VirtualPathsPreset.h"

#include <QDebug>

VirtualPathsPreset::VirtualPathsPreset() = default;

VirtualPathsPreset::VirtualPathsPreset(quint32 scheme, const VirtualPathsPresetId& id) : scheme_(scheme), id_(id) {}

VirtualPathsPreset::VirtualPathsPreset(quint32 scheme, const VirtualPathsPresetId& id, const VirtualPathList& paths)
    : scheme_(scheme), id_(id)
{
    for (const VirtualPath& p : paths)
        insert(p);
}

QString VirtualPathsPreset::identity(const VirtualPath& path)
{
    QString key = path.schemeText() + QStringLiteral(":||");
    for (const QString& f : path.fragments()) {
        key += f.toLower();
        key += QLatin1Char('|');
    }
    return key;
}

bool VirtualPathsPreset::accepts(const VirtualPath& path) const
{
    if (scheme_ == VirtualPath::UnknownScheme || path.schemeType() != scheme_ || path.isEmpty())
        return false;
    for (const QString& f : path.fragments()) {
        if (!VirtualPath::isAcceptableFragment(f, VirtualPath::NameSource::Stored))
            return false;
    }
    return true;
}

VirtualPathList VirtualPathsPreset::paths() const
{
    return paths_.values();
}

bool VirtualPathsPreset::contains(const VirtualPath& path) const
{
    return accepts(path) && paths_.contains(identity(path));
}

VirtualPath VirtualPathsPreset::stored(const VirtualPath& path) const
{
    if (!accepts(path))
        return VirtualPath();
    return paths_.value(identity(path));
}

void VirtualPathsPreset::store(const VirtualPath& path)
{
    paths_.insert(identity(path), path);
    for (const QString& f : path.fragments())
        fragmentIndex_[f.toLower()].insert(path.toString(), path);
}

void VirtualPathsPreset::unstore(const QString& key)
{
    const VirtualPath path = paths_.take(key);
    for (const QString& f : path.fragments()) {
        const auto it = fragmentIndex_.find(f.toLower());
        if (it == fragmentIndex_.end())
            continue;
        it->remove(path.toString());
        if (it->isEmpty())
            fragmentIndex_.erase(it);
    }
}

VirtualPathList VirtualPathsPreset::insert(const VirtualPath& path, VirtualPath* stored)
{
    if (!accepts(path))
        return {};
    const VirtualPath::Fragments& fragments = path.fragments();
    const auto scheme = VirtualPath::Scheme(scheme_);

    // The deepest stored ancestor (or the path itself) and its spelling.
    int depth = fragments.size();
    VirtualPath base;
    for (; depth > 0; --depth) {
        const auto it = paths_.constFind(identity(VirtualPath(scheme, fragments.mid(0, depth))));
        if (it != paths_.constEnd()) {
            base = it.value();
            break;
        }
    }
    if (depth == fragments.size()) {
        if (stored)
            *stored = base;
        return {};
    }

    // New levels go under the stored spelling of their ancestors; only the leaf carries
    // the data part.
    VirtualPath::Fragments built = depth > 0 ? base.fragments() : VirtualPath::Fragments();
    VirtualPathList added;
    for (int level = depth; level < fragments.size(); ++level) {
        built << fragments[level];
        const bool leaf = level + 1 == fragments.size();
        const VirtualPath p = leaf ? VirtualPath(scheme, built, path.data()) : VirtualPath(scheme, built);
        store(p);
        added << p;
    }
    if (stored)
        *stored = added.last();
    return added;
}

VirtualPathList VirtualPathsPreset::insertAll(const VirtualPathList& paths, VirtualPathList* storedOut)
{
    VirtualPathList added;
    for (const VirtualPath& p : paths) {
        VirtualPath s;
        added << insert(p, &s);
        if (storedOut && !s.isNull() && !s.isEmpty())
            storedOut->append(s);
    }
    return added;
}

VirtualPath VirtualPathsPreset::insertText(const QString& text, bool* created)
{
    if (created)
        *created = false;
    const QString word = text.trimmed();
    const auto it = fragmentIndex_.constFind(word.toLower());
    if (it != fragmentIndex_.constEnd() && !it->isEmpty())
        return it->first();
    const VirtualPath p(VirtualPath::Scheme(scheme_), VirtualPath::Fragments{word});
    if (!accepts(p))
        return VirtualPath();
    store(p);
    if (created)
        *created = true;
    return p;
}

VirtualPathList VirtualPathsPreset::remove(const VirtualPath& path)
{
    if (!accepts(path))
        return {};
    // Every level ends in "|", so the run of keys with this prefix is the path and its
    // descendants, never a sibling whose name merely starts the same way.
    const QString prefix = identity(path);
    QStringList keys;
    VirtualPathList taken;
    for (auto it = paths_.lowerBound(prefix); it != paths_.end() && it.key().startsWith(prefix); ++it) {
        keys << it.key();
        taken.prepend(it.value());
    }
    for (const QString& k : qAsConst(keys))
        unstore(k);
    return taken;
}

VirtualPathPairList VirtualPathsPreset::move(const VirtualPath& from, const VirtualPath& to)
{
    if (!accepts(from) || !accepts(to))
        return {};
    const QString fromKey = identity(from);
    const QString toKey = identity(to);
    // A path cannot go below itself: its subtree would be taken and put back under a part of it.
    if (toKey != fromKey && toKey.startsWith(fromKey))
        return {};
    const int cut = from.fragments().size();
    VirtualPathPairList pairs;
    for (const VirtualPath& old : remove(from)) {
        const VirtualPath moved = old.fragments().size() == cut
            ? to
            : VirtualPath(VirtualPath::Scheme(scheme_), to.fragments() + old.fragments().mid(cut), old.data());
        VirtualPath stored;
        insert(moved, &stored);
        pairs << qMakePair(old, stored.isNull() ? moved : stored);
    }
    return pairs;
}

bool VirtualPathsPreset::operator==(const VirtualPathsPreset& o) const
{
    if (scheme_ != o.scheme_ || paths_.size() != o.paths_.size() || fragmentIndex_.size() != o.fragmentIndex_.size())
        return false;
    for (auto a = paths_.cbegin(), b = o.paths_.cbegin(); a != paths_.cend(); ++a, ++b) {
        if (a.value().toString().compare(b.value().toString(), Qt::CaseInsensitive) != 0)
            return false;
    }
    for (auto it = fragmentIndex_.cbegin(); it != fragmentIndex_.cend(); ++it) {
        const auto other = o.fragmentIndex_.constFind(it.key());
        if (other == o.fragmentIndex_.cend() || it->keys() != other->keys())
            return false;
    }
    return true;
}

QDebug operator<<(QDebug debug, const VirtualPathsPreset& preset)
{
    QDebugStateSaver saver(debug);
    debug.nospace() << "VirtualPathsPreset(" << VirtualPath::schemeString(preset.scheme()) << ", " << preset.presetId()
                    << ", " << preset.size() << " paths)";
    return debug;
}
