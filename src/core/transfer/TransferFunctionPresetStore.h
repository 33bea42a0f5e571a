#pragma once

#include "TransferFunctionPreset.h"

#include <QStringList>
#include <memory>
#include <optional>

class QSettings;

// The user's own presets, kept in the per-user settings so that a look made
// in one document can be chosen in any other, now or after a restart. Each
// editor kind has its own names, unique without regard to case; built-in
// names are never stored, replaced or removed. Every call reads or writes
// the settings anew, so stores of one location in one process agree.
class TransferFunctionPresetStore {
public:
    using Kind = TransferFunctionPreset::Kind;
    using Points = TransferFunctionPreset::Points;

    enum class SaveResult {
        Added,
        Replaced, // a user preset of that name was there; it has the new points and spelling
        Refused,  // an empty or built-in name, or fewer than two points
    };

    // The application's per-user settings: the organisation the application
    // names, or "Quenfar" when it names none, and the application "Quenfar",
    // so that every program of the suite sees the same presets.
    TransferFunctionPresetStore();
    // An INI file of its own, for tests and tools.
    explicit TransferFunctionPresetStore(const QString& iniPath);
    ~TransferFunctionPresetStore();

    TransferFunctionPresetStore(const TransferFunctionPresetStore&) = delete;
    TransferFunctionPresetStore& operator=(const TransferFunctionPresetStore&) = delete;

    // Sorted without regard to case.
    QStringList userPresetNames(Kind kind) const;
    std::optional<Points> userPreset(Kind kind, const QString& name) const;
    // A built-in preset of that name, else the user's.
    std::optional<Points> preset(Kind kind, const QString& name) const;

    // The name is trimmed first.
    SaveResult save(Kind kind, const QString& name, const Points& points);
    // Whether a user preset of that name was removed; built-in ones never are.
    bool remove(Kind kind, const QString& name);

private:
    std::vector<TransferFunctionPreset> read(Kind kind) const;
    void write(Kind kind, const std::vector<TransferFunctionPreset>& presets);

    std::unique_ptr<QSettings> settings_;
};
