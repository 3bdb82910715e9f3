#pragma once

#include <QString>
#include <QVariant>

class MediaParams;
class MediaParamsHistory;

// The text of a history step: a ready text, or for a changed parameter key
// "name;amount;value" built from the history before the commit.
QString historyDescription(const QVariant& description, const MediaParamsHistory& history);

QString parameterDisplayName(int key, const MediaParams& params);
QString parameterChangeAmount(int key, const MediaParams& before, const MediaParams& after);
QString parameterValueText(int key, const MediaParams& params);
