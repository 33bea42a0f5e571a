#pragma once

#include <QString>

// The error record a document hands back when its file cannot be read or
// written: domain "Ostrand", code -1, a description for the user and the
// reason (the parser's message, or "kUnknownErr" when it gave none).
struct DocumentError {
    QString domain;
    int code = 0;
    QString description;
    QString failureReason;

    static QString kDomain() { return QStringLiteral("Ostrand"); }
    static constexpr int kCode = -1;
    static QString readDescription() { return QStringLiteral("Ostrand document couldn't be read"); }
    static QString writeDescription()
    {
        return QStringLiteral("Ostrand document couldn't be written");
    }

    static DocumentError readFailure(const QString& reason)
    {
        return {kDomain(), kCode, readDescription(), reasonOrUnknown(reason)};
    }
    static DocumentError writeFailure(const QString& reason)
    {
        return {kDomain(), kCode, writeDescription(), reasonOrUnknown(reason)};
    }

    static QString reasonOrUnknown(const QString& reason)
    {
        return reason.isEmpty() ? QStringLiteral("kUnknownErr") : reason;
    }

    bool operator==(const DocumentError&) const = default;
};
