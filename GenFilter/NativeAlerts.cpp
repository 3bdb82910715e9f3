#include "GenFilter/NativeAlerts.h"

#include "platform/syslog/SystemLog.h"

#include <QApplication>
#include <QMessageBox>
#include <QThread>

#include <cstdio>

namespace {

AlertSink& alertSink()
{
    static AlertSink sink;
    return sink;
}

} // namespace

void setAlertSink(AlertSink sink)
{
    alertSink() = std::move(sink);
}

void DisplayAlert(const std::string& header, const std::string& message, int)
{
    if (alertSink()) {
        alertSink()(header, message);
        return;
    }
    const std::string text = header.empty() ? message : header + ": " + message;
    std::fprintf(stderr, "%s\n", text.c_str());
    platform::writeSystemLog(QByteArray::fromStdString(text));

    // A window only where one can be shown: a widget application, its main thread
    // and a real display (offscreen runs would wait for a click that never comes).
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (app && QThread::currentThread() == app->thread()
        && QGuiApplication::platformName() != QLatin1String("offscreen")
        && QGuiApplication::platformName() != QLatin1String("minimal")) {
        QMessageBox box(QMessageBox::Critical, QString::fromStdString(header), QString::fromStdString(message),
                        QMessageBox::Ok);
        box.exec();
    }
}

void consoleLog(const char* utf8Text)
{
    platform::writeSystemLog(QByteArray(utf8Text ? utf8Text : ""));
}
