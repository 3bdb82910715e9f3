#pragma once

// Lenses of Debian's lensfun data (liblensfun-data-v1, CC BY-SA 3.0), read as installed
// through the profile reader; STROVAN_LENSFUN_DIR points elsewhere.
#include <functional>
#include <memory>
#include <vector>

#include <QDir>
#include <QFile>

#include "FrameworkLib/lensprofiles/LensProfileXml.h"
#include "FrameworkLib/util/XmlParseErrors.h"

inline const std::vector<std::shared_ptr<const XML::Lens>>& installedLenses()
{
    static const std::vector<std::shared_ptr<const XML::Lens>> lenses = [] {
        std::vector<std::shared_ptr<const XML::Lens>> all;
        const QString env = qEnvironmentVariable("STROVAN_LENSFUN_DIR");
        const QDir dir(env.isEmpty() ? QStringLiteral("/usr/share/lensfun/version_1") : env);
        for (const QString& name : dir.entryList({QStringLiteral("*.xml")}, QDir::Files, QDir::Name)) {
            QFile f(dir.filePath(name));
            if (!f.open(QIODevice::ReadOnly))
                continue;
            XML::LensDatabase db;
            XmlParseErrors errors;
            XML::readLensDatabaseDocument(f.readAll(), db, errors);
            for (auto& lens : db.lensProfiles)
                all.push_back(std::shared_ptr<const XML::Lens>(std::move(lens)));
        }
        return all;
    }();
    return lenses;
}

inline std::vector<std::shared_ptr<const XML::Lens>>
installedLensesWhere(const std::function<bool(const XML::Lens&)>& wanted, size_t most)
{
    std::vector<std::shared_ptr<const XML::Lens>> found;
    for (const auto& lens : installedLenses())
        if (found.size() < most && lens->cropFactor > 0 && wanted(*lens))
            found.push_back(lens);
    return found;
}

#define SKIP_WITHOUT_LENSES(list)                                                                                      \
    if ((list).empty())                                                                                                \
    GTEST_SKIP() << "no fitting lens in the installed lensfun data (install liblensfun-data-v1)"
