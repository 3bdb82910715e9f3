#include "UILib/FilterWindow.h"

#include "FrameworkLib/core/ApplicationLog.h"
#include "GenFilter/BaseGraphicsApplication.h"
#include "GenFilter/IHostAdapter.h"
#include "GenFilter/StandaloneHostAdapter.h"

#include <QCloseEvent>
#include <QLabel>
#include <QTimer>

FilterWindow::FilterWindow(QWidget* parent)
    : QMainWindow(parent,
                  BaseGraphicsApplication::instance() ? BaseGraphicsApplication::instance()->mainWindowFlags()
                                                      : Qt::WindowFlags(Qt::Window))
{
    setWindowTitle(BaseGraphicsApplication::productName());
    label_ = new QLabel(this);
    label_->setAlignment(Qt::AlignCenter);
    label_->setWordWrap(true);
    label_->setMargin(24);
    setCentralWidget(label_);
    resize(640, 360);

    delayedExitTimer_ = new QTimer(this);
    delayedExitTimer_->setSingleShot(true);
    delayedExitTimer_->setInterval(10000);
    if (BaseGraphicsApplication* app = BaseGraphicsApplication::instance()) {
        connect(delayedExitTimer_, &QTimer::timeout, app, &BaseGraphicsApplication::exitDelayed);
        IHostAdapter* adapter = app->hostAdapter();
        if (adapter && adapter->launchMode() != LaunchMode_Standalone)
            removeMinimizeButton(this);
    }
    updateText();
}

void FilterWindow::initServices()
{
    logMessage(QStringLiteral("Main window: the catalogue, browser and editor are not part of this build yet; "
                              "showing the minimal window."));
}

void FilterWindow::batchImportFiles(const QStringList& paths)
{
    for (const QString& path : paths)
        batchImportFile(path);
}

void FilterWindow::batchImportFile(const QString& path)
{
    logMessage(
        QStringLiteral("Main window: cannot catalogue \"%1\" yet; the catalogue is not part of this build.").arg(path));
    handedOver_.append(path);
    updateText();
}

void FilterWindow::OnOk()
{
    canceled_ = 0;
    close();
}

void FilterWindow::reject()
{
    canceled_ = 1;
    close();
}

void FilterWindow::closeEvent(QCloseEvent* event)
{
    QMainWindow::closeEvent(event);
    if (event->isAccepted())
        emit mainWindowClosed();
}

void FilterWindow::updateText()
{
    QString text = tr("%1\n\nThis is an early build: the program starts and ends in order, "
                      "but the photo browser, the catalogue and the editor are not there yet.")
                       .arg(BaseGraphicsApplication::productName());
    if (!handedOver_.isEmpty())
        text += tr("\n\nFiles handed over, not catalogued yet:\n%1").arg(handedOver_.join(QLatin1Char('\n')));
    label_->setText(text);
}

std::shared_ptr<IMainWindow> createFilterWindow(QWidget* parent, int)
{
    return std::make_shared<FilterWindow>(parent);
}
