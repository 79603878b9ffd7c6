// A 2-D point of two floats.
#pragma once

// Holds a coordinate pair, by default the origin, compared exactly without tolerance.
class TBPoint2
{
public:
    TBPoint2() : x(0.0f), y(0.0f) {}
    TBPoint2(float x_, float y_) : x(x_), y(y_) {}

    bool operator==(TBPoint2 const& other) const { return x == other.x && y == other.y; }
    // A NaN coordinate makes a point differ even from itself.
    bool operator!=(TBPoint2 const& other) const { return x != other.x || y != other.y; }

    float x;
    float y;
};
