#pragma once

#include <QString>
#include <exception>
#include <string>

// The program's exception type: a name saying which facility failed and a
// reason text. Thrown by bzip2 inflation.
class NamedException : public std::exception {
public:
    NamedException(QString name, QString reason);

    const QString& name() const noexcept { return name_; }
    const QString& reason() const noexcept { return reason_; }

    // "name: reason", for logs and the command line.
    const char* what() const noexcept override { return what_.c_str(); }

private:
    QString name_;
    QString reason_;
    std::string what_;
};
