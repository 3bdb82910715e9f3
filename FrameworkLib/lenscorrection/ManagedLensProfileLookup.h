#pragma once

#include "FrameworkLib/lenscorrection/LensCorrection.h"
#include "FrameworkLib/lensprofiles/LensProfile.h"

class LensProfileManager;

// The lens-correction set-up's questions answered by the application's lens-profile manager.
// The manager's handles are shared by every caller; the profiles handed out here are copies,
// so stamping one image's camera crop factor never reaches another image's correction.
class ManagedLensProfileLookup : public LensProfileLookup
{
public:
    explicit ManagedLensProfileLookup(LensProfileManager* manager) : manager_(manager) {}

    void profilesForSelection(const QString& selection, QList<LensProfile>& out) override;
    void findProfiles(const QString& maker, const QString& model, const QString& variant, const QString& lens,
                      QList<LensProfile>& out) override;
    void findCameraProfiles(const QString& maker, const QString& model, QList<LensProfile>& out) override;
    double cameraCropFactor(const QString& maker, const QString& model) override;

private:
    LensProfileManager* manager_;
};
