// Loading stored edit parameters: documents read from SQLite and deserialised (and, apart,
// also hashed), beside SQLite's json_extract of one value of each document, both in this
// process through SQLite's C API over the same database.
//
//   MediaParamsDocumentBench --make-db=<file>   writes the 10,000 documents and exits
//   MediaParamsDocumentBench --db=<file> [google benchmark flags]
// MediaParamsDocumentBench.sh runs both and prints the ratio.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>

#include <QCoreApplication>
#include <QFile>
#include <QVariant>

#include <sqlite3.h>

#include "FrameworkLib/mediaitems/MediaParams.h"
#include "FrameworkLib/mediaitems/MediaParamsLayer.h"
#include "FrameworkLib/mediaitems/SpotFixInfo.h"
#include "FrameworkLib/mediaitems/StrokeList.h"
#include "FrameworkLib/settings/ParameterKey.h"
#include "FrameworkLib/settings/ParameterRegistry.h"

namespace {

constexpr int kDocuments = 10000;
QString dbPath;

struct Key
{
    int key;
    int type;
};
QList<Key> layerKeys;

// About as many parameters as the product declares, with its mix of types.
void declareParameters()
{
    const int fmaf = paramKey("FMAF");
    auto def = [&](int key, int type, const QVariant& v, const QString& name, bool setting = true) {
        ParameterRegistry::define(key, type, v, name, fmaf, paramKey("Misc"), setting, false);
    };
    for (const int key : MediaParams::baseOnlyKeysAscending())
        def(key, QMetaType::Double, 0.0, parameterKeyText(key));
    def(paramKey("CrRt"), QMetaType::QString, QString(), QStringLiteral("Crop And Rotation"), false);
    def(paramKey("SptF"), QMetaType::User, QVariant::fromValue(SpotFixInfoList()), QStringLiteral("Spot Heal"));
    def(paramKey("BRst"), QMetaType::User, QVariant::fromValue(StrokeList()), QStringLiteral("Brush Strokes"));
    def(paramKey("FiMO"), QMetaType::Int, paramKey("e4cf"), QStringLiteral("Filter Mode"));
    for (const char* k : {"SEna", "SEca", "SEde"})
        ParameterRegistry::define(parameterKeyFromText(QLatin1String(k)), QMetaType::QString, QString(), k, 0,
                                  paramKey("Misc"), false, false);
    for (const char* k : {"SEls", "SElc", "SEld"})
        ParameterRegistry::define(parameterKeyFromText(QLatin1String(k)), QMetaType::QVariantMap, QVariantMap(), k, 0,
                                  paramKey("Misc"), false, false);
    const int types[] = {QMetaType::Double, QMetaType::Double, QMetaType::Int, QMetaType::Bool, QMetaType::QString};
    for (int i = 0; i < 200; ++i) {
        const int key = int(0x50000000u | (quint32('a' + i / 26) << 16) | (quint32('a' + i % 26) << 8) | 'x');
        const int type = types[i % 5];
        QVariant v = type == QMetaType::Double ? QVariant(0.0)
            : type == QMetaType::Int           ? QVariant(0)
            : type == QMetaType::Bool          ? QVariant(false)
                                               : QVariant(QString());
        def(key, type, v, QStringLiteral("Parameter %1").arg(i));
        layerKeys.append({key, type});
    }
}

MediaParams makeDocument(std::mt19937& rng)
{
    std::uniform_int_distribution<int> layers(1, 3), edits(15, 40), pick(0, layerKeys.size() - 1);
    std::uniform_real_distribution<double> amount(-100.0, 100.0);
    MediaParams p;
    p.setValue(paramKey("CrRt"), QStringLiteral("{0.5,0.02,0.03,0.97,0.96}"));
    p.setValue(paramKey("LCel"), 1.0);
    p.setValue(paramKey("FiMO"), paramKey("e4cf"));
    const int n = layers(rng);
    for (int l = 0; l < n; ++l) {
        if (l > 0)
            p.addLayer();
        for (int e = edits(rng); e > 0; --e) {
            const Key& k = layerKeys.at(pick(rng));
            switch (k.type) {
            case QMetaType::Double: p.setValue(k.key, std::round(amount(rng) * 100) / 100); break;
            case QMetaType::Int: p.setValue(k.key, int(amount(rng))); break;
            case QMetaType::Bool: p.setValue(k.key, true); break;
            default: p.setValue(k.key, QStringLiteral("Preset %1").arg(int(amount(rng)))); break;
            }
        }
    }
    p.setPresetInfo(QStringLiteral("Portra 400"), QStringLiteral("Color Films"), QStringLiteral("Warm"));
    return p;
}

bool makeDatabase(const QString& path)
{
    QFile::remove(path);
    sqlite3* db = nullptr;
    if (sqlite3_open(path.toUtf8().constData(), &db) != SQLITE_OK)
        return false;
    sqlite3_exec(db, "CREATE TABLE docs(id INTEGER PRIMARY KEY, params TEXT NOT NULL); BEGIN", nullptr, nullptr,
                 nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO docs(params) VALUES(?)", -1, &insert, nullptr);
    std::mt19937 rng(42);
    for (int i = 0; i < kDocuments; ++i) {
        const QByteArray text = MediaParams::Serialize(makeDocument(rng), false, QString(), false).toUtf8();
        sqlite3_bind_text(insert, 1, text.constData(), text.size(), SQLITE_TRANSIENT);
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    const bool ok = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

sqlite3* openDatabase(benchmark::State& state)
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(dbPath.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        state.SkipWithError("cannot open the database");
        return nullptr;
    }
    return db;
}

// Every document read and deserialised; with hash also hashed, which is not part of
// loading but of what the catalogue does next.
void loadDocuments(benchmark::State& state, bool hash)
{
    sqlite3* db = openDatabase(state);
    if (!db)
        return;
    for (auto _ : state) {
        sqlite3_stmt* select = nullptr;
        sqlite3_prepare_v2(db, "SELECT params FROM docs", -1, &select, nullptr);
        quint32 combined = 0;
        int count = 0, failed = 0;
        while (sqlite3_step(select) == SQLITE_ROW) {
            const QByteArray text(reinterpret_cast<const char*>(sqlite3_column_text(select, 0)),
                                  sqlite3_column_bytes(select, 0));
            MediaParams params;
            if (!MediaParams::parse(text, params, ParamsJson, false))
                ++failed;
            combined ^= hash ? params.hash() : quint32(params.layerCount());
            ++count;
        }
        sqlite3_finalize(select);
        benchmark::DoNotOptimize(combined);
        if (count != kDocuments || failed) {
            state.SkipWithError("documents missing or unreadable");
            break;
        }
    }
    sqlite3_close(db);
    state.SetItemsProcessed(state.iterations() * kDocuments);
}

void BM_LoadDeserialize(benchmark::State& state)
{
    loadDocuments(state, false);
}
BENCHMARK(BM_LoadDeserialize)->Unit(benchmark::kMillisecond)->MinTime(1.0)->Repetitions(3);

void BM_LoadDeserializeHash(benchmark::State& state)
{
    loadDocuments(state, true);
}
BENCHMARK(BM_LoadDeserializeHash)->Unit(benchmark::kMillisecond)->MinTime(1.0)->Repetitions(3);

// One value of each document through SQLite's JSON functions, in the same process.
void BM_SqliteJsonExtract(benchmark::State& state)
{
    sqlite3* db = openDatabase(state);
    if (!db)
        return;
    for (auto _ : state) {
        sqlite3_stmt* select = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT json_extract(params, '$[1].baseLayer.CUla') FROM docs", -1, &select, nullptr)
            != SQLITE_OK) {
            state.SkipWithError(sqlite3_errmsg(db));
            break;
        }
        int count = 0, rc;
        qint64 sum = 0;
        while ((rc = sqlite3_step(select)) == SQLITE_ROW) {
            sum += sqlite3_column_int64(select, 0);
            ++count;
        }
        sqlite3_finalize(select);
        benchmark::DoNotOptimize(sum);
        if (rc != SQLITE_DONE || count != kDocuments) {
            state.SkipWithError("json_extract failed or lost rows");
            break;
        }
    }
    sqlite3_close(db);
    state.SetItemsProcessed(state.iterations() * kDocuments);
}
BENCHMARK(BM_SqliteJsonExtract)->Unit(benchmark::kMillisecond)->MinTime(1.0)->Repetitions(3);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    declareParameters();
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], "--make-db=", 10) == 0)
            return makeDatabase(QString::fromLocal8Bit(argv[i] + 10)) ? 0 : 1;
        if (std::strncmp(argv[i], "--db=", 5) == 0)
            dbPath = QString::fromLocal8Bit(argv[i] + 5);
        else
            rest.push_back(argv[i]);
    }
    int restCount = int(rest.size());
    benchmark::Initialize(&restCount, rest.data());
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
