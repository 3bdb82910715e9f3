#pragma once

#include <vector>

#include <QRegularExpression>
#include <QString>

// Reads the focal length (or range) and the first aperture value out of a free-text lens
// name ("Canon EF 70-200mm f/4L IS USM", "Carl Zeiss Distagon T* 2,8/21 ZF.2"). It knows
// numbers only, no makers or mounts, and keeps no state between calls.
class LensNameParser
{
public:
    struct Rule
    {
        QRegularExpression expression;
        std::vector<int> groups; // minimum focal, maximum focal, aperture
    };

    // Names from metadata are cut to this many characters before matching.
    static constexpr int kMaxNameLength = 256;

    LensNameParser();

    // True when a rule read the name; the outputs are written only then.
    bool parse(const QString& name, double& minf, double& maxf, double& mina) const;
    // The rule (1 to 4) that read the name, 0 when none did.
    int ruleFor(const QString& name) const;

    static const LensNameParser& instance();

    // The name as the rules see it: lower case, each run of ASCII white space as one
    // character (a line feed when the run holds one), at most kMaxNameLength characters.
    static QString normalized(const QString& name);

private:
    int match(const QString& name, QRegularExpressionMatch& found) const;

    std::vector<Rule> rules_;
};
