#pragma once

class MediaParams;
class QByteArray;

// Reads edit-parameter documents in the compact form this program stores: no spaces,
// the header, base layer and layers in their written order, members in ascending
// order. It builds the parameters straight from the text instead of through a JSON
// tree, and reads them exactly as the general reader would. Anything outside that form
// (other spacing or order, repeated members, escaped surrogates, odd numbers, damage)
// it leaves to the general reader, which accepts or refuses it as it always has.
class CompactParamsReader
{
public:
    // True when the text was in the compact form and params now hold it; false leaves
    // params untouched and the text to the general reader.
    static bool read(const QByteArray& bytes, MediaParams& params);
};
