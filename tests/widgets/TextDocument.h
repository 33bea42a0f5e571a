#pragma once

#include "Document.h"
#include "DocumentError.h"

#include <QByteArray>
#include <QMainWindow>
#include <memory>
#include <optional>

// A document whose content is one line of text ("text:…"), for the tests of
// the document framework and of recovery; a save fails while failWrite is
// set.
class TextDocument : public Document {
public:
    std::optional<QByteArray> dataOfType(const QString&, DocumentError* error) override
    {
        if (failWrite) {
            *error = DocumentError::writeFailure(QStringLiteral("no room"));
            return std::nullopt;
        }
        return text;
    }
    bool readFromData(const QByteArray& data, const QString&, DocumentError* error) override
    {
        if (!data.startsWith("text:")) {
            *error = DocumentError::readFailure(QStringLiteral("not a text document"));
            return false;
        }
        text = data;
        return true;
    }
    void makeWindow() override { window_.reset(new QMainWindow); }
    QWidget* window() const override { return window_.get(); }

    QByteArray text = "text:new";
    bool failWrite = false;

private:
    std::unique_ptr<QMainWindow> window_;
};
