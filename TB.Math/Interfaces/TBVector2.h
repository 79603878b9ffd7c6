// A 2-D vector of two floats: offsets, and sizes (x the width, y the height).
#pragma once

class TBVector2
{
public:
    TBVector2() : x(0.0f), y(0.0f) {}
    TBVector2(float x_, float y_) : x(x_), y(y_) {}

    // (cos a, sin a) for an angle in radians.
    static TBVector2 FromAngle(float angle);
    // The vector's angle in radians, -pi..pi; (0, 0) gives -pi/2.
    float GetAngle() const;

    // A NaN coordinate never compares equal.
    bool operator==(TBVector2 const& other) const { return x == other.x && y == other.y; }
    bool operator!=(TBVector2 const& other) const { return x != other.x || y != other.y; }

    float x;
    float y;
};
