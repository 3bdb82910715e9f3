#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>

#include "FrameworkLib/collections/CollectionsFile.h"
#include "FrameworkLib/mediaitems/MediaItemPropertyID.h"
#include "FrameworkLib/mediaitems/MediaItemsQuery.h"

namespace {

QString smartText(const QString& name)
{
    MediaItemsQuery::Terms terms;
    terms << MediaItemsQuery::Term(
        qint64(MediaItemPropertyID::MPR_VirtualPaths),
        SearchValue(std::make_unique<SVDVirtualPaths>(
            VirtualPaths(VirtualPathList{VirtualPath(VirtualPath::KeywordScheme, name)}), SetMatchMode::All)));
    return MediaItemsQuery(terms, MediaItemsQuery::AllTerms, name).toVirtualPath().toString();
}

void write(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QByteArray read(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(CollectionsFile, DecodeSkipsUnusableEntriesOneByOne)
{
    const QString smart = smartText(QStringLiteral("Red"));
    const QByteArray text = QStringLiteral(R"({"collections":[["A",""],[],"x",["B","C"],[3,"D"]],)"
                                           R"("smartCollections":["%1","coll:||Plain|",7,"kywd:||K;?:/x|"]})")
                                .arg(smart)
                                .toUtf8();
    CollectionsFile::Contents c;
    ASSERT_TRUE(CollectionsFile::decode(text, &c));
    const QList<QStringList> expected{{"A"}, {}, {"B", "C"}, {"D"}};
    EXPECT_EQ(c.collections, expected);
    ASSERT_EQ(c.smartCollections.size(), 1);
    EXPECT_EQ(c.smartCollections.first().toString(), smart);

    for (const char* bad : {"", "[]", "\"text\"", "{\"collections\":", "\x01\x02"}) {
        CollectionsFile::Contents none;
        EXPECT_FALSE(CollectionsFile::decode(QByteArray(bad), &none)) << bad;
    }
}

TEST(CollectionsFile, EncodeIsCompactAndReadsBack)
{
    const VirtualPath smart = VirtualPath::parse(smartText(QStringLiteral("Red")));
    const QByteArray bytes
        = CollectionsFile::encode({VirtualPath(VirtualPath::CollectionScheme, QStringList{"Trips", "Paris"})}, {smart});
    EXPECT_FALSE(bytes.contains('\n'));
    EXPECT_FALSE(bytes.contains(": "));
    CollectionsFile::Contents c;
    ASSERT_TRUE(CollectionsFile::decode(bytes, &c));
    EXPECT_EQ(c.collections, (QList<QStringList>{{"Trips", "Paris"}}));
    EXPECT_EQ(c.smartCollections, VirtualPathList{smart});
    EXPECT_EQ(CollectionsFile::encode({}, {}), QByteArray(R"({"collections":[],"smartCollections":[]})"));
}

TEST(CollectionsFile, UnusableFileIsSetAsideNotRead)
{
    struct Case
    {
        const char* what;
        QByteArray bytes;
    };
    QByteArray huge(int(CollectionsFile::maxSize) + 2, ' ');
    huge[0] = '{';
    huge[huge.size() - 1] = '}';
    const Case cases[] = {{"garbage", "{\"collections\":[[\"A\"]"}, {"array", "[1,2]"}, {"too large", huge}};
    for (const Case& c : cases) {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("CollectionManager.json"));
        write(path, c.bytes);
        CollectionsFile::Contents contents;
        QString aside;
        EXPECT_EQ(CollectionsFile::load(path, &contents, &aside), CollectionsFile::Load::SetAside) << c.what;
        EXPECT_TRUE(contents.collections.isEmpty()) << c.what;
        EXPECT_FALSE(QFile::exists(path)) << c.what;
        EXPECT_TRUE(aside.startsWith(path + QStringLiteral(".corrupt-"))) << c.what;
        EXPECT_EQ(read(aside), c.bytes) << c.what;
    }
}

TEST(CollectionsFile, SaveKeepsThePreviousFileAndReportsFailure)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("CollectionManager.json"));
    ASSERT_TRUE(CollectionsFile::save(path, "{\"collections\":[]}"));
    EXPECT_FALSE(QFile::exists(path + QStringLiteral(".bak")));
    ASSERT_TRUE(CollectionsFile::save(path, "{\"smartCollections\":[]}"));
    EXPECT_EQ(read(path), QByteArray("{\"smartCollections\":[]}"));
    EXPECT_EQ(read(path + QStringLiteral(".bak")), QByteArray("{\"collections\":[]}"));

    EXPECT_FALSE(CollectionsFile::save(dir.filePath(QStringLiteral("missing/CollectionManager.json")), "{}"));
}

// A process killed at any moment of a save leaves the old file or the new one, whole.
TEST(CollectionsFile, KillDuringSavesLeavesAWholeFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("CollectionManager.json"));
    VirtualPathList many;
    for (int i = 0; i < 3000; ++i)
        many << VirtualPath(VirtualPath::CollectionScheme, QStringList{QStringLiteral("Collection %1").arg(i)});
    const QByteArray big = CollectionsFile::encode(many, {});
    const QByteArray small = CollectionsFile::encode({}, {});
    ASSERT_TRUE(CollectionsFile::save(path, small));

    for (int delayUs : {300, 2000, 7000, 15000}) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (int i = 0;; ++i)
                CollectionsFile::save(path, i % 2 ? small : big);
        }
        usleep(useconds_t(delayUs));
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        const QByteArray bytes = read(path);
        EXPECT_TRUE(bytes == big || bytes == small) << "after " << delayUs << " us: " << bytes.size() << " bytes";
        EXPECT_TRUE(QJsonDocument::fromJson(bytes).isObject());
    }
}
