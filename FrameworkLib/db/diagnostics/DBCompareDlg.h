#pragma once

#include <QDialog>

class QDialogButtonBox;
class QLineEdit;
class QPushButton;
class QTextEdit;
class QToolButton;

// Compares two catalogue files folder by folder and writes the differences to its log
// pane: folders missing on either side, different live or deleted counts, and the items
// one side lacks. Only the built-in checks open it. Both files are opened read-only.
class DBCompareDlg : public QDialog
{
    Q_OBJECT
public:
    explicit DBCompareDlg(QWidget* parent = nullptr);
    ~DBCompareDlg() override;

    bool isComparing() const { return comparing_; }

public slots:
    void onFirstDBToolButtonClicked();
    void onSecondDBToolButtonClicked();
    void onCompareClicked();
    void onCancelClicked();
    void updateLogic();

private:
    struct Side;
    void writeLine(const QString& line);
    void chooseFile(QLineEdit* edit);
    void compare(Side& first, Side& second);
    void compareFolderItems(Side& first, Side& second, const QString& folder);

    QLineEdit* firstDBLineEdit_ = nullptr;
    QLineEdit* secondDBLineEdit_ = nullptr;
    QToolButton* firstDBToolButton_ = nullptr;
    QToolButton* secondDBToolButton_ = nullptr;
    QPushButton* compareButton_ = nullptr;
    QTextEdit* logTextEdit_ = nullptr;
    QDialogButtonBox* buttonBox_ = nullptr;
    QPushButton* stopButton_ = nullptr;
    bool cancel_ = false;
    // Events are processed after every log line, so Compare could be clicked again while a
    // comparison runs, on the same two connection names.
    bool comparing_ = false;
};
