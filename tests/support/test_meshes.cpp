/*
 * Builds the triangle meshes, STL byte streams and files that the tests feed to the program:
 * boxes, spheres, tubes, slabs and composite parts, plus transforms of meshes already made. New
 * triangles are made through Tri, which recomputes normal and bound from the corners, and the
 * corner order is the winding the shapes here rely on for outward faces. Larger shapes are built
 * by concatenating smaller ones, which leaves overlapping or coincident faces in place unless
 * WithoutSharedFaces strips the coincident pairs. The jittered tube draws from a fixed generator,
 * so the same mesh comes out every run. BinaryStl and AsciiStl serialise any of these meshes, and
 * WriteFile and ReadFile move the bytes to and from disk.
 */
#include "test_meshes.h"

#include <QFile>
#include <QMatrix4x4>
#include <QVector2D>
#include <QtMath>

#include <algorithm>
#include <array>
#include <map>
#include <cmath>
#include <cstring>
#include <utility>

namespace testmesh {

// The stored normal and bound come from the corners via UpdateNormal and UpdateBound, so the order
// of a, b and c is the winding the callers choose.
VSLTriangle3D Tri(QVector3D a, QVector3D b, QVector3D c)
{
    VSLTriangle3D t;
    t.vertices[0] = a;
    t.vertices[1] = b;
    t.vertices[2] = c;
    t.UpdateNormal();
    t.UpdateBound();
    return t;
}

QVector<VSLTriangle3D> Box(QVector3D lo, QVector3D hi)
{
    // Maps a 0/1 flag per axis to the low or high coordinate, so {1, 0, 1} is (hi.x, lo.y, hi.z).
    auto P = [&](int x, int y, int z) {
        return QVector3D(x ? hi.x() : lo.x(), y ? hi.y() : lo.y(), z ? hi.z() : lo.z());
    };
    // Each quad listed counter-clockwise seen from outside.
    const int quads[6][4][3] = {
        {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}}, // bottom (-z)
        {{0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}}, // top (+z)
        {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}}, // front (-y)
        {{0, 1, 0}, {0, 1, 1}, {1, 1, 1}, {1, 1, 0}}, // back (+y)
        {{0, 0, 0}, {0, 0, 1}, {0, 1, 1}, {0, 1, 0}}, // left (-x)
        {{1, 0, 0}, {1, 1, 0}, {1, 1, 1}, {1, 0, 1}}, // right (+x)
    };
    QVector<VSLTriangle3D> out;
    for (const auto& q : quads) {
        const QVector3D a = P(q[0][0], q[0][1], q[0][2]), b = P(q[1][0], q[1][1], q[1][2]),
                        c = P(q[2][0], q[2][1], q[2][2]), d = P(q[3][0], q[3][1], q[3][2]);
        // Each quad a-b-c-d splits along its a-c diagonal into two triangles that keep its
        // winding, 12 in all. Opposite faces of neighbouring equal boxes split along the same
        // diagonal, so a glued face pairs up corner for corner.
        out << Tri(a, b, c) << Tri(a, c, d);
    }
    return out;
}

// A cube with its low corner at origin; Cube(10, {20, 0, 0}) spans x 20 to 30.
QVector<VSLTriangle3D> Cube(float size, QVector3D origin) { return Box(origin, origin + QVector3D(size, size, size)); }

QVector<VSLTriangle3D> Tetrahedron(float s)
{
    const QVector3D a(0, 0, 0), b(s, 0, 0), c(0, s, 0), d(0, 0, s);
    // Three faces lie on the coordinate planes and the fourth is the slanted one through b, c and
    // d; on z = 0 the order a-c-b makes (c − a) × (b − a) point along −z, away from the solid.
    return {Tri(a, c, b), Tri(a, b, d), Tri(a, d, c), Tri(b, c, d)};
}

QVector<VSLTriangle3D> UvSphere(float r, int slices, int stacks, QVector3D centre, bool weldPoles)
{
    // Grid point i round the axis and j from the south pole (j = 0) to the north (j = stacks); i %
    // slices makes column slices reuse column 0's angle so the seam closes. With weldPoles the
    // pole rows are one exact point; otherwise they come out of the trigonometry and need not
    // coincide exactly.
    auto P = [&](int i, int j) {
        if (weldPoles && j == 0)
            return centre + QVector3D(0, 0, -r);
        if (weldPoles && j == stacks)
            return centre + QVector3D(0, 0, r);
        const double phi = -M_PI / 2 + M_PI * j / stacks;
        const double th = 2 * M_PI * (i % slices) / slices;
        return centre + QVector3D(float(r * cos(phi) * cos(th)), float(r * cos(phi) * sin(th)), float(r * sin(phi)));
    };
    QVector<VSLTriangle3D> out;
    for (int j = 0; j < stacks; ++j)
        for (int i = 0; i < slices; ++i) {
            const QVector3D a = P(i, j), b = P(i + 1, j), c = P(i + 1, j + 1), d = P(i, j + 1);
            // The bottom band's a-b-c and the top band's a-c-d would have two corners on a pole,
            // so they are left out: slices · (2 · stacks − 2) triangles, e.g. 48 for 8 slices and
            // 4 stacks.
            if (j != 0)
                out << Tri(a, b, c);
            if (j != stacks - 1)
                out << Tri(a, c, d);
        }
    return out;
}

QVector<VSLTriangle3D> OpenTube(float r, float h, int n)
{
    QVector<VSLTriangle3D> out;
    for (int i = 0; i < n; ++i) {
        const double a0 = 2 * M_PI * i / n, a1 = 2 * M_PI * ((i + 1) % n) / n;
        const QVector3D p0(float(r * cos(a0)), float(r * sin(a0)), 0), p1(float(r * cos(a1)), float(r * sin(a1)), 0);
        const QVector3D q0 = p0 + QVector3D(0, 0, h), q1 = p1 + QVector3D(0, 0, h);
        // Side wall only, no caps, so the surface stays open at both ends; (i + 1) % n wraps the
        // last quad back to the first angle, 2n triangles facing outward.
        out << Tri(p0, p1, q1) << Tri(p0, q1, q0);
    }
    return out;
}

QVector<VSLTriangle3D> UnweldedTube(int n, float R, float r, float h, float jitter, bool shuffled)
{
    // A fixed linear congruential generator: the same mesh on every platform.
    quint64 state = 0x9E3779B97F4A7C15ull;
    auto next = [&state] {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        // The top 53 bits of the state scaled into [0, 1).
        return double(state >> 11) / double(1ull << 53);
    };
    auto corner = [&](double radius, double angle, float z) {
        // x and y move by up to ±jitter while z stays exact, so the top and bottom stay flat; each
        // declarator is sequenced, so the draws happen in a fixed order.
        const double dx = (2 * next() - 1) * jitter, dy = (2 * next() - 1) * jitter;
        return QVector3D(float(radius * cos(angle) + dx), float(radius * sin(angle) + dy), z);
    };
    QVector<VSLTriangle3D> out;
    out.reserve(8 * n);
    for (int i = 0; i < n; ++i) {
        const double a0 = 2 * M_PI * i / n, a1 = 2 * M_PI * ((i + 1) % n) / n;
        const auto quad = [&](double rp, double ap, float zp, double rq, double aq, float zq, bool flip) {
            // p0 p1 on one side, q0 q1 on the other; each triangle gets corners of its own.
            const QVector3D p0 = corner(rp, ap, zp), p1 = corner(rp, aq, zp), q1 = corner(rq, aq, zq);
            // Fresh corners for the second triangle mean the shared diagonal p0-q1 ends at
            // slightly different points in each triangle whenever jitter is non-zero, so no edge
            // is welded.
            const QVector3D p0b = corner(rp, ap, zp), q1b = corner(rq, aq, zq), q0 = corner(rq, ap, zq);
            if (flip)
                out << Tri(p0, q1, p1) << Tri(p0b, q0, q1b);
            else
                out << Tri(p0, p1, q1) << Tri(p0b, q1b, q0);
        };
        // Four quads per segment give the eight triangles the reserve counts.
        quad(R, a0, 0, R, a1, h, false); // outer wall
        quad(r, a0, 0, r, a1, h, true);  // inner wall
        quad(r, a0, h, R, a1, h, true);  // top
        quad(r, a0, 0, R, a1, 0, false); // bottom
    }
    // Fisher–Yates shuffle on the same generator: int(next() · (i + 1)) lies in [0, i], so the
    // order is reproducible as well.
    if (shuffled)
        for (int i = out.size() - 1; i > 0; --i)
            std::swap(out[i], out[int(next() * (i + 1))]);
    return out;
}

// Two 10-unit cubes with a 10-unit gap between x = 10 and x = 20.
QVector<VSLTriangle3D> TwoDisjointCubes() { return Cube(10, {0, 0, 0}) + Cube(10, {20, 0, 0}); }

QVector<VSLTriangle3D> ThreeFacesOnOneEdge()
{
    const QVector3D a(0, 0, 0), b(0, 0, 1);
    // All three triangles share the edge from a to b, used twice in one direction and once in the
    // other.
    return {Tri(a, b, {1, 0, 0}), Tri(b, a, {0, 1, 0}), Tri(a, b, {-1, -1, 0})};
}

QVector<VSLTriangle3D> SphereWithTriangles(int triangles, float radius)
{
    // 2 * s * (k - 1) triangles with s = 2k.
    int k = 2;
    // Smallest k from 2 with 4k(k − 1) at least the request, so the count is met or exceeded: 1000
    // asks k = 17 (16 gives 960), yielding 1088 triangles over 34 slices and 17 stacks.
    while (4 * k * (k - 1) < triangles)
        ++k;
    return UvSphere(radius, 2 * k, k);
}

QVector<VSLTriangle3D> FanSlab(float x0, float y0, float w, float d, float h, int n)
{
    // Rim points evenly spaced along the perimeter, counter-clockwise from above.
    const double perimeter = 2.0 * (w + d);
    auto rim = [&](int k) {
        // Arc length along the rim: on a 60 by 60 slab the step is 240/n, so n = 8 lands on the
        // corners and mid-sides, while a count whose steps miss a corner cuts it with a chord.
        double s = perimeter * (k % n) / n;
        if (s < w)
            return QVector3D(float(x0 + s), y0, 0);
        s -= w;
        if (s < d)
            return QVector3D(x0 + w, float(y0 + s), 0);
        s -= d;
        if (s < w)
            return QVector3D(float(x0 + w - s), y0 + d, 0);
        s -= w;
        return QVector3D(x0, float(y0 + d - s), 0);
    };
    const QVector3D up(0, 0, h);
    const QVector3D centre(x0 + w / 2, y0 + d / 2, 0);
    QVector<VSLTriangle3D> out;
    out.reserve(4 * n);
    for (int k = 0; k < n; ++k) {
        const QVector3D a = rim(k), b = rim(k + 1);
        // Per rim edge: a top fan triangle from the raised centre, the bottom one reversed to face
        // down, and two wall triangles, 4n in all.
        out << Tri(centre + up, a + up, b + up) << Tri(centre, b, a) << Tri(a, b, b + up) << Tri(a, b + up, a + up);
    }
    return out;
}

QVector<VSLTriangle3D> BumpySphere(float r, float bump, int slices, int stacks, QVector3D centreXY)
{
    QVector<VSLTriangle3D> tris = UvSphere(1.f, slices, stacks);
    float lowest = 0;
    for (VSLTriangle3D& t : tris) {
        for (QVector3D& v : t.vertices) {
            // z is clamped because float rounding can leave it just outside [−1, 1], where asin
            // has no value. Scaling along the radius by 1 + bump · sin 7θ · cos 5φ ripples the
            // surface by at most ±bump of r; a corner shared by several triangles is the same
            // point each time, so it gets the same factor and the mesh stays closed.
            const double th = std::atan2(double(v.y()), double(v.x())), ph = std::asin(std::max(-1.f, std::min(1.f, v.z())));
            v *= r * float(1.0 + bump * std::sin(7 * th) * std::cos(5 * ph));
            lowest = std::min(lowest, v.z());
        }
    }
    // lowest starts at 0 and the sphere reaches below it, so lifting by −lowest rests the lowest
    // vertex on z = 0; only the x and y of centreXY are used.
    for (VSLTriangle3D& t : tris) {
        for (QVector3D& v : t.vertices)
            v += QVector3D(centreXY.x(), centreXY.y(), -lowest);
        t.UpdateNormal();
        t.UpdateBound();
    }
    return tris;
}

QVector<VSLTriangle3D> BumpySphereBesideFanSlab(int slices, int stacks, int rimPoints)
{
    // The sphere reaches at most 20 · 1.06 = 21.2 from x = −25, that is to x = −3.8, while the
    // slab starts at x = 5, so the two parts stay apart.
    return BumpySphere(20.f, 0.06f, slices, stacks, {-25, 0, 0}) + FanSlab(5, -30, 60, 60, 4, rimPoints);
}

QVector<VSLTriangle3D> InsideOut(QVector<VSLTriangle3D> tris)
{
    // Swapping two corners reverses each triangle's winding; the vector is taken by value, so the
    // caller's mesh is left as it was.
    for (VSLTriangle3D& t : tris)
        std::swap(t.vertices[1], t.vertices[2]);
    return tris;
}

QVector<VSLTriangle3D> Prism(const QVector<QVector2D>& polygon, float z0, float z1)
{
    QVector<VSLTriangle3D> out;
    const int n = polygon.size();
    auto at = [&](int i, float z) { return QVector3D(polygon[i % n].x(), polygon[i % n].y(), z); };
    // Top and bottom are fans from polygon[0], so the polygon has to be fanable from its first
    // point; the bottom reverses the order to face down. With the walls that makes 2(n − 2) + 2n
    // triangles, 8 for a triangle, facing out when the polygon runs counter-clockwise from above.
    for (int i = 1; i + 1 < n; ++i) {
        out << Tri(at(0, z1), at(i, z1), at(i + 1, z1));
        out << Tri(at(0, z0), at(i + 1, z0), at(i, z0));
    }
    for (int i = 0; i < n; ++i)
        out << Tri(at(i, z0), at(i + 1, z0), at(i + 1, z1)) << Tri(at(i, z0), at(i + 1, z1), at(i, z1));
    return out;
}

QVector<VSLTriangle3D> SwappedYZ(QVector<VSLTriangle3D> tris)
{
    for (VSLTriangle3D& t : tris) {
        auto swap = [](const QVector3D& v) { return QVector3D(v.x(), v.z(), v.y()); };
        // A mirror turns the winding; swapping two corners turns it back.
        t = Tri(swap(t.vertices[0]), swap(t.vertices[2]), swap(t.vertices[1]));
    }
    return tris;
}

QVector<VSLTriangle3D> TurnedAboutX(QVector<VSLTriangle3D> tris, float degrees)
{
    QMatrix4x4 turn;
    // Rotates about the x axis through the origin; Tri recomputes each normal and bound from the
    // turned corners.
    turn.rotate(degrees, 1, 0, 0);
    for (VSLTriangle3D& t : tris)
        t = Tri(turn.map(t.vertices[0]), turn.map(t.vertices[1]), turn.map(t.vertices[2]));
    return tris;
}

QVector<VSLTriangle3D> Tube(float R, float r, float h, int n)
{
    // i % n gives the seam and every shared corner the very same computed point, so the closed
    // tube's edges match exactly; outer wall, inner wall facing the hole, top ring and bottom ring
    // make 8n triangles.
    auto at = [&](float radius, int i, float z) {
        const double a = 2 * M_PI * (i % n) / n;
        return QVector3D(float(radius * std::cos(a)), float(radius * std::sin(a)), z);
    };
    QVector<VSLTriangle3D> out;
    auto quad = [&](QVector3D a, QVector3D b, QVector3D c, QVector3D d) { out << Tri(a, b, c) << Tri(a, c, d); };
    for (int i = 0; i < n; ++i) {
        quad(at(R, i, 0), at(R, i + 1, 0), at(R, i + 1, h), at(R, i, h));
        quad(at(r, i, 0), at(r, i, h), at(r, i + 1, h), at(r, i + 1, 0));
        quad(at(R, i, h), at(R, i + 1, h), at(r, i + 1, h), at(r, i, h));
        quad(at(R, i, 0), at(r, i, 0), at(r, i + 1, 0), at(R, i + 1, 0));
    }
    return out;
}

QVector<VSLTriangle3D> Translated(QVector<VSLTriangle3D> tris, QVector3D by)
{
    for (VSLTriangle3D& t : tris) {
        for (QVector3D& v : t.vertices)
            v += by;
        // A shift leaves the normal as it was, so only the bound is refreshed.
        t.UpdateBound();
    }
    return tris;
}

QVector<VSLTriangle3D> GluedBoxes(const QVector<QPair<QVector3D, QVector3D>>& boxes)
{
    QVector<VSLTriangle3D> out;
    // The boxes are only concatenated: where two touch, both keep their faces on the shared plane,
    // and overlaps stay as they are.
    for (const auto& box : boxes)
        out += Box(box.first, box.second);
    return out;
}

QVector<VSLTriangle3D> CylinderWeldedIntoWall(int segments)
{
    const float wallX = 20.f, endX = 40.f, radius = 5.f;
    const QVector3D centre(wallX, 10.f, 10.f), farCentre(endX, 10.f, 10.f);
    // The box without its +x wall, which is written below round the cap.
    QVector<VSLTriangle3D> out;
    // Drops the two triangles whose corners all lie on x = wallX, the box's +x face.
    for (const VSLTriangle3D& t : Box({0, 0, 0}, {wallX, 20, 20}))
        if (!(t.vertices[0].x() == wallX && t.vertices[1].x() == wallX && t.vertices[2].x() == wallX))
            out << t;
    // On the wall, seen from outside (+x): u along y, v along z.
    auto onWall = [&](float u, float v, float x) { return QVector3D(x, u, v); };
    QVector<QVector3D> rim, farRim;
    // Rim of the hole: radius 5 round (y, z) = (10, 10) on the wall, and the same circle at x =
    // endX for the far cap.
    for (int k = 0; k < segments; ++k) {
        const double a = 2.0 * M_PI * k / segments;
        const float u = float(10.0 + radius * std::cos(a)), v = float(10.0 + radius * std::sin(a));
        rim << onWall(u, v, wallX);
        farRim << onWall(u, v, endX);
    }
    // The wall's corners counter-clockwise from the one at 45 degrees.
    const QVector3D corners[4] = {onWall(20, 20, wallX), onWall(0, 20, wallX), onWall(0, 0, wallX),
                                  onWall(20, 0, wallX)};
    // Each rim edge fans to the corner nearest its middle's direction; where
    // the corner changes, a triangle spans the two corners.
    auto cornerOf = [&](int k) {
        // Corner j sits at 45° + 90° · j in the wall's (u, v) plane, and std::remainder wraps the
        // difference into [−π, π] so the nearest corner wins. With 8 segments, edges 0 and 1 (mids
        // at 22.5° and 67.5°) go to corner 0 and edge 2 (112.5°) to corner 1.
        const double mid = 2.0 * M_PI * (k + 0.5) / segments;
        double best = 1e9;
        int pick = 0;
        for (int j = 0; j < 4; ++j) {
            const double d = std::remainder(mid - (M_PI / 4 + j * M_PI / 2), 2.0 * M_PI);
            if (std::abs(d) < best) {
                best = std::abs(d);
                pick = j;
            }
        }
        return pick;
    };
    for (int k = 0; k < segments; ++k) {
        const int next = (k + 1) % segments;
        out << Tri(centre, rim[k], rim[next]);                     // the wall's copy of the cap
        out << Tri(rim[next], rim[k], corners[cornerOf(k)]);       // the ring round it
        const int before = cornerOf((k + segments - 1) % segments);
        // With 8 segments, at k = 2 the corner changes from 0 to 1, so corners (u, v) = (20, 20)
        // and (0, 20) with rim[2] at (10, 15) fill the gap between the two fans.
        if (before != cornerOf(k))
            out << Tri(corners[before], corners[cornerOf(k)], rim[k]);
        // This disc coincides with the wall's cap but is wound the other way, so box and cylinder
        // are each closed and meet on a shared face that WithoutSharedFaces can strip.
        out << Tri(centre, rim[next], rim[k]);                     // the cylinder's own cap
        out << Tri(rim[k], rim[next], farRim[next]) << Tri(rim[k], farRim[next], farRim[k]);
        out << Tri(farCentre, farRim[k], farRim[next]);
    }
    return out;
}

QVector<VSLTriangle3D> ArmOverBaseOfCubes()
{
    const float cell = 5.f;
    QVector<QPair<QVector3D, QVector3D>> cubes;
    auto add = [&](int x, int y, int z) {
        const QVector3D lo(x * cell, y * cell, z * cell);
        cubes.append({lo, lo + QVector3D(cell, cell, cell)});
    };
    // Per row of 5-unit cells in y: eight base cells up to x = 40, a two-cell tower up to z = 30,
    // and a five-cell arm at z 20 to 25 reaching to x = 35, hanging 15 above the base top; 23
    // cells per row, 92 in all.
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 8; ++x)
            add(x, y, 0); // the base
        for (int z = 1; z < 6; ++z)
            for (int x = 0; x < 2; ++x)
                add(x, y, z); // the tower
        for (int x = 2; x < 7; ++x)
            add(x, y, 4); // the arm
    }
    return GluedBoxes(cubes);
}

QVector<VSLTriangle3D> WithoutSharedFaces(const QVector<VSLTriangle3D>& tris)
{
    // A face by its corners from the smallest, in its sense; the opposite
    // sense is the same corners the other way round.
    using Key = std::array<std::array<float, 3>, 3>;
    auto corner = [](const QVector3D& v) { return std::array<float, 3>{v.x(), v.y(), v.z()}; };
    auto keyOf = [&](const QVector3D& a, const QVector3D& b, const QVector3D& c) {
        Key k{corner(a), corner(b), corner(c)};
        // Rotating rather than sorting starts the key at its smallest corner yet keeps the cyclic
        // order, so a face in one sense has one key whichever corner it was listed from.
        std::rotate(k.begin(), std::min_element(k.begin(), k.end()), k.end());
        return k;
    };
    std::map<Key, int> count;
    for (const VSLTriangle3D& t : tris)
        ++count[keyOf(t.vertices[0], t.vertices[1], t.vertices[2])];
    QVector<VSLTriangle3D> out;
    // A triangle goes only when the same corners appear wound the other way, and both members of
    // such a pair go: two unit cubes side by side lose the 4 triangles on their shared plane and
    // keep 20. Coordinates are compared exactly.
    for (const VSLTriangle3D& t : tris)
        if (!count.count(keyOf(t.vertices[0], t.vertices[2], t.vertices[1])))
            out << t;
    return out;
}

namespace {

// A closed rounded rectangle, counter-clockwise from above.
QVector<QVector2D> RoundedRect(float w, float d, float r, int segments)
{
    QVector<QVector2D> loop;
    // Corner centres are inset by r; arc c sweeps 90° · c to 90° · (c + 1) round centre c and
    // keeps both ends, so the loop has 4(segments + 1) points and each straight side joins one
    // arc's end to the next arc's start.
    const float cx[4] = {w / 2 - r, -w / 2 + r, -w / 2 + r, w / 2 - r};
    const float cy[4] = {d / 2 - r, d / 2 - r, -d / 2 + r, -d / 2 + r};
    for (int c = 0; c < 4; ++c)
        for (int k = 0; k <= segments; ++k) {
            const double a = M_PI / 2 * (c + double(k) / segments);
            loop << QVector2D(cx[c] + r * float(std::cos(a)), cy[c] + r * float(std::sin(a)));
        }
    return loop;
}

QVector3D At(const QVector2D& p, float z) { return QVector3D(p.x(), p.y(), z); }

// Walls of a loop from z0 up to z1, facing out (or in).
void AddWall(QVector<VSLTriangle3D>& out, const QVector<QVector2D>& loop, float z0, float z1, bool outward)
{
    for (int i = 0; i < loop.size(); ++i) {
        const QVector2D& a = loop[i];
        // The modulo closes the loop from the last point back to the first.
        const QVector2D& b = loop[(i + 1) % loop.size()];
        if (outward)
            out << Tri(At(a, z0), At(b, z0), At(b, z1)) << Tri(At(a, z0), At(b, z1), At(a, z1));
        else
            out << Tri(At(a, z0), At(b, z1), At(b, z0)) << Tri(At(a, z0), At(a, z1), At(b, z1));
    }
}

// A fan over a convex loop at height z, facing up (or down).
void AddFan(QVector<VSLTriangle3D>& out, const QVector<QVector2D>& loop, float z, bool up, QVector2D centre)
{
    // centre must lie inside the convex loop for the fan to cover it without folding.
    for (int i = 0; i < loop.size(); ++i) {
        const QVector2D& a = loop[i];
        const QVector2D& b = loop[(i + 1) % loop.size()];
        if (up)
            out << Tri(At(centre, z), At(a, z), At(b, z));
        else
            out << Tri(At(centre, z), At(b, z), At(a, z));
    }
}

} // namespace

QVector<VSLTriangle3D> Housing(float w, float d, float h, int cornerSegments)
{
    QVector<VSLTriangle3D> out;
    // Both loops share corner centres (w/2 − 10 equals (w − 6)/2 − 7), so the wall is 3 thick
    // everywhere and outer[i] and inner[i] lie on one radius, which the rim quads rely on.
    const QVector<QVector2D> outer = RoundedRect(w, d, 10, cornerSegments);
    const QVector<QVector2D> inner = RoundedRect(w - 6, d - 6, 7, cornerSegments);
    // Outer wall from 0 to h over a downward bottom, inner wall and floor from 4 up, making a base
    // 4 thick; the fans centre on the origin, the middle of both loops.
    AddWall(out, outer, 0, h, true);
    AddFan(out, outer, 0, false, {});
    AddWall(out, inner, 4, h, false);
    AddFan(out, inner, 4, true, {});
    for (int i = 0; i < outer.size(); ++i) { // the rim: both loops have as many points
        const int j = (i + 1) % outer.size();
        out << Tri(At(outer[i], h), At(outer[j], h), At(inner[j], h)) << Tri(At(outer[i], h), At(inner[j], h), At(inner[i], h));
    }
    // Six posts of radius 4, 15 in from the sides, from z = 3.5, half a unit into the floor, up to
    // z = 70 whatever h is.
    const int bossSegments = 4 * cornerSegments;
    const QVector2D bosses[6] = {{-w / 2 + 15, -d / 2 + 15}, {w / 2 - 15, -d / 2 + 15}, {-w / 2 + 15, d / 2 - 15},
                                 {w / 2 - 15, d / 2 - 15},   {0, -d / 2 + 15},         {0, d / 2 - 15}};
    for (const QVector2D& c : bosses) {
        QVector<QVector2D> ring;
        for (int k = 0; k < bossSegments; ++k) {
            const double a = 2 * M_PI * k / bossSegments;
            ring << c + 4.f * QVector2D(float(std::cos(a)), float(std::sin(a)));
        }
        AddWall(out, ring, 3.5f, 70, true);
        AddFan(out, ring, 70, true, c);
        AddFan(out, ring, 3.5f, false, c);
    }
    // The ribs stop 2 short of the outside, so they reach 1 into the 3-thick walls; they and the
    // sphere are only appended, overlaps included.
    out += Box({-w / 2 + 2, -10, 40}, {w / 2 - 2, -4, 43});
    out += Box({-w / 2 + 2, 4, 50}, {w / 2 - 2, 10, 53});
    out += UvSphere(12, 4 * cornerSegments, 2 * cornerSegments, {0, 0, 30});
    return out;
}

QVector<VSLTriangle3D> BumpPlateOnLegs(float w, float d, float pitch, float bump, float thick, float height, float leg)
{
    const float g = pitch / 2;
    // Grid step g is half the pitch, with at least 2 cells each way; w = 30 and pitch 4 give g = 2
    // and nx = 15, centred on the origin.
    const int nx = std::max(2, int(std::lround(w / g))), ny = std::max(2, int(std::lround(d / g)));
    const float x0 = -nx * g / 2, y0 = -ny * g / 2, top = height + thick;
    // Odd-odd grid points away from the rim are the pyramid tips.
    auto under = [&](int i, int j) {
        // A tip needs both indices odd and below nx or ny, so no point on the rim is ever lowered.
        const bool tip = (i % 2) == 1 && (j % 2) == 1 && i < nx && j < ny;
        return QVector3D(x0 + i * g, y0 + j * g, tip ? height - bump : height);
    };
    QVector<VSLTriangle3D> out;
    out.reserve(2 * nx * ny + 8 * (nx + ny) + 48);
    for (int i = 0; i < nx; ++i)
        for (int j = 0; j < ny; ++j) {
            const QVector3D a = under(i, j), b = under(i + 1, j), c = under(i + 1, j + 1), e = under(i, j + 1);
            // Every quad has one tip corner; split along the diagonal through it
            // (seen from below, so wound clockwise from above).
            if ((i % 2) == ((j % 2)))
                out << Tri(a, c, b) << Tri(a, e, c);
            else
                out << Tri(b, a, e) << Tri(b, e, c);
        }
    // Rim of the underside, counter-clockwise from above, and the walls up to a
    // top fanned from its centre.
    QVector<QVector3D> rim;
    // 2(nx + ny) points, each run stopping short of its end so every corner appears once.
    for (int i = 0; i < nx; ++i)
        rim << under(i, 0);
    for (int j = 0; j < ny; ++j)
        rim << under(nx, j);
    for (int i = nx; i > 0; --i)
        rim << under(i, ny);
    for (int j = ny; j > 0; --j)
        rim << under(0, j);
    const QVector3D up(0, 0, top - height), centre(x0 + nx * g / 2, y0 + ny * g / 2, top);
    for (int k = 0; k < rim.size(); ++k) {
        const QVector3D a = rim[k], b = rim[(k + 1) % rim.size()];
        // Per rim edge two wall triangles up to the top and one top fan triangle from the centre.
        out << Tri(a, b, b + up) << Tri(a, b + up, a + up) << Tri(centre, a + up, b + up);
    }
    // Legs rise into the plate by half its thickness but at most 0.5: thick 3 gives 0.5, thick 0.4
    // gives 0.2, so they overlap it without reaching the top.
    const float reach = std::min(thick, 1.f) / 2;
    for (int cx = 0; cx < 2; ++cx)
        for (int cy = 0; cy < 2; ++cy) {
            const float lx = cx ? x0 + nx * g - leg : x0, ly = cy ? y0 + ny * g - leg : y0;
            out += Box({lx, ly, 0}, {lx + leg, ly + leg, height + reach});
        }
    return out;
}

namespace {
void Put32(QByteArray& b, quint32 v)
{
    // Least significant byte first, as binary STL stores its integers.
    for (int i = 0; i < 4; ++i)
        b.append(char((v >> (8 * i)) & 0xFF));
}
void PutF(QByteArray& b, float f)
{
    quint32 v;
    // Copies the float's bits unchanged into the integer.
    std::memcpy(&v, &f, 4);
    Put32(b, v);
}
} // namespace

QByteArray BinaryStl(const QVector<VSLTriangle3D>& tris, const QByteArray& header, qint64 countOverride)
{
    // The header is cut or zero-padded to exactly 80 bytes, and a countOverride of 0 or more
    // replaces the real count, so the stated count can disagree with the triangles that follow.
    // Each triangle takes 50 bytes, twelve floats and a zero two-byte attribute: 12 triangles make
    // 84 + 600 = 684 bytes.
    QByteArray b = header.left(80);
    b.append(QByteArray(80 - b.size(), '\0'));
    Put32(b, quint32(countOverride >= 0 ? countOverride : tris.size()));
    for (const VSLTriangle3D& t : tris) {
        for (int a = 0; a < 3; ++a)
            PutF(b, t.normal[a]);
        for (const QVector3D& v : t.vertices)
            for (int a = 0; a < 3; ++a)
                PutF(b, v[a]);
        b.append(2, '\0');
    }
    return b;
}

QByteArray AsciiStl(const QVector<VSLTriangle3D>& tris, const char* nl)
{
    // nl sets the line ending used on every line, such as a bare newline or a carriage return and
    // newline.
    QByteArray b = QByteArray("solid test") + nl;
    // Nine significant digits are enough for a float to read back to the same value.
    auto num = [](float f) { return QByteArray::number(double(f), 'g', 9); };
    for (const VSLTriangle3D& t : tris) {
        b += "  facet normal " + num(t.normal.x()) + ' ' + num(t.normal.y()) + ' ' + num(t.normal.z()) + nl;
        b += QByteArray("    outer loop") + nl;
        for (const QVector3D& v : t.vertices)
            b += "      vertex " + num(v.x()) + ' ' + num(v.y()) + ' ' + num(v.z()) + nl;
        b += QByteArray("    endloop") + nl + "  endfacet" + nl;
    }
    b += QByteArray("endsolid test") + nl;
    return b;
}

bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    // True only if the file opened and every byte was written.
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

QByteArray ReadFile(const QString& path)
{
    QFile f(path);
    // An unreadable file gives an empty array, the same as an empty file.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QVector<VSLTriangle3D> Ledge(QVector2D edge)
{
    const float h = 4.f;
    // Built with the slope towards +x, then turned to face `edge`.
    const QVector3D lo[4] = {{-5, -5, 0}, {1, -5, 0}, {1, 5, 0}, {-5, 5, 0}};
    // The bottom stops at x = 1 while the top reaches x = 5, so the +x side slopes out 4 over a
    // height of 4, a 45° overhang; the other three sides are upright.
    const QVector3D hi[4] = {{-5, -5, h}, {5, -5, h}, {5, 5, h}, {-5, 5, h}};
    QVector<VSLTriangle3D> out;
    out << Tri(lo[0], lo[2], lo[1]) << Tri(lo[0], lo[3], lo[2]);
    out << Tri(hi[0], hi[1], hi[2]) << Tri(hi[0], hi[2], hi[3]);
    for (int i = 0; i < 4; ++i) {
        const int j = (i + 1) % 4;
        out << Tri(lo[i], lo[j], hi[j]) << Tri(lo[i], hi[j], hi[i]);
    }
    QMatrix4x4 turn;
    // Turns about z by the edge's angle so the sloped side faces along edge; (0, 1) turns it 90°
    // to face +y.
    turn.rotate(float(std::atan2(edge.y(), edge.x()) * 180.0 / 3.14159265358979), 0, 0, 1);
    for (VSLTriangle3D& t : out) {
        for (QVector3D& v : t.vertices)
            v = turn.map(v);
        t.UpdateNormal();
    }
    return out;
}

} // namespace testmesh
