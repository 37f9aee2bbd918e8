/*
 * Holds the geometry primitives. Rectangles have left, top, right and bottom edges. Affine
 * matrices use the form a b c d e f and map a point to (a x + c y + e, b x + d y + f). Paths store
 * a flat point list with a type and a close flag on each point. Concat applies this matrix first
 * and the argument second, so Translate, Scale and Rotate add their step after the existing
 * transform.
 */
#include <zaz20/ca_geometry.h>

#include <algorithm>
#include <cmath>

void CCA_GRect::Normalize() {
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
}

bool CCA_GRect::Contains(float x, float y) const {
    return x >= left && x <= right && y >= top && y <= bottom;
}

// True only when other lies wholly inside and is not itself inverted; touching edges count as
// inside.
int CCA_GRect::RectInRect(const CCA_GRect& other) const {
    return other.left >= left && other.right <= right && other.top >= top && other.bottom <= bottom &&
           other.left <= other.right && other.top <= other.bottom;
}

// Touching edges count: two rectangles that share only a border intersect.
int CCA_GRect::Intersects(const CCA_GRect& other) const {
    return other.left <= right && other.right >= left && other.top <= bottom && other.bottom >= top;
}

// A disjoint result becomes a default-constructed CCA_GRect rather than an inverted one.
void CCA_GRect::Intersect(const CCA_GRect& other) {
    CCA_GRect r(std::max(left, other.left), std::max(top, other.top), std::min(right, other.right),
                std::min(bottom, other.bottom));
    *this = r.left <= r.right && r.top <= r.bottom ? r : CCA_GRect();
}

void CCA_GRect::Union(const CCA_GRect& other) {
    left = std::min(left, other.left);
    top = std::min(top, other.top);
    right = std::max(right, other.right);
    bottom = std::max(bottom, other.bottom);
}

void CCA_GRect::Offset(float dx, float dy) {
    left += dx;
    right += dx;
    top += dy;
    bottom += dy;
}

void CCA_GRect::Inflate(float dx, float dy) {
    left -= dx;
    right += dx;
    top -= dy;
    bottom += dy;
}

// Computes the product of this and m: a point goes through this and then through m. For example,
// translating by (5,0) and then scaling by 2 gives a=2 and e=10, so x=1 maps to 12.
void CCA_Matrix::Concat(const CCA_Matrix& m) {
    CCA_Matrix r(a * m.a + b * m.c, a * m.b + b * m.d, c * m.a + d * m.c, c * m.b + d * m.d,
                 e * m.a + f * m.c + m.e, e * m.b + f * m.d + m.f);
    *this = r;
}

// Puts m before this, so m acts on points first.
void CCA_Matrix::ConcatPrepend(const CCA_Matrix& m) {
    CCA_Matrix r = m;
    r.Concat(*this);
    *this = r;
}

bool CCA_Matrix::Invert() {
    double det = static_cast<double>(a) * d - static_cast<double>(b) * c;
    // A singular or non-finite matrix is left unchanged, and false is returned.
    if (det == 0 || !std::isfinite(det)) return false;
    double ia = d / det, ib = -b / det, ic = -c / det, id = a / det;
    // The inverse's translation is minus the old translation mapped through the inverted linear
    // part.
    double ie = -(e * ia + f * ic), iff = -(e * ib + f * id);
    *this = CCA_Matrix(static_cast<float>(ia), static_cast<float>(ib), static_cast<float>(ic),
                       static_cast<float>(id), static_cast<float>(ie), static_cast<float>(iff));
    return true;
}

CCA_Matrix CCA_Matrix::GetInverse() const {
    CCA_Matrix r = *this;
    // A failed inversion is ignored, so a singular matrix comes back unchanged.
    r.Invert();
    return r;
}

void CCA_Matrix::Translate(float tx, float ty) { Concat(CCA_Matrix(1, 0, 0, 1, tx, ty)); }

void CCA_Matrix::Scale(float sx, float sy) { Concat(CCA_Matrix(sx, 0, 0, sy, 0, 0)); }

void CCA_Matrix::Rotate(float radians) {
    float cs = std::cos(radians), sn = std::sin(radians);
    Concat(CCA_Matrix(cs, sn, -sn, cs, 0, 0));
}

void CCA_Matrix::TransformPoint(float& x, float& y) const {
    float nx = a * x + c * y + e;
    float ny = b * x + d * y + f;
    x = nx;
    y = ny;
}

CCA_GPoint CCA_Matrix::TransformPoint(const CCA_GPoint& p) const {
    CCA_GPoint r = p;
    TransformPoint(r.x, r.y);
    return r;
}

void CCA_Matrix::TransformVector(float& x, float& y) const {
    float nx = a * x + c * y;
    float ny = b * x + d * y;
    x = nx;
    y = ny;
}

CCA_GRect CCA_Matrix::TransformRect(const CCA_GRect& r) const {
    // All four corners are mapped because a rotation or skew can move any corner to an extreme;
    // the result is their axis-aligned bounding box.
    CCA_GPoint corners[4] = {{r.left, r.top}, {r.right, r.top}, {r.left, r.bottom}, {r.right, r.bottom}};
    CCA_GRect out;
    for (int i = 0; i < 4; ++i) {
        CCA_GPoint p = TransformPoint(corners[i]);
        if (i == 0) {
            out = CCA_GRect(p.x, p.y, p.x, p.y);
        } else {
            out.Union(CCA_GRect(p.x, p.y, p.x, p.y));
        }
    }
    return out;
}

void CCA_Path::MoveTo(float x, float y) { points_.push_back({x, y, CA_PATH_MOVETO, false}); }

void CCA_Path::LineTo(float x, float y) {
    // A LineTo on an empty path first starts a subpath at its own point.
    if (points_.empty()) MoveTo(x, y);
    points_.push_back({x, y, CA_PATH_LINETO, false});
}

void CCA_Path::CurveTo(float x1, float y1, float x2, float y2, float x3, float y3) {
    // On an empty path, the subpath starts at the first control point.
    if (points_.empty()) MoveTo(x1, y1);
    points_.push_back({x1, y1, CA_PATH_BEZIERTO, false});
    points_.push_back({x2, y2, CA_PATH_BEZIERTO, false});
    points_.push_back({x3, y3, CA_PATH_BEZIERTO, false});
}

// Closing sets a flag on the last point rather than adding an entry; on an empty path it does
// nothing.
void CCA_Path::ClosePath() {
    if (!points_.empty()) points_.back().close = true;
}

void CCA_Path::AppendRect(const CCA_GRect& r) {
    MoveTo(r.left, r.top);
    LineTo(r.right, r.top);
    LineTo(r.right, r.bottom);
    LineTo(r.left, r.bottom);
    ClosePath();
}

void CCA_Path::Append(const CCA_Path& other) {
    points_.insert(points_.end(), other.points_.begin(), other.points_.end());
}

CCA_PathPoint CCA_Path::GetPoint(int index) const {
    // An out-of-range index returns a default-constructed point.
    return index >= 0 && static_cast<size_t>(index) < points_.size() ? points_[static_cast<size_t>(index)]
                                                                     : CCA_PathPoint();
}

CCA_GRect CCA_Path::GetBoundingBox() const {
    if (points_.empty()) return CCA_GRect();
    CCA_GRect box(points_[0].x, points_[0].y, points_[0].x, points_[0].y);
    for (const CCA_PathPoint& p : points_) box.Union(CCA_GRect(p.x, p.y, p.x, p.y));
    return box;
}

void CCA_Path::Transform(const CCA_Matrix& m) {
    for (CCA_PathPoint& p : points_) m.TransformPoint(p.x, p.y);
}
