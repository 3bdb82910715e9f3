// The names, editions, links and legal text by which the program refers to itself.
#include "GenFilter/BaseGraphicsApplication.h"

#include <QCoreApplication>

#include <mutex>

#ifndef STROVAN_VERSION_TEXT
#define STROVAN_VERSION_TEXT "5.0.1.31"
#endif

namespace {

struct Editions
{
    QStringList names;
    QStringList normalized;
    int index = 0;
};

const Editions& editions()
{
    static const Editions list = [] {
        Editions e;
        for (int n = 1; n <= 9; ++n)
            e.names.append(QStringLiteral("Strovan %1").arg(n));
        e.index = int(e.names.indexOf(BaseGraphicsApplication::productName())) + 1;
        for (const QString& name : e.names)
            e.normalized.append(BaseGraphicsApplication::normalizeProductName(name));
        return e;
    }();
    return list;
}

} // namespace

QString BaseGraphicsApplication::productName()
{
    return QStringLiteral("Strovan 5");
}

QString BaseGraphicsApplication::productWord()
{
    return QStringLiteral("Strovan");
}

QString BaseGraphicsApplication::companyName()
{
    return QStringLiteral("Kessrow");
}

QString BaseGraphicsApplication::organizationName()
{
    return QStringLiteral("Strovan Software");
}

QString BaseGraphicsApplication::organizationDomain()
{
    return QStringLiteral("kessrow.example");
}

QString BaseGraphicsApplication::translationFileBase()
{
    return productName();
}

QString BaseGraphicsApplication::versionText()
{
    return QStringLiteral(STROVAN_VERSION_TEXT);
}

QString BaseGraphicsApplication::normalizeProductName(const QString& name)
{
    QString out;
    for (const QChar c : name) {
        const ushort u = c.unicode();
        if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9'))
            out.append(c.toLower());
    }
    return out;
}

QString BaseGraphicsApplication::editionName(int index)
{
    const Editions& e = editions();
    if (index >= 1 && index <= e.names.size())
        return e.names.at(index - 1);
    return productName();
}

QString BaseGraphicsApplication::normalizedEditionName(int index)
{
    const Editions& e = editions();
    if (index >= 1 && index <= e.normalized.size())
        return e.normalized.at(index - 1);
    return normalizeProductName(productName());
}

int BaseGraphicsApplication::editionIndex()
{
    return editions().index;
}

QString BaseGraphicsApplication::previousEditionName()
{
    const int index = editionIndex();
    return index > 1 ? editionName(index - 1) : productName();
}

QStringList BaseGraphicsApplication::previousEditionNames()
{
    QStringList names;
    for (int n = editionIndex() - 1; n >= 1; --n)
        names.append(editionName(n));
    return names;
}

QString BaseGraphicsApplication::aboutLegalText()
{
    QString rights = QStringLiteral("Copyright (c) 2021 Kessrow Software Ltd.");
    rights.replace(QStringLiteral("(c)"), QString(QChar(0x00A9)));
    // The rights line ends with the legal name's own full stop.
    return QCoreApplication::translate("QObject",
                                       "%1 %2 and the %2 logo are trademarks of %2. %3 is a product of %2. "
                                       "All rights reserved.")
        .arg(rights, organizationName(), productWord());
}

QString BaseGraphicsApplication::defaultSettingName()
{
    return QCoreApplication::translate("BaseGraphicsApplication", "New Preset");
}

QString BaseGraphicsApplication::defaultSettingCategory()
{
    return QCoreApplication::translate("BaseGraphicsApplication", "Custom");
}

QString BaseGraphicsApplication::supportLink()
{
    return QCoreApplication::translate("BaseGraphicsApplication", "https://support.kessrow.example/");
}

QString BaseGraphicsApplication::tutorialLink()
{
    return QCoreApplication::translate("BaseGraphicsApplication",
                                       "https://www.kessrow.example/safelinks/strovan-5/tutorial/");
}

QString BaseGraphicsApplication::keyboardShortcutsLink()
{
    return QCoreApplication::translate("BaseGraphicsApplication",
                                       "https://www.kessrow.example/safelinks/strovan-5/keyboard_shortcuts/");
}

QString BaseGraphicsApplication::captureTimeFormatLink()
{
    // The second edition's path word: the page has not moved since.
    return QCoreApplication::translate("BaseGraphicsApplication",
                                       "https://www.kessrow.example/safelinks/Strovan2/capture_time_format");
}

QString BaseGraphicsApplication::creatorSoftware()
{
    return QStringLiteral("%1 %2").arg(organizationName(), productName());
}

// The compiled-in bundle (GenFilter/resources/strovan.qrc). Q_INIT_RESOURCE declares
// the bundle's functions where it is used, which must be outside any namespace.
static void addProductBundle()
{
    Q_INIT_RESOURCE(strovan);
}

static void removeProductBundle()
{
    Q_CLEANUP_RESOURCE(strovan);
}

namespace {

std::mutex g_resourceMutex;
int g_resourceUsers = 0; // guarded by g_resourceMutex

// Holds the bundle from the program's load to its exit, so that the application and
// the filter releasing theirs never takes it away from the others.
struct BundleForTheProcess
{
    BundleForTheProcess() { BaseGraphicsApplication::registerProductResources(); }
    ~BundleForTheProcess() { BaseGraphicsApplication::unregisterProductResources(); }
} g_bundleForTheProcess;

} // namespace

void BaseGraphicsApplication::registerProductResources()
{
    // Qt does not count registrations of one bundle: the first user adds it, the last
    // one removes it.
    std::lock_guard<std::mutex> lock(g_resourceMutex);
    if (g_resourceUsers++ == 0)
        addProductBundle();
}

void BaseGraphicsApplication::unregisterProductResources()
{
    std::lock_guard<std::mutex> lock(g_resourceMutex);
    if (g_resourceUsers > 0 && --g_resourceUsers == 0)
        removeProductBundle();
}

int BaseGraphicsApplication::productResourceUsers()
{
    std::lock_guard<std::mutex> lock(g_resourceMutex);
    return g_resourceUsers;
}
