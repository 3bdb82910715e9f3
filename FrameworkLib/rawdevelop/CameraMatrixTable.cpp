#include <cstring>
#include <mutex>

#include <strings.h>

#include "FrameworkLib/raw/LibRawAdapter.h"
#include "FrameworkLib/raw/RawFileAccess.h"
#include "FrameworkLib/rawdevelop/RawDevelopUtils.h"
#include "FrameworkLib/rawdevelop/RawReaderContext.h"

namespace {

struct TableKey
{
    const char* key;
    bool flag;
};

// The cameras of the table, in table order; the flag marks four older Canon models.
const TableKey kKeys[] = {
    {"Canon EOS M", false},
    {"Canon EOS M2", false},
    {"Canon EOS 100D", false},
    {"Canon EOS 650D", false},
    {"Canon EOS 700D", false},
    {"Canon EOS 5D", false},
    {"Canon EOS 6D", false},
    {"Canon EOS 7D", false},
    {"Canon EOS 10D", false},
    {"Canon EOS 20D", false},
    {"Canon EOS 30D", false},
    {"Canon EOS 40D", false},
    {"Canon EOS 50D", false},
    {"Canon EOS 60D", false},
    {"Canon EOS 60Da", false},
    {"Canon EOS 70D", false},
    {"Canon EOS D30", false},
    {"Canon EOS D60", false},
    {"Canon EOS 300D", false},
    {"Canon EOS 350D", false},
    {"Canon EOS 400D", false},
    {"Canon EOS 450D", true},
    {"Canon EOS 500D", false},
    {"Canon EOS 550D", false},
    {"Canon EOS 600D", false},
    {"Canon EOS 1200D", false},
    {"Canon EOS 1100D", false},
    {"Canon EOS 1000D", true},
    {"Canon EOS-1D Mark II", false},
    {"Canon EOS-1D Mark II N", false},
    {"Canon EOS-1D Mark III", false},
    {"Canon EOS-1D Mark IV", false},
    {"Canon EOS-1D C", false},
    {"Canon EOS-1D X", false},
    {"Canon EOS 5D Mark II", false},
    {"Canon EOS 5D Mark III", false},
    {"Canon EOS 7D Mark II", false},
    {"Canon EOS-1Ds Mark II", false},
    {"Canon EOS-1Ds Mark III", false},
    {"Canon PowerShot G2", false},
    {"Canon PowerShot G3", false},
    {"Canon PowerShot G5", false},
    {"Canon PowerShot G6", false},
    {"Canon PowerShot G7 X", false},
    {"Canon PowerShot G9", false},
    {"Canon PowerShot G10", false},
    {"Canon PowerShot G11", false},
    {"Canon PowerShot G12", false},
    {"Canon PowerShot G15", false},
    {"Canon PowerShot G16", false},
    {"Canon PowerShot G1 X", false},
    {"Canon PowerShot G1 X Mark II", false},
    {"Canon PowerShot S30", false},
    {"Canon PowerShot S40", false},
    {"Canon PowerShot S45", false},
    {"Canon PowerShot S50", false},
    {"Canon PowerShot S60", false},
    {"Canon PowerShot S70", false},
    {"Canon PowerShot S90", false},
    {"Canon PowerShot S95", false},
    {"Canon PowerShot S100", false},
    {"Canon PowerShot S110", false},
    {"Canon PowerShot S120", false},
    {"Canon PowerShot SX50 HS", false},
    {"Canon PowerShot SX60 HS", false},
    {"Canon PowerShot SX1 IS", false},
    {"Canon PowerShot Pro1", false},
    {"Canon PowerShot 600", true},
    {"Canon PowerShot Pro70", true},
    {"Nikon 1 J1", false},
    {"Nikon 1 J2", false},
    {"Nikon 1 J3", false},
    {"Nikon 1 J4", false},
    {"Nikon 1 S1", false},
    {"Nikon 1 V1", false},
    {"Nikon 1 V2", false},
    {"Nikon 1 V3", false},
    {"Nikon COOLPIX A", false},
    {"Nikon COOLPIX P330", false},
    {"Nikon COOLPIX P340", false},
    {"Nikon COOLPIX P7000", false},
    {"Nikon COOLPIX P7100", false},
    {"Nikon COOLPIX P7700", false},
    {"Nikon COOLPIX P7800", false},
    {"Nikon COOLPIX P6000", false},
    {"Nikon D90", false},
    {"Nikon D80", false},
    {"Nikon D70", false},
    {"Nikon D70s", false},
    {"Nikon D60", false},
    {"Nikon D50", false},
    {"Nikon D40", false},
    {"Nikon D40X", false},
    {"Nikon D800", false},
    {"Nikon D800E", false},
    {"Nikon D810", false},
    {"Nikon D750", false},
    {"Nikon D700", false},
    {"Nikon D600", false},
    {"Nikon D610", false},
    {"Nikon D7000", false},
    {"Nikon D7100", false},
    {"Nikon D5000", false},
    {"Nikon D5100", false},
    {"Nikon D5200", false},
    {"Nikon D5300", false},
    {"Nikon D3000", false},
    {"Nikon D3100", false},
    {"Nikon D3200", false},
    {"Nikon D3300", false},
    {"Nikon D100", false},
    {"Nikon D200", false},
    {"Nikon D300", false},
    {"Nikon D300S", false},
    {"Nikon D4", false},
    {"Nikon D4S", false},
    {"Nikon D3", false},
    {"Nikon D3S", false},
    {"Nikon D3X", false},
    {"Nikon D2H", false},
    {"Nikon D2Hs", false},
    {"Nikon D2X", false},
    {"Nikon D2Xs", false},
    {"Nikon D1", false},
    {"Nikon D1H", false},
    {"Nikon D1X", false},
    {"Nikon Df", false},
    {"Olympus C5050", false},
    {"Olympus C7070", false},
    {"Olympus C80", false},
    {"Olympus SP350", false},
    {"Olympus SP500UZ", false},
    {"Olympus XZ-2", false},
    {"Olympus XZ-10", false},
    {"Olympus XZ-1", false},
    {"Olympus E-1", false},
    {"Olympus E-3", false},
    {"Olympus E-5", false},
    {"Olympus E-M5", false},
    {"Olympus E-420", false},
    {"Olympus E-510", false},
    {"Olympus E-500", false},
    {"Olympus E-410", false},
    {"Olympus E-400", false},
    {"Olympus E-330", false},
    {"Olympus E-300", false},
    {"Olympus E-620", false},
    {"Olympus E-520", false},
    {"Olympus E-450", false},
    {"Olympus E-10", false},
    {"Olympus E-20", false},
    {"Olympus E-30", false},
    {"Olympus E-PM1", false},
    {"Olympus E-PM2", false},
    {"Olympus E-P1", false},
    {"Olympus E-P2", false},
    {"Olympus E-P3", false},
    {"Olympus E-P5", false},
    {"Olympus E-PL1", false},
    {"Olympus E-PL2", false},
    {"Olympus E-PL3", false},
    {"Olympus E-PL5", false},
    {"Olympus E-PL7", false},
    {"Olympus E-M1", false},
    {"Olympus E-M10", false},
    {"Olympus STYLUS1s", false},
    {"Olympus STYLUS1", false},
    {"Panasonic DMC-CM1", false},
    {"Panasonic DMC-FX150", false},
    {"Panasonic DMC-FZ100", false},
    {"Panasonic DMC-FZ1000", false},
    {"Panasonic DMC-FZ150", false},
    {"Panasonic DMC-FZ200", false},
    {"Panasonic DMC-FZ28", false},
    {"Panasonic DMC-FZ35", false},
    {"Panasonic DMC-FZ38", false},
    {"Panasonic DMC-FZ40", false},
    {"Panasonic DMC-GF1", false},
    {"Panasonic DMC-GF2", false},
    {"Panasonic DMC-GF3", false},
    {"Panasonic DMC-GF5", false},
    {"Panasonic DMC-GF6", false},
    {"Panasonic DMC-GH1", false},
    {"Panasonic DMC-GH2", false},
    {"Panasonic DMC-GH3", false},
    {"Panasonic DMC-GH4", false},
    {"Panasonic DMC-GM1", false},
    {"Panasonic DMC-GM5", false},
    {"Panasonic DMC-G10", false},
    {"Panasonic DMC-G1", false},
    {"Panasonic DMC-G2", false},
    {"Panasonic DMC-G3", false},
    {"Panasonic DMC-G5", false},
    {"Panasonic DMC-G6", false},
    {"Panasonic DMC-LX100", false},
    {"Panasonic DMC-LX3", false},
    {"Panasonic DMC-LX5", false},
    {"Panasonic DMC-LX7", false},
    {"Panasonic DMC-LF1", false},
    {"Panasonic DMC-GX1", false},
    {"Panasonic DMC-GX7", false},
    {"Panasonic DMC-TZ60", false},
    {"Samsung WB2000", false},
    {"Samsung WB5000", false},
    {"Samsung WB550", false},
    {"Samsung EX2F", false},
    {"Samsung S85", false},
    {"Samsung EX1", false},
    {"Samsung NX20", false},
    {"Samsung NX30", false},
    {"Samsung NX11", false},
    {"Samsung NX10", false},
    {"Samsung NX100", false},
    {"Samsung NX200", false},
    {"Samsung NX210", false},
    {"Samsung NX300", false},
    {"Samsung NX1000", false},
    {"Samsung NX1100", false},
    {"Samsung NX2000", false},
    {"Samsung NX1", false},
    {"Samsung GX-1S", false},
    {"Samsung EK-GN120", false},
    {"Samsung GX10", false},
    {"Samsung GX20", false},
    {"Samsung Pro 815", false},
    {"Sony DSLR-A700", false},
    {"Sony DSLR-A850", false},
    {"Sony DSLR-A900", false},
    {"Sony DSLR-A100", false},
    {"Sony DSLR-A200", false},
    {"Sony DSLR-A230", false},
    {"Sony DSLR-A300", false},
    {"Sony DSLR-A330", false},
    {"Sony DSLR-A390", false},
    {"Sony DSLR-A450", false},
    {"Sony DSLR-A500", false},
    {"Sony DSLR-A550", false},
    {"Sony DSLR-A580", false},
    {"Sony SLT-A33", false},
    {"Sony SLT-A35", false},
    {"Sony SLT-A37", false},
    {"Sony SLT-A55", false},
    {"Sony SLT-A57", false},
    {"Sony SLT-A58", false},
    {"Sony SLT-A65", false},
    {"Sony SLT-A77", false},
    {"Sony SLT-A77 II", false},
    {"Sony SLT-A99", false},
    {"Sony NEX-3", false},
    {"Sony NEX-5", false},
    {"Sony NEX-6", false},
    {"Sony NEX-7", false},
    {"Sony NEX-C3", false},
    {"Sony NEX-F3", false},
    {"Sony NEX-3N", false},
    {"Sony NEX-5N", false},
    {"Sony NEX-5R", false},
    {"Sony NEX-5T", false},
    {"Sony DSC-RX1", false},
    {"Sony DSC-RX1R", false},
    {"Sony DSC-RX10", false},
    {"Sony DSC-RX100", false},
    {"Sony DSC-RX100M2", false},
    {"Sony DSC-RX100M3", false},
    {"Sony DSC-V3", false},
    {"Sony ILCE-A7", false},
    {"Sony ILCE-A7R", false},
    {"Sony ILCE-A7S", false},
    {"Sony ILCE-QX1", false},
    {"Sony ILCE-3000", false},
    {"Sony ILCE-5000", false},
    {"Sony ILCE-5100", false},
    {"Sony ILCE-6000", false},
    {"Casio EX-F1", false},
    {"Casio EX-FH100", false},
    {"Pentax *ist D", false},
    {"Pentax *ist DS", false},
    {"Pentax *ist DL", false},
    {"Pentax K100D", false},
    {"Pentax K100D Super", false},
    {"Pentax K200D", false},
    {"Pentax K-500", false},
    {"Pentax K10D", false},
    {"Pentax K20D", false},
    {"Pentax K-3", false},
    {"Pentax K-30", false},
    {"Pentax K-50", false},
    {"Pentax K-01", false},
    {"Pentax 645D", false},
    {"Pentax K-7", false},
    {"Pentax K-r", false},
    {"Pentax K-S1", false},
    {"Pentax K-x", false},
    {"Pentax K-5", false},
    {"Pentax K-5 II", false},
    {"Pentax K-5 II s", false},
    {"Pentax K-m", false},
    {"Pentax GR", false},
    {"Pentax MX-1", false},
    {"Pentax Q10", false},
    {"Pentax Q7", false},
    {"Pentax Q", false},
    {"Fujifilm E550", false},
    {"Fujifilm E900", false},
    {"Fujifilm F550EXR", false},
    {"Fujifilm F600EXR", false},
    {"Fujifilm F770EXR", false},
    {"Fujifilm F800EXR", false},
    {"Fujifilm F700", false},
    {"Fujifilm HS10", false},
    {"Fujifilm HS20EXR", false},
    {"Fujifilm HS30EXR", false},
    {"Fujifilm HS50EXR", false},
    {"Fujifilm IS Pro", false},
    {"Fujifilm IS-1", false},
    {"Fujifilm S2Pro", false},
    {"Fujifilm S3Pro", false},
    {"Fujifilm S5Pro", false},
    {"Fujifilm S20Pro", false},
    {"Fujifilm S100FS", false},
    {"Fujifilm S1", false},
    {"Fujifilm S200EXR", false},
    {"Fujifilm S5000", false},
    {"Fujifilm S5100", false},
    {"Fujifilm S5200", false},
    {"Fujifilm S5600", false},
    {"Fujifilm S6000fd", false},
    {"Fujifilm S6500fd", false},
    {"Fujifilm S7000", false},
    {"Fujifilm S9000", false},
    {"Fujifilm S9500", false},
    {"Fujifilm S9100", false},
    {"Fujifilm S9600", false},
    {"Fujifilm SL1000", false},
    {"Fujifilm X10", false},
    {"Fujifilm X20", false},
    {"Fujifilm X30", false},
    {"Fujifilm X100", false},
    {"Fujifilm X100S", false},
    {"Fujifilm X100T", false},
    {"Fujifilm X-E1", false},
    {"Fujifilm X-M1", false},
    {"Fujifilm X-S1", false},
    {"Fujifilm XF1", false},
    {"Fujifilm X-Pro1", false},
    {"Fujifilm X-A1", false},
    {"Fujifilm X-E2", false},
    {"Fujifilm XQ1", false},
    {"Fujifilm X-T1", false},
    {"Leica D-LUX (Typ 109)", false},
    {"Leica D-LUX 5", false},
    {"Leica M (Typ 240)", false},
    {"Leica T", false},
    {"Leica X VARIO", false},
    {"Leica X1", false},
    {"Leica X2", false},
    {"Ricoh GR", false},
    {"Ricoh GR DIGITAL 3", false},
    {"Ricoh GR DIGITAL 4", false},
    {"Ricoh GXR", false},
    {"Ricoh GXR A12", false},
    {"Ricoh GXR A16", false},
    {"Ricoh GXR P10", false},
};

// The decoder's maker index of a make name; 0 when it knows no such maker.
unsigned makerIndex(const char* make)
{
    for (unsigned i = 1; i < LIBRAW_CAMERAMAKER_TheLastOne; ++i) {
        const char* name = LibRaw::cameramakeridx2maker(i);
        if (name && strcasecmp(name, make) == 0)
            return i;
    }
    return 0;
}

std::vector<CameraMatrixRow> buildTable()
{
    std::vector<CameraMatrixRow> rows;
    rows.reserve(sizeof kKeys / sizeof kKeys[0]);
    const std::shared_ptr<RawDecoder> decoder = createLibRaw();
    for (const TableKey& k : kKeys) {
        CameraMatrixRow row{k.key, {}, {}, {}, k.flag};
        const char* space = std::strchr(k.key, ' ');
        if (decoder && space) {
            const std::string make(k.key, size_t(space - k.key));
            const unsigned maker = makerIndex(make.c_str());
            if (maker) {
                // The lookup writes the matrix only for a camera it knows; zeros tell the rest.
                std::memset(decoder->imgdata.color.cam_xyz, 0, sizeof(decoder->imgdata.color.cam_xyz));
                decoder->imgdata.idata.colors = 3;
                decoder->adobe_coeff(maker, space + 1, 1);
                for (size_t r = 0; r < 3; ++r)
                    for (size_t c = 0; c < 3; ++c)
                        row.colorMatrix[r * 3 + c] = decoder->imgdata.color.cam_xyz[r][c];
            }
        }
        rows.push_back(row);
    }
    return rows;
}

} // namespace

const std::vector<CameraMatrixRow>& cameraMatrixTable()
{
    static std::once_flag once;
    static std::vector<CameraMatrixRow> table;
    std::call_once(once, [] { table = buildTable(); });
    return table;
}

bool LookUpCameraMatrices(RawReaderContext& record, const QString& make, const QString& model, float colorMatrix[12],
                          float forwardMatrix1[12], float forwardMatrix2[12], bool& flag)
{
    const std::vector<CameraMatrixRow>& table = cameraMatrixTable();
    record.cameraTableSize = int(table.size());
    const QByteArray name = QStringLiteral("%1 %2").arg(make, model).toUtf8();
    // The longest key that starts the name wins, so that a later model is never given the
    // matrices of an earlier one whose name is its start.
    const CameraMatrixRow* best = nullptr;
    size_t bestLength = 0;
    for (const CameraMatrixRow& row : table) {
        const size_t n = std::strlen(row.key);
        if (n <= size_t(name.size()) && std::strncmp(name.constData(), row.key, n) == 0 && (!best || n > bestLength)) {
            best = &row;
            bestLength = n;
        }
    }
    if (!best)
        return false;
    std::memcpy(colorMatrix, best->colorMatrix.data(), sizeof(float) * 12);
    std::memcpy(forwardMatrix1, best->forwardMatrix1.data(), sizeof(float) * 12);
    std::memcpy(forwardMatrix2, best->forwardMatrix2.data(), sizeof(float) * 12);
    flag = best->flag;
    return true;
}
