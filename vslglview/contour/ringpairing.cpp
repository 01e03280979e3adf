#include "ringpairing.h"

#include "disjointsets.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace contour {

namespace {

// In doubles: turning angles of nearly coinciding faces, and volumes, need
// more than the mesh's floats.
struct Vec {
    double x, y, z;
};
Vec operator-(const Vec& a, const Vec& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec operator*(const Vec& a, double s) { return {a.x * s, a.y * s, a.z * s}; }
double Dot(const Vec& a, const Vec& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec Cross(const Vec& a, const Vec& b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
Vec At(const MyMesh& mesh, uint32_t vertex)
{
    const vcg::Point3f& p = mesh.vert[vertex].p;
    return {p.X(), p.Y(), p.Z()};
}

// Faces of one ring whose turning angles differ by less than this coincide
// (a facet written twice, or glue faces): rounding must not order them.
constexpr double kSameAngle = 1e-9;

struct RingFace {
    uint32_t face;
    int edge;
    double angle;
    bool opens;    // its solid lies ahead, turning the positive way about the edge
    bool twinned;  // the same corners wound the other way coincide with it here
};

// Coinciding faces: those that close a wedge before those that open one.
// Of either kind, one whose corners are also written the other way (a
// double-sided facet) pairs last, so that it is left over when faces are
// left over; of the others the first written pairs first (closers in
// ascending order, openers in descending order, since the opener pushed
// last is matched first).
bool TieOrder(const RingFace& a, const RingFace& b)
{
    if (a.opens != b.opens)
        return !a.opens;
    if (a.twinned != b.twinned)
        return a.opens ? a.twinned : b.twinned;
    return a.opens ? a.face > b.face : a.face < b.face;
}

// Of the faces of [begin, end) (one ring, coinciding), those with the same
// corners as one of the other kind.
void MarkTwins(const MyMesh& mesh, std::vector<RingFace>::iterator begin, std::vector<RingFace>::iterator end)
{
    auto corners = [&](const RingFace& r) {
        std::array<uint32_t, 3> c{mesh.face[r.face].v[0], mesh.face[r.face].v[1], mesh.face[r.face].v[2]};
        std::sort(c.begin(), c.end());
        return c;
    };
    for (auto a = begin; a != end; ++a)
        for (auto b = begin; b != end && !a->twinned; ++b)
            a->twinned = b->opens != a->opens && corners(*a) == corners(*b);
}

} // namespace

struct RingPairing::Scratch {
    std::vector<RingFace> ring, rest;
    std::vector<size_t> open;
};

bool RingPairing::Build(const MyMesh& mesh)
{
    m_link.clear();
    m_surfaceOf.clear();
    m_surfaces.clear();
    const uint32_t n = mesh.FaceCount();
    // An edge of more than two faces: the face across does not lead back.
    auto onRing = [&](uint32_t f, int e) {
        const MyFace& fc = mesh.face[f];
        const uint32_t g = fc.ff[e];
        const int ge = fc.ffi[e];
        if (fc.IsD() || g == f || g >= n || ge < 0 || ge > 2)
            return false;
        return !(mesh.face[g].ff[ge] == f && mesh.face[g].ffi[ge] == e);
    };
    bool any = false;
    for (uint32_t f = 0; f < n && !any; ++f)
        for (int e = 0; e < 3 && !any; ++e)
            any = onRing(f, e);
    if (!any)
        return false;

    // Sheets: faces joined across edges of two faces.
    {
        DisjointSets sheets{int(n)};
        for (uint32_t f = 0; f < n; ++f)
            for (int e = 0; e < 3; ++e)
                if (!mesh.face[f].IsD() && !onRing(f, e) && mesh.face[f].ff[e] < n && !mesh.face[mesh.face[f].ff[e]].IsD())
                    sheets.Unite(f, mesh.face[f].ff[e]);
        m_sheetOf.resize(n);
        for (uint32_t f = 0; f < n; ++f)
            m_sheetOf[f] = sheets.Find(f);
    }
    std::vector<uint32_t> pairs, ringEnds;
    Scratch scratch;
    m_turned.clear();
    // A solid wound inside out opens the wedges an outward one closes, and
    // pairs its faces with its neighbours'. Its faces are taken as turned
    // and paired again, until every closed surface faces outward.
    for (int pass = 0; pass < kPasses; ++pass) {
        m_link.assign(size_t(n) * 3, kPlain);
        pairs.clear();
        ringEnds.clear();
        for (uint32_t f = 0; f < n; ++f)
            for (int e = 0; e < 3; ++e)
                if (m_link[size_t(f) * 3 + size_t(e)] == kPlain && onRing(f, e)) {
                    PairRing(mesh, f, e, pairs, scratch);
                    ringEnds.push_back(uint32_t(pairs.size()));
                }
        LabelSurfaces(mesh, pairs, ringEnds);
        bool insideOut = false;
        for (uint32_t s = 0; s < m_surfaces.size() && !insideOut; ++s)
            insideOut = Closed(s) && InsideOut(s);
        if (!insideOut || pass + 1 == kPasses)
            break;
        if (m_turned.empty())
            m_turned.assign(n, 0);
        for (uint32_t f = 0; f < n; ++f)
            if (Closed(m_surfaceOf[f]) && InsideOut(m_surfaceOf[f]))
                m_turned[f] ^= 1;
    }
    std::vector<uint32_t>().swap(m_sheetOf);
    return true;
}

void RingPairing::PairRing(const MyMesh& mesh, uint32_t f, int e, std::vector<uint32_t>& pairs, Scratch& scratch)
{
    const uint32_t n = mesh.FaceCount();
    const uint32_t a = mesh.face[f].v[e], b = mesh.face[f].v[(e + 1) % 3];
    std::vector<RingFace>& ring = scratch.ring;
    ring.clear();
    uint32_t c = f;
    int ce = e;
    bool whole = false;
    for (int guard = 0; guard < kMaxFacesOnEdge; ++guard) {
        const MyFace& fc = mesh.face[c];
        const uint32_t ca = fc.v[ce], cb = fc.v[(ce + 1) % 3];
        if (!((ca == a && cb == b) || (ca == b && cb == a)) || m_link[size_t(c) * 3 + size_t(ce)] != kPlain)
            break; // a link to another edge, or into a ring met before
        ring.push_back({c, ce, 0.0, (ca == b) != Turned(c), false});
        const uint32_t next = fc.ff[ce];
        const int nextEdge = fc.ffi[ce];
        if (next == f && nextEdge == e) {
            whole = true;
            break;
        }
        if (next >= n || next == c || nextEdge < 0 || nextEdge > 2 || mesh.face[next].IsD())
            break;
        c = next;
        ce = nextEdge;
    }
    if (!whole) {
        m_link[size_t(f) * 3 + size_t(e)] = kLoose;
        for (const RingFace& r : ring)
            m_link[size_t(r.face) * 3 + size_t(r.edge)] = kLoose;
        return;
    }

    // A sheet that meets the edge with two faces, one each way, goes on
    // through it: whatever lies between them, they are one solid's.
    std::sort(ring.begin(), ring.end(), [this](const RingFace& p, const RingFace& q) {
        return m_sheetOf[p.face] < m_sheetOf[q.face];
    });
    std::vector<RingFace>& rest = scratch.rest;
    rest.clear();
    for (size_t i = 0; i < ring.size();) {
        size_t j = i + 1;
        while (j < ring.size() && m_sheetOf[ring[j].face] == m_sheetOf[ring[i].face])
            ++j;
        if (j - i == 2 && ring[i].opens != ring[i + 1].opens) {
            const size_t one = size_t(ring[i].face) * 3 + size_t(ring[i].edge);
            const size_t other = size_t(ring[i + 1].face) * 3 + size_t(ring[i + 1].edge);
            m_link[one] = uint32_t(other);
            m_link[other] = uint32_t(one);
            pairs.push_back(uint32_t(one));
        } else {
            rest.insert(rest.end(), ring.begin() + long(i), ring.begin() + long(j));
        }
        i = j;
    }
    ring.swap(rest);
    if (ring.empty())
        return;

    // Turning angles about the edge, from a to b.
    const Vec origin = At(mesh, a);
    const Vec d = At(mesh, b) - origin;
    const double dd = Dot(d, d);
    auto spoke = [&](const RingFace& r) {
        const Vec c3 = At(mesh, mesh.face[r.face].v[(r.edge + 2) % 3]) - origin;
        return dd > 0 ? c3 - d * (Dot(c3, d) / dd) : c3;
    };
    Vec x = spoke(ring.front());
    if (Dot(x, x) == 0)
        x = Cross(d, std::fabs(d.x) < std::fabs(d.y) ? Vec{1, 0, 0} : Vec{0, 1, 0});
    const double dl = std::sqrt(dd);
    const Vec y = dl > 0 ? Cross(d * (1.0 / dl), x) : Vec{0, 0, 0};
    for (RingFace& r : ring) {
        const Vec u = spoke(r);
        r.angle = std::atan2(Dot(u, y), Dot(u, x));
    }
    std::sort(ring.begin(), ring.end(), [](const RingFace& p, const RingFace& q) { return p.angle < q.angle; });
    for (size_t i = 0; i < ring.size();) {
        size_t j = i + 1;
        while (j < ring.size() && ring[j].angle - ring[i].angle < kSameAngle)
            ++j;
        if (j - i > 1) {
            MarkTwins(mesh, ring.begin() + long(i), ring.begin() + long(j));
            std::sort(ring.begin() + long(i), ring.begin() + long(j), TieOrder);
        }
        i = j;
    }

    // Brackets round a circle: start after the deepest point of the running
    // sum, where no closer comes before its opener.
    const size_t k = ring.size();
    int sum = 0, least = 0;
    size_t startAt = 0;
    for (size_t i = 0; i < k; ++i) {
        sum += ring[i].opens ? 1 : -1;
        if (sum < least) {
            least = sum;
            startAt = i + 1;
        }
    }
    std::vector<size_t>& open = scratch.open;
    open.clear();
    for (size_t step = 0; step < k; ++step) {
        const RingFace& r = ring[(startAt + step) % k];
        const size_t key = size_t(r.face) * 3 + size_t(r.edge);
        m_link[key] = kLoose;
        if (r.opens) {
            open.push_back(key);
        } else if (!open.empty()) {
            const size_t other = open.back();
            open.pop_back();
            m_link[key] = uint32_t(other);
            m_link[other] = uint32_t(key);
            pairs.push_back(uint32_t(key));
        }
    }
}

void RingPairing::LabelSurfaces(const MyMesh& mesh, const std::vector<uint32_t>& pairs,
                                const std::vector<uint32_t>& ringEnds)
{
    const uint32_t n = mesh.FaceCount();
    DisjointSets sets{int(n)};
    for (uint32_t f = 0; f < n; ++f) {
        const MyFace& fc = mesh.face[f];
        if (fc.IsD())
            continue;
        for (int e = 0; e < 3; ++e) {
            const uint32_t link = m_link[size_t(f) * 3 + size_t(e)];
            if (link == kPlain) {
                if (fc.ff[e] < n && !mesh.face[fc.ff[e]].IsD())
                    sets.Unite(f, fc.ff[e]);
            } else if (link != kLoose) {
                sets.Unite(f, link / 3);
            }
        }
    }
    // Surfaces numbered by their lowest face.
    m_surfaceOf.assign(n, 0);
    std::vector<uint32_t> idOfRoot(n, vcg::kNone);
    uint32_t count = 0;
    for (uint32_t f = 0; f < n; ++f) {
        uint32_t& id = idOfRoot[sets.Find(f)];
        if (id == vcg::kNone)
            id = count++;
        m_surfaceOf[f] = id;
    }
    m_surfaces.assign(count, kClosed | kSimple);
    std::vector<double> volume(count, 0.0);
    const Vec origin = n > 0 && mesh.face[0].v[0] < mesh.VertexCount() ? At(mesh, mesh.face[0].v[0]) : Vec{0, 0, 0};
    for (uint32_t f = 0; f < n; ++f) {
        const MyFace& fc = mesh.face[f];
        if (fc.IsD())
            continue;
        const uint32_t s = m_surfaceOf[f];
        for (int e = 0; e < 3; ++e) {
            const uint32_t link = m_link[size_t(f) * 3 + size_t(e)];
            if (link == kLoose || (link == kPlain && (fc.ff[e] == f || fc.ff[e] >= n)))
                m_surfaces[s] &= uint8_t(~kClosed);
        }
        const Vec p0 = At(mesh, fc.v[0]) - origin, p1 = At(mesh, fc.v[1]) - origin, p2 = At(mesh, fc.v[2]) - origin;
        volume[s] += Turned(f) ? -Dot(p0, Cross(p1, p2)) : Dot(p0, Cross(p1, p2));
    }
    for (uint32_t s = 0; s < count; ++s)
        if (volume[s] < 0)
            m_surfaces[s] |= kInsideOut;
    // A surface with two pairs round one edge passes through it twice.
    std::vector<uint32_t> seen;
    uint32_t begin = 0;
    for (uint32_t end : ringEnds) {
        seen.clear();
        for (uint32_t i = begin; i < end; ++i)
            seen.push_back(m_surfaceOf[pairs[i] / 3]);
        std::sort(seen.begin(), seen.end());
        for (size_t i = 1; i < seen.size(); ++i)
            if (seen[i] == seen[i - 1])
                m_surfaces[seen[i]] &= uint8_t(~kSimple);
        begin = end;
    }
}

RingPairing::Across RingPairing::Link(uint32_t f, int e, uint32_t& g, int& ge) const
{
    if (m_link.empty())
        return Across::Plain;
    const uint32_t link = m_link[size_t(f) * 3 + size_t(e)];
    if (link == kPlain)
        return Across::Plain;
    if (link == kLoose)
        return Across::Loose;
    g = link / 3;
    ge = int(link % 3);
    return Across::Paired;
}

bool RingPairing::OnRing(uint32_t f) const
{
    if (m_link.empty())
        return false;
    const size_t k = size_t(f) * 3;
    return m_link[k] != kPlain || m_link[k + 1] != kPlain || m_link[k + 2] != kPlain;
}

} // namespace contour
