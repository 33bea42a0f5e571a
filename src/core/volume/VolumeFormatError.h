#pragma once

#include <QString>
#include <stdexcept>
#include <string>

// A block that is not a volume: too short, a length that does not match its
// header, or a zero extent. The message is the one the user sees, always the
// same; the detail says in words what was found ("header says 64 × 80 × 48,
// so 491526 bytes are expected; the file has 491520").
class VolumeFormatError : public std::runtime_error {
public:
    static constexpr const char* kMessage =
        "Error: data doesn't seem to be in .dat or .dat.bz2 format";

    explicit VolumeFormatError(QString detail = QString())
        : std::runtime_error(kMessage), detail_(std::move(detail))
    {
    }

    const QString& detail() const { return detail_; }

protected:
    // For the errors of other volume formats, which keep this type (and so
    // the way every caller reports it) with a message of their own.
    VolumeFormatError(const std::string& message, QString detail)
        : std::runtime_error(message), detail_(std::move(detail))
    {
    }

private:
    QString detail_;
};
