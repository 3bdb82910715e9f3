#include "FrameworkLib/db/diagnostics/DBCompareDlg.h"

#include "FrameworkLib/core/AppFolders.h"
#include "FrameworkLib/db/DBIdProvider.h"
#include "FrameworkLib/db/diagnostics/DBCommon.h"
#include "FrameworkLib/util/FilePathString.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlError>
#include <QTextEdit>
#include <QThread>
#include <QToolButton>

#include <memory>

namespace {

const QString kInvalidPath = QStringLiteral("Database path isn't valid or file doesn't exist.");

bool isValidPath(const QString& path)
{
    return !path.isEmpty() && QFileInfo(path).isFile();
}

} // namespace

// One compared file: its connection, its folder counts and folder ids, and the item sets
// of the folder being compared.
struct DBCompareDlg::Side
{
    QSqlDatabase db;
    QMap<FolderString, int> live;
    QMap<FolderString, int> deleted;
    QMap<FolderString, qint64> folderIds;
    std::unique_ptr<DBIdProvider> ids;
    DBCommon::FolderItems liveItems;
    DBCommon::FolderItems deletedItems;

    // The folder's item sets; false (sets left empty) when they cannot be read.
    bool readFolder(const FolderString& folder)
    {
        liveItems.clear();
        deletedItems.clear();
        const auto it = folderIds.constFind(folder);
        if (it == folderIds.cend())
            return false;
        if (!ids) {
            ids = std::make_unique<DBIdProvider>();
            ids->setOwnerThread(QThread::currentThread());
            ids->loadAttributeValues(db);
        }
        if (DBCommon::loadFolderMediaItems(db, *ids, folder, it.value(), liveItems, deletedItems))
            return true;
        liveItems.clear();
        deletedItems.clear();
        return false;
    }
};

DBCompareDlg::DBCompareDlg(QWidget* parent) : QDialog(parent)
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("DBCompareDlg"));
    setWindowTitle(QStringLiteral("Dialog"));
    resize(937, 460);

    auto* grid = new QGridLayout(this);
    grid->setObjectName(QStringLiteral("gridLayout"));
    grid->setHorizontalSpacing(0);
    grid->setContentsMargins(10, 10, 10, 10);

    auto addLabel = [this, grid](const char* name, const char* text, int row) {
        auto* label = new QLabel(QString::fromLatin1(text), this);
        label->setObjectName(QString::fromLatin1(name));
        grid->addWidget(label, row, 0);
    };
    addLabel("label", "1st DB:", 0);
    firstDBLineEdit_ = new QLineEdit(this);
    firstDBLineEdit_->setObjectName(QStringLiteral("firstDBLineEdit"));
    firstDBLineEdit_->setText(
        QDir(AppFolders::userApplicationSupportFolder()).filePath(QStringLiteral("db/strovan.db")));
    grid->addWidget(firstDBLineEdit_, 0, 1);
    firstDBToolButton_ = new QToolButton(this);
    firstDBToolButton_->setObjectName(QStringLiteral("firstDBToolButton"));
    firstDBToolButton_->setText(QStringLiteral("..."));
    grid->addWidget(firstDBToolButton_, 0, 2);

    addLabel("label_2", "2nd DB:", 1);
    secondDBLineEdit_ = new QLineEdit(this);
    secondDBLineEdit_->setObjectName(QStringLiteral("secondDBLineEdit"));
    grid->addWidget(secondDBLineEdit_, 1, 1);
    secondDBToolButton_ = new QToolButton(this);
    secondDBToolButton_->setObjectName(QStringLiteral("secondDBToolButton"));
    secondDBToolButton_->setText(QStringLiteral("..."));
    grid->addWidget(secondDBToolButton_, 1, 2);

    compareButton_ = new QPushButton(QStringLiteral("Compare"), this);
    compareButton_->setObjectName(QStringLiteral("compareButon"));
    grid->addWidget(compareButton_, 2, 0);
    addLabel("label_3", "Log:", 3);
    logTextEdit_ = new QTextEdit(this);
    logTextEdit_->setObjectName(QStringLiteral("logTextEdit"));
    logTextEdit_->setReadOnly(true);
    grid->addWidget(logTextEdit_, 4, 0, 1, 3);

    buttonBox_ = new QDialogButtonBox(Qt::Horizontal, this);
    buttonBox_->setObjectName(QStringLiteral("buttonBox"));
    buttonBox_->setStandardButtons(QDialogButtonBox::Close | QDialogButtonBox::Reset);
    stopButton_ = buttonBox_->button(QDialogButtonBox::Reset);
    stopButton_->setText(QStringLiteral("Stop"));
    stopButton_->setEnabled(false);
    grid->addWidget(buttonBox_, 5, 1, 1, 2);

    connect(buttonBox_, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttonBox_, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(firstDBToolButton_, &QToolButton::clicked, this, &DBCompareDlg::onFirstDBToolButtonClicked);
    connect(secondDBToolButton_, &QToolButton::clicked, this, &DBCompareDlg::onSecondDBToolButtonClicked);
    connect(firstDBLineEdit_, &QLineEdit::textEdited, this, &DBCompareDlg::updateLogic);
    connect(secondDBLineEdit_, &QLineEdit::textEdited, this, &DBCompareDlg::updateLogic);
    connect(compareButton_, &QPushButton::clicked, this, &DBCompareDlg::onCompareClicked);
    connect(stopButton_, &QPushButton::clicked, this, &DBCompareDlg::onCancelClicked);
    updateLogic();
}

DBCompareDlg::~DBCompareDlg() = default;

void DBCompareDlg::updateLogic()
{
    const QString first = firstDBLineEdit_->text();
    const QString second = secondDBLineEdit_->text();
    const bool firstValid = isValidPath(first);
    const bool secondValid = isValidPath(second);
    // One file reached by two paths (a link, "..") is still one file.
    const bool same
        = firstValid && secondValid && QFileInfo(first).canonicalFilePath() == QFileInfo(second).canonicalFilePath();
    compareButton_->setEnabled(firstValid && secondValid && !same && !comparing_);
    firstDBLineEdit_->setToolTip(firstValid ? QString() : kInvalidPath);
    secondDBLineEdit_->setToolTip(secondValid ? QString() : kInvalidPath);
}

void DBCompareDlg::chooseFile(QLineEdit* edit)
{
    const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("Open database"), edit->text(),
                                                      QStringLiteral("Databases (*.db)"));
    if (!path.isEmpty())
        edit->setText(path);
    updateLogic();
}

void DBCompareDlg::onFirstDBToolButtonClicked()
{
    chooseFile(firstDBLineEdit_);
}

void DBCompareDlg::onSecondDBToolButtonClicked()
{
    chooseFile(secondDBLineEdit_);
}

void DBCompareDlg::onCancelClicked()
{
    cancel_ = true;
}

void DBCompareDlg::writeLine(const QString& line)
{
    logTextEdit_->append(line);
    QCoreApplication::processEvents();
}

void DBCompareDlg::onCompareClicked()
{
    if (comparing_)
        return;
    comparing_ = true;
    cancel_ = false;
    stopButton_->setEnabled(true);
    buttonBox_->button(QDialogButtonBox::Close)->setEnabled(false);
    updateLogic();

    {
        Side first, second;
        first.db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("DB1"));
        second.db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("DB2"));
        first.db.setDatabaseName(firstDBLineEdit_->text());
        second.db.setDatabaseName(secondDBLineEdit_->text());
        // Read-only: a path that names no file must not leave an empty catalogue behind.
        first.db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        second.db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        const bool firstOpen = first.db.open();
        const bool secondOpen = second.db.open();
        if (firstOpen && secondOpen)
            compare(first, second);
        first.ids.reset();
        second.ids.reset();
        first.db.close();
        second.db.close();
        first.db = QSqlDatabase();
        second.db = QSqlDatabase();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("DB1"));
    QSqlDatabase::removeDatabase(QStringLiteral("DB2"));

    comparing_ = false;
    stopButton_->setEnabled(false);
    buttonBox_->button(QDialogButtonBox::Close)->setEnabled(true);
    updateLogic();
}

void DBCompareDlg::compare(Side& first, Side& second)
{
    logTextEdit_->clear();
    QCoreApplication::processEvents();
    for (Side* side : {&first, &second}) {
        if (DBCommon::loadFolderCounts(side->db, false, side->live))
            DBCommon::loadFolderCounts(side->db, true, side->deleted);
        QList<QPair<FolderString, qint64>> ids;
        DBCommon::loadFolderIds(side->db, FolderString(QStringLiteral("/")), ids);
        for (const auto& row : ids)
            side->folderIds[row.first] = row.second;
    }

    QMap<FolderString, int> rest = second.live;
    for (auto it = first.live.cbegin(); it != first.live.cend(); ++it) {
        if (cancel_)
            return;
        const QString folder = it.key().toString();
        const auto other = rest.find(it.key());
        if (other != rest.end()) {
            const int count = other.value();
            rest.erase(other);
            if (count != it.value())
                writeLine(QStringLiteral("%1 : DB1= %2 - DB2= %3").arg(folder).arg(it.value()).arg(count));
            compareFolderItems(first, second, folder);
        } else {
            writeLine(QStringLiteral("DB2 is missing folder %1 : count= %2").arg(folder).arg(it.value()));
        }
    }
    for (auto it = rest.cbegin(); it != rest.cend(); ++it) {
        if (cancel_)
            return;
        writeLine(QStringLiteral("DB1 is missing folder %1 : count= %2").arg(it.key().toString()).arg(it.value()));
    }

    rest = second.deleted;
    for (auto it = first.deleted.cbegin(); it != first.deleted.cend(); ++it) {
        if (cancel_)
            return;
        const QString folder = it.key().toString();
        const auto other = rest.find(it.key());
        if (other != rest.end()) {
            const int count = other.value();
            rest.erase(other);
            if (count != it.value()) {
                writeLine(QStringLiteral("Deleted - %1 : DB1= %2 - DB2= %3").arg(folder).arg(it.value()).arg(count));
                compareFolderItems(first, second, folder);
            }
        } else {
            writeLine(QStringLiteral("Deleted - DB1= %1 : %2").arg(folder).arg(it.value()));
        }
    }
    for (auto it = rest.cbegin(); it != rest.cend(); ++it) {
        if (cancel_)
            return;
        writeLine(QStringLiteral("Deleted - DB2= %1 : %2").arg(it.key().toString()).arg(it.value()));
    }
}

void DBCompareDlg::compareFolderItems(Side& first, Side& second, const QString& folderText)
{
    const FolderString folder(folderText);
    for (Side* side : {&first, &second}) {
        if (!side->readFolder(folder)) {
            const QSqlError error = side->db.lastError();
            qDebug().noquote() << error.driverText() << error.databaseText();
            qDebug().noquote() << "========================>" << folderText;
        }
    }
    auto compareSets = [this](const DBCommon::FolderItems& a, DBCommon::FolderItems b) {
        for (auto it = a.cbegin(); it != a.cend(); ++it) {
            if (b.remove(it.key()) == 0)
                writeLine(QStringLiteral("DB2 misses: %1").arg(it.value().filePath().filePath()));
        }
        for (auto it = b.cbegin(); it != b.cend(); ++it)
            writeLine(QStringLiteral("DB1 misses: %1").arg(it.value().filePath().filePath()));
    };
    writeLine(QStringLiteral("Comparing media items for folder: %1").arg(folderText));
    compareSets(first.liveItems, second.liveItems);
    writeLine(QStringLiteral("Comparing deleted media items for folder: %1").arg(folderText));
    compareSets(first.deletedItems, second.deletedItems);
}
