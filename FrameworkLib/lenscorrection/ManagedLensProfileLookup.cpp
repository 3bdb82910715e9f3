#include "FrameworkLib/lenscorrection/ManagedLensProfileLookup.h"

#include <limits>

#include "FrameworkLib/lensprofiles/LensProfileManager.h"

namespace {

void appendCopies(const LensProfileManager::LensList& found, QList<LensProfile>& out)
{
    for (const auto& profile : found) {
        if (profile)
            out.append(*profile);
    }
}

} // namespace

void ManagedLensProfileLookup::profilesForSelection(const QString& selection, QList<LensProfile>& out)
{
    LensProfileManager::LensList found;
    manager_->getLensProfilesForSelection(selection, found);
    appendCopies(found, out);
}

void ManagedLensProfileLookup::findProfiles(const QString& maker, const QString& model, const QString& variant,
                                            const QString& lens, QList<LensProfile>& out)
{
    // The manager's search knows no body variant; the lens name carries what matters.
    Q_UNUSED(variant);
    LensProfileManager::LensList found;
    manager_->search(maker, model, QString(), lens, found);
    appendCopies(found, out);
}

void ManagedLensProfileLookup::findCameraProfiles(const QString& maker, const QString& model, QList<LensProfile>& out)
{
    LensProfileManager::LensList found;
    manager_->getFixedLensProfiles(maker, model, found);
    appendCopies(found, out);
}

double ManagedLensProfileLookup::cameraCropFactor(const QString& maker, const QString& model)
{
    double crop = std::numeric_limits<double>::quiet_NaN();
    manager_->getCameraCropFactor(maker, model, crop);
    return crop;
}
