/*
 * Tests for rectangle, matrix, path, bitmap and font value types, checked with worked coordinates.
 * Rectangles are given as left, top, right, bottom, and the matrix and path tests feed one
 * another's types.
 */
#include <gtest/gtest.h>

#include <cmath>

#include <zaz20/ca_dib.h>
#include <zaz20/ca_font.h>
#include <zaz20/ca_geometry.h>

namespace {

TEST(CCAGRect, RectInRectAndContains) {
    CCA_GRect outer(0, 0, 100, 50);
    struct Row {
        CCA_GRect inner;
        int inside;
    } rows[] = {
        {{10, 10, 20, 20}, 1},  {{0, 0, 100, 50}, 1},      {{-1, 10, 20, 20}, 0}, {{10, 10, 101, 20}, 0},
        {{90, 40, 110, 60}, 0}, {{200, 200, 300, 300}, 0}, {{20, 20, 10, 10}, 0},  // inverted rectangles are
                                                                                   // not inside anything
    };
    // RectInRect returns a nonzero int, so both sides are compared as booleans.
    for (const Row& r : rows) EXPECT_EQ(outer.RectInRect(r.inner) != 0, r.inside != 0);
    // Edges count as inside: (100,50) is contained but x = 100.5 is not.
    EXPECT_TRUE(outer.Contains(100, 50));
    EXPECT_FALSE(outer.Contains(100.5f, 10));
    EXPECT_FLOAT_EQ(outer.Width(), 100);
    EXPECT_FLOAT_EQ(outer.Height(), 50);
    EXPECT_FALSE(outer.IsEmpty());
    EXPECT_TRUE(CCA_GRect().IsEmpty());
}

TEST(CCAGRect, SetOperations) {
    CCA_GRect a(0, 0, 10, 10);
    EXPECT_TRUE(a.Intersects(CCA_GRect(5, 5, 15, 15)));
    // The second rectangle starts at x = 11, past a's right edge at 10.
    EXPECT_FALSE(a.Intersects(CCA_GRect(11, 0, 12, 1)));
    CCA_GRect i = a;
    i.Intersect(CCA_GRect(5, 5, 15, 15));
    EXPECT_EQ(i, CCA_GRect(5, 5, 10, 10));
    // Intersecting with a disjoint rectangle collapses to the default empty rectangle.
    i.Intersect(CCA_GRect(50, 50, 60, 60));
    EXPECT_EQ(i, CCA_GRect());
    CCA_GRect u = a;
    // The union takes the smallest left and top and the largest right and bottom: (-5,0,10,20).
    u.Union(CCA_GRect(-5, 2, 3, 20));
    EXPECT_EQ(u, CCA_GRect(-5, 0, 10, 20));
    CCA_GRect n(10, 10, 0, 0);
    // Normalize swaps inverted edges, so (10,10,0,0) becomes a.
    n.Normalize();
    EXPECT_EQ(n, a);
    n.Offset(1, 2);
    EXPECT_EQ(n, CCA_GRect(1, 2, 11, 12));
    // Inflate moves each side out by 1: (1,2,11,12) becomes (0,1,12,13).
    n.Inflate(1, 1);
    EXPECT_EQ(n, CCA_GRect(0, 1, 12, 13));
}

TEST(CCAMatrix, ConcatInvertTransform) {
    CCA_Matrix m;
    EXPECT_TRUE(m.IsIdentity());
    // Translate applies after Scale: (1,1) scales to (2,3) and then moves by (10,20) to (12,23).
    m.Scale(2, 3);
    m.Translate(10, 20);
    CCA_GPoint p = m.TransformPoint(CCA_GPoint(1, 1));
    EXPECT_FLOAT_EQ(p.x, 12);
    EXPECT_FLOAT_EQ(p.y, 23);
    CCA_Matrix inv = m.GetInverse();
    CCA_GPoint back = inv.TransformPoint(p);
    EXPECT_NEAR(back.x, 1, 1e-5);
    EXPECT_NEAR(back.y, 1, 1e-5);
    // m times its inverse is checked against identity values on two fields.
    CCA_Matrix product = m * inv;
    EXPECT_NEAR(product.a, 1, 1e-6);
    EXPECT_NEAR(product.e, 0, 1e-5);
    CCA_Matrix singular(0, 0, 0, 0, 1, 1);
    // A singular matrix cannot be inverted, and the failed call leaves it unchanged.
    EXPECT_FALSE(singular.Invert());
    EXPECT_EQ(singular, CCA_Matrix(0, 0, 0, 0, 1, 1));

    CCA_Matrix rot;
    // A quarter turn maps (2,0) to (0,2) and (0,1) to (-1,0), so the bounds of (0,0,2,1) become x
    // from -1 to 0 and y from 0 to 2.
    rot.Rotate(static_cast<float>(M_PI / 2));
    CCA_GRect r = rot.TransformRect(CCA_GRect(0, 0, 2, 1));
    EXPECT_NEAR(r.left, -1, 1e-5);
    EXPECT_NEAR(r.right, 0, 1e-5);
    EXPECT_NEAR(r.top, 0, 1e-5);
    EXPECT_NEAR(r.bottom, 2, 1e-5);
    float vx = 1, vy = 0;
    CCA_Matrix t(1, 0, 0, 1, 5, 5);
    // A vector ignores translation, so vx stays 1 despite the offset of 5.
    t.TransformVector(vx, vy);
    EXPECT_FLOAT_EQ(vx, 1);
    CCA_Matrix pre(1, 0, 0, 1, 1, 0);
    CCA_Matrix s(2, 0, 0, 2, 0, 0);
    // pre applies first: (0,0) moves to (1,0) and then scales to 2.
    s.ConcatPrepend(pre);  // translate first, then scale
    EXPECT_FLOAT_EQ(s.TransformPoint(CCA_GPoint(0, 0)).x, 2);
}

TEST(CCAPath, BuildsFiguresAndBounds) {
    CCA_Path path;
    EXPECT_TRUE(path.IsEmpty());
    // Closing an empty path adds nothing.
    path.ClosePath();
    EXPECT_TRUE(path.IsEmpty());
    // A LineTo on an empty path first inserts a move, which makes two points.
    path.LineTo(1, 1);  // starts a figure
    EXPECT_EQ(path.GetPointCount(), 2);
    EXPECT_EQ(path.GetPoint(0).type, CA_PATH_MOVETO);
    // CurveTo adds three points, giving 5; ClosePath marks the last point instead of adding one.
    path.CurveTo(0, 5, 5, 5, 6, -1);
    path.ClosePath();
    EXPECT_EQ(path.GetPointCount(), 5);
    EXPECT_TRUE(path.GetPoint(4).close);
    // The box includes the control points: top -1 comes from the end point, bottom 5 and left 0
    // from the controls.
    EXPECT_EQ(path.GetBoundingBox(), CCA_GRect(0, -1, 6, 5));
    // Transforming a copy leaves the original's box unchanged.
    CCA_Path copy = path;
    copy.Transform(CCA_Matrix(1, 0, 0, 1, 10, 0));
    EXPECT_EQ(copy.GetBoundingBox(), CCA_GRect(10, -1, 16, 5));
    EXPECT_EQ(path.GetBoundingBox(), CCA_GRect(0, -1, 6, 5));
    CCA_Path rect;
    rect.AppendRect(CCA_GRect(0, 0, 2, 2));
    EXPECT_EQ(rect.GetPointCount(), 4);
    // 5 points plus the 4 of the rectangle make 9.
    path.Append(rect);
    EXPECT_EQ(path.GetPointCount(), 9);
    // An out-of-range point comes back with the move type.
    EXPECT_EQ(path.GetPoint(99).type, CA_PATH_MOVETO);
    path.Clear();
    EXPECT_EQ(path.GetBoundingBox(), CCA_GRect());
}

TEST(CCADib, CreateCopyAndLimits) {
    CCA_Dib none;
    EXPECT_EQ(none.GetFormat(), CA_DIB_NONE);
    EXPECT_EQ(none.GetBuffer(), nullptr);
    CCA_Dib dib;
    ASSERT_TRUE(dib.Create(3, 2, CA_DIB_24BPP_BGR));
    // 3 pixels at 3 bytes each is 9 bytes, padded to a stride of 12; 9 pixels at 1 bit each fit in
    // 2 bytes, padded to 4.
    EXPECT_EQ(dib.GetStride(), 12);
    EXPECT_EQ(dib.GetBPP(), 24);
    dib.GetScanline(1)[0] = 7;
    // Height is 2, so row 2 does not exist.
    EXPECT_EQ(dib.GetScanline(2), nullptr);
    // The copy owns its pixels: changing dib afterwards leaves 7 in the copy.
    CCA_Dib copy = dib;
    dib.GetScanline(1)[0] = 8;
    EXPECT_EQ(copy.GetScanline(1)[0], 7);
    CCA_Dib moved = std::move(copy);
    EXPECT_EQ(moved.GetWidth(), 3);
    // The moved-from bitmap is left with no format.
    EXPECT_EQ(copy.GetFormat(), CA_DIB_NONE);
    ASSERT_TRUE(dib.Create(9, 1, CA_DIB_1BPP));
    EXPECT_EQ(dib.GetStride(), 4);
    // Zero width, unknown format 99 and an oversized request all fail, and a failed Create leaves
    // the bitmap with no format.
    EXPECT_FALSE(dib.Create(0, 5, CA_DIB_8BPP_GRAY));
    EXPECT_FALSE(dib.Create(5, 5, 99));
    EXPECT_FALSE(dib.Create(1 << 30, 1 << 30, CA_DIB_32BPP_BGRA));
    EXPECT_EQ(dib.GetFormat(), CA_DIB_NONE);
}

TEST(CCAFont, DefaultsAndCopy) {
    CCA_Font font;
    EXPECT_EQ(font.weight, 400);
    font.name = "SimSun";
    CCA_Font copy = font;
    EXPECT_EQ(copy, font);
    copy.bold = true;
    // Equality compares the bold flag too.
    EXPECT_FALSE(copy == font);
}

}  // namespace
