#pragma once

#include <QString>
#include <QVector>

// One overlay layer's settings in their text form: the image's file name and 18 numeric
// fields joined by "*^*". Only the text form lives here; compositing belongs to the overlay
// stage.
class SingleLayer
{
public:
    static constexpr int kFieldCount = 18;
    // Field 16 (the seventeenth item counting the file name) picks the direction of a
    // quarter turn; texts too short to hold it read it as 1.
    static constexpr int kQuarterTurnField = 15;

    SingleLayer();

    // Reads what the text holds; missing trailing fields keep their defaults, and a field
    // that is not a number reads as 0.
    void fromString(const QString& text);
    QString toString() const;

    QString fileName;
    QVector<double> fields;
};
