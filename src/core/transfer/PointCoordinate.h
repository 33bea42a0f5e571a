#pragma once

#include <cstdint>

// One coordinate ("x" or "y") of a transfer-function point, kept exactly as it
// was given: the editor stores whole numbers, a document may hold integers or
// reals, and both must be written back unchanged. Hit testing and drawing read
// it as a 32-bit integer, evaluation as a single-precision real.
class PointCoordinate {
public:
    // A whole number, as the editor makes them.
    constexpr PointCoordinate(std::int32_t whole = 0) : integer_(whole) {}
    // A real must be asked for by name, so that it is never truncated by accident.
    PointCoordinate(double) = delete;

    static constexpr PointCoordinate fromInteger(std::int64_t value)
    {
        PointCoordinate c;
        c.integer_ = value;
        return c;
    }
    static constexpr PointCoordinate fromReal(double value)
    {
        PointCoordinate c;
        c.isReal_ = true;
        c.real_ = value;
        return c;
    }

    bool isReal() const { return isReal_; }
    std::int64_t integerValue() const { return integer_; } // meaningful when !isReal()
    double realValue() const { return real_; }             // meaningful when isReal()

    // Truncated toward zero; huge values saturate and NaN gives 0.
    std::int32_t toInt32() const;
    float toFloat() const;
    double toDouble() const;

    bool operator==(const PointCoordinate&) const = default;

private:
    bool isReal_ = false;
    std::int64_t integer_ = 0;
    double real_ = 0;
};
