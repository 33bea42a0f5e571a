#pragma once

#include <QString>
#include <optional>
#include <utility>

// The value of --window LOW,HIGH: the source range that maps onto 0…4095
// when a volume is imported.
class WindowOption {
public:
    static constexpr const char* kName = "--window";

    // Two finite numbers, LOW below HIGH; nothing otherwise.
    static std::optional<std::pair<double, double>> parse(const QString& text);
};
