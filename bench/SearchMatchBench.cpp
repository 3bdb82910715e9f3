// Search values matched in memory over synthetic items read from a CSV file (caption,
// keywords, folder, f-stop): a two-word full text, a folder set, a keyword set and an
// f-stop range, each timed over every item (median of 3). search_match.sh runs the whole
// command (load, parse, match) beside the sqlite3 shell importing the same file.
//   search_match --write=FILE [--items=N]   writes the CSV (header first)
//   search_match --csv=FILE [--query=NAME]   loads it and matches one query or all four

#include "FrameworkLib/mediaitems/SearchValue.h"
#include "FrameworkLib/virtualpaths/VirtualPaths.h"

#include <QFile>
#include <QString>
#include <QTextStream>
#include <QVariant>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Item
{
    QVariant caption;
    QVariant keywords;
    QVariant folder;
    QVariant fStop;
};

const char* arg(int argc, char** argv, const char* name)
{
    const size_t n = std::strlen(name);
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], name, n) == 0 && argv[i][n] == '=')
            return argv[i] + n + 1;
    return nullptr;
}

bool writeCsv(const QString& path, int count)
{
    static const char* const words[] = {"Christmas", "tree",     "wrist",  "watch",    "beach", "sunset",
                                        "forest",    "mountain", "street", "portrait", "river", "bridge"};
    static const char* const keywords[]
        = {"People|family", "People|friends", "Trips|Alps", "Animals|dog", "Animals|cat", "Events|wedding"};
    static const float stops[] = {1.4f, 2.0f, 2.8f, 4.0f, 5.6f, 8.0f, 11.0f};
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QTextStream out(&file);
    out << "caption,keywords,folder,fstop\n";
    for (int i = 0; i < count; ++i) {
        out << words[i % 12] << ' ' << words[(i / 12) % 12] << ' ' << words[(i / 144) % 12] << ',' << keywords[i % 6]
            << ';' << keywords[(i / 6) % 6] << ',' << "/photos/" << 2010 + i % 12 << '/' << "roll " << i % 97 << "/,"
            << stops[i % 7] << '\n';
    }
    return out.status() == QTextStream::Ok;
}

// The CSV as written above: four fields, no quoting needed.
bool readCsv(const QString& path, std::vector<Item>& items)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QTextStream in(&file);
    in.readLine(); // header
    while (!in.atEnd()) {
        const QStringList fields = in.readLine().split(QLatin1Char(','));
        if (fields.size() != 4)
            return false;
        Item item;
        item.caption = fields[0];
        item.keywords = QVariant::fromValue(VirtualPaths(VirtualPaths::keywordsFromText(fields[1])));
        item.folder = fields[2];
        item.fStop = QVariant::fromValue(fields[3].toFloat());
        items.push_back(item);
    }
    return true;
}

struct Query
{
    const char* name;
    SearchValue value;
    QVariant Item::*field;
};

} // namespace

int main(int argc, char** argv)
{
    if (const char* out = arg(argc, argv, "--write")) {
        const char* n = arg(argc, argv, "--items");
        return writeCsv(QString::fromLocal8Bit(out), n ? std::atoi(n) : 100000) ? 0 : 1;
    }
    const char* csv = arg(argc, argv, "--csv");
    if (!csv) {
        std::fprintf(stderr, "usage: search_match --write=FILE [--items=N] | --csv=FILE [--query=NAME]\n");
        return 2;
    }
    std::vector<Item> items;
    const auto loadStart = Clock::now();
    if (!readCsv(QString::fromLocal8Bit(csv), items)) {
        std::fprintf(stderr, "cannot read %s\n", csv);
        return 1;
    }
    std::printf("load and parse: %.1f ms\n",
                std::chrono::duration<double, std::milli>(Clock::now() - loadStart).count());
    const VirtualPath people(VirtualPath::KeywordScheme, VirtualPath::Fragments{QStringLiteral("People")});
    std::vector<Query> queries;
    queries.push_back(
        {"fulltext", SearchValue(std::make_unique<SVDFullText>(QStringLiteral("rist tree"))), &Item::caption});
    queries.push_back({"folders",
                       SearchValue(std::make_unique<SVDPaths>(
                           QStringList{QStringLiteral("/photos/2014/"), QStringLiteral("/photos/2015/")},
                           SetMatchMode::Any, StringMatchMode::StartsWith)),
                       &Item::folder});
    queries.push_back(
        {"keywords",
         SearchValue(std::make_unique<SVDVirtualPaths>(VirtualPaths(VirtualPathSet{people}), SetMatchMode::All)),
         &Item::keywords});
    queries.push_back({"fstop",
                       SearchValue::range(QVariant::fromValue(2.8f), QVariant::fromValue(5.6f), true, true, true, true),
                       &Item::fStop});
    const char* only = arg(argc, argv, "--query");
    int ran = 0;
    for (const Query& q : queries) {
        if (only && std::strcmp(only, q.name) != 0)
            continue;
        ++ran;
        std::vector<double> times;
        int found = 0;
        for (int run = 0; run < (only ? 1 : 3); ++run) {
            const auto start = Clock::now();
            found = 0;
            for (const Item& item : items)
                found += q.value.matches(item.*q.field) ? 1 : 0;
            times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        }
        std::sort(times.begin(), times.end());
        std::printf("%s: %.1f ms (median of %zu), %d of %zu items\n", q.name, times[times.size() / 2], times.size(),
                    found, items.size());
    }
    if (ran == 0) {
        std::fprintf(stderr, "no query named %s\n", only);
        return 2;
    }
    return 0;
}
