/*
 * Sends a fatal message to one replaceable handler shared by the whole process, or to the alerting
 * default while that handler is empty, and then exits with status 1.
 */
#include "FatalError.h"

#include <QApplication>
#include <QMessageBox>
#include <cstdio>
#include <cstdlib>

namespace {

// Built on first call, so a handler can be installed even during static initialisation.
FatalError::Handler& currentHandler()
{
    static FatalError::Handler handler;
    return handler;
}

} // namespace

void FatalError::report(const QString& message)
{
    // Copied so that a handler replacing itself does not destroy the callee.
    const Handler handler = currentHandler();
    if (handler)
        handler(message);
    else
        alertAndExit(message);
    std::exit(1);
}

FatalError::Handler FatalError::setHandler(Handler handler)
{
    // The moved-from slot holds an unspecified value until the next line assigns it.
    Handler previous = std::move(currentHandler());
    currentHandler() = std::move(handler);
    return previous;
}

void FatalError::writeToStandardError(const QString& message)
{
    // Written by length, so an embedded null character does not cut the message short.
    const QByteArray bytes = message.toUtf8();
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stderr);
    std::fflush(stderr);
}

void FatalError::showAlert(const QString& message, const QString& detail, const QString& title)
{
    // Widgets need a QApplication; a plain QCoreApplication fails this cast too.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    QMessageBox box(QMessageBox::Critical, title, message, QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    box.setInformativeText(detail);
    box.exec();
}

void FatalError::alertAndExit(const QString& message)
{
    writeToStandardError(message);
    showAlert(message);
    std::exit(1);
}

void FatalError::printAndExit(const QString& message)
{
    writeToStandardError(message);
    std::exit(1);
}
