#pragma once

#include <QMainWindow>

#include "GenFilter/IMainWindow.h"

class QLabel;
class QTimer;

// The main window in its least form until the browser and editor land: it says
// honestly what this build can and cannot do, lists the files handed to it and
// ends the run when closed.
class FilterWindow : public QMainWindow, public IMainWindow
{
    Q_OBJECT
public:
    explicit FilterWindow(QWidget* parent = nullptr);

    QWidget* widget() override { return this; }
    void initServices() override;
    int canceled() const override { return canceled_; }
    void batchImportFiles(const QStringList& paths) override;
    QTimer* delayedExitTimer() override { return delayedExitTimer_; }
    QObject* performanceReporter() override { return nullptr; }

public slots:
    void batchImportFile(const QString& path) override;
    void OnOk();
    void reject();

signals:
    void mainWindowClosed();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void updateText();

    int canceled_ = 1;
    QTimer* delayedExitTimer_ = nullptr;
    QLabel* label_ = nullptr;
    QStringList handedOver_;
};

// The product's window for the shell's factory (kinds 100 and -1, and all others
// for now).
std::shared_ptr<IMainWindow> createFilterWindow(QWidget* parent, int kind);
