/*
 * Checks the arithmetic of Bounds, a box that may be plain, empty, or wrapped across the
 * antimeridian with minX greater than maxX. The combining methods change the box they are called
 * on, so the tests work on copies where the original is still needed. The wrapped variants also
 * take the bounds of the world, whose width is the period by which an edge is shifted. Most cases
 * sit in tables whose rows show which of several possible answers is wanted.
 */
#include "job/schemes/bounds.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

namespace {

// The order is minX, minY, maxX, maxY, as in every brace list below.
const Bounds kWorldBounds{-180, -90, 180, 90};

TEST(BoundsTest, EmptyBoundsAreInvalidAndExtendToTheOtherBox)
{
    Bounds box;
    box.setEmpty();
    // The edges are inverted extremes, so the first box that extends them replaces all four.
    // Starting from zeros would pull the origin into the result.
    EXPECT_EQ(box, (Bounds{DBL_MAX, DBL_MAX, -DBL_MAX, -DBL_MAX}));
    EXPECT_FALSE(box.isValid());
    EXPECT_TRUE(box.isEmpty());
    box.extend({1, 2, 3, 4});
    EXPECT_EQ(box, (Bounds{1, 2, 3, 4}));
    EXPECT_TRUE(box.isValid());
}

TEST(BoundsTest, ValidityNeedsPositiveFiniteExtent)
{
    EXPECT_TRUE((Bounds{0, 0, 1, 1}).isValid());
    // A box without width or without height is not valid; touching edges do not count as an
    // extent.
    EXPECT_FALSE((Bounds{0, 0, 0, 1}).isValid());
    EXPECT_FALSE((Bounds{0, 1, 1, 1}).isValid());
    EXPECT_FALSE((Bounds{0, 0, NAN, 1}).isValid());
    EXPECT_FALSE((Bounds{-INFINITY, 0, 1, 1}).isValid());
    EXPECT_FALSE((Bounds{170, -10, -170, 10}).isValid());  // wrapped boxes are not valid plain boxes
    // Empty and invalid are different things: a wrapped box fails isValid but still covers an
    // area.
    EXPECT_FALSE((Bounds{170, -10, -170, 10}).isEmpty());
}

TEST(BoundsTest, ExtendAndIntersect)
{
    Bounds box{0, 0, 10, 10};
    // Only the edges that lie further out move: minX goes to -5 and maxY to 20, while minY 0 and
    // maxX 10 stay.
    box.extend({-5, 2, 5, 20});
    EXPECT_EQ(box, (Bounds{-5, 0, 10, 20}));
    box.intersect({5, 5, 30, 30});
    EXPECT_EQ(box, (Bounds{5, 5, 10, 20}));
    // The box ends at x 10 and the other starts at 20, so they share nothing and no valid box is
    // left.
    box.intersect({20, 20, 30, 30});
    EXPECT_FALSE(box.isValid());
}

TEST(BoundsTest, CentersAndEnvelopeRoundTrip)
{
    const Bounds box{-10, 20, 30, 60};
    EXPECT_DOUBLE_EQ(box.centerX(), 10);
    EXPECT_DOUBLE_EQ(box.centerY(), 40);

    OGREnvelope envelope;
    envelope.MinX = 1;
    envelope.MaxX = 2;
    envelope.MinY = 3;
    envelope.MaxY = 4;
    // OGREnvelope orders its fields MinX, MaxX, MinY, MaxY, unlike Bounds. Four different values
    // make a swapped pair visible.
    const Bounds fromEnvelope = Bounds::fromEnvelope(envelope);
    EXPECT_EQ(fromEnvelope, (Bounds{1, 3, 2, 4}));
    const OGREnvelope back = fromEnvelope.toEnvelope();
    EXPECT_EQ(back.MinX, 1);
    EXPECT_EQ(back.MaxX, 2);
    EXPECT_EQ(back.MinY, 3);
    EXPECT_EQ(back.MaxY, 4);
}

TEST(BoundsTest, CenterWrapped)
{
    struct Case {
        Bounds box;
        Bounds world;
        double x;
        double y;
    };
    // A wrapped box is measured with its east edge one world further on. For 175 to -160 that is
    // 175 to 200, with the middle at 187.5, which is brought back to -172.5. A middle of exactly
    // 180 is given as -180. In the world from 0 to 360, the box from 100 to 0 runs to 360 and
    // centres on 230.
    const Case cases[] = {
        {{170, -10, -170, 30}, kWorldBounds, -180, 10},    // middle lies on the antimeridian
        {{160, 0, -170, 10}, kWorldBounds, 175, 5},
        {{175, 0, -160, 10}, kWorldBounds, -172.5, 5},
        {{-20, 0, 40, 10}, kWorldBounds, 10, 5},           // a normal box
        {{100, 0, 0, 10}, {0, -90, 360, 90}, 230, 5},  // a world that is not centred on 0
    };
    for (const Case& c : cases) {
        // NaN compares equal to nothing, so a result that was not written fails the test.
        double x = NAN;
        double y = NAN;
        c.box.centerWrapped(&x, &y, c.world);
        EXPECT_DOUBLE_EQ(x, c.x) << c.box.minX << ".." << c.box.maxX;
        EXPECT_DOUBLE_EQ(y, c.y);
    }
}

TEST(BoundsTest, UnionWrapped)
{
    struct Case {
        Bounds a;
        Bounds b;
        double minX;
        double maxX;
    };
    // In the first row, 170 to 190 joined with -175 to 10, shifted to 185 to 370, gives 170 to
    // 370, and 370 comes back as 10. A union as wide as the world becomes the world: 170 to 190
    // with 180 to 535 spans 365 degrees. A box in the gap is joined on the shorter side: 0 to 190
    // is 190 wide, 170 to 370 would be 200.
    const Case cases[] = {
        {{170, 0, -170, 1}, {-175, 0, 10, 1}, 170, 10},      // wrapped with normal
        {{-175, 0, 10, 1}, {170, 0, -170, 1}, 170, 10},      // same, other order
        {{170, 0, -170, 1}, {160, 0, -160, 1}, 160, -160},   // both wrapped
        {{100, 0, 90, 1}, {50, 0, 40, 1}, -180, 180},        // wrapped boxes meeting: whole world
        {{-10, 0, 10, 1}, {20, 0, 30, 1}, -10, 30},          // both normal
        {{170, 0, -170, 1}, {-180, 0, 175, 1}, -180, 180},   // normal box bridges the gap
        {{170, 0, -170, 1}, {160, 0, 175, 1}, 160, -170},    // normal box overlaps the west part
        {{170, 0, -170, 1}, {0, 0, 10, 1}, 0, -170},         // normal box in the gap
        {{170, 0, 190, 1}, {-175, 0, 10, 1}, 170, 10},       // east edge past the world is brought back
    };
    for (const Case& c : cases) {
        Bounds a = c.a;
        a.unionWrapped(c.b, kWorldBounds);
        EXPECT_DOUBLE_EQ(a.minX, c.minX) << c.a.minX << ".." << c.a.maxX << " + " << c.b.minX << ".." << c.b.maxX;
        EXPECT_DOUBLE_EQ(a.maxX, c.maxX) << c.a.minX << ".." << c.a.maxX << " + " << c.b.minX << ".." << c.b.maxX;
        EXPECT_EQ(a.minY, 0);
        EXPECT_EQ(a.maxY, 1);
    }
}

// A box, which may cross the antimeridian, cut to a plain box of the world:
// what they share, or empty bounds when they share nothing in either axis.
TEST(BoundsTest, IntersectWrapped)
{
    Bounds empty;
    empty.setEmpty();
    // Two shared pieces are returned as one box around both. The box from 10 east to -10 shares
    // -90 to -10 and 10 to 90 with the cut, giving -90 to 90. The box from 170 to -170 cut to -175
    // to 175 shares 170 to 175 and -175 to -170, giving the wrapped box again. A shared single
    // point counts as a result, not as empty.
    const struct {
        const char* what;
        Bounds box, cut, expected;
    } cases[] = {
        {"overlapping plain boxes", {0, 0, 10, 10}, {5, 5, 20, 20}, {5, 5, 10, 10}},
        {"apart in x alone", {0, 0, 10, 10}, {20, 0, 30, 10}, empty},
        {"apart in y alone", {0, 0, 10, 10}, {0, 20, 10, 30}, empty},
        {"apart in both", {0, 0, 10, 10}, {-90, -60, -80, -50}, empty},
        {"a point within", {5, 5, 5, 5}, {0, 0, 10, 10}, {5, 5, 5, 5}},
        {"the west piece of a wrapped box", {170, 0, -170, 10}, {-180, -5, -90, 5}, {-180, 0, -170, 5}},
        {"the east piece of a wrapped box", {170, 0, -170, 10}, {90, 0, 180, 10}, {170, 0, 180, 10}},
        {"the gap of a wrapped box", {170, 0, -170, 10}, {0, 0, 90, 10}, empty},
        {"an east edge past the world", {170, 0, 190, 10}, {-180, 0, -90, 10}, {-180, 0, -170, 10}},
        {"both pieces: the plain box around them", {10, 0, -10, 10}, {-90, 0, 90, 10}, {-90, 0, 90, 10}},
        {"both pieces: the box across the antimeridian around them", {170, 0, -170, 10}, {-175, 5, 175, 20},
         {170, 5, -170, 10}},
        {"the world keeps a wrapped box", {170, -10, -170, 10}, {-180, -90, 180, 90}, {170, -10, -170, 10}},
        {"the world keeps a box past its east edge", {170, -10, 190, 10}, {-180, -90, 180, 90}, {170, -10, -170, 10}},
        {"empty bounds", empty, {0, 0, 10, 10}, empty},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Bounds box = c.box;
        box.intersectWrapped(c.cut, kWorldBounds);
        // An empty result is checked through isEmpty alone, so its edges need not equal those that
        // setEmpty writes.
        if (c.expected.isEmpty()) {
            EXPECT_TRUE(box.isEmpty()) << box.minX << "," << box.minY << "," << box.maxX << "," << box.maxY;
        } else {
            EXPECT_EQ(box, c.expected) << box.minX << "," << box.minY << "," << box.maxX << "," << box.maxY;
        }
    }
}

TEST(BoundsTest, UnionWrappedIgnoresEmptyBounds)
{
    // Empty bounds have minX greater than maxX, just like a wrapped box, so a union has to tell
    // the two apart before it shifts any edge.
    Bounds empty;
    empty.setEmpty();
    const Bounds wrapped{170, -10, -170, 10};
    const Bounds normal{-20, -5, 40, 5};

    Bounds a = empty;
    a.unionWrapped(normal, kWorldBounds);
    EXPECT_EQ(a, normal);
    // Starts over from empty, as the previous union has changed the box.
    a = empty;
    a.unionWrapped(wrapped, kWorldBounds);
    EXPECT_EQ(a, wrapped);
    a = wrapped;
    a.unionWrapped(empty, kWorldBounds);
    EXPECT_EQ(a, wrapped);
}

}  // namespace
