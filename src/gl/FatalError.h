#pragma once

#include <QString>
#include <functional>

// The end of the road for what the user cannot mend from a window: a built-in
// dataset that is missing or corrupt, a shader that does not build, an
// incomplete off-screen target. By default the message goes to standard
// error exactly as given, then a critical alert titled "Halvern" shows it as
// plain text with the single button "OK", then the process ends with status 1.
//
// The handler is replaceable: the command line prints and exits without an
// alert; tests throw to see the message. A handler that returns still ends
// the process with status 1.
class FatalError {
public:
    using Handler = std::function<void(const QString& message)>;

    [[noreturn]] static void report(const QString& message);

    // Installs `handler` (an empty one restores the default) and returns the
    // previous handler.
    static Handler setHandler(Handler handler);

    // The default: standard error, the alert when there is a QApplication,
    // exit status 1.
    [[noreturn]] static void alertAndExit(const QString& message);
    // Standard error and exit status 1, no alert.
    [[noreturn]] static void printAndExit(const QString& message);

    // The message's UTF-8 bytes on standard error, nothing added, flushed.
    static void writeToStandardError(const QString& message);

    // The critical alert with the single button "OK", and `detail`, if any,
    // as its informative text; returns when it is closed. Does nothing
    // without a QApplication. Titled "Halvern" for the fatal errors, the
    // application's own name for a file the user chose that cannot be
    // shown (which ends nothing).
    static void showAlert(const QString& message, const QString& detail = QString(),
                          const QString& title = alertTitle());

    static QString alertTitle() { return QStringLiteral("Halvern"); }
    static QString fileAlertTitle() { return QStringLiteral("Quenfar"); }
};
