// Plane geometry in floats: points, rectangles (left, top, right, bottom with y growing downwards, as on a
// page), affine matrices and paths. Plain values, copyable, no locking.
#pragma once

#include <vector>

#include <zaz20/zaz20_export.h>

struct ZAZ20_API CCA_GPoint {
    float x = 0;
    float y = 0;
    CCA_GPoint() = default;
    CCA_GPoint(float px, float py) : x(px), y(py) {}
    bool operator==(const CCA_GPoint& o) const { return x == o.x && y == o.y; }
};

struct ZAZ20_API CCA_GRect {
    float left = 0;
    float top = 0;
    float right = 0;
    float bottom = 0;
    CCA_GRect() = default;
    CCA_GRect(float l, float t, float r, float b) : left(l), top(t), right(r), bottom(b) {}

    float Width() const { return right - left; }
    float Height() const { return bottom - top; }
    // True when the rectangle has no area (width or height <= 0).
    bool IsEmpty() const { return right <= left || bottom <= top; }
    // Orders the edges so that left <= right and top <= bottom.
    void Normalize();
    // True when (x, y) lies inside or on the border.
    bool Contains(float x, float y) const;
    bool Contains(const CCA_GPoint& p) const { return Contains(p.x, p.y); }
    // Non-zero when other lies inside this rectangle (borders may touch).
    int RectInRect(const CCA_GRect& other) const;
    // Non-zero when the two rectangles share an area or a border.
    int Intersects(const CCA_GRect& other) const;
    // Shrinks to the common part (empty rectangle at 0 when none) / grows to cover other.
    void Intersect(const CCA_GRect& other);
    void Union(const CCA_GRect& other);
    void Offset(float dx, float dy);
    // Moves every edge outwards by d (inwards for negative d).
    void Inflate(float dx, float dy);
    bool operator==(const CCA_GRect& o) const {
        return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
    }
};

// Affine matrix [a b 0; c d 0; e f 1] mapping (x, y) to (a*x + c*y + e, b*x + d*y + f). Default: identity.
struct ZAZ20_API CCA_Matrix {
    float a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
    CCA_Matrix() = default;
    CCA_Matrix(float pa, float pb, float pc, float pd, float pe, float pf)
        : a(pa), b(pb), c(pc), d(pd), e(pe), f(pf) {}

    void SetIdentity() { *this = CCA_Matrix(); }
    bool IsIdentity() const { return a == 1 && b == 0 && c == 0 && d == 1 && e == 0 && f == 0; }
    // this = this then m (points are transformed by this first, then by m).
    void Concat(const CCA_Matrix& m);
    // this = m then this.
    void ConcatPrepend(const CCA_Matrix& m);
    // Product applying lhs first, then rhs.
    friend CCA_Matrix operator*(const CCA_Matrix& lhs, const CCA_Matrix& rhs) {
        CCA_Matrix r = lhs;
        r.Concat(rhs);
        return r;
    }
    // Inverse matrix; false (this unchanged) when singular.
    bool Invert();
    CCA_Matrix GetInverse() const;
    void Translate(float tx, float ty);
    void Scale(float sx, float sy);
    // Rotation by radians (counter-clockwise in y-up space), appended after the current transform.
    void Rotate(float radians);

    void TransformPoint(float& x, float& y) const;
    CCA_GPoint TransformPoint(const CCA_GPoint& p) const;
    // Transforms only the linear part (no translation), for distances and directions.
    void TransformVector(float& x, float& y) const;
    // Bounding box of the transformed rectangle.
    CCA_GRect TransformRect(const CCA_GRect& r) const;
    bool operator==(const CCA_Matrix& o) const {
        return a == o.a && b == o.b && c == o.c && d == o.d && e == o.e && f == o.f;
    }
};

// Point kinds of a path; a Bezier curve is three consecutive kBezierTo points (two controls, then the end).
enum CA_PathPointType : int {
    CA_PATH_MOVETO = 0,
    CA_PATH_LINETO = 1,
    CA_PATH_BEZIERTO = 2,
};

struct ZAZ20_API CCA_PathPoint {
    float x = 0;
    float y = 0;
    int type = CA_PATH_MOVETO;
    // Set on the last point of a closed figure.
    bool close = false;
    bool operator==(const CCA_PathPoint& o) const {
        return x == o.x && y == o.y && type == o.type && close == o.close;
    }
};

// A sequence of figures made of lines and cubic Bezier curves.
class ZAZ20_API CCA_Path {
public:
    // Starts a new figure.
    void MoveTo(float x, float y);
    // A line / curve from the current point; a path with no current point starts its figure at the target.
    void LineTo(float x, float y);
    void CurveTo(float x1, float y1, float x2, float y2, float x3, float y3);
    // Closes the current figure (no-op on an empty path).
    void ClosePath();
    // Adds a closed rectangle figure.
    void AppendRect(const CCA_GRect& r);
    void Append(const CCA_Path& other);
    void Clear() { points_.clear(); }

    int GetPointCount() const { return static_cast<int>(points_.size()); }
    bool IsEmpty() const { return points_.empty(); }
    // Point at index; a default point when out of range.
    CCA_PathPoint GetPoint(int index) const;
    const std::vector<CCA_PathPoint>& GetPoints() const { return points_; }
    // Bounding box of all points (controls included); all zero when empty.
    CCA_GRect GetBoundingBox() const;
    void Transform(const CCA_Matrix& m);
    bool operator==(const CCA_Path& o) const { return points_ == o.points_; }

private:
    std::vector<CCA_PathPoint> points_;
};
